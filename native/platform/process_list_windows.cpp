// The user's processes from a Toolhelp snapshot: owner from the process token
// (compared with ours), the image name and parent from the snapshot, the
// command line from NtQueryInformationProcess (looked up at run time in ntdll).
// The working folder of another process is not available.
#include "platform/process_list.h"

#include "core/utf8.h"
#include "platform/os_error.h"

#include <windows.h>
#include <tlhelp32.h>

#include <memory>

namespace nodara::platform {
namespace {

// Information class passed to the query so that it writes a CountedText header followed by the
// characters it points at.
constexpr ULONG kProcessCommandLineInformation = 60;

// Must match the layout the query writes; length counts bytes, not characters.
struct CountedText {  // UNICODE_STRING
  USHORT length;
  USHORT maximum_length;
  PWSTR buffer;
};

using QueryProcess = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

// Closes on destruction unless null or INVALID_HANDLE_VALUE, since OpenProcess fails with the one
// and the snapshot with the other.
struct Handle {
  HANDLE h = nullptr;
  ~Handle() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

// Converts exactly length UTF-16 units, so the text need not end in a NUL.
std::string narrow(const wchar_t* text, std::size_t length) {
  return utf16_to_utf8_lossy(std::u16string(reinterpret_cast<const char16_t*>(text), length));
}

// The first call only reports the size needed; any failure yields an empty buffer, which same_user
// treats as no match.
std::vector<unsigned char> token_user(HANDLE process) {
  Handle token;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token.h)) return {};
  DWORD size = 0;
  GetTokenInformation(token.h, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token.h, TokenUser, buffer.data(), size, &size)) return {};
  return buffer;
}

bool same_user(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  // An unreadable token on either side excludes the process, so failing to read our own token
  // yields an empty list.
  if (a.empty() || b.empty()) return false;
  return EqualSid(reinterpret_cast<const TOKEN_USER*>(a.data())->User.Sid,
                  reinterpret_cast<const TOKEN_USER*>(b.data())->User.Sid) != 0;
}

std::string command_line_of(HANDLE process) {
  // Resolved on first use and kept; when it is missing, every command line is left empty.
  static const auto query = reinterpret_cast<QueryProcess>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  if (!query) return {};
  ULONG size = 0;
  query(process, kProcessCommandLineInformation, nullptr, 0, &size);
  // Too small to hold the header means there is no command line to read.
  if (size < sizeof(CountedText)) return {};
  std::vector<unsigned char> buffer(size);
  // A negative status is a failure.
  if (query(process, kProcessCommandLineInformation, buffer.data(), size, &size) < 0) return {};
  const auto* text = reinterpret_cast<const CountedText*>(buffer.data());
  if (!text->buffer) return {};
  // The characters live inside buffer, after the header; the byte count divided by two gives
  // UTF-16 units.
  return narrow(text->buffer, text->length / sizeof(wchar_t));
}

}  // namespace

std::variant<std::vector<ProcessInfo>, std::string> list_user_processes() {
  Handle snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
  if (snapshot.h == INVALID_HANDLE_VALUE) return os_error_reason(static_cast<int>(GetLastError()));
  const auto me = token_user(GetCurrentProcess());
  std::vector<ProcessInfo> found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.h, &entry); more; more = Process32NextW(snapshot.h, &entry)) {
    // Processes that cannot be opened for querying are skipped.
    Handle process{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID)};
    if (!process.h || !same_user(token_user(process.h), me)) continue;
    ProcessInfo info;
    info.pid = static_cast<int>(entry.th32ProcessID);
    info.parent_pid = static_cast<int>(entry.th32ParentProcessID);
    // wcsnlen bounds the scan to the fixed-size name field.
    info.name = narrow(entry.szExeFile, wcsnlen(entry.szExeFile, MAX_PATH));
    // arguments stays empty and cwd unset on Windows; only the joined line is filled.
    info.command_line = command_line_of(process.h);
    found.push_back(std::move(info));
  }
  return found;
}

int current_process_id() { return static_cast<int>(GetCurrentProcessId()); }

std::optional<std::string> end_process(int pid, bool /*force: Windows has no gentle form*/) {
  if (pid <= 0) return std::string("not a process id");
  Handle process{OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid))};
  if (!process.h) {
    const DWORD error = GetLastError();
    // OpenProcess reports this error for a pid that does not exist.
    if (error == ERROR_INVALID_PARAMETER) return std::nullopt;  // already gone
    return os_error_reason(static_cast<int>(error));
  }
  if (!TerminateProcess(process.h, 1)) {
    const DWORD error = GetLastError();
    // If termination failed but the process has already ended, it is treated as gone.
    if (WaitForSingleObject(process.h, 0) == WAIT_OBJECT_0) return std::nullopt;
    return os_error_reason(static_cast<int>(error));
  }
  return std::nullopt;
}

bool process_running(int pid) {
  Handle process{OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid))};
  // WAIT_TIMEOUT means not yet signalled, that is still running; a pid that cannot be opened
  // counts as not running.
  return process.h && WaitForSingleObject(process.h, 0) == WAIT_TIMEOUT;
}

}  // namespace nodara::platform
