// What a host front end (terminal, window, headless test host) gives the
// virtual PC: somewhere to show the screen and somewhere keys come from.
#pragma once

#include <cstdint>

namespace mv {

// The visible state of the display at one moment.
struct Frame {
  const std::uint8_t* cells = nullptr;  // 4000 bytes, page 0, cell layout
  std::uint8_t cursorColumn = 1;        // console cursor, 1-based
  std::uint8_t cursorRow = 1;
  std::uint8_t cursorStart = 6;  // cursor shape; bit 5 of start hides it
  std::uint8_t cursorEnd = 7;
  const std::uint8_t* font = nullptr;  // program font, or null: adapter's own
  std::uint8_t mode = 3;               // current video mode
  std::uint32_t modeSets = 0;          // how many mode sets the program made
  bool cursorHidden() const { return (cursorStart & 0x20) != 0; }
};

// Thrown from `waitKeystroke` when the user interrupts the program from
// outside (a signal, or Ctrl-C at the keyboard): the program stops its
// music, gives the host back and ends with 128 + signal.
struct HostInterrupted {
  int signal;
};

// Thrown from `waitKeystroke` when the user closes the host's window: the
// program answers it as it answers Esc in the menu, with the quit path
// (music stopped, credit line, exit code 0).
struct HostQuit {};

class Host {
public:
  virtual ~Host() = default;
  // Show the frame. Called on the foreground thread whenever the screen
  // changed and is about to be waited on or overwritten.
  virtual void present(const Frame& frame) = 0;
  // Blocks until a keystroke arrives and returns it as the keyboard
  // service does: scan code in the high byte, character in the low byte
  // (0 for an extended key).
  virtual std::uint16_t waitKeystroke() = 0;
};

// Keystrokes in keyboard-service form.
namespace keys {
inline constexpr std::uint16_t extended(std::uint8_t scan) {
  return static_cast<std::uint16_t>(scan << 8);
}
inline constexpr std::uint16_t kUp = extended(72);
inline constexpr std::uint16_t kDown = extended(80);
inline constexpr std::uint16_t kLeft = extended(75);
inline constexpr std::uint16_t kRight = extended(77);
inline constexpr std::uint16_t kPageUp = extended(73);
inline constexpr std::uint16_t kPageDown = extended(81);
inline constexpr std::uint16_t kHome = extended(71);
inline constexpr std::uint16_t kEnd = extended(79);
inline constexpr std::uint16_t kEnter = 0x1C0D;
inline constexpr std::uint16_t kEscape = 0x011B;
// A plain character; the scan code is of no interest to the program.
inline constexpr std::uint16_t character(char c) { return static_cast<std::uint8_t>(c); }
}  // namespace keys

}  // namespace mv
