#include "music/sequencer.h"

#include "music/control.h"
#include "music/opl.h"
#include "music/song.h"
#include "music/voice.h"
#include "platform/platform.h"

namespace mv {

namespace {

// Plays one row. Returns false when a pattern break ended it early.
bool playRow(PlayerState& s, Channels& chs, const std::uint8_t* module) {
  for (s.channelCursor = 0; s.channelCursor < kVoices; ++s.channelCursor) {
    const std::uint8_t c = s.channelCursor;
    const std::size_t cell = song::cellOffset(s.patternNumber, s.row, c);
    s.noteByte = module[cell];
    s.effectByte = module[cell + 1];
    const std::uint8_t n = s.noteByte;
    const std::uint8_t e = s.effectByte;
    ChannelState& ch = chs[c];

    if (n == song::kInstrumentChange) {
      // The instrument table holds 128 records; a number beyond it is
      // ignored rather than read from whatever follows the table.
      if (e < song::kInstruments) {
        ch.instrument = e;
        ch.carrierLevel = module[song::instrumentOffset(e, 2)];
        ch.modulatorLevel = module[song::instrumentOffset(e, 3)];
      }
      continue;
    }
    if (n >= 1 && n <= 108) {
      playNote(c, static_cast<std::uint8_t>((n - 1) % 12), static_cast<std::uint8_t>((n - 1) / 12));
    } else if (n == song::kKeyOff) {
      oplWrite(static_cast<std::uint8_t>(0xB0 + c), ch.freqHigh);
    }

    if (e == 0x01) {
      s.row = 0;
      advanceOrder();
      return false;
    } else if (e >= 0x10 && e <= 0x1F) {
      ch.freqLow = static_cast<std::uint8_t>(ch.freqLow + (e - 0x10));
      oplWrite(static_cast<std::uint8_t>(0xA0 + c), ch.freqLow);
    } else if (e >= 0x20 && e <= 0x2F) {
      ch.freqLow = static_cast<std::uint8_t>(ch.freqLow - (e - 0x20));
      oplWrite(static_cast<std::uint8_t>(0xA0 + c), ch.freqLow);
    } else if (e >= 0xA0 && e <= 0xAF) {
      ch.carrierLevel = static_cast<std::uint8_t>((e - 0xA0) * 4);
    } else if (e >= 0xB0 && e <= 0xBF) {
      ch.modulatorLevel = static_cast<std::uint8_t>((e - 0xB0) * 4);
    } else if (e >= 0xC0 && e <= 0xCF) {
      ch.carrierLevel = static_cast<std::uint8_t>((e - 0xC0) * 4);
    } else if (e >= 0xF0) {
      s.speed = static_cast<std::uint8_t>(e - 0xF0);
    }
  }
  return true;
}

}  // namespace

void advanceOrder() {
  PlayerState& s = playerState();
  const std::uint8_t* module = playerControl().songAddress;
  ++s.orderIndex;
  s.patternNumber = module[song::orderOffset(s.orderIndex)];
  if (s.patternNumber == song::kEndMarker) {
    s.orderIndex = 0;
    s.patternNumber = module[song::orderOffset(0)];
  }
}

void playerTick() {
  PlayerState& s = playerState();
  ++s.tickCount;
  if (s.tickCount >= s.speed + 1) {
    s.tickCount = 0;
    if (playRow(s, channels(), playerControl().songAddress)) {
      ++s.row;
      if (s.row == song::kRows) {
        s.row = 0;
        advanceOrder();
      }
    }
  }
  platform().portWrite(kPicCommandPort, kEndOfInterrupt);
}

}  // namespace mv
