// Owners for GLib handles. Main thread unless the wrapped object says otherwise.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace launcher {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// The error's message, or `fallback` when the call left none.
inline std::string error_text(const GErrorPtr& error, const char* fallback) {
  return error ? std::string(error->message) : std::string(fallback);
}

}  // namespace launcher
