// The program's data: every state record of the core, laid out in the
// program memory of the machine it runs on, as a DOS program keeps its
// variables in its data segment. Each machine holds its own copy, zero at
// power-on, so programs on different machines share nothing; the record
// accessors (`playerControl()`, `menuState()`, ...) reach the copy of the
// calling thread's machine.
#pragma once

#include <cstdint>
#include <type_traits>

#include "music/control.h"
#include "music/sequencer.h"
#include "music/voice.h"
#include "platform/platform.h"
#include "screens/menu.h"
#include "screens/viewer.h"

namespace mv {

struct ProgramData {
  PlayerControl playerControl;
  PlayerState playerState;
  Channels channels;
  MenuState menuState;
  ScrollState scrollState;
  std::uint8_t lastKey;
};

// Plain bytes that begin their life with the machine's memory: all-zero is
// the start state, and nothing needs constructing or destroying.
static_assert(std::is_trivial_v<ProgramData>);
static_assert(sizeof(ProgramData) <= Platform::kProgramMemoryBytes);
static_assert(alignof(ProgramData) <= Platform::kProgramMemoryAlign);

// The program's data on the given machine, and on the calling thread's.
ProgramData& programData(Platform& machine);
inline ProgramData& programData() { return programData(platform()); }

}  // namespace mv
