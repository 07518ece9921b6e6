#include "audio/sdl_output.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace mv {

namespace {

// Audio back ends may print diagnostics of their own on stderr while they
// look for a device; on the terminal's screen they would spoil the picture.
// Standard error goes to /dev/null while the device is being opened.
class QuietStderr {
public:
  QuietStderr() {
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) {
      ::dup2(null, STDERR_FILENO);
    }
    if (null >= 0) {
      ::close(null);
    }
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

private:
  int saved_ = -1;
};

}  // namespace

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::open(AudioEngine& engine, std::string& error,
                                                     DeviceLoss loss) {
  QuietStderr quiet;
  // The terminal front end handles the signals itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlAudioOutput> output(new SdlAudioOutput(engine));
  output->loss_ = std::move(loss);
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlAudioOutput::fillCallback;
  want.userdata = output.get();
  output->device_ =
      SDL_OpenAudioDevice(nullptr, 0, &want, &output->spec_,
                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_FORMAT_CHANGE |
                              SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (output->device_ == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  output->resampler_ =
      std::make_unique<Resampler>(output->spec_.freq, output->spec_.format, output->spec_.channels);
  if (!output->resampler_->ok()) {
    error = output->resampler_->error();
    output->close();
    return nullptr;
  }
  output->block_.resize(output->resampler_->blockFrames());
  SDL_PauseAudioDevice(output->device_, 0);
  return output;
}

void SdlAudioOutput::close() {
  if (device_ == 0) {
    return;
  }
  // Waits for a running callback to end.
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioOutput::fillCallback(void* self, Uint8* stream, int length) {
  static_cast<SdlAudioOutput*>(self)->fill(stream, length);
}

void SdlAudioOutput::pause() {
  if (device_ != 0) {
    SDL_PauseAudioDevice(device_, 1);  // waits for a running callback
  }
}

void SdlAudioOutput::resume() {
  if (device_ != 0) {
    SDL_PauseAudioDevice(device_, 0);
  }
}

void SdlAudioOutput::fill(Uint8* stream, int length) {
  const auto wanted = static_cast<std::size_t>(length);
  if (!handedOver_.load(std::memory_order_relaxed) &&
      (failNow_.load(std::memory_order_relaxed) ||
       SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED)) {
    // The device has gone (SDL goes on calling back, its samples dropped):
    // the ticks go to the steady timer from the next one on.
    handedOver_.store(true);
    if (loss_.fallback != nullptr) {
      engine_.handOverTo(*loss_.fallback);
    }
    if (loss_.tell) {
      loss_.tell(kLostNotice);
    }
  }
  if (handedOver_.load(std::memory_order_relaxed)) {
    std::memset(stream, spec_.silence, wanted);
    return;
  }
  while (resampler_->available() < wanted) {
    engine_.render(block_.data(), block_.size());
    if (!resampler_->putBlock(block_.data())) {
      break;
    }
  }
  const std::size_t got = resampler_->get(stream, wanted);
  if (got < wanted) {
    std::memset(stream + got, spec_.silence, wanted - got);
  }
}

}  // namespace mv
