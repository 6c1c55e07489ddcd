// The Windows pieces behind the platform headers that the command tests do not
// reach: the updater script, system folders, install candidates, error texts,
// the signature check, the UTF-16 conversions and how a child's output is read.
#include <gmock/gmock.h>
#include <windows.h>

#include "core/utf8.h"
#include "platform/launch.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/signature_check.h"
#include "platform/system_paths.h"
#include "platform/updater_script.h"
#include "platform/utf8_path.h"
#include "testing/command_test_support.h"

namespace nodara::platform {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;

TEST(Process, AWriteOfNoBytesIsNotTheEndOfAChildsOutput) {
  // On Windows a pipe read that returns no bytes only tells that the child wrote nothing that
  // time; the output ends when the child closes its end. (Wine never hands a write of no bytes
  // to the reader, so there this case passes either way.)
  testing_support::TempDir dir("empty-write");
  // The fake program runs under a copied name in a temporary folder, and the environment variables
  // set below choose what it prints and how it exits.
  const fs::path program = dir / "talker.exe";
  fs::copy_file(NODARA_FAKE_PROGRAM, program);
  ScopedEnv out("NODARA_FAKE_STDOUT", "on stdout\n");
  ScopedEnv err("NODARA_FAKE_STDERR", "on stderr\n");
  ScopedEnv code("NODARA_FAKE_EXIT", "2");
  // This variable makes the child's run include the write of no bytes that this test is about;
  // reading must go on past it.
  ScopedEnv empty("NODARA_FAKE_EMPTY_WRITE", "1");
  const auto run = run_process(path_to_utf8(program), {"a"});
  // On failure, the process error's reason is printed with the assertion.
  ASSERT_TRUE(std::holds_alternative<ProcessOutput>(run)) << std::get<ProcessError>(run).reason;
  const auto& output = std::get<ProcessOutput>(run);
  // Both streams arriving complete, with exit code 2, shows that the empty write did not end the
  // reading early.
  EXPECT_EQ(output.exit_code, 2);
  EXPECT_EQ(output.stdout_text, "on stdout\n");
  EXPECT_EQ(output.stderr_text, "on stderr\n");
}

TEST(UpdaterScript, FourLinesEachEndedByCrLf) {
  // The installer's local name is fixed, whatever name the download address ends with.
  EXPECT_EQ(installer_file_name("https://example.test/any/name.msi"), "NodaraUpdate-Setup.exe");
  EXPECT_EQ(updater_script_name(), "nodara_updater.bat");
  // The script waits for the installer, pauses two seconds, then starts the app. Each line must
  // end with CR LF, and both paths stay quoted: one holds a space and one a non-ASCII letter.
  EXPECT_EQ(updater_script_text("C:\\Users\\Zoë\\AppData\\Local\\Temp\\NodaraUpdate-Setup.exe",
                                "C:\\Program Files\\Nodara\\Nodara.exe"),
            "@echo off\r\n"
            "start /wait \"\" \"C:\\Users\\Zoë\\AppData\\Local\\Temp\\NodaraUpdate-Setup.exe\" /S\r\n"
            "timeout /t 2 /nobreak >nul\r\n"
            "start \"\" \"C:\\Program Files\\Nodara\\Nodara.exe\"\r\n");
}

TEST(SystemPaths, TempFolderAndExecutableComeFromWin32) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // GetTempPathW's own text, trailing separator included, must come back unchanged.
  EXPECT_EQ(temp_folder().native(), std::wstring(temp, n));
  const auto exe = current_executable_path();
  ASSERT_TRUE(std::holds_alternative<fs::path>(exe));
  // The executable is this test binary itself.
  EXPECT_EQ(std::get<fs::path>(exe).filename(), "nodara_platform_tests.exe");
  EXPECT_TRUE(fs::exists(std::get<fs::path>(exe)));
}

TEST(IdeCandidates, VariablesPlusTailsInOrderUnsetOnesLeftOut) {
  // ScopedEnv sets each variable for this test only, and the distinct drive letters show which
  // base each candidate came from.
  ScopedEnv local("LOCALAPPDATA", "C:\\L");
  ScopedEnv pf("ProgramFiles", "D:\\P");
  ScopedEnv pf86("ProgramFiles(x86)", "E:\\X");
  auto texts = [](IdeFamily family) {
    std::vector<std::string> out;
    for (const auto& p : ide_install_candidates(family)) out.push_back(path_to_utf8(p));
    return out;
  };
  EXPECT_THAT(texts(IdeFamily::Antigravity2),
              ::testing::ElementsAre("C:\\L\\Programs\\Antigravity\\Antigravity.exe",
                                     "C:\\L\\Programs\\Antigravity 2\\Antigravity.exe",
                                     "D:\\P\\Antigravity\\Antigravity.exe", "D:\\P\\Antigravity 2\\Antigravity.exe",
                                     "E:\\X\\Antigravity\\Antigravity.exe"));
  EXPECT_THAT(texts(IdeFamily::AntigravityIde),
              ::testing::ElementsAre("C:\\L\\Programs\\Antigravity IDE\\bin\\antigravity-ide.cmd",
                                     "C:\\L\\Programs\\Antigravity IDE\\Antigravity IDE.exe",
                                     "D:\\P\\Antigravity IDE\\bin\\antigravity-ide.cmd",
                                     "D:\\P\\Antigravity IDE\\Antigravity IDE.exe"));
  testing_support::unset_env("LOCALAPPDATA");
  // With LOCALAPPDATA gone, its candidates are left out and the first ProgramFiles one leads.
  EXPECT_EQ(texts(IdeFamily::AntigravityIde).front(), "D:\\P\\Antigravity IDE\\bin\\antigravity-ide.cmd");
}

TEST(OsError, SystemTextFollowedByTheWindowsCode) {
  const std::string reason = os_error_reason(ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(reason.ends_with(" (os error 2)")) << reason;
  EXPECT_GT(reason.size(), std::string(" (os error 2)").size());
  // The trailing line break of the system text must be trimmed.
  EXPECT_EQ(reason.find('\n'), std::string::npos);
  // A system-category error_code gives the same text as its bare code.
  EXPECT_EQ(os_error_reason(std::error_code(ERROR_ACCESS_DENIED, std::system_category())),
            os_error_reason(ERROR_ACCESS_DENIED));
}

TEST(SignatureCheck, AnUnsignedInstallerIsRefused) {
  EXPECT_FALSE(signature_is_detached());
  testing_support::TempDir dir("sig");
  const fs::path exe = dir.make("NodaraUpdate-Setup.exe", "MZ not really an installer");
  // A file that merely starts with "MZ" carries no signature, so it is refused with the prefixed
  // reason.
  const auto refused = verify_publisher_signature(exe, "", "Nodara developers");
  ASSERT_TRUE(refused);
  EXPECT_THAT(*refused, ::testing::StartsWith("the installer has no valid signature: "));
  // An empty publisher name is reported as unconfigured.
  EXPECT_EQ(verify_publisher_signature(exe, "", ""), "no publisher name is configured");
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
  // Each unpaired surrogate becomes U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(utf16_to_utf8_lossy(u"a\xD800" u"b\xDC00"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // A valid surrogate pair becomes one four-byte sequence.
  EXPECT_EQ(utf16_to_utf8_lossy(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  // Paths handed on exactly are refused instead.
  EXPECT_FALSE(path_to_utf8_exact(fs::path(std::wstring(L"C:\\bad\xD800"))));
  // U+00E9 converts exactly to C3 A9.
  EXPECT_EQ(path_to_utf8_exact(fs::path(std::wstring(L"C:\\caf\xE9"))), "C:\\caf\xC3\xA9");
}

}  // namespace
}  // namespace nodara::platform
