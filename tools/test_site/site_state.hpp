// What the test site's routes share: the data folder, the fault plan and the request log.
// Every member function is thread-safe (routes run on the server's worker threads).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "test_site.hpp"

namespace launcher::test_site {

class SiteState {
 public:
  explicit SiteState(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

  const std::filesystem::path& data_dir() const { return data_dir_; }

  void set_fault(const std::string& path, Fault fault);
  void clear_faults();
  std::optional<Fault> fault_for(const std::string& path) const;

  void record(RecordedRequest request);
  std::vector<RecordedRequest> requests() const;

  // Waits for `duration`, until the site stops or until end_stalls, whichever comes first; false
  // when stopping.
  bool stall(std::chrono::milliseconds duration);
  // Ends the stalls under way; later ones wait again.
  void end_stalls();
  void begin_stopping();
  void reset_stopping();

 private:
  const std::filesystem::path data_dir_;
  mutable std::mutex mutex_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  std::uint64_t stalls_ended_ = 0;  // how often end_stalls ran
  std::map<std::string, Fault> faults_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace launcher::test_site
