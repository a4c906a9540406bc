// Parse time of site answers of every shape: each 4 MiB answer (the account answers' cap) is
// parsed by the strict reader, and patch lists of 12,000 files and of the patch list's whole cap
// are read as records. Prints each time and the slowest 4 MiB shape; exits 1 when a 4 MiB shape
// takes 500 ms or more or a patch list is not read.

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "bench_usage.hpp"
#include "game/launcher_patch_list.hpp"
#include "http/http_client.hpp"
#include "models/api_response.hpp"
#include "models/record.hpp"

namespace {

using namespace launcher;

constexpr double kLimitMs = 500;

// `item` repeated inside `open` and `close` up to about `bytes`, separated by commas.
std::string filled(std::string_view open, std::string_view item, std::string_view close,
                   std::size_t bytes) {
  std::string text(open);
  while (text.size() + item.size() + 1 + close.size() <= bytes) (text += item) += ',';
  if (text.back() == ',') text.pop_back();
  return text += close;
}

std::string nested_blocks(std::size_t bytes) {
  const std::string block = std::string(127, '[') + std::string(127, ']');
  return filled("[", block, "]", bytes);
}

std::string wide_object(std::size_t bytes) {
  std::string text = "{";
  for (std::size_t i = 0; text.size() < bytes - 32; ++i) {
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  }
  text.back() = '}';
  return text;
}

std::string patch_list(std::size_t files) {
  std::string text =
      R"({"status":200,"message":"OK","data":{"serverSlug":"main","currentVersion":1,)"
      R"("targetVersion":2,"files":[)";
  for (std::size_t i = 0; i < files; ++i) {
    const std::string n = std::to_string(i);
    if (i > 0) text += ',';
    text += R"({"fileKey":"file-)" + n + R"(.zst","originalPath":"data\\sprite\\)" + n +
            R"(.spr","targetEntry":"data\\sprite\\)" + n +
            R"(.spr","url":"https://cdn.example.org/patches/main/2/file-)" + n +
            R"(.zst","compression":"zstd","size":123456,"sha256":")" + std::string(64, 'a') +
            R"(","compressedSize":65432,"compressedSha256":")" + std::string(64, 'b') + R"("})";
  }
  return text + "]}}";
}

double milliseconds(const std::function<bool()>& work, bool& ok) {
  const auto start = std::chrono::steady_clock::now();
  ok = work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 1) {
    return bench_usage(argc, argv,
                       "usage: bench_parse\n"
                       "  parses 4 MiB answers of many shapes and large patch lists;\n"
                       "  exits 1 when a 4 MiB shape takes 500 ms or more\n");
  }
  const struct {
    const char* name;
    std::string text;
  } shapes[] = {
      {"array of empty objects", filled("[", "{}", "]", kMaxAnswerBytes)},
      {"array of empty arrays", filled("[", "[]", "]", kMaxAnswerBytes)},
      {"array of zeros", filled("[", "0", "]", kMaxAnswerBytes)},
      {"array of small objects", filled("[", R"({"a":1,"b":"x"})", "]", kMaxAnswerBytes)},
      {"127-level blocks", nested_blocks(kMaxAnswerBytes)},
      {"object of distinct keys", wide_object(kMaxAnswerBytes)},
      {"one long string", "\"" + std::string(kMaxAnswerBytes - 2, 'x') + "\""},
  };
  // A shape past the value bound is refused part-way; its time counts all the same.
  double slowest = 0;
  for (const auto& shape : shapes) {
    std::string refusal;
    bool ok = false;
    double ms = milliseconds(
        [&] {
          auto parsed = parse_json_strict(shape.text);
          if (!parsed) refusal = " (refused: " + parsed.error() + ")";
          return parsed.ok();
        },
        ok);
    slowest = std::max(slowest, ms);
    std::printf("%s, %zu bytes: %.1f ms%s\n", shape.name, shape.text.size(), ms, refusal.c_str());
  }
  bool all_parsed = true;
  const struct {
    const char* name;
    std::size_t files;
  } lists[] = {{"patch list of 12,000 files", 12'000}, {"patch list of 160,000 files", 160'000}};
  for (const auto& list : lists) {
    const std::string text = patch_list(list.files);
    bool ok = false;
    double ms = milliseconds(
        [&] {
          auto read = read_json<ApiResponse<LauncherPatchList>>(text);
          return read && read->data && read->data->files.size() == list.files;
        },
        ok);
    all_parsed = all_parsed && ok && text.size() <= kMaxPatchListBytes;
    std::printf("%s, %zu bytes: %.1f ms%s\n", list.name, text.size(), ms, ok ? "" : " (failed)");
  }
  std::printf("slowest 4 MiB shape: %.1f ms (limit %.0f ms)\n", slowest, kLimitMs);
  return all_parsed && slowest < kLimitMs ? 0 : 1;
}
