// The desktop notice on Windows, through a stand-in for the host: which process is started with
// which balloon text, and when none is; and the balloon's own process, which ends by itself.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/desktop_notice.h"
#include "gui/win32/desktop_notice_win32.h"
#include "platform/text_win32.h"

namespace {

namespace fs = std::filesystem;
using gui::DesktopNotice;
using gui::win32::kBalloonSeconds;

// Steers ShowDesktopNoticeThrough through two switches, interactive and startWorks, and records
// each parameter list it is asked to start, so that no real process is launched.
class StandInHost final : public gui::win32::NoticeHost {
 public:
  bool InteractiveDesktop() override { return interactive; }
  bool StartDetached(const std::vector<std::string>& parameters) override {
    started.push_back(parameters);
    return startWorks;
  }
  bool interactive = true;
  bool startWorks = true;
  // One entry per StartDetached call, in call order, kept even when the start is reported as
  // failed; tests read its size to count the attempts.
  std::vector<std::vector<std::string>> started;
};

// The notice the started process was given, and its seconds.
DesktopNotice Handed(const std::vector<std::string>& parameters, int& seconds) {
  DesktopNotice notice;
  // Both checks are EXPECTs, so a notice is still returned, default-constructed where reading
  // fails, and the caller's field comparisons still run and report.
  EXPECT_TRUE(gui::IsNoticeProcess(parameters));
  EXPECT_TRUE(gui::ReadNoticeProcessParameters(parameters, notice, seconds));
  return notice;
}

TEST(DesktopNoticeWin32Test, TheBalloonsProcessIsStartedWithTheNotice) {
  StandInHost host;
  // Non-ASCII letters, a dash, backslashes, quotes and spaces have to survive the trip through the
  // process parameters unchanged.
  const DesktopNotice notice{"Sicharo: 1 Auftrag mit Fehlern",
                             "Auftrag 2: 3 Fehler – Bericht: C:\\Berichte\\\"Größe\" 2.txt"};
  EXPECT_TRUE(gui::win32::ShowDesktopNoticeThrough(host, notice));
  ASSERT_EQ(host.started.size(), 1u);
  int seconds = 0;
  const DesktopNotice handed = Handed(host.started[0], seconds);
  EXPECT_EQ(handed.title, notice.title);
  EXPECT_EQ(handed.text, notice.text);
  EXPECT_EQ(seconds, kBalloonSeconds);
  // No parameter needs quoting on the process's command line.
  for (const std::string& parameter : host.started[0])
    EXPECT_EQ(parameter.find_first_of(" \t\""), std::string::npos) << parameter;
}

TEST(DesktopNoticeWin32Test, ALongNoticeIsCutToTheBalloonAtItsLastWholeLine) {
  StandInHost host;
  std::string text;
  // Nine lines of about sixty characters each are more than the balloon holds, so the text has to
  // be cut.
  for (int job = 1; job <= 9; ++job)
    text += "Auftrag " + std::to_string(job) + ": 1 Fehler – Bericht: C:\\Berichte\\Auftrag.txt\n";
  gui::win32::ShowDesktopNoticeThrough(host, {std::string(80, 'T'), text});
  ASSERT_EQ(host.started.size(), 1u);
  int seconds = 0;
  const DesktopNotice handed = Handed(host.started[0], seconds);
  const std::wstring title = platform::win32::WideFromUtf8(handed.title);
  const std::wstring body = platform::win32::WideFromUtf8(handed.text);
  // The 80-letter title comes back as its first 62 letters and one ellipsis, measured in UTF-16
  // units.
  EXPECT_EQ(title, std::wstring(62, L'T') + L"…");
  EXPECT_LE(body.size(), gui::win32::kBalloonTextUnits);
  // The ellipsis takes three UTF-8 bytes, so dropping them leaves the kept lines with their last
  // newline; rfind at position 0 yields 0 only if the original text starts with exactly that,
  // which means the cut fell at a line end.
  EXPECT_EQ(text.rfind(handed.text.substr(0, handed.text.size() - 3), 0), 0u) << handed.text;
  // The last four bytes are the newline and the three-byte ellipsis.
  EXPECT_EQ(handed.text.substr(handed.text.size() - 4), "\n…");
}

TEST(DesktopNoticeWin32Test, NothingWithoutAnInteractiveDesktopAndFalseWhenNoProcessStarts) {
  StandInHost hidden;
  hidden.interactive = false;
  // Without an interactive desktop the call returns false before any start is tried.
  EXPECT_FALSE(gui::win32::ShowDesktopNoticeThrough(hidden, {"Sicharo", "Auftrag 1"}));
  EXPECT_TRUE(hidden.started.empty());
  StandInHost failing;
  failing.startWorks = false;
  EXPECT_FALSE(gui::win32::ShowDesktopNoticeThrough(failing, {"Sicharo", "Auftrag 1"}));
  // A failing start is still tried once, and its false is passed on.
  EXPECT_EQ(failing.started.size(), 1u);
}

// The program started as the balloon's process shows it and ends by itself once its time is up.
TEST(DesktopNoticeWin32Test, TheBalloonsProcessEndsByItself) {
  std::vector<std::string> parameters =
      gui::NoticeProcessParameters({"Sicharo: 1 Auftrag mit Fehlern", "Auftrag 1: abgebrochen"}, 1);
  // Only the program path is quoted; the parameters are appended bare, which holds because the
  // first test shows none of them contains a space, tab or quote.
  std::wstring line =
      L"\"" + fs::absolute(fs::path(SICHARO_BINARY)).make_preferred().wstring() + L"\"";
  for (const std::string& parameter : parameters)
    line += L" " + platform::win32::WideFromUtf8(parameter);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                             nullptr, nullptr, &startup, &process));
  CloseHandle(process.hThread);
  const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
  // Preset to a nonzero value so that a failed GetExitCodeProcess cannot pass as success.
  DWORD code = 255;
  GetExitCodeProcess(process.hProcess, &code);
  // A process still running after the minute is killed, so that it does not outlive the test.
  if (waited != WAIT_OBJECT_0)
    TerminateProcess(process.hProcess, 255);
  CloseHandle(process.hProcess);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "still showing after a minute";
  EXPECT_EQ(code, 0u) << "the balloon's icon could not be added";
}

}  // namespace
