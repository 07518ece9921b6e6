// The song converter on any text: a playable module, or a refusal that
// names the source and a line within it.
#include <cstddef>
#include <cstdint>

#include "converter_harness.h"
#include "music/song.h"

int morvante_song_convert_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source = fuzz::scratch() + "/input.song";
  const std::string output = fuzz::scratch() + "/module.bin";
  fuzz::writeFile(source, data, size);
  std::remove(output.c_str());
  const fuzz::RunResult r =
      fuzz::run(&morvante_song_convert_main,
                {"song_convert", "--input", source, "--output", output, "--binary"});
  if (r.code == 0) {
    const std::string module = fuzz::readFile(output);
    const mv::SongModule span(reinterpret_cast<const std::uint8_t*>(module.data()), module.size());
    if (!mv::song::isPlayable(span)) {
      fuzz::failure("the converter accepted a source and wrote a module the player refuses", r);
    }
  } else if (!fuzz::namesLine(r.errors, source, fuzz::lineCount(data, size))) {
    fuzz::failure("a refusal without the source's name and a line in it", r);
  }
  return 0;
}
