// The font converter on any text: the 256 glyphs as a C++ array, or a
// refusal that names the source and a line within it.
#include <cstddef>
#include <cstdint>

#include "converter_harness.h"

int morvante_font_convert_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source = fuzz::scratch() + "/font.txt";
  const std::string output = fuzz::scratch() + "/font.cpp";
  fuzz::writeFile(source, data, size);
  std::remove(output.c_str());
  const fuzz::RunResult r =
      fuzz::run(&morvante_font_convert_main, {"font_converter", source, output});
  if (r.code == 0) {
    // 256 glyphs of 16 rows: 4096 byte values written as 0xHH.
    const std::string text = fuzz::readFile(output);
    std::size_t bytes = 0;
    for (std::size_t pos = 0; (pos = text.find("0x", pos)) != std::string::npos; pos += 2) {
      bytes += pos + 4 < text.size() && text[pos + 4] == ',';
    }
    if (bytes < 4096) {
      fuzz::failure("the converter accepted a source and wrote fewer than 4096 bytes", r);
    }
  } else if (!fuzz::namesLine(r.errors, source, fuzz::lineCount(data, size))) {
    fuzz::failure("a refusal without the source's name and a line in it", r);
  }
  return 0;
}
