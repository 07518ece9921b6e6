// `morvante --snapshot FILE.png --keys "..."`: the program run on the
// headless machine with a script of keys, its screen written as a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mv {

// The key names the option takes, as the README lists them.
inline constexpr char kKeyNames[] = "Up Down PgUp PgDn Home End Enter Esc Space";

// Turns a blank-separated list of key names (any case) and single
// characters (taken as they are: "P" is not "p") into keystrokes. False,
// with the cause in `error`, on a name it does not know.
bool parseKeyNames(const std::string& text, std::vector<std::uint16_t>& keys, std::string& error);

// Runs the program on the keys, with no window, terminal or sound, and
// writes the screen as it stands when the keys are used up (or the program
// has ended) to `path`. Returns the exit code: 0, or 2 with a message on
// standard error.
int runSnapshot(const std::string& path, const std::string& keyText);

}  // namespace mv
