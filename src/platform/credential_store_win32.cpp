// The credential store on Windows: generic credentials of the Credential Manager with
// enterprise persistence. The blob is written and read as it is.
#ifdef _WIN32

#include <windows.h>
// wincred.h needs windows.h first.
#include <wincred.h>

#include <memory>

#include "platform/credential_store.hpp"
#include "platform/wide_text_win32.hpp"

namespace launcher {

namespace {

// Takes the code as an argument because the calls made here may overwrite the thread's last error.
// If the system has no message for it, the text ends after the number.
Error windows_error(const char* what, DWORD code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through this argument, hence the cast of a pointer to a pointer. Inserts are ignored since no
  // arguments are supplied for them.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = std::string(what) + " failed with Windows error " + std::to_string(code);
  if (length > 0 && buffer) {
    std::string message = narrow_to_utf8(std::wstring_view(buffer, length));
    // System messages usually end in a line break, which would split the error text.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
      message.pop_back();
    }
    text += ": " + message;
  }
  if (buffer) LocalFree(buffer);
  return fail(std::move(text));
}

struct CredentialFree {
  void operator()(PCREDENTIALW credential) const { CredFree(credential); }
};

// A credential is identified by its target name together with its type, so all three methods must
// use CRED_TYPE_GENERIC to reach the same one.
class CredentialManagerBackend : public CredentialBackend {
 public:
  Result<void> write(const std::string& target, const std::string& user,
                     const CredentialBlob& blob) override {
    // The structure below holds bare pointers into these strings and the blob, so they must live
    // until CredWriteW returns.
    std::wstring wide_target = widen_utf8(target);
    std::wstring wide_user = widen_utf8(user);
    CREDENTIALW credential{};
    credential.Flags = 0;
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = wide_target.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = const_cast<LPBYTE>(blob.data());
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    credential.UserName = wide_user.data();
    if (!CredWriteW(&credential, 0)) return windows_error("CredWriteW", GetLastError());
    return {};
  }

  Result<std::optional<CredentialBlob>> read(const std::string& target) override {
    std::wstring wide_target = widen_utf8(target);
    PCREDENTIALW raw = nullptr;
    if (!CredReadW(wide_target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
      // Saved at once, before another call can change it; only ERROR_NOT_FOUND means "no entry".
      DWORD code = GetLastError();
      if (code == ERROR_NOT_FOUND) return std::optional<CredentialBlob>();
      return windows_error("CredReadW", code);
    }
    // Frees the block on return, after the bytes have been copied into the result.
    std::unique_ptr<CREDENTIALW, CredentialFree> credential(raw);
    const std::uint8_t* begin = credential->CredentialBlob;
    return std::optional<CredentialBlob>(
        CredentialBlob(begin, begin + credential->CredentialBlobSize));
  }

  Result<bool> remove(const std::string& target) override {
    std::wstring wide_target = widen_utf8(target);
    if (!CredDeleteW(wide_target.c_str(), CRED_TYPE_GENERIC, 0)) {
      DWORD code = GetLastError();
      if (code == ERROR_NOT_FOUND) return false;
      return windows_error("CredDeleteW", code);
    }
    return true;
  }
};

}  // namespace

std::shared_ptr<CredentialBackend> system_credential_backend() {
  // Initialization of a local static is thread-safe, so concurrent first calls share one backend.
  static const auto backend = std::make_shared<CredentialManagerBackend>();
  return backend;
}

}  // namespace launcher

#endif  // _WIN32
