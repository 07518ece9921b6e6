// Test helper: the close request a window manager sends when its close
// button is pressed (WM_PROTOCOLS / WM_DELETE_WINDOW). Kept apart from the
// tests: Xlib's macros clash with GoogleTest's names.
#pragma once

namespace mv::test {

bool sendCloseRequest(const char* display, unsigned long window);

}  // namespace mv::test
