#include "window/sdl_keys.h"

namespace mv::window {

std::optional<NamedKey> namedKeyFor(SDL_Keycode key, bool numLock) {
  switch (key) {
    case SDLK_UP:
      return NamedKey::Up;
    case SDLK_DOWN:
      return NamedKey::Down;
    case SDLK_LEFT:
      return NamedKey::Left;
    case SDLK_RIGHT:
      return NamedKey::Right;
    case SDLK_PAGEUP:
      return NamedKey::PageUp;
    case SDLK_PAGEDOWN:
      return NamedKey::PageDown;
    case SDLK_HOME:
      return NamedKey::Home;
    case SDLK_END:
      return NamedKey::End;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return NamedKey::Enter;
    case SDLK_ESCAPE:
      return NamedKey::Escape;
    default:
      break;
  }
  if (numLock) {
    return std::nullopt;
  }
  switch (key) {
    case SDLK_KP_8:
      return NamedKey::Up;
    case SDLK_KP_2:
      return NamedKey::Down;
    case SDLK_KP_4:
      return NamedKey::Left;
    case SDLK_KP_6:
      return NamedKey::Right;
    case SDLK_KP_9:
      return NamedKey::PageUp;
    case SDLK_KP_3:
      return NamedKey::PageDown;
    case SDLK_KP_7:
      return NamedKey::Home;
    case SDLK_KP_1:
      return NamedKey::End;
    default:
      return std::nullopt;
  }
}

}  // namespace mv::window
