// Pictures of the screen as PNG files.
#pragma once

#include <string>

#include "video/video_stage.h"

namespace mv::video {

// Writes `width` x `height` pixels (0x00RRGGBB, `pitch` pixels a row) as an
// 8-bit RGB PNG. On failure returns false with the cause in `error`; no
// half-written file is left behind.
bool writePng(const std::string& path, const Pixel* pixels, int width, int height, int pitch,
              std::string& error);

}  // namespace mv::video
