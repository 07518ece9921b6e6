// The program in a window. The window front end needs no terminal: keys
// come from the window, the picture goes there, and only the program's
// last words (the credit line) go to standard output, for the terminal it
// may have been started from.
#include "app/window_main.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "audio/audio_engine.h"
#include "audio/emulated_fm.h"
#include "audio/sdl_output.h"
#include "music/player.h"
#include "platform/exit_text.h"
#include "platform/steady_timer.h"
#include "platform/virtual_pc.h"
#include "shell/shell.h"
#include "window/window_host.h"

namespace mv {

namespace {

// MORVANTE_WINDOW_SCALE=N (1 to 8): square pixels at the fixed scale N,
// pixel for pixel at 1.
window::WindowOptions windowOptions() {
  window::WindowOptions options;
  if (const char* scale = std::getenv("MORVANTE_WINDOW_SCALE")) {
    char* end = nullptr;
    const long n = std::strtol(scale, &end, 10);
    if (end != scale && *end == '\0' && n >= 1 && n <= 8) {
      options.pixelScale = static_cast<int>(n);
    }
  }
  return options;
}

}  // namespace

int runWindowProgram(bool mute, bool required) {
  std::string error;
  auto window = window::WindowHost::open(windowOptions(), error);
  if (!window) {
    if (!required) {
      return -1;
    }
    std::fprintf(stderr, "morvante: %s\n", error.c_str());
    return 2;
  }
  EmulatedFm fm;
  VirtualPc pc(*window, &fm);
  setPlatform(&pc);
  AudioEngine engine(pc, fm);

  // Exactly one clock runs the ticks: the audio device, or the steady
  // timer. The timer is held ready, paused, while the device plays: should
  // the device go, it takes over from the next tick. The title tells.
  SteadyTimer timer(pc);
  timer.start(/*paused=*/true);
  std::unique_ptr<SdlAudioOutput> audio;
  if (!mute) {
    std::string audioError;
    window::WindowHost* host = window.get();
    audio = SdlAudioOutput::open(engine, audioError,
                                 {&timer, [host](const char* text) { host->announce(text); }});
    if (!audio) {
      const std::string noSound =
          "Morvante - no sound device (" + audioError + "); the song plays without sound";
      window->announce(noSound.c_str());
    }
  }
  if (!audio) {
    timer.resume();
  }

  int code = 0;
  std::string failure;
  try {
    try {
      programMain();
    } catch (const HostQuit&) {
      // The window was closed: the way out Esc in the menu takes.
      quitProgram();
    }
  } catch (const ProcessExit& e) {
    code = e.code;
  } catch (const HostInterrupted& e) {
    playerStop();
    code = 128 + e.signal;
  } catch (const std::exception& e) {
    playerStop();
    failure = e.what();
    code = 1;
  }
  // The player is stopped by now; only then does its clock go.
  if (audio) {
    audio->close();
  }
  timer.stop();
  const Frame last = pc.frame();
  window->close();
  const std::string words = exitText(last);
  setPlatform(nullptr);
  if (!words.empty()) {
    std::fwrite(words.data(), 1, words.size(), stdout);
    std::fflush(stdout);
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "morvante: %s\n", failure.c_str());
  }
  return code;
}

}  // namespace mv
