// The emulated chip on the port bus and the engine that runs the ticks in
// its sample stream; the SDL output as the machine's clock.
#include "audio/audio_engine.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_clock.h"
#include "audio/emulated_fm.h"
#include "audio/sdl_output.h"
#include "music/opl.h"
#include "platform/headless.h"
#include "platform/virtual_pc.h"

namespace mv {
namespace {

void fmWrite(std::uint8_t reg, std::uint8_t value) {
  platform().portWrite(kFmAddressPort, reg);
  platform().portWrite(kFmDataPort, value);
}

// Voice 0 made ready to sound at once when keyed on: instant attack, no
// decay, carrier at full level, modulator silent.
void prepareVoice0() {
  fmWrite(0x20, 0x01);
  fmWrite(0x23, 0x01);
  fmWrite(0x40, 0x3F);
  fmWrite(0x43, 0x00);
  fmWrite(0x60, 0xF0);
  fmWrite(0x63, 0xF0);
  fmWrite(0x80, 0x00);
  fmWrite(0x83, 0x00);
  fmWrite(0xA0, 0x44);
  fmWrite(0xC0, 0x00);
}
constexpr std::uint8_t kKeyOnBlock4 = 0x20 | (4 << 2) | 0x01;

unsigned gTicks = 0;
// A timer handler that keys voice 0 on in its first tick.
void keyOnAtFirstTick() {
  if (++gTicks == 1) {
    fmWrite(0xB0, kKeyOnBlock4);
  }
}

struct Machine {
  HeadlessHost host;
  EmulatedFm fm;
  VirtualPc pc{host, &fm};
  AudioEngine engine{pc, fm};
  Machine() { setPlatform(&pc); }
  ~Machine() { setPlatform(nullptr); }
};

std::size_t firstSound(const std::vector<std::int16_t>& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != 0) {
      return i;
    }
  }
  return out.size();
}

TEST(AudioEngine, RegisterWriteOfATickSoundsFromTheTicksSample) {
  Machine m;
  prepareVoice0();
  gTicks = 0;
  m.pc.setTimerVector(&keyOnAtFirstTick);
  std::vector<std::int16_t> out(3 * 2731);
  // Odd pieces, so that the tick falls inside a render call.
  m.engine.render(out.data(), 1000);
  m.engine.render(out.data() + 1000, 3000);
  m.engine.render(out.data() + 4000, out.size() - 4000);
  EXPECT_EQ(gTicks, 3u);
  const std::size_t tickAt = AudioClock::tickPosition(1);
  // Silent up to the tick's sample, sounding right from it on.
  EXPECT_EQ(firstSound(out), tickAt) << "sound must start at the tick's sample " << tickAt;
  std::int16_t peak = 0;
  for (std::size_t i = tickAt; i < tickAt + 200; ++i) {
    peak = std::max<std::int16_t>(peak, static_cast<std::int16_t>(std::abs(out[i])));
  }
  EXPECT_GT(peak, 500);
}

// A tick's register writes fall at their bus times: each full register
// write (address, 6 status reads, data, 35 reads) takes 43 port accesses
// of 600 ns, and a chip sample lasts 72 / 3579545 s (20.11 us). A key-on
// after k other writes has its data written (43 k + 7) x 600 ns into the
// tick: sample 0, 25 and 128 of the tick for k = 0, 20 and 100.
unsigned gWritesBefore = 0;
void keyOnAfterOtherWrites() {
  if (++gTicks == 1) {
    for (unsigned i = 0; i < gWritesBefore; ++i) {
      oplWrite(0x08, 0);  // no effect on the voice
    }
    oplWrite(0xB0, kKeyOnBlock4);
  }
}

TEST(AudioEngine, TickWritesTakeEffectAtTheirBusTimes) {
  struct Case {
    unsigned writesBefore;
    std::size_t samplesIntoTick;
  };
  for (const Case c : {Case{0, 0}, Case{20, 25}, Case{100, 128}}) {
    Machine m;
    prepareVoice0();
    gTicks = 0;
    gWritesBefore = c.writesBefore;
    m.pc.setTimerVector(&keyOnAfterOtherWrites);
    std::vector<std::int16_t> out(2 * 2731);
    m.engine.render(out.data(), out.size());
    EXPECT_EQ(firstSound(out), AudioClock::tickPosition(1) + c.samplesIntoTick)
        << c.writesBefore << " writes before the key-on";
  }
}

TEST(AudioEngine, ForegroundWriteSoundsFromTheNextSampleRendered) {
  Machine m;
  prepareVoice0();
  std::vector<std::int16_t> out(4000);
  m.engine.render(out.data(), 1234);
  fmWrite(0xB0, kKeyOnBlock4);
  m.engine.render(out.data() + 1234, out.size() - 1234);
  EXPECT_EQ(firstSound(out), 1234u);
}

TEST(EmulatedFm, StatusReadTakesNoLockAndChangesNothing) {
  // Two chips given the same writes; one is read between every few samples.
  Machine read;
  Machine quiet;
  std::vector<std::int16_t> a(20000), b(20000);
  for (Machine* m : {&read, &quiet}) {
    setPlatform(&m->pc);
    prepareVoice0();
    fmWrite(0x02, 0x80);  // timer 1 runs out after 128 steps of 80 us
    fmWrite(0x04, 0x01);
    fmWrite(0xB0, kKeyOnBlock4);
  }
  setPlatform(&read.pc);
  for (std::size_t i = 0; i < a.size(); i += 5) {
    read.engine.render(a.data() + i, 5);
    for (int r = 0; r < 3; ++r) {
      read.pc.portRead(kFmAddressPort);
    }
  }
  quiet.engine.render(b.data(), b.size());
  EXPECT_EQ(a, b);

  // The timer's flags show in the status after the render that passed them.
  EXPECT_EQ(read.pc.portRead(kFmAddressPort) & 0xE0, 0xC0);
  // With the machine lock held elsewhere the status is still answered.
  std::unique_lock<std::mutex> held(read.pc.machineLock());
  auto status =
      std::async(std::launch::async, [&read] { return read.pc.portRead(kFmAddressPort); });
  const bool answered = status.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  held.unlock();  // before any assertion, so that a stuck read can finish
  ASSERT_TRUE(answered) << "the status read waited for the machine lock";
  EXPECT_EQ(status.get() & 0xE0, 0xC0);
  // A write that clears the flags shows once the chip has reached it.
  fmWrite(0x04, 0x80);
  read.engine.render(a.data(), 1);
  EXPECT_EQ(read.pc.portRead(kFmAddressPort) & 0xE0, 0x00);
}

// SDL's dummy driver plays into nothing at the pace of a real device: the
// output's thread must run the ticks, and none after `close`.
TEST(SdlAudioOutput, DeviceThreadIsTheClockUntilClosed) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  Machine m;
  std::string error;
  auto output = SdlAudioOutput::open(m.engine, error);
  ::unsetenv("SDL_AUDIODRIVER");
  if (!output) {
    GTEST_SKIP() << "no dummy audio driver: " << error;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (m.pc.biosTicks() < 10 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(m.pc.biosTicks(), 10u);
  output->close();
  const std::uint64_t atClose = m.pc.biosTicks();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(m.pc.biosTicks(), atClose);
  EXPECT_EQ(m.engine.clock().ticks(), atClose);
}

}  // namespace
}  // namespace mv
