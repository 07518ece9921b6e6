#include "audio/song_export.h"

#include <fcntl.h>
#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "assets/song/song_module.h"
#include "audio/audio_engine.h"
#include "audio/emulated_fm.h"
#include "audio/vgm_writer.h"
#include "music/control.h"
#include "music/player.h"
#include "platform/virtual_pc.h"

namespace mv {

namespace {

constexpr const char* kTrackName = "Morvante - Info Theme";
constexpr const char* kGroupName = "Morvante";
constexpr const char* kAuthor = "Quillbrenner";
constexpr std::size_t kChunk = 4096;  // chip samples rendered at a time

// The export's machine has nothing to show and no keys: the program's
// foreground is not run, only the player.
class NullHost final : public Host {
public:
  void present(const Frame&) override {}
  std::uint16_t waitKeystroke() override { throw std::logic_error("no keys during an export"); }
};

// A file written under a temporary name next to its final one, renamed
// into place by `commit` and removed if it never gets there.
class PendingFile {
public:
  explicit PendingFile(const std::string& path) : path_(path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<char> pattern;
    const std::string temp = folder + "." + name + ".XXXXXX";
    pattern.assign(temp.begin(), temp.end());
    pattern.push_back('\0');
    fd_ = ::mkstemp(pattern.data());
    if (fd_ >= 0) {
      temp_ = pattern.data();
      // mkstemp makes the file private; give it the usual permissions.
      const mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd_, 0666 & ~mask);
    }
  }
  ~PendingFile() {
    closeFd();
    if (!temp_.empty()) {
      ::unlink(temp_.c_str());
    }
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  int fd() const { return fd_; }
  bool closeFd() {
    bool ok = true;
    if (fd_ >= 0) {
      ok = ::close(fd_) == 0;
      fd_ = -1;
    }
    return ok;
  }
  bool commit() {
    if (!closeFd() || ::rename(temp_.c_str(), path_.c_str()) != 0) {
      return false;
    }
    temp_.clear();
    return true;
  }

private:
  std::string path_;
  std::string temp_;
  int fd_ = -1;
};

// The player on a machine of its own, bound to the calling thread while it
// lives; the thread's previous binding comes back after.
class ExportMachine {
public:
  ExportMachine() : pc_(host_, &fm_), engine_(pc_, fm_), previous_(setPlatform(&pc_)) {}
  ~ExportMachine() {
    stop();
    setPlatform(previous_);
  }
  ExportMachine(const ExportMachine&) = delete;
  ExportMachine& operator=(const ExportMachine&) = delete;

  void start(FmWriteObserver* observer) {
    playerInit();
    playerSetSong(SongModule(assets::kSongModule, assets::kSongModuleBytes));
    fm_.setObserver(observer);
    playerStart();
  }
  // Stops the player; the chip's clearing is not reported to the observer.
  void stop() {
    fm_.setObserver(nullptr);
    playerStop();
  }
  AudioEngine& engine() { return engine_; }

private:
  NullHost host_;
  EmulatedFm fm_;
  VirtualPc pc_;
  AudioEngine engine_;
  Platform* previous_;
};

// A progress bar on stderr; its line is ended when it goes, whichever way
// the export ends, so that a message after it starts on a line of its own.
class Progress {
public:
  Progress(bool on, const std::string& path) : on_(on), path_(path) {}
  ~Progress() {
    if (shown_ >= 0) {
      std::fputc('\n', stderr);
    }
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void show(std::uint64_t done, std::uint64_t total) {
    if (!on_) {
      return;
    }
    const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    if (percent == shown_) {
      return;
    }
    shown_ = percent;
    constexpr int kWidth = 30;
    char bar[kWidth + 1];
    const int filled = percent * kWidth / 100;
    for (int i = 0; i < kWidth; ++i) {
      bar[i] = i < filled ? '#' : '.';
    }
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\rmorvante: exporting %s [%s] %3d%%", path_.c_str(), bar, percent);
    std::fflush(stderr);
  }

private:
  bool on_;
  std::string path_;
  int shown_ = -1;
};

bool interrupted(const ExportOptions& options, int& signal) {
  signal = options.interrupt != nullptr ? options.interrupt->load() : 0;
  return signal != 0;
}

std::string systemError(const std::string& what, const std::string& path) {
  return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd, data, n);
    if (done < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

int exportVgm(const ExportOptions& options, PendingFile& file, std::string& error) {
  const std::uint64_t ticks = options.loops * kSongPassTicks;
  const std::uint64_t chipSamples = AudioClock::tickPosition(ticks);
  ExportMachine machine;
  VgmWriter vgm(machine.engine().clock(), exportSamples(ticks));
  machine.start(&vgm);
  Progress progress(options.progress, options.path);
  std::vector<std::int16_t> buffer(kChunk);
  int signal = 0;
  for (std::uint64_t done = 0; done < chipSamples;) {
    if (interrupted(options, signal)) {
      return 128 + signal;
    }
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, chipSamples - done));
    machine.engine().render(buffer.data(), n);
    done += n;
    progress.show(done, chipSamples);
  }
  machine.stop();
  // The log ends with the last tick: the chip's clearing by the player's
  // stop is left out, so that the log loops without a break.
  const std::vector<std::uint8_t> bytes =
      vgm.finish({kTrackName, kGroupName, "DOS PC with FM sound", kAuthor, "", "morvante", ""});
  if (!writeAll(file.fd(), bytes.data(), bytes.size())) {
    error = systemError("write", options.path);
    return 2;
  }
  return 0;
}

int sndfileFormat(ExportFormat format) {
  switch (format) {
    case ExportFormat::Wav:
      return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case ExportFormat::Flac:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case ExportFormat::Ogg:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case ExportFormat::Vgm:
      break;
  }
  return 0;
}

int exportAudio(const ExportOptions& options, ExportFormat format, PendingFile& file,
                std::string& error) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(kExportRateHz);
  info.channels = 1;
  info.format = sndfileFormat(format);
  SNDFILE* sound = sf_open_fd(file.fd(), SFM_WRITE, &info, SF_FALSE);
  if (sound == nullptr) {
    error = "cannot write " + options.path + ": " + sf_strerror(nullptr);
    return 2;
  }
  struct SoundCloser {
    SNDFILE*& sound;
    ~SoundCloser() {
      if (sound != nullptr) {
        sf_close(sound);
      }
    }
  } closer{sound};
  sf_command(sound, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  sf_set_string(sound, SF_STR_TITLE, kTrackName);
  sf_set_string(sound, SF_STR_ARTIST, kAuthor);
  sf_set_string(sound, SF_STR_ALBUM, kGroupName);

  int srcError = 0;
  SRC_STATE* resampler = src_new(SRC_SINC_FASTEST, 1, &srcError);
  if (resampler == nullptr) {
    error = std::string("cannot resample: ") + src_strerror(srcError);
    return 2;
  }
  struct ResamplerCloser {
    SRC_STATE* state;
    ~ResamplerCloser() { src_delete(state); }
  } resamplerCloser{resampler};
  // The chip's exact rate, 3579545/72 Hz, to 44100 Hz.
  const double ratio = static_cast<double>(kExportRateHz * AudioClock::kChipClockDivider) /
                       static_cast<double>(AudioClock::kChipClockHz);

  const std::uint64_t ticks = options.loops * kSongPassTicks;
  const std::uint64_t lastTickAt = AudioClock::tickPosition(ticks);
  const std::uint64_t length = exportSamples(ticks);
  ExportMachine machine;
  machine.start(nullptr);
  AudioEngine& engine = machine.engine();
  Progress progress(options.progress, options.path);
  std::vector<std::int16_t> chip(kChunk);
  std::vector<float> in(kChunk);
  std::vector<float> out(kChunk);
  int signal = 0;
  std::uint64_t written = 0;
  while (written < length) {
    if (interrupted(options, signal)) {
      return 128 + signal;
    }
    // Up to the last tick exactly; past it only the little the resampler
    // holds back, which makes the last samples of the file.
    std::size_t n = kChunk;
    if (engine.clock().position() < lastTickAt) {
      n = static_cast<std::size_t>(
          std::min<std::uint64_t>(n, lastTickAt - engine.clock().position()));
    }
    engine.render(chip.data(), n);
    src_short_to_float_array(chip.data(), in.data(), static_cast<int>(n));
    for (std::size_t used = 0; used < n && written < length;) {
      SRC_DATA data{};
      data.data_in = in.data() + used;
      data.input_frames = static_cast<long>(n - used);
      data.data_out = out.data();
      data.output_frames = static_cast<long>(out.size());
      data.src_ratio = ratio;
      const int failed = src_process(resampler, &data);
      if (failed != 0) {
        error = std::string("cannot resample: ") + src_strerror(failed);
        return 2;
      }
      used += static_cast<std::size_t>(data.input_frames_used);
      const auto take = static_cast<sf_count_t>(std::min<std::uint64_t>(
          static_cast<std::uint64_t>(data.output_frames_gen), length - written));
      if (sf_writef_float(sound, out.data(), take) != take) {
        error = "cannot write " + options.path + ": " + sf_strerror(sound);
        return 2;
      }
      written += static_cast<std::uint64_t>(take);
      if (data.input_frames_used == 0 && data.output_frames_gen == 0) {
        break;
      }
    }
    progress.show(written, length);
  }
  SNDFILE* closing = sound;
  sound = nullptr;
  if (sf_close(closing) != 0) {
    error = "cannot write " + options.path;
    return 2;
  }
  return 0;
}

}  // namespace

std::optional<ExportFormat> exportFormatFor(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return std::nullopt;
  }
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (extension == "wav") {
    return ExportFormat::Wav;
  }
  if (extension == "flac") {
    return ExportFormat::Flac;
  }
  if (extension == "ogg") {
    return ExportFormat::Ogg;
  }
  if (extension == "vgm") {
    return ExportFormat::Vgm;
  }
  return std::nullopt;
}

std::uint64_t exportSamples(std::uint64_t ticks) {
  // ticks * 65536 / 1193182 s at 44100 Hz, rounded down.
  constexpr std::uint64_t kNumerator = AudioClock::kTimerDivisor * kExportRateHz;
  return ticks / AudioClock::kTimerHz * kNumerator +
         ticks % AudioClock::kTimerHz * kNumerator / AudioClock::kTimerHz;
}

int exportSong(const ExportOptions& options, std::string& error) {
  const std::optional<ExportFormat> format = exportFormatFor(options.path);
  if (!format) {
    error = "cannot export to " + options.path +
            ": the file name must end in .wav, .flac, .ogg or .vgm";
    return 2;
  }
  if (options.loops < 1 || options.loops > kMaxExportLoops) {
    error = "the number of loops must be from 1 to " + std::to_string(kMaxExportLoops);
    return 2;
  }
  struct stat target {};
  if (::stat(options.path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
    error = "cannot write " + options.path + ": it is a folder";
    return 2;
  }
  PendingFile file(options.path);
  if (file.fd() < 0) {
    error = systemError("write", options.path);
    return 2;
  }
  const int code = *format == ExportFormat::Vgm ? exportVgm(options, file, error)
                                                : exportAudio(options, *format, file, error);
  if (code != 0) {
    return code;
  }
  if (!file.commit()) {
    error = systemError("write", options.path);
    return 2;
  }
  return 0;
}

}  // namespace mv
