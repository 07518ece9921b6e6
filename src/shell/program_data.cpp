#include "shell/program_data.h"

#include <new>

namespace mv {

ProgramData& programData(Platform& machine) {
  // Program memory is an array of bytes, whose storage provides the
  // trivial record implicitly.
  return *std::launder(reinterpret_cast<ProgramData*>(machine.programMemory()));
}

// The record accessors the music and screens declare: the core's layout of
// program memory is kept in this one place.
PlayerControl& playerControl() { return programData().playerControl; }
PlayerState& playerState() { return programData().playerState; }
Channels& channels() { return programData().channels; }
MenuState& menuState() { return programData().menuState; }
ScrollState& scrollState() { return programData().scrollState; }
std::uint8_t& lastKey() { return programData().lastKey; }

}  // namespace mv
