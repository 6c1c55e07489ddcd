// Windows Credential Manager: one generic credential per (service, account).
#include "platform/credential_store.h"

#include <windows.h>
#include <wincred.h>

#include "platform/os_error.h"
#include "platform/fs_path.h"

namespace nodara::platform {
namespace {

// CRED_MAX_CREDENTIAL_BLOB_SIZE: the secret is stored as UTF-8 bytes so a PEM key fits.
constexpr size_t kMaxBlob = 5 * 512;

// Builds one target name per pair as account, a dot, then service: account "device" and service
// "sync" give "device.sync". All three functions use it so they address the same credential.
std::wstring target_name(const std::string& service, const std::string& account) {
  return path_from_utf8(account + "." + service).native();
}

CredentialError error_from(DWORD code) {
  const bool unavailable = code == ERROR_NO_SUCH_LOGON_SESSION;
  return {unavailable ? CredentialError::Kind::Unavailable : CredentialError::Kind::Failed,
          os_error_reason(static_cast<int>(code))};
}

}  // namespace

std::variant<std::string, CredentialMissing, CredentialError> read_secret(const std::string& service,
                                                                          const std::string& account) {
  const std::wstring target = target_name(service, account);
  PCREDENTIALW cred = nullptr;
  // Asks only for generic credentials, the type write_secret stores.
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
    // Read at once, before any other call can replace the thread's last error.
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return CredentialMissing{};
    return error_from(code);
  }
  // Copies exactly CredentialBlobSize bytes, because the blob has no terminator and write_secret
  // stored the UTF-8 bytes without one.
  std::string value(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize);
  // The system-owned copy is zeroed before it is released, leaving only the returned string.
  SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
  CredFree(cred);
  return value;
}

std::optional<CredentialError> write_secret(const std::string& service, const std::string& account,
                                            const std::string& secret) {
  // Refused before the store is touched: a 2560-byte secret is accepted, 2561 bytes are not. This
  // also keeps the size small enough for the DWORD cast below.
  if (secret.size() > kMaxBlob) {
    return CredentialError{CredentialError::Kind::Failed,
                           "secret is longer than the credential store's 2560-byte limit"};
  }
  std::wstring target = target_name(service, account);
  std::wstring user = path_from_utf8(account).native();
  std::wstring comment = path_from_utf8(service).native();
  // The CREDENTIALW holds pointers into target, user, comment and secret, so those strings must
  // outlive the CredWriteW call.
  CREDENTIALW cred{};
  cred.Type = CRED_TYPE_GENERIC;
  cred.TargetName = target.data();
  cred.UserName = user.data();
  cred.Comment = comment.data();
  cred.CredentialBlobSize = static_cast<DWORD>(secret.size());
  cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
  cred.Persist = CRED_PERSIST_LOCAL_MACHINE;  // a device key stays on this device
  if (!CredWriteW(&cred, 0)) return error_from(GetLastError());
  return std::nullopt;
}

std::optional<CredentialError> delete_secret(const std::string& service, const std::string& account) {
  const std::wstring target = target_name(service, account);
  if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
    const DWORD code = GetLastError();
    // No credential to delete counts as success, so deleting twice is not an error.
    if (code == ERROR_NOT_FOUND) return std::nullopt;
    return error_from(code);
  }
  return std::nullopt;
}

}  // namespace nodara::platform
