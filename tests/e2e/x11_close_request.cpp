// Test tool: asks an X window to close the way a window manager does (WM_DELETE_WINDOW).
//
//   x11_close_request <window id>
#include "../support/x11_close_request.hpp"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x11_close_request <window id>\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_close_request: cannot open display\n");
    return 1;
  }
  launcher::testing::send_close_request(display, std::strtoul(argv[1], nullptr, 0));
  XCloseDisplay(display);
  return 0;
}
