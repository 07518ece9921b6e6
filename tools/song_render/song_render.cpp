// Renders a song module through the program's own player, each voice on a
// chip of its own, so that the voices can be measured one by one.
//
//   morvante_song_render [--module FILE] [--passes N] OUTPUT
//
// OUTPUT receives raw signed 16-bit samples in the host's byte order at the chip's
// native rate, nine interleaved channels (voice 0 to 8). Every chip hears
// every register write; on chip k the key-on bit of the other voices is
// held clear, so chip k plays voice k alone. The voices of the chip do not
// interact, so the nine channels add up to the song as the program plays it
// (up to the chip's output rounding). Without --module the embedded song
// is rendered. Prints the sample rate and the sample count on stdout.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/song/song_module.h"
#include "audio/audio_clock.h"
#include "music/control.h"
#include "music/player.h"
#include "platform/virtual_pc.h"
#include "ym3812/ym3812.h"

namespace {

constexpr int kVoices = 9;

class NullHost final : public mv::Host {
public:
  void present(const mv::Frame&) override {}
  std::uint16_t waitKeystroke() override { throw std::logic_error("no keys while rendering"); }
};

// Nine chips behind one port pair, chip k keying only voice k.
class SoloChips final : public mv::FmDevice {
public:
  void writeAddress(std::uint8_t reg) override { address_ = reg; }
  void writeData(std::uint8_t value) override {
    for (int k = 0; k < kVoices; ++k) {
      std::uint8_t v = value;
      if (address_ >= 0xB0 && address_ < 0xB0 + kVoices && address_ - 0xB0 != k) {
        v = static_cast<std::uint8_t>(v & ~0x20);
      }
      chips_[k].write(address_, v);
    }
  }
  std::uint8_t readStatus() const override { return chips_[0].readStatus(); }

  void generate(std::size_t n, std::vector<std::int16_t>& interleaved) {
    interleaved.resize(n * kVoices);
    one_.resize(n);
    for (int k = 0; k < kVoices; ++k) {
      chips_[k].generate(one_.data(), n);
      for (std::size_t i = 0; i < n; ++i) {
        interleaved[i * kVoices + k] = one_[i];
      }
    }
  }

private:
  std::array<ym3812::Chip, kVoices> chips_;
  std::vector<std::int16_t> one_;
  std::uint8_t address_ = 0;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "morvante_song_render: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string modulePath;
  std::string outputPath;
  unsigned passes = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--module" && i + 1 < argc) {
      modulePath = argv[++i];
    } else if (arg == "--passes" && i + 1 < argc) {
      passes = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
      if (passes < 1 || passes > 4) {
        return fail("--passes takes 1 to 4");
      }
    } else if (!arg.empty() && arg[0] != '-' && outputPath.empty()) {
      outputPath = arg;
    } else {
      return fail("usage: morvante_song_render [--module FILE] [--passes N] OUTPUT");
    }
  }
  if (outputPath.empty()) {
    return fail("usage: morvante_song_render [--module FILE] [--passes N] OUTPUT");
  }

  std::vector<std::uint8_t> module(mv::assets::kSongModule,
                                   mv::assets::kSongModule + mv::assets::kSongModuleBytes);
  if (!modulePath.empty()) {
    std::ifstream in(modulePath, std::ios::binary);
    if (!in) {
      return fail("cannot read " + modulePath);
    }
    module.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (!mv::song::isPlayable(mv::SongModule(module.data(), module.size()))) {
    return fail("the module is not playable");
  }
  std::FILE* out = std::fopen(outputPath.c_str(), "wb");
  if (out == nullptr) {
    return fail("cannot write " + outputPath);
  }

  NullHost host;
  SoloChips chips;
  mv::VirtualPc pc(host, &chips);
  mv::setPlatform(&pc);
  mv::resetMusicState();
  mv::playerInit();
  mv::playerSetSong(mv::SongModule(module.data(), module.size()));
  mv::playerStart();

  // One pass: 33 positions of 64 rows, a row every second tick, for the
  // embedded song; a module of another length is rendered for as many ticks.
  const std::uint64_t ticks = std::uint64_t{passes} * 33 * 64 * 2;
  std::vector<std::int16_t> buffer;
  std::uint64_t position = 0;
  bool ok = true;
  for (std::uint64_t k = 1; k <= ticks && ok; ++k) {
    const std::uint64_t due = mv::AudioClock::tickPosition(k);
    chips.generate(due - position, buffer);
    ok = std::fwrite(buffer.data(), sizeof(std::int16_t), buffer.size(), out) == buffer.size();
    position = due;
    pc.timerInterrupt();
  }
  mv::playerStop();
  mv::setPlatform(nullptr);
  if (std::fclose(out) != 0 || !ok) {
    return fail("cannot write " + outputPath);
  }
  std::printf("%.6f %llu\n", ym3812::kSampleRateHz, static_cast<unsigned long long>(position));
  return 0;
}
