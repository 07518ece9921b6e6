// The screen converter on any text in place of one of its four sources (the
// first byte picks which; the other three are the program's own): the
// images as a C++ file, or a refusal that names a source and a line in it,
// or one of the converter's general findings about the set of images.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "converter_harness.h"

int morvante_screen_convert_main(int argc, char** argv);

namespace {

const char* const kSlots[4] = {"menu", "page1", "page2", "page3"};

// A line of the converter's own, not about a place in a file, other than
// its closing count.
bool hasGeneralFinding(const std::string& errors) {
  std::istringstream lines(errors);
  std::string line;
  const std::string prefix = "morvante_screen_convert: ";
  while (std::getline(lines, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0 &&
        line.find("; nothing written") == std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const unsigned slot = data[0] % 4;
  ++data;
  --size;
  const std::string source = fuzz::scratch() + "/" + kSlots[slot] + ".txt";
  const std::string output = fuzz::scratch() + "/screens.cpp";
  fuzz::writeFile(source, data, size);
  std::remove(output.c_str());
  std::vector<std::string> args = {"screen_convert"};
  for (unsigned i = 0; i < 4; ++i) {
    args.push_back(std::string("--") + kSlots[i]);
    args.push_back(i == slot ? source : std::string(MORVANTE_SCREENS_DIR "/") + kSlots[i] + ".txt");
  }
  args.push_back("--output");
  args.push_back(output);
  const fuzz::RunResult r = fuzz::run(&morvante_screen_convert_main, args);
  if (r.code == 0) {
    // One menu of 25 rows and three pages of 100, 160 bytes a row.
    if (fuzz::readFile(output).size() < (25 + 3 * 100) * 160) {
      fuzz::failure("the converter accepted the sources and wrote too little", r);
    }
  } else if (!fuzz::namesLine(r.errors, source, fuzz::lineCount(data, size)) &&
             !hasGeneralFinding(r.errors)) {
    fuzz::failure("a refusal that names no line of the fuzzed source and no general finding", r);
  }
  return 0;
}
