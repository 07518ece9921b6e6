#include "platform/key_table.h"

namespace mv {

std::uint16_t keystrokeOf(NamedKey key) {
  switch (key) {
    case NamedKey::Up:
      return keys::kUp;
    case NamedKey::Down:
      return keys::kDown;
    case NamedKey::Left:
      return keys::kLeft;
    case NamedKey::Right:
      return keys::kRight;
    case NamedKey::PageUp:
      return keys::kPageUp;
    case NamedKey::PageDown:
      return keys::kPageDown;
    case NamedKey::Home:
      return keys::kHome;
    case NamedKey::End:
      return keys::kEnd;
    case NamedKey::Enter:
      return keys::kEnter;
    case NamedKey::Escape:
      return keys::kEscape;
  }
  return 0;
}

std::uint16_t characterKeystroke(char32_t character) {
  if (character < 0x20 || character > 0x7E) {
    return 0;
  }
  return keys::character(static_cast<char>(character));
}

}  // namespace mv
