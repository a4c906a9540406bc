// The benchmark programs' answer to --help and to arguments they do not take.
#pragma once

#include <cstdio>
#include <string_view>

// Prints `usage`: to standard output with status 0 when asked with --help, else to standard
// error with status 2.
inline int bench_usage(int argc, char** argv, const char* usage) {
  const bool asked = argc == 2 && std::string_view(argv[1]) == "--help";
  std::fputs(usage, asked ? stdout : stderr);
  return asked ? 0 : 2;
}
