#include "game/tests/bounded_child.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "game/test_temp_folder.hpp"
#include "game/tests/file_helpers.hpp"

namespace launcher {
namespace {

// The child is a copy of the test process, temporary folders and all. Whatever its work does,
// it ends there: a work that throws gives a failure answer, and no copy of the test runs on to
// delete the parent's folders on its way out.
TEST(AnswerInChild, TheChildEndsWithItsWorkWhateverTheWorkDoes) {
  const struct {
    const char* work;
    std::function<std::string()> run;
    std::optional<std::string> answer;
  } cases[] = {
      {"answers", [] { return std::string("read"); }, "read"},
      {"throws", []() -> std::string { throw std::runtime_error("no record"); }, std::nullopt},
      {"throws what is no exception", []() -> std::string { throw 7; }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.work);
    TempFolder folder;
    testing::write_file(folder.path() / "kept", "the parent's");
    EXPECT_EQ(testing::answer_in_child(std::chrono::seconds(20), c.run), c.answer);
    EXPECT_EQ(testing::read_file(folder.path() / "kept"), "the parent's");
  }
}

}  // namespace
}  // namespace launcher
