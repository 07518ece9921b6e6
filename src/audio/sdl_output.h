// Sound on the host's default audio device through SDL2. While the device
// plays, SDL's audio thread is the machine's timer: its callback renders the
// chip through the audio engine, which runs the ticks at their exact sample
// positions, and converts the result to the device's format.
#pragma once

#include <SDL_audio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/output_stage.h"
#include "audio/resampler.h"

namespace mv {

class SdlAudioOutput {
public:
  // Opens the default device and starts it. From then on the audio thread
  // runs the ticks: no other timer may be started. Null, with the reason in
  // `error`, when there is no device to play on.
  static std::unique_ptr<SdlAudioOutput> open(AudioEngine& engine, std::string& error);
  ~SdlAudioOutput() { close(); }
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  // Closes the device. Once it has returned the callback is not running and
  // will not run again: no tick comes from this clock any more. Safe to call
  // twice.
  void close();

  int rate() const { return spec_.freq; }
  int channels() const { return spec_.channels; }

private:
  explicit SdlAudioOutput(AudioEngine& engine) : engine_(engine) {}
  static void fillCallback(void* self, Uint8* stream, int length);
  void fill(Uint8* stream, int length);

  AudioEngine& engine_;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec spec_{};
  std::unique_ptr<Resampler> resampler_;
  std::vector<std::int16_t> block_;            // one resampler block, sized at open
  OutputStage stage_{Resampler::kChipRateHz};  // the export's gain and limiter
};

}  // namespace mv
