// A forwarding wrapper over the real file operations that fails the N-th call of one kind,
// to drive rollback paths that a real disk rarely shows.
#pragma once

#include <atomic>
#include <filesystem>
#include <system_error>

#include "game/file_ops.hpp"

namespace launcher::testing {

class FailingFileOps final : public FileOps {
 public:
  enum class Call { rename, remove, copy_file, create_hard_link };

  // Fails the `nth` call (counted from 1) of `call` with EIO; every other call goes through.
  FailingFileOps(Call call, int nth) : call_(call), nth_(nth) {}

  std::error_code rename(const std::filesystem::path& from,
                         const std::filesystem::path& to) override {
    if (should_fail(Call::rename)) return injected();
    return real_file_ops().rename(from, to);
  }
  std::error_code remove(const std::filesystem::path& path) override {
    if (should_fail(Call::remove)) return injected();
    return real_file_ops().remove(path);
  }
  std::error_code copy_file(const std::filesystem::path& from,
                            const std::filesystem::path& to) override {
    if (should_fail(Call::copy_file)) return injected();
    return real_file_ops().copy_file(from, to);
  }
  std::error_code create_hard_link(const std::filesystem::path& target,
                                   const std::filesystem::path& link) override {
    if (should_fail(Call::create_hard_link)) return injected();
    return real_file_ops().create_hard_link(target, link);
  }

  static std::error_code injected() { return std::make_error_code(std::errc::io_error); }

 private:
  bool should_fail(Call call) { return call == call_ && ++seen_ == nth_; }

  Call call_;
  int nth_;
  std::atomic<int> seen_{0};
};

// Stands for a process that dies part-way: counting every call from 1, the `fail_at`-th fails
// once with EIO (0: none), and from the `die_at`-th on nothing acts any more (0: never).
class DyingFileOps final : public FileOps {
 public:
  DyingFileOps(int fail_at, int die_at) : fail_at_(fail_at), die_at_(die_at) {}

  std::error_code rename(const std::filesystem::path& from,
                         const std::filesystem::path& to) override {
    if (auto error = intercept()) return error;
    return real_file_ops().rename(from, to);
  }
  std::error_code remove(const std::filesystem::path& path) override {
    if (auto error = intercept()) return error;
    return real_file_ops().remove(path);
  }
  std::error_code copy_file(const std::filesystem::path& from,
                            const std::filesystem::path& to) override {
    if (auto error = intercept()) return error;
    return real_file_ops().copy_file(from, to);
  }
  std::error_code create_hard_link(const std::filesystem::path& target,
                                   const std::filesystem::path& link) override {
    if (auto error = intercept()) return error;
    return real_file_ops().create_hard_link(target, link);
  }

  int calls() const { return calls_; }

 private:
  std::error_code intercept() {
    const int call = ++calls_;
    if (call == fail_at_ || (die_at_ > 0 && call >= die_at_)) {
      return FailingFileOps::injected();
    }
    return {};
  }

  int fail_at_;
  int die_at_;
  std::atomic<int> calls_{0};
};

}  // namespace launcher::testing
