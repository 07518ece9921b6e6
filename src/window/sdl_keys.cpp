#include "window/sdl_keys.h"

namespace mv::window {

std::optional<ProgramKey> programKeyFor(SDL_Keycode key, bool numLock) {
  switch (key) {
    case SDLK_UP:
      return ProgramKey::Up;
    case SDLK_DOWN:
      return ProgramKey::Down;
    case SDLK_LEFT:
      return ProgramKey::Left;
    case SDLK_RIGHT:
      return ProgramKey::Right;
    case SDLK_PAGEUP:
      return ProgramKey::PageUp;
    case SDLK_PAGEDOWN:
      return ProgramKey::PageDown;
    case SDLK_HOME:
      return ProgramKey::Home;
    case SDLK_END:
      return ProgramKey::End;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return ProgramKey::Enter;
    case SDLK_ESCAPE:
      return ProgramKey::Escape;
    default:
      break;
  }
  if (numLock) {
    return std::nullopt;
  }
  switch (key) {
    case SDLK_KP_8:
      return ProgramKey::Up;
    case SDLK_KP_2:
      return ProgramKey::Down;
    case SDLK_KP_4:
      return ProgramKey::Left;
    case SDLK_KP_6:
      return ProgramKey::Right;
    case SDLK_KP_9:
      return ProgramKey::PageUp;
    case SDLK_KP_3:
      return ProgramKey::PageDown;
    case SDLK_KP_7:
      return ProgramKey::Home;
    case SDLK_KP_1:
      return ProgramKey::End;
    default:
      return std::nullopt;
  }
}

}  // namespace mv::window
