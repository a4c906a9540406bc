#include "updater/cleanup_script.hpp"
#include "updater/system.hpp"

namespace updater {
namespace {

// Inside quotation marks "cmd" takes every character of a file name literally except "%", which
// a batch file expands even there; "%%" stands for one.
std::string batch_quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace

std::string cleanup_script_text(const std::filesystem::path& self) {
  return "@echo off\r\n"
         "ping 127.0.0.1 -n 3 >nul\r\n"
         "del /F /Q " +
         batch_quoted(path_text(self)) +
         " >nul 2>&1\r\n"
         "del /F /Q \"%~f0\" >nul 2>&1\r\n";
}

ScriptStart cleanup_script_start(const std::filesystem::path& script) {
  // "cmd /C" strips quotation marks from a path holding "&" or "^" and would then run what
  // follows them; the bare file name, found in the working folder, has no such characters.
  return {"cmd", {"/C", path_text(script.filename())}};
}

}  // namespace updater
