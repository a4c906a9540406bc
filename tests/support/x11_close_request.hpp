// Asks an X window to close the way a window manager does (WM_DELETE_WINDOW), through the X
// server. The caller flushes or closes its connection.
#pragma once

#include <X11/Xlib.h>

namespace launcher::testing {

inline void send_close_request(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
}

}  // namespace launcher::testing
