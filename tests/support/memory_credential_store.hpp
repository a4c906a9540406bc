// An in-memory credential store for tests: keeps blobs by target name, and can be told to fail
// any kind of call with a given text or to hand back other data on every read. Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/credential_store.hpp"
#include "platform/utf16le.hpp"

namespace launcher::testing {

class MemoryCredentialStore : public CredentialBackend {
 public:
  Result<void> write(const std::string& target, const std::string& user,
                     const CredentialBlob& blob) override {
    std::lock_guard lock(mutex_);
    ++writes_;
    if (write_failure_) return fail(*write_failure_);
    entries_[target] = {user, blob};
    return {};
  }
  Result<std::optional<CredentialBlob>> read(const std::string& target) override {
    std::lock_guard lock(mutex_);
    if (read_failure_) return fail(*read_failure_);
    if (handed_back_) return std::optional<CredentialBlob>(*handed_back_);
    auto found = entries_.find(target);
    if (found == entries_.end()) return std::optional<CredentialBlob>();
    return std::optional<CredentialBlob>(found->second.blob);
  }
  Result<bool> remove(const std::string& target) override {
    std::lock_guard lock(mutex_);
    if (remove_failure_) return fail(*remove_failure_);
    return entries_.erase(target) > 0;
  }

  void fail_writes(std::optional<std::string> text) { set(write_failure_, std::move(text)); }
  void fail_reads(std::optional<std::string> text) { set(read_failure_, std::move(text)); }
  void fail_removes(std::optional<std::string> text) { set(remove_failure_, std::move(text)); }
  // Every read answers `blob` instead of what is stored.
  void hand_back(CredentialBlob blob) {
    std::lock_guard lock(mutex_);
    handed_back_ = std::move(blob);
  }

  // Stores `text` as UTF-16 little-endian, as the store's own writer would.
  void put_text(const std::string& target, const std::string& text) {
    put_blob(target, *utf8_to_utf16le(text));
  }
  void put_blob(const std::string& target, CredentialBlob blob) {
    std::lock_guard lock(mutex_);
    entries_[target] = {"", std::move(blob)};
  }
  // The stored secret decoded from UTF-16, or nothing when no credential `target` exists.
  std::optional<std::string> text(const std::string& target) const {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(target);
    if (found == entries_.end()) return std::nullopt;
    return *utf16le_to_utf8(found->second.blob);
  }
  std::optional<std::string> user(const std::string& target) const {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(target);
    if (found == entries_.end()) return std::nullopt;
    return found->second.user;
  }
  bool empty() const {
    std::lock_guard lock(mutex_);
    return entries_.empty();
  }
  int writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }

 private:
  struct Entry {
    std::string user;
    CredentialBlob blob;
  };
  void set(std::optional<std::string>& slot, std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    slot = std::move(text);
  }
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::optional<std::string> write_failure_, read_failure_, remove_failure_;
  std::optional<CredentialBlob> handed_back_;
  int writes_ = 0;
};

}  // namespace launcher::testing
