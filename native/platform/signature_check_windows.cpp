// Authenticode through WinVerifyTrust, then the signer's subject name.
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "platform/os_error.h"
#include "platform/signature_check.h"
#include "platform/fs_path.h"

namespace nodara::platform {

// The Authenticode signature is inside the file, so no detached file is needed and verify ignores
// its second argument.
bool signature_is_detached() { return false; }

std::optional<std::string> verify_publisher_signature(const std::filesystem::path& file, const std::string&,
                                                      const std::string& publisher) {
  if (publisher.empty()) return "no publisher name is configured";
  const std::wstring path = file.native();
  WINTRUST_FILE_INFO file_info{};
  file_info.cbStruct = sizeof(file_info);
  file_info.pcwszFilePath = path.c_str();

  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  // Revocation is checked for every certificate in the chain, not only the signer's.
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file_info;
  // VERIFY keeps state in hWVTStateData so the signer can be read afterwards; that state is
  // released by the CLOSE call below, which runs on both success and failure.
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_SAFER_FLAG;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

  std::optional<std::string> failure;
  if (status != ERROR_SUCCESS) {
    failure = "the installer has no valid signature: " + os_error_reason(static_cast<int>(status));
  } else {
    // Failure is assumed until the signer's name matches; only a match resets it.
    failure = "the installer's signer is not the publisher";
    CRYPT_PROVIDER_DATA* prov = WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer = prov ? WTHelperGetProvSignerFromChain(prov, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* cert = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (cert && cert->pCert) {
      wchar_t name[512] = {};
      // The name is cut to fit 512 wide characters with its terminator, so a longer name cannot
      // match.
      CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
      // The comparison is exact and case-sensitive, after the UTF-8 publisher name is converted to
      // wide text.
      if (path_from_utf8(publisher).native() == name) failure.reset();
    }
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return failure;
}

}  // namespace nodara::platform
