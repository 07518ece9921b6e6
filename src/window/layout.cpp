#include "window/layout.h"

#include <algorithm>

#include "video/video_stage.h"

namespace mv::window {

namespace {

constexpr int kMonitorWidth = video::kWidth;           // 720
constexpr int kMonitorHeight = video::kWidth * 3 / 4;  // 540

// The largest 4:3 rectangle that fits, rounded to whole pixels.
Size fitMonitor(int width, int height) {
  if (width * 3 <= height * 4) {
    return {width, (width * 3 + 2) / 4};
  }
  return {(height * 4 + 1) / 3, height};
}

int coveringMultiple(int size, int unit) { return std::max(1, (size + unit - 1) / unit); }

}  // namespace

Layout layoutFor(int width, int height, Aspect aspect) {
  Layout layout;
  if (width <= 0 || height <= 0) {
    return layout;
  }
  Size size;
  if (aspect == Aspect::Square) {
    const int scale = std::max(1, std::min(width / video::kWidth, height / video::kHeight));
    size = {scale * video::kWidth, scale * video::kHeight};
  } else {
    size = fitMonitor(width, height);
  }
  layout.picture = {(width - size.width) / 2, (height - size.height) / 2, size.width, size.height};
  layout.scaleX = coveringMultiple(size.width, video::kWidth);
  layout.scaleY = coveringMultiple(size.height, video::kHeight);
  return layout;
}

Size firstWindowSize(int usableWidth, int usableHeight) {
  const int scale = std::min(usableWidth / kMonitorWidth, usableHeight / kMonitorHeight);
  if (scale >= 1) {
    return {scale * kMonitorWidth, scale * kMonitorHeight};
  }
  if (usableWidth <= 0 || usableHeight <= 0) {
    return {kMonitorWidth, kMonitorHeight};
  }
  return fitMonitor(usableWidth, usableHeight);
}

}  // namespace mv::window
