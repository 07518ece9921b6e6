// morvante: the program's entry on a modern host.
//
// Without options it is the info program itself: the terminal front end
// shows the virtual PC's screen and feeds it keys, and the song plays on
// the emulated FM chip. When an audio device opens, its thread is the
// machine's timer (it runs the ticks inside the chip's sample stream);
// with --mute, or with no device, the steady timer drives the music and no
// samples are made. With --export the song is rendered into a file instead.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "audio/audio_engine.h"
#include "audio/emulated_fm.h"
#include "audio/sdl_output.h"
#include "audio/song_export.h"
#include "music/player.h"
#include "platform/steady_timer.h"
#include "platform/virtual_pc.h"
#include "shell/shell.h"
#include "terminal/terminal_host.h"

namespace {

int runProgram(bool mute) {
  std::string error;
  auto terminal = mv::TerminalHost::open(error);
  if (!terminal) {
    std::fprintf(stderr, "morvante: %s\n", error.c_str());
    return 2;
  }
  mv::EmulatedFm fm;
  mv::VirtualPc pc(*terminal, &fm);
  mv::setPlatform(&pc);
  mv::AudioEngine engine(pc, fm);

  // Exactly one clock runs the ticks: the audio device, or the steady
  // timer. The timer is held ready, paused, while the device plays: should
  // the device go, it takes over from the next tick.
  mv::SteadyTimer timer(pc);
  timer.start(/*paused=*/true);
  std::unique_ptr<mv::SdlAudioOutput> audio;
  std::string noSound;
  if (!mute) {
    std::string audioError;
    mv::TerminalHost* host = terminal.get();
    audio = mv::SdlAudioOutput::open(engine, audioError,
                                     {&timer, [host](const char* text) { host->announce(text); }});
    if (!audio) {
      noSound = "Morvante - no sound device (" + audioError + "); the song plays without sound";
      terminal->announce(noSound.c_str());
    }
  }
  if (!audio) {
    timer.resume();
  }
  // A suspension pauses whichever clock runs, its place kept.
  bool timerWasRunning = false;
  terminal->setClockHooks(
      [&] {
        if (audio) {
          audio->pause();
        }
        timerWasRunning = timer.pause();
      },
      [&] {
        if (timerWasRunning) {
          timer.resume();
        }
        if (audio) {
          audio->resume();
        }
      });

  int code = 0;
  std::string failure;
  try {
    mv::programMain();
  } catch (const mv::ProcessExit& e) {
    code = e.code;
  } catch (const mv::HostInterrupted& e) {
    mv::playerStop();
    code = 128 + e.signal;
  } catch (const std::exception& e) {
    mv::playerStop();
    failure = e.what();
    code = 1;
  }
  // The player is stopped by now; only then does its clock go.
  terminal->setClockHooks(nullptr, nullptr);
  if (audio) {
    audio->close();
  }
  timer.stop();
  terminal->restore(pc.frame());
  mv::setPlatform(nullptr);
  if (!failure.empty()) {
    std::fprintf(stderr, "morvante: %s\n", failure.c_str());
  }
  return code;
}

std::atomic<int> gExportSignal{0};

extern "C" void onExportSignal(int signal) { gExportSignal.store(signal); }

int runExport(const std::string& path, unsigned loops) {
  struct sigaction action {};
  action.sa_handler = &onExportSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
  mv::ExportOptions options;
  options.path = path;
  options.loops = loops;
  options.progress = ::isatty(STDERR_FILENO) == 1;
  options.interrupt = &gExportSignal;
  std::string error;
  const int code = mv::exportSong(options, error);
  if (!error.empty()) {
    std::fprintf(stderr, "morvante: %s\n", error.c_str());
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Morvante: the group's info program, with its song on an emulated FM chip.",
               "morvante"};
  app.set_version_flag("--version", "morvante " MORVANTE_VERSION);
  bool mute = false;
  std::string exportPath;
  unsigned loops = 1;
  app.add_flag("--mute", mute, "Play without sound: no audio device is opened");
  CLI::Option* exportOption =
      app.add_option("--export", exportPath,
                     "Render the song into FILE and exit; the extension picks the format: "
                     ".wav, .flac, .ogg (44100 Hz mono) or .vgm (register log)")
          ->type_name("FILE");
  app.add_option("--loops", loops,
                 "Passes of the song to export, 1 to " + std::to_string(mv::kMaxExportLoops) +
                     " (default 1)")
      ->type_name("N")
      ->check(CLI::Range(1u, mv::kMaxExportLoops))
      ->needs(exportOption);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end here with 0; a bad command line with 2.
    return app.exit(e) == 0 ? 0 : 2;
  }
  if (exportOption->count() > 0) {
    return runExport(exportPath, loops);
  }
  return runProgram(mute);
}
