// The message boxes on Windows, with nobody standing in for the user: their buttons read "Ja" and
// "Nein" whatever the language of Windows, the answer is the button pressed, the windows take no
// input while a box is open, and the box of another thread's question leaves the loop running.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/message_box.h"
#include "platform/text_win32.h"
#include "ui_test_support.h"

namespace {

using ui_testing::UiTest;

std::string TextOf(HWND hwnd) {
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return platform::win32::Utf8FromWide(text);
}

// A message box of this process that is on the screen, or nullptr.
HWND FindBox() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND hwnd, LPARAM result) -> BOOL {
        DWORD process = 0;
        wchar_t name[16] = {};
        GetWindowThreadProcessId(hwnd, &process);
        GetClassNameW(hwnd, name, 16);
        if (process == GetCurrentProcessId() && std::wstring(name) == L"#32770" &&
            IsWindowVisible(hwnd)) {
          *reinterpret_cast<HWND*>(result) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// What the user saw of a box, before pressing a button on it.
struct SeenBox {
  std::string title, yes, no;
  bool mainWindowEnabled = true;
};

// Acts as the user on another thread: waits for a box, reads it and, once `release` is set,
// presses `button`.
std::future<SeenBox> PressWhenShown(int button, HWND mainWindow,
                                    const std::atomic<bool>* release = nullptr) {
  return std::async(std::launch::async, [button, mainWindow, release] {
    SeenBox seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    HWND box = nullptr;
    while ((box = FindBox()) == nullptr && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (box == nullptr)
      return seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the box is being set up
    seen.title = TextOf(box);
    seen.yes = TextOf(GetDlgItem(box, IDYES));
    seen.no = TextOf(GetDlgItem(box, IDNO));
    seen.mainWindowEnabled = IsWindowEnabled(mainWindow) != FALSE;
    while (release != nullptr && !release->load() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SendMessageW(GetDlgItem(box, button), BM_CLICK, 0, 0);
    return seen;
  });
}

HWND MainWindowHandle() {
  return FindWindowW(L"SicharoWindow", L"Sicharo 1.3");
}

class BoxesTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    gui::SetResponder(nullptr);  // the real boxes
    BuildMainWindow(windows);
    ASSERT_NE(MainWindowHandle(), nullptr);
  }
};

TEST_F(BoxesTest, YesNoBoxOnTheGuiThreadReadsJaAndNeinAndAnswersTheButtonPressed) {
  for (int button : {IDYES, IDNO}) {
    SCOPED_TRACE(button);
    auto user = PressWhenShown(button, MainWindowHandle());
    const bool yes =
        gui::AskYesNo(kNameAndVersion, "Das Backup wurde gestartet.\rWirklich abbrechen ?");
    const SeenBox seen = user.get();
    EXPECT_EQ(seen.title, kNameAndVersion);
    EXPECT_EQ(seen.yes, "&Ja");
    EXPECT_EQ(seen.no, "&Nein");
    EXPECT_FALSE(seen.mainWindowEnabled);  // modal: the windows take no input meanwhile
    EXPECT_EQ(yes, button == IDYES);
    EXPECT_TRUE(gui::QueryWindow(kMainWindow)->enabled);
  }
}

TEST_F(BoxesTest, QuestionOfAnotherThreadLeavesTheLoopRunningAndOnlyTheAskerWaits) {
  std::atomic<bool> release{false};
  auto user = PressWhenShown(IDYES, MainWindowHandle(), &release);
  std::atomic<bool> answered{false};
  auto asker = std::async(std::launch::async, [&answered] {
    const bool yes = platform::AskYesNo("Quellverzeichnis nicht verfügbar", "Weiter ?");
    answered = true;
    return yes;
  });
  // The loop goes on while the box is open: the display timer brings the board's count.
  ASSERT_TRUE(RunUntil([] { return FindBox() != nullptr; }));
  runs.Board().JobCount.store(4);
  EXPECT_TRUE(RunUntil([] { return Text(kMainWindow, JobText) == "Auftrag 0 von 4"; }));
  EXPECT_FALSE(answered.load());
  release = true;
  ASSERT_TRUE(RunUntil([&answered] { return answered.load(); }, 20000));
  const SeenBox seen = user.get();
  EXPECT_EQ(seen.title, "Quellverzeichnis nicht verfügbar");
  EXPECT_EQ(seen.yes, "&Ja");
  EXPECT_EQ(seen.no, "&Nein");
  EXPECT_TRUE(asker.get());
  Settle();
  EXPECT_TRUE(gui::QueryWindow(kMainWindow)->enabled);
}

}  // namespace
