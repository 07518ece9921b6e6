// Runs a build-time asset converter, linked in with its `main` renamed, on
// one fuzzed source and checks what it did: either it wrote its output, or
// it refused with a message that names a source file and a line inside it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fuzz {

// A private scratch folder for this process.
inline const std::string& scratch() {
  static const std::string dir = [] {
    char name[] = "/tmp/morvante-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return std::string(name);
  }();
  return dir;
}

inline void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) {
    std::abort();
  }
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::size_t lineCount(const std::uint8_t* data, std::size_t size) {
  std::size_t lines = 1;
  for (std::size_t i = 0; i < size; ++i) {
    lines += data[i] == '\n';
  }
  return lines;
}

struct RunResult {
  int code;
  std::string errors;  // what the converter wrote on standard error
};

// Calls `entry` with the arguments, standard error caught in a file.
inline RunResult run(int (*entry)(int, char**), std::vector<std::string> args) {
  const std::string errPath = scratch() + "/stderr";
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int file = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (saved < 0 || file < 0) {
    std::abort();
  }
  dup2(file, STDERR_FILENO);
  close(file);
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  const int code = entry(static_cast<int>(args.size()), argv.data());
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  return {code, readFile(errPath)};
}

// Whether `errors` has a line "PATH:N: ..." with 1 <= N <= maxLine.
inline bool namesLine(const std::string& errors, const std::string& path, std::size_t maxLine) {
  std::istringstream lines(errors);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, path.size() + 1, path + ":") != 0) {
      continue;
    }
    std::size_t pos = path.size() + 1;
    std::size_t n = 0;
    std::size_t digits = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && digits < 12) {
      n = n * 10 + static_cast<std::size_t>(line[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits > 0 && pos < line.size() && line[pos] == ':' && n >= 1 && n <= maxLine) {
      return true;
    }
  }
  return false;
}

[[noreturn]] inline void failure(const char* what, const RunResult& r) {
  std::fprintf(stderr, "fuzz check failed: %s (exit %d)\n--- converter said:\n%s---\n", what,
               r.code, r.errors.c_str());
  std::abort();
}

}  // namespace fuzz
