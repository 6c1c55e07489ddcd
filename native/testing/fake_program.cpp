// A stand-in for the programs the native commands start on Windows (cmd, git,
// an IDE), copied by the tests under the name it must answer to. Each start
// appends one JSON line to %NODARA_FAKE_LOG%: [own name, working folder, args...].
// What it prints and its exit code come from NODARA_FAKE_STDOUT, NODARA_FAKE_STDERR
// and NODARA_FAKE_EXIT, each overridable per first argument ("NODARA_FAKE_EXIT_checkout");
// with NODARA_FAKE_EMPTY_WRITE set, each stream first gets a write of no bytes.
// As "cmd", "/c where NAME" answers like the real one: found in its own folder or not.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utf8.h"

namespace {

std::string narrow(const std::wstring& w) { return nodara::utf16_to_utf8_lossy(std::u16string(w.begin(), w.end())); }

std::optional<std::wstring> env(const std::wstring& name) {
  const DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), n));
  return value;
}

// The per-subcommand setting first, then the general one.
std::optional<std::wstring> setting(const std::wstring& name, const std::vector<std::wstring>& args) {
  if (!args.empty()) {
    if (auto specific = env(name + L"_" + args.front())) return specific;
  }
  return env(name);
}

void write_all(HANDLE to, const std::string& bytes, bool empty_write_first) {
  DWORD written = 0;
  // Some programs flush an empty buffer: the reader then sees a read of no bytes, which is not
  // the end of the output (NODARA_FAKE_EMPTY_WRITE makes this stand-in do it).
  if (empty_write_first) WriteFile(to, bytes.data(), 0, &written, nullptr);
  if (!bytes.empty()) WriteFile(to, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> args(argv + 1, argv + argc);
  wchar_t self_buffer[MAX_PATH * 4];
  GetModuleFileNameW(nullptr, self_buffer, MAX_PATH * 4);
  const std::filesystem::path self(self_buffer);

  nlohmann::json record = nlohmann::json::array();
  record.push_back(narrow(self.stem().wstring()));
  record.push_back(narrow(std::filesystem::current_path().wstring()));
  for (const auto& a : args) record.push_back(narrow(a));
  if (auto log = env(L"NODARA_FAKE_LOG")) {
    std::ofstream(std::filesystem::path(*log), std::ios::app | std::ios::binary) << record.dump() << "\n";
  }

  if (_wcsicmp(self.stem().c_str(), L"cmd") == 0 && args.size() == 3 && args[0] == L"/c" && args[1] == L"where") {
    for (const wchar_t* ext : {L".exe", L".cmd", L".bat"}) {
      if (std::filesystem::exists(self.parent_path() / (args[2] + ext))) return 0;
    }
    return 1;
  }

  const bool empty_write = env(L"NODARA_FAKE_EMPTY_WRITE").has_value();
  if (auto out = setting(L"NODARA_FAKE_STDOUT", args)) write_all(GetStdHandle(STD_OUTPUT_HANDLE), narrow(*out), empty_write);
  if (auto err = setting(L"NODARA_FAKE_STDERR", args)) write_all(GetStdHandle(STD_ERROR_HANDLE), narrow(*err), empty_write);
  const auto code = setting(L"NODARA_FAKE_EXIT", args);
  return code ? std::stoi(*code) : 0;
}
