#include "audio/audio_engine.h"

#include <algorithm>
#include <mutex>

#include "platform/virtual_pc.h"

namespace mv {

void AudioEngine::render(std::int16_t* out, std::size_t n) {
  while (n > 0) {
    const std::size_t segment =
        static_cast<std::size_t>(std::min<std::uint64_t>(n, clock_.samplesToTick()));
    std::lock_guard<std::mutex> guard(pc_.machineLock());
    source_.generate(out, segment);
    clock_.advance(segment);
    if (out != nullptr) {
      out += segment;
    }
    if (clock_.tickDue()) {
      source_.beginTick(pc_.busTime());
      pc_.timerInterruptLocked();
      source_.endTick();
      clock_.tickDone();
    }
    n -= segment;
  }
}

}  // namespace mv
