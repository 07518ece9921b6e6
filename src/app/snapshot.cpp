#include "app/snapshot.h"

#include <strings.h>

#include <cstdio>
#include <exception>
#include <sstream>

#include "music/player.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/virtual_pc.h"
#include "shell/shell.h"
#include "video/png_writer.h"
#include "video/video_stage.h"

namespace mv {

namespace {

struct NamedKey {
  const char* name;
  std::uint16_t keystroke;
};

constexpr NamedKey kNamedKeys[] = {
    {"Up", keys::kUp},         {"Down", keys::kDown},  {"PgUp", keys::kPageUp},
    {"PgDn", keys::kPageDown}, {"Home", keys::kHome},  {"End", keys::kEnd},
    {"Enter", keys::kEnter},   {"Esc", keys::kEscape}, {"Space", keys::character(' ')},
};

bool endsWithPng(const std::string& path) {
  return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".png") == 0;
}

}  // namespace

bool parseKeyNames(const std::string& text, std::vector<std::uint16_t>& keys, std::string& error) {
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    if (word.size() == 1) {
      keys.push_back(keys::character(word[0]));
      continue;
    }
    bool known = false;
    for (const NamedKey& named : kNamedKeys) {
      if (strcasecmp(word.c_str(), named.name) == 0) {
        keys.push_back(named.keystroke);
        known = true;
        break;
      }
    }
    if (!known) {
      error = "--keys: unknown key '" + word + "' (the names are " + kKeyNames +
              ", or a single character)";
      return false;
    }
  }
  return true;
}

int runSnapshot(const std::string& path, const std::string& keyText) {
  std::vector<std::uint16_t> keys;
  std::string error;
  if (!endsWithPng(path)) {
    error = path + ": a snapshot is a PNG picture: give a name ending in .png";
  } else {
    parseKeyNames(keyText, keys, error);
  }
  if (!error.empty()) {
    std::fprintf(stderr, "morvante: %s\n", error.c_str());
    return 2;
  }

  HeadlessHost host;
  VirtualPc pc(host);
  setPlatform(&pc);
  for (std::uint16_t key : keys) host.pushKey(key);
  try {
    programMain();
  } catch (const KeysExhausted&) {
    // The screen as the keys left it; the music is stopped as on any exit.
    playerStop();
  } catch (const ProcessExit&) {
    // The keys ended the program: its last screen, the credit line.
  } catch (const std::exception& e) {
    playerStop();
    error = e.what();
  }
  setPlatform(nullptr);
  if (!error.empty()) {
    std::fprintf(stderr, "morvante: %s\n", error.c_str());
    return 1;
  }

  // The picture as a VGA shows it with the cursor and the blink in their on
  // phase.
  std::vector<video::Pixel> pixels(static_cast<std::size_t>(video::kWidth) * video::kHeight);
  video::renderFrame(pc.frame(), video::Phase{}, pixels.data());
  if (!video::writePng(path, pixels.data(), video::kWidth, video::kHeight, video::kWidth, error)) {
    std::fprintf(stderr, "morvante: %s\n", error.c_str());
    return 2;
  }
  return 0;
}

}  // namespace mv
