// Windows process facility: CreateProcessW with CREATE_NO_WINDOW, stdin on NUL,
// stdout and stderr on pipes drained by two readers so neither can fill up.
#include "platform/process.h"

#include "core/utf8.h"
#include "platform/os_error.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <thread>

namespace nodara::platform {
namespace {

constexpr DWORD kNoWindow = 0x08000000;  // CREATE_NO_WINDOW

// Relies on wchar_t being 16 bits, as on Windows.
std::wstring widen(const std::string& utf8) {
  const std::u16string wide = utf8_to_utf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

// Per-character towlower, used for case-insensitive extensions and variable names.
std::wstring lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return text;
}

// The first call returns the size including the NUL, the second the count without it: for "abc", 4
// then 3, so the resize drops the terminator. Unset or empty gives an empty result.
std::wstring environment_variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD written = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(written);
  return value;
}

bool is_file(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // True only for an existing entry that is not a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<std::wstring> split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::wstring::npos) end = text.size();
    // Empty pieces are dropped: "a;;b;" gives a and b.
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Tries the name as given when it has an extension, else each PATHEXT extension.
std::optional<std::filesystem::path> with_extensions(const std::filesystem::path& base) {
  // A name with an extension is accepted as is only when that file exists; otherwise each
  // extension is appended, so tool.v2 also tries tool.v2.COM and so on.
  if (base.has_extension() && is_file(base)) return base;
  std::wstring pathext = environment_variable(L"PATHEXT");
  // Fallback list when PATHEXT is unset or empty.
  if (pathext.empty()) pathext = L".COM;.EXE;.BAT;.CMD";
  for (const auto& ext : split(pathext, L';')) {
    std::filesystem::path candidate = base;
    candidate += ext;
    if (is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// MSVC/CommandLineToArgvW quoting: the child sees exactly the argument given.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  // Left bare when non-empty and free of blanks and quotes; an empty argument becomes "".
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled plus one for the quote: x, backslash, quote becomes
    // x, three backslashes, quote.
    if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

bool is_batch_file(const std::filesystem::path& program) {
  const std::wstring ext = lower(program.extension().wstring());
  return ext == L".bat" || ext == L".cmd";
}

// A batch file always runs through cmd.exe, which re-parses its command line.
// Quoting keeps & | < > ^ literal; what quoting cannot protect is refused.
std::optional<std::wstring> batch_command_line(const std::filesystem::path& program, const std::vector<std::wstring>& args) {
  // The batch path and each argument go in quotes, and /s makes cmd strip only the outer pair: for
  // x.bat and "a b" the tail reads /c ""x.bat" "a b"".
  std::wstring inner = L"\"" + program.wstring() + L"\"";
  for (const auto& arg : args) {
    // A quote would close the quoting early, and % still expands inside quotes.
    if (arg.find_first_of(L"\"%!\r\n") != std::wstring::npos) return std::nullopt;
    inner += L" \"" + arg + L"\"";
  }
  return L"/d /e:ON /v:OFF /s /c \"" + inner + L"\"";
}

// The inherited environment with the extra variables added or replaced
// (names compare case-insensitively on Windows), as a sorted Unicode block.
std::wstring environment_block(const std::map<std::string, std::string>& extra) {
  std::vector<std::pair<std::wstring, std::wstring>> vars;
  // A failed GetEnvironmentStringsW leaves only the extras in the block.
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    for (const wchar_t* p = strings; *p != L'\0'; p += wcslen(p) + 1) {
      const std::wstring entry(p);
      // Searching from index 1 keeps a leading '=' in the name: =C:=C:\x splits into name =C: and
      // value C:\x.
      const std::size_t eq = entry.find(L'=', 1);  // "=C:=C:\x" entries start with '='
      if (eq == std::wstring::npos) continue;
      vars.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    FreeEnvironmentStringsW(strings);
  }
  for (const auto& [key, value] : extra) {
    const std::wstring wkey = widen(key);
    const std::wstring folded = lower(wkey);
    // Any inherited spelling of the name goes before the caller's spelling is added; if the map
    // holds both PATH and Path, the later in map order, Path, wins.
    vars.erase(std::remove_if(vars.begin(), vars.end(), [&](const auto& v) { return lower(v.first) == folded; }),
               vars.end());
    vars.emplace_back(wkey, widen(value));
  }
  // Sorted by folded name, the order CreateProcessW expects of a block.
  std::sort(vars.begin(), vars.end(), [](const auto& a, const auto& b) { return lower(a.first) < lower(b.first); });
  std::wstring block;
  for (const auto& [key, value] : vars) {
    block += key;
    block += L'=';
    block += value;
    block += L'\0';
  }
  // A second NUL ends the block.
  block += L'\0';
  return block;
}

// Skips null and INVALID_HANDLE_VALUE, the two failure values Windows calls return.
struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct Prepared {
  std::wstring application;
  // Kept as a mutable string because CreateProcessW may write into the command line.
  std::wstring command_line;
  std::wstring environment;  // empty: inherit
  std::wstring cwd;
};

std::variant<Prepared, ProcessError> prepare(const std::string& program, const std::vector<std::string>& args,
                                             const ProcessOptions& options) {
  const auto resolved = find_program(program);
  if (!resolved) return ProcessError{"program not found"};
  for (const auto& arg : args) {
    if (arg.find('\0') != std::string::npos) return ProcessError{"argument contains a NUL character"};
  }
  for (const auto& [key, value] : options.extra_env) {
    if (key.empty() || key.find('=') != std::string::npos || key.find('\0') != std::string::npos ||
        value.find('\0') != std::string::npos) {
      return ProcessError{"invalid environment variable name or value"};
    }
  }

  Prepared p;
  std::vector<std::wstring> wide_args;
  for (const auto& arg : args) wide_args.push_back(widen(arg));
  if (is_batch_file(*resolved)) {
    std::wstring comspec = environment_variable(L"ComSpec");
    // Used when ComSpec is unset.
    if (comspec.empty()) comspec = L"C:\\Windows\\System32\\cmd.exe";
    auto line = batch_command_line(*resolved, wide_args);
    if (!line) return ProcessError{"argument cannot be passed safely to a batch file"};
    p.application = comspec;
    // cmd.exe's own path, quoted, leads its command line as argv[0].
    p.command_line = L"\"" + comspec + L"\" " + *line;
  } else {
    p.application = resolved->wstring();
    // argv[0] is the name as given, while application holds the resolved path.
    append_quoted(p.command_line, widen(program));
    for (const auto& arg : wide_args) append_quoted(p.command_line, arg);
  }
  if (!options.extra_env.empty()) p.environment = environment_block(options.extra_env);
  if (options.cwd) {
    p.cwd = options.cwd->wstring();
    if (p.cwd.find(L'\0') != std::wstring::npos) return ProcessError{os_error_reason(ERROR_INVALID_NAME)};
  }
  return p;
}

// Starts the child with only the given handles inheritable, so a concurrent
// start elsewhere in the process never leaks our pipe ends into its child.
std::optional<ProcessError> create(Prepared& p, HANDLE in, HANDLE out, HANDLE err, PROCESS_INFORMATION& pi) {
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  // CREATE_UNICODE_ENVIRONMENT because environment_block builds UTF-16.
  DWORD flags = kNoWindow | CREATE_UNICODE_ENVIRONMENT;
  BOOL inherit = FALSE;
  std::unique_ptr<char[]> attribute_storage;
  HANDLE handles[3] = {in, out, err};
  // With no standard handles (the detached case) nothing is inherited and no attribute list is
  // built.
  if (in != nullptr) {
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = in;
    si.StartupInfo.hStdOutput = out;
    si.StartupInfo.hStdError = err;
    SIZE_T size = 0;
    // This sizing call reports the size needed.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attribute_storage = std::make_unique<char[]>(size);
    si.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.get());
    if (!InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &size) ||
        !UpdateProcThreadAttribute(si.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   (out == err ? 2 : 3) * sizeof(HANDLE), nullptr, nullptr)) {
      return ProcessError{os_error_reason(static_cast<int>(GetLastError()))};
    }
    flags |= EXTENDED_STARTUPINFO_PRESENT;
    inherit = TRUE;
  }
  // inherit is TRUE only together with the attribute list, which limits inheritance to its
  // handles.
  const BOOL ok = CreateProcessW(p.application.c_str(), p.command_line.data(), nullptr, nullptr, inherit, flags,
                                 p.environment.empty() ? nullptr : p.environment.data(),
                                 p.cwd.empty() ? nullptr : p.cwd.c_str(), &si.StartupInfo, &pi);
  // Read before the cleanup call can overwrite it.
  const DWORD error = GetLastError();
  if (si.lpAttributeList != nullptr) DeleteProcThreadAttributeList(si.lpAttributeList);
  if (!ok) return ProcessError{os_error_reason(static_cast<int>(error))};
  return std::nullopt;
}

Handle open_nul(bool inheritable) {
  // Inheritable so the child can use it as stdin.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, inheritable ? TRUE : FALSE};
  return Handle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                            OPEN_EXISTING, 0, nullptr));
}

// Returns false with GetLastError set by the failing call, which run_process reports.
bool make_pipe(Handle& read_end, Handle& write_end) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) return false;
  read_end.reset(r);
  write_end.reset(w);
  // Only the child's end is inheritable.
  return SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0) != 0;
}

// Reads until the child closes its end. A successful read of no bytes is a write of no bytes
// by the child (some runtimes flush an empty buffer), not the end of its output: only a
// failed read (ERROR_BROKEN_PIPE once every writer has closed) ends the loop.
void read_all(HANDLE pipe, std::string& into) {
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr)) into.append(buffer, n);
}

}  // namespace

std::variant<ProcessOutput, ProcessError> run_process(const std::string& program, const std::vector<std::string>& args,
                                                      const ProcessOptions& options) {
  auto prepared = prepare(program, args, options);
  if (auto* error = std::get_if<ProcessError>(&prepared)) return *error;
  Prepared& p = std::get<Prepared>(prepared);

  Handle nul = open_nul(true);
  Handle out_read, out_write, err_read, err_write;
  // The null test alone would miss CreateFileW's INVALID_HANDLE_VALUE failure.
  if (!nul || nul.get() == INVALID_HANDLE_VALUE || !make_pipe(out_read, out_write) ||
      !make_pipe(err_read, err_write)) {
    return ProcessError{os_error_reason(static_cast<int>(GetLastError()))};
  }

  PROCESS_INFORMATION pi{};
  // On failure the Handles close the NUL handle and all four pipe ends.
  if (auto error = create(p, nul.get(), out_write.get(), err_write.get(), pi)) return *error;
  // Adopted so both child handles close on every path out.
  Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  // Our copies of the child's ends must go, or the reads never see end-of-file.
  nul.reset();
  out_write.reset();
  err_write.reset();

  std::string out, err;
  // stderr drains on a second thread while this one drains stdout, so neither pipe fills; the join
  // precedes any use of err.
  std::thread err_reader([&] { read_all(err_read.get(), err); });
  read_all(out_read.get(), out);
  err_reader.join();

  // Waits only after both pipes closed; the exit code is the child's exit value cast to int.
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);

  ProcessOutput result;
  result.exit_code = static_cast<int>(code);
  result.stdout_text = utf8_lossy(out);
  result.stderr_text = utf8_lossy(err);
  return result;
}

std::optional<ProcessError> spawn_detached(const std::string& program, const std::vector<std::string>& args,
                                           const ProcessOptions& options) {
  auto prepared = prepare(program, args, options);
  if (auto* error = std::get_if<ProcessError>(&prepared)) return *error;
  Prepared& p = std::get<Prepared>(prepared);

  PROCESS_INFORMATION pi{};
  // No handles are passed, so the child inherits none of ours.
  if (auto error = create(p, nullptr, nullptr, nullptr, pi)) return error;
  // Closing our handles is all it takes for nothing to linger once the child ends.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return std::nullopt;
}

std::optional<std::filesystem::path> find_program(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
  const std::filesystem::path given(widen(name));
  // A name with a separator or drive colon is a path, tried only with its extensions, never on
  // PATH.
  if (name.find_first_of("\\/:") != std::string::npos) return with_extensions(given);
  // Only PATH entries are searched, in order; empty entries are dropped by split.
  for (const auto& dir : split(environment_variable(L"PATH"), L';')) {
    std::wstring folder = dir;
    // PATH entries may be quoted when they hold a ';'.
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') folder = folder.substr(1, folder.size() - 2);
    if (auto found = with_extensions(std::filesystem::path(folder) / given)) return found;
  }
  return std::nullopt;
}

}  // namespace nodara::platform
