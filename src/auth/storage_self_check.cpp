/*
 * Tests the credential store with one round trip: open an entry, write a probe, read it back,
 * compare, delete. The two shorter overloads only supply the system clock and pick the cookies out
 * of the state; the last one does the work. A failing step returns at once with its own prefix
 * before the underlying error, so the message tells which step failed.
 */
#include "auth/storage_self_check.hpp"

#include <string>

#include "platform/credential_store.hpp"

namespace launcher {

namespace {

constexpr const char* kProbeAccount = "self-check";

// "probe-" and the nanoseconds since the Unix epoch, or the clock's complaint.
Result<std::string> probe_value(std::chrono::system_clock::time_point now) {
  auto nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  if (nanoseconds < 0) return fail("system clock is set before 1970-01-01 00:00:00 UTC");
  return "probe-" + std::to_string(nanoseconds);
}

}  // namespace

Result<void> auth_storage_self_check(LauncherState& state) {
  return auth_storage_self_check(state, [] { return std::chrono::system_clock::now(); });
}

Result<void> auth_storage_self_check(LauncherState& state, const SystemClock& clock) {
  return auth_storage_self_check(state.cookies, clock);
}

Result<void> auth_storage_self_check(PoisonableMutex<PersistedCookies>& cookies,
                                     const SystemClock& clock) {
  auto store = cookies.lock();
  // The ".probe" suffix gives the entry a service name different from the session's, so writing
  // and deleting here cannot hit the session's credential.
  auto entry = CredentialEntry::open(store->credential_store, store->keyring_service + ".probe",
                                     kProbeAccount);
  if (!entry) return fail("Failed to initialize launcher keychain self-check: " + entry.error());
  // The value changes with the clock, so a probe left by an earlier run does not pass for this
  // write. A clock error returns before anything is written.
  auto probe = probe_value(clock());
  if (!probe) return fail("Failed to create keychain self-check token: " + probe.error());
  if (auto written = entry->set_password(*probe); !written) {
    return fail("Secure storage self-check failed while writing to the OS keychain: " +
                written.error());
  }
  auto read_back = entry->get_password();
  // A read can succeed and still find nothing; turning that into an error here guarantees that
  // `**read_back` below has a value.
  if (read_back && !*read_back) read_back = fail("no credential was found after writing it");
  if (!read_back) {
    return fail("Secure storage self-check failed while reading from the OS keychain: " +
                read_back.error());
  }
  if (**read_back != *probe) {
    (void)entry->delete_credential();  // best effort: the check fails either way
    return fail(
        "Secure storage self-check failed because the OS keychain returned unexpected data.");
  }
  if (auto removed = entry->delete_credential(); !removed) {
    return fail("Secure storage self-check failed while cleaning up the OS keychain probe: " +
                removed.error());
  }
  return {};
}

}  // namespace launcher
