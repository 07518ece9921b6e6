// The video stage: a whole 720x400 picture from screen memory, and the
// redraw after one menu label changes (what the window does when Down is
// pressed in the menu).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "assets/font/program_font.h"
#include "assets/screens/screen_images.h"
#include "video/video_stage.h"

namespace {

using mv::video::Pixel;

mv::Frame menuFrame(const std::uint8_t* cells) {
  mv::Frame frame;
  frame.cells = cells;
  frame.font = mv::assets::kProgramFont;
  frame.cursorStart = 0x20;  // hidden, as the program keeps it
  return frame;
}

void WholeFrame(benchmark::State& state) {
  const mv::Frame frame = menuFrame(mv::assets::kMenuScreen);
  std::vector<Pixel> pixels(mv::video::kWidth * mv::video::kHeight);
  mv::video::VideoStage stage;
  for (auto _ : state) {
    stage.render(frame, {}, pixels.data(), mv::video::kWidth);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WholeFrame)->Unit(benchmark::kMicrosecond);

// The bar moves from the first label to the second: two 22-cell labels on
// rows 17 and 18 change their attribute, as the menu redraws them.
void OneLabelUpdate(benchmark::State& state) {
  std::array<std::uint8_t, 4000> before{};
  std::array<std::uint8_t, 4000> after{};
  std::copy(mv::assets::kMenuScreen, mv::assets::kMenuScreen + 4000, before.begin());
  after = before;
  for (int column = 28; column < 50; ++column) {
    before[16 * 160 + column * 2 + 1] = 0x15;  // entry 1 selected
    after[17 * 160 + column * 2 + 1] = 0x15;   // entry 2 selected
  }
  std::vector<Pixel> pixels(mv::video::kWidth * mv::video::kHeight);
  mv::video::VideoStage stage;
  mv::video::Rect rect;
  bool flip = false;
  stage.render(menuFrame(before.data()), {}, pixels.data(), mv::video::kWidth);
  for (auto _ : state) {
    flip = !flip;
    rect = stage.update(menuFrame(flip ? after.data() : before.data()), {}, pixels.data(),
                        mv::video::kWidth);
    benchmark::DoNotOptimize(rect);
    benchmark::ClobberMemory();
  }
  state.counters["rect_w"] = rect.x1 - rect.x0;
  state.counters["rect_h"] = rect.y1 - rect.y0;
  state.counters["rect_pixels"] = (rect.x1 - rect.x0) * (rect.y1 - rect.y0);
}
BENCHMARK(OneLabelUpdate)->Unit(benchmark::kMicrosecond);

// Nothing changed: what an idle window's check costs.
void UnchangedUpdate(benchmark::State& state) {
  const mv::Frame frame = menuFrame(mv::assets::kMenuScreen);
  std::vector<Pixel> pixels(mv::video::kWidth * mv::video::kHeight);
  mv::video::VideoStage stage;
  stage.render(frame, {}, pixels.data(), mv::video::kWidth);
  for (auto _ : state) {
    benchmark::DoNotOptimize(stage.update(frame, {}, pixels.data(), mv::video::kWidth));
  }
}
BENCHMARK(UnchangedUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
