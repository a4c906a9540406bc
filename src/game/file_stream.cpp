#include "game/file_stream.hpp"

#include <string>

namespace launcher {

std::FILE* open_file_stream(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  // The mode is ASCII: widening each character is enough.
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace launcher
