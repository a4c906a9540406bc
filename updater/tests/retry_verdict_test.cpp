// Which failures of the system the install attempts wait out, told by the system's code.
#include <gtest/gtest.h>

#include <cerrno>

#include "updater/system.hpp"

namespace updater {
namespace {

struct CauseCase {
  const char* label;
  int code;  // an errno value
  bool cured_by_waiting;
};

class RetryVerdict : public ::testing::TestWithParam<CauseCase> {};

TEST_P(RetryVerdict, FollowsTheSystemsCodeAlone) {
  const launcher::Error failure = errno_failure(GetParam().code);
  EXPECT_EQ(failure.message, std::generic_category().message(GetParam().code));
  EXPECT_EQ(waiting_cannot_cure(failure.cause), !GetParam().cured_by_waiting);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, RetryVerdict,
    ::testing::Values(
        // A running program's file: passes once the launcher (or the old updater) has ended.
        CauseCase{"text_file_busy", ETXTBSY, true}, CauseCase{"busy", EBUSY, true},
        CauseCase{"interrupted", EINTR, true}, CauseCase{"read_only_disk", EROFS, false},
        CauseCase{"permission_denied", EACCES, false},
        CauseCase{"operation_not_permitted", EPERM, false}),
    [](const ::testing::TestParamInfo<CauseCase>& info) { return info.param.label; });

TEST(RetryVerdict, AFailureWithoutASystemCauseIsRetried) {
  EXPECT_FALSE(waiting_cannot_cure(launcher::fail("Failed to read update package ZIP").cause));
}

}  // namespace
}  // namespace updater
