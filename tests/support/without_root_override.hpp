// For tests that play an ordinary player while the test runs as root: root passes over file
// permissions, a player does not.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <initializer_list>

namespace launcher::testing {

// Until destroyed, the calling thread alone keeps root's user but loses its right to pass over
// file permissions, so a folder of another user is as closed to it as to a player. A process
// the thread starts gets that right back with its new program.
class WithoutRootOverride {
 public:
  WithoutRootOverride() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      lowered[capability / 32].effective &= ~(1U << (capability % 32));
    }
    active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~WithoutRootOverride() {
    if (active_) ::syscall(SYS_capset, &header_, saved_);
  }
  WithoutRootOverride(const WithoutRootOverride&) = delete;
  WithoutRootOverride& operator=(const WithoutRootOverride&) = delete;

  bool active() const { return active_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

}  // namespace launcher::testing
