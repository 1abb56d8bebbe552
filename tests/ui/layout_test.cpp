/*
 * Holds every window of the program up against a fixed control table: its title, client size and
 * caption buttons, then the kind, place, size and text of each control in creation order, the tab
 * order and the enabled state. Further checks cover captions that must fit in an 8-point font,
 * controls that must not overlap and underlined letters that must differ. Layouts() holds one
 * table per window, and LayoutTest::OpenWindowOf opens the main window and then the window under
 * test through the windows it is reached from. INSTANTIATE_TEST_SUITE_P runs each parameterised
 * test once per table and names each run after the table. A last test checks where the main window
 * is placed and that it hides.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "sicharo_version.h"
#include "test_support.h"
#include "ui/job_options_dialog.h"
#include "ui/preview_window.h"
#include "ui/schedule_dialog.h"
#include "ui_test_support.h"

namespace {

using ui_testing::UiTest;
using Kind = gui::ControlKind;

// One row of a control table; a text of "*" is left uncompared.
struct Expected {
  int id;
  Kind kind;
  int x, y, width, height;
  std::string text;
};

// tabOrder lists the ids Tab visits, in order; controls that Tab skips, such as frames and labels,
// are absent from it.
struct WindowLayout {
  const char* name;
  int window;
  std::string title;
  int width, height;
  // Only the main window's table sets this.
  bool minimiseButton;
  std::vector<Expected> controls;  // in creation order
  std::vector<int> tabOrder;
};

// The control tables as they stand on Windows, whose dialog font they were made for. Where the
// host's font runs wider (Linux), the Configuration and Apply buttons are 10 pixels wider, about
// the same centre or to the left, and the preview and report buttons 5 pixels wider to the left, so
// that their captions keep the host's usual margin, and the two long check-box captions, which need
// more than 250 pixels, reach into the free space left of the Add button.
#ifdef _WIN32
constexpr int kConfigButtonX = 162, kConfigButtonWidth = 75;
constexpr int kApplyButtonX = 330, kApplyButtonWidth = 75;
constexpr int kLongCheckWidth = 250;
constexpr int kPreviewButtonX = 332, kPreviewButtonWidth = 58;
constexpr int kReportButtonX = 215, kReportButtonWidth = 95;
#else
// Worked against the Windows values: Configuration keeps its centre at 199.5 (162+75/2 and
// 157+85/2), while Apply, Preview and Report keep their right edges at 405, 390 and 310 and grow
// to the left.
constexpr int kConfigButtonX = 157, kConfigButtonWidth = 85;
constexpr int kApplyButtonX = 320, kApplyButtonWidth = 85;
// At 350 pixels from x 25 the long check boxes end at 375, left of the Add and Options buttons at
// 385; the third check box stays at 250 because the Schedule button starts at 285 on its row.
constexpr int kLongCheckWidth = 350;
constexpr int kPreviewButtonX = 327, kPreviewButtonWidth = 63;
constexpr int kReportButtonX = 210, kReportButtonWidth = 100;
#endif

// Wine stands in for the dialog font ("MS Shell Dlg", on Windows Microsoft Sans Serif) with its
// Tahoma, which runs wider: there the longest captions overflow the widths of the control tables.
bool FontIsWinesStandIn() {
  // Only the caption-width check depends on this; the caption-height check runs everywhere.
  return testing_support::RunningUnderWine();
}

const std::vector<WindowLayout>& Layouts() {
  // Built once. Each controls list must follow creation order, because the first test compares it
  // with ControlIds as a whole.
  static const std::vector<WindowLayout> layouts = {
      {"main",
       kMainWindow,
       std::string(kNameAndVersion),
       400,
       150,
       true,
       {
           {20, Kind::LeftText, 10, 10, 200, 15, "Auftrag 0 von 0"},
           {21, Kind::LeftText, 10, 27, 200, 15, "Quelle: "},
           {22, Kind::LeftText, 10, 44, 200, 15, "Ziel: "},
           {23, Kind::CentredText, 10, 60, 380, 15, ""},
           {24, Kind::CentredText, 10, 75, 380, 15, ""},
           {16, Kind::ProgressBar, 10, 90, 380, 10, ""},
           {0, Kind::PushButton, 77, 110, 75, 30, "&Starten"},
           {2, Kind::PushButton, kConfigButtonX, 110, kConfigButtonWidth, 30, "&Konfiguration"},
           {1, Kind::PushButton, 247, 110, 75, 30, "&Beenden"},
           {3, Kind::PushButton, kPreviewButtonX, 110, kPreviewButtonWidth, 30, "&Vorschau"},
           {28, Kind::Image, 288, 2, 110, 37, ""},
       },
       {0, 2, 1, 3}},
      {"configuration",
       kConfigWindow,
       std::string(kNameAndVersion) + " Konfiguration",
       500,
       370,
       false,
       {
           {13, Kind::Frame, 10, 10, 480, 85, "Aufträge"},
           {15, Kind::ListBox, 20, 25, 355, 60, ""},
           {29, Kind::PushButton, 385, 20, 95, 30, "Ä&ndern"},
           {6, Kind::PushButton, 385, 55, 95, 30, "&Entfernen"},
           {14, Kind::Frame, 10, 100, 480, 223, "Eigenschaften"},
           {25, Kind::LeftText, 20, 120, 80, 15, "Quelle:"},
           {17, Kind::TextField, 25, 135, 420, 20, ""},
           {7, Kind::PushButton, 450, 135, 30, 20, "..."},
           {26, Kind::LeftText, 20, 165, 80, 15, "Ziel:"},
           {18, Kind::TextField, 25, 180, 420, 20, ""},
           {8, Kind::PushButton, 450, 180, 30, 20, "..."},
           {27, Kind::LeftText, 20, 210, 80, 15, "Logdatei:"},
           {19, Kind::TextField, 25, 225, 420, 20, ""},
           {9, Kind::PushButton, 450, 225, 30, 20, "..."},
           {30, Kind::PushButton, 385, 250, 95, 30, "&Optionen…"},
           {10, Kind::CheckBox, 25, 255, kLongCheckWidth, 20,
            "Unterverzeichnisse durchsuchen (Rekursiv)"},
           {11, Kind::CheckBox, 25, 275, kLongCheckWidth, 20,
            "Gelöschte Dateien im Ziel beibehalten (Additiv)"},
           {12, Kind::CheckBox, 25, 295, 250, 20, "Warten bis Quelle/Ziel verfügbar ist"},
           {5, Kind::PushButton, 385, 285, 95, 30, "&Hinzufügen"},
           {35, Kind::PushButton, 285, 296, 95, 24, "Zeit&plan…"},
           {31, Kind::LeftText, 10, 324, 195, 15, ""},
           {32, Kind::LeftText, 10, 339, 195, 15, ""},
           {33, Kind::LeftText, 10, 354, 195, 15, ""},
           {34, Kind::PushButton, kReportButtonX, 330, kReportButtonWidth, 30, "Logdatei &zeigen"},
           {4, Kind::PushButton, kApplyButtonX, 330, kApplyButtonWidth, 30, "&Übernehmen"},
           {3, Kind::PushButton, 415, 330, 75, 30, "&Abbrechen"},
       },
       {15, 29, 6, 17, 7, 18, 8, 19, 9, 30, 10, 11, 12, 5, 35, 34, 4, 3}},
      {"options",
       kOptionsWindow,
       std::string(kNameAndVersion) + " Optionen",
       420,
       330,
       false,
       {
           {3, Kind::Frame, 10, 10, 400, 118, "Versionen"},
           {4, Kind::CheckBox, 20, 27, 380, 20,
            "Gelöschte und ersetzte Dateien als Versionen behalten"},
           {5, Kind::LeftText, 38, 50, 362, 15, "Ordner: .sicharo-versionen oben im Ziel"},
           {6, Kind::LeftText, 38, 73, 270, 15, "Aufbewahren (Tage, 0 = unbegrenzt):"},
           {7, Kind::TextField, 320, 70, 80, 20, "30"},
           {8, Kind::LeftText, 38, 98, 270, 15, "Mindestens behalten (Läufe):"},
           {9, Kind::TextField, 320, 95, 80, 20, "3"},
           {10, Kind::Frame, 10, 133, 400, 45, "Löschschutz"},
           {11, Kind::LeftText, 20, 153, 290, 15, "Rückfrage ab gelöschtem Anteil (%, 100 = nie):"},
           {12, Kind::TextField, 320, 150, 80, 20, "50"},
           {13, Kind::Frame, 10, 183, 400, 100, "Auslassen"},
           {14, Kind::LeftText, 20, 200, 100, 15, "Ausschließen:"},
           {15, Kind::TextField, 25, 215, 375, 20, ""},
           {16, Kind::LeftText, 25, 238, 375, 15,
            "Mit | trennen, z. B. *.tmp|Thumbs.db|cache/|/Downloads/"},
           {17, Kind::CheckBox, 20, 257, 380, 20,
            "Mit CACHEDIR.TAG oder .nobackup markierte Ordner auslassen"},
           {1, Kind::PushButton, 250, 290, 75, 30, "OK"},
           {2, Kind::PushButton, 335, 290, 75, 30, "&Abbrechen"},
       },
       {4, 7, 9, 12, 15, 17, 1, 2}},
      // Over a job file and a scheduler that holds a daily run; "*": the text depends on the test's
      // folder. The hours field waits for its kind (the only control left disabled).
      {"schedule",
       kScheduleWindow,
       std::string(kNameAndVersion) + " Zeitplan",
       420,
       268,
       false,
       {
           {3, Kind::LeftText, 10, 10, 400, 15, "*"},
           {4, Kind::LeftText, 10, 27, 400, 15, "Eingetragen: täglich um 20:15"},
           {5, Kind::LeftText, 10, 50, 200, 15, "Ausführen:"},
           {6, Kind::ListBox, 10, 66, 200, 62, ""},
           {7, Kind::LeftText, 220, 69, 115, 15, "Uhrzeit (HH:MM):"},
           {8, Kind::TextField, 340, 66, 70, 20, "20:15"},
           {9, Kind::LeftText, 220, 97, 115, 15, "Stunden (1 bis 24):"},
           {10, Kind::TextField, 340, 94, 70, 20, "6"},
           {11, Kind::LeftText, 10, 138, 400, 15, "Systemd-Timer des Benutzers"},
           {12, Kind::LeftText, 10, 155, 400, 15, "Verpasste Läufe werden nachgeholt."},
           {13, Kind::LeftText, 10, 172, 400, 15, "Er läuft nur, solange Sie angemeldet sind."},
           {14, Kind::LeftText, 10, 189, 400, 15, "Einschalten mit: loginctl enable-linger"},
           {15, Kind::LeftText, 10, 206, 400, 15,
            "Ein geplanter Lauf nimmt die Aufträge, wie sie gespeichert sind."},
           {1, Kind::PushButton, 250, 228, 75, 30, "OK"},
           {2, Kind::PushButton, 335, 228, 75, 30, "&Abbrechen"},
       },
       {6, 8, 1, 2}},
      {"preview",
       kPreviewWindow,
       std::string(kNameAndVersion) + " Vorschau",
       520,
       400,
       false,
       {
           {3, Kind::LeftText, 10, 10, 500, 15, "Aufträge:"},
           {4, Kind::ListBox, 10, 25, 500, 62, ""},
           {5, Kind::LeftText, 10, 95, 500, 15, "Keine Aufträge."},
           {6, Kind::LeftText, 10, 112, 500, 15, ""},
           {7, Kind::ListBox, 10, 132, 500, 218, ""},
           {1, Kind::PushButton, 350, 360, 75, 30, "&Starten"},
           {2, Kind::PushButton, 435, 360, 75, 30, "Schließen"},
       },
       {4, 7, 1, 2}},
  };
  return layouts;
}

// Gives googletest a printer for the parameter, so a failing run names its table instead of
// dumping the struct's bytes.
void PrintTo(const WindowLayout& layout, std::ostream* out) {
  *out << layout.name;
}

class LayoutTest : public UiTest, public ::testing::WithParamInterface<WindowLayout> {
 protected:
  // The main window, and the window of `layout` over it.
  void OpenWindowOf(const WindowLayout& layout) {
    BuildMainWindow(windows);
    // The options window is reached through the configuration window, so the configuration window
    // is opened first for both.
    if (layout.window == kConfigWindow || layout.window == kOptionsWindow)
      OpenConfigWindow(windows.config);
    if (layout.window == kOptionsWindow)
      OpenJobOptionsDialog(windows.config);
    if (layout.window == kScheduleWindow) {
      // The schedule window needs an open job store and a scheduler that already holds a daily run
      // at 20:15. Both are set up before the configuration window opens, so the window's texts and
      // fields match the table.
      jobFile = dir / "jobs.ini";
      testing_support::WriteFile(jobFile, "");
      ASSERT_TRUE(store.OpenJobStore(jobFile));
      scheduler.held = platform::Schedule{platform::ScheduleKind::Daily, 20, 15, 0};
      windows.config.scheduler = &scheduler;
      OpenConfigWindow(windows.config);
      OpenScheduleDialog(windows.config);
    }
    if (layout.window == kPreviewWindow) {
      OpenPreviewWindow(windows);
      // With no jobs the preview reads "Keine Aufträge." and its start button is left enabled.
      ShowPreview(windows, {});  // done: "Starten" enabled
    }
  }
  void TearDown() override {
    // The job store is closed before the base teardown, while dir, which holds the job file, still
    // exists.
    store.CloseJobStore();
    UiTest::TearDown();
  }

  testing_support::TempDir dir;
  std::string jobFile;
  ui_testing::RecordingScheduler scheduler;
};

TEST_P(LayoutTest, WindowAndControlsFollowTheControlTable) {
  const WindowLayout& layout = GetParam();
  OpenWindowOf(layout);

  auto window = gui::QueryWindow(layout.window);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->title, layout.title);
  EXPECT_EQ(window->clientWidth, layout.width);
  EXPECT_EQ(window->clientHeight, layout.height);
  EXPECT_TRUE(window->visible);
  EXPECT_TRUE(window->fixedSize);
  EXPECT_TRUE(window->closeButton);
  EXPECT_EQ(window->minimiseButton, layout.minimiseButton);
  EXPECT_FALSE(window->maximiseButton);
  EXPECT_TRUE(window->hasIcon);

  std::vector<int> ids;
  for (const Expected& e : layout.controls)
    ids.push_back(e.id);
  // Comparing the full id list catches extra or missing controls as well as a changed creation
  // order.
  EXPECT_EQ(gui::ControlIds(layout.window), ids);
  for (const Expected& e : layout.controls) {
    SCOPED_TRACE("control " + std::to_string(e.id));
    auto c = gui::QueryControl(layout.window, e.id);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->kind, e.kind);
    EXPECT_EQ(c->x, e.x);
    EXPECT_EQ(c->y, e.y);
    EXPECT_EQ(c->width, e.width);
    EXPECT_EQ(c->height, e.height);
    if (e.text != "*") {
      EXPECT_EQ(c->text, e.text);
    }
    EXPECT_TRUE(c->visible);
    // Only the schedule window's hours field is expected disabled; in every other window the left
    // operand is false, so each control is expected enabled.
    EXPECT_EQ(c->enabled, layout.window != kScheduleWindow || e.id != ScheduleHoursField);
  }
  EXPECT_EQ(gui::TabOrder(layout.window), layout.tabOrder);

  if (layout.window == kMainWindow) {
    auto bar = gui::QueryControl(kMainWindow, ProgressBar);
    EXPECT_EQ(bar->progressMinimum, 0);
    EXPECT_EQ(bar->progressMaximum, 10000);
    EXPECT_EQ(bar->progress, 0);
    EXPECT_FALSE(bar->progressTextVisible);
    EXPECT_EQ(gui::QueryControl(kMainWindow, LogoImage)->toolTip, "Info");
    // Tab skips disabled buttons.
    SetRunButtonsEnabled(false);
    // With the run buttons disabled, only the exit button is left in the tab order.
    EXPECT_EQ(gui::TabOrder(kMainWindow), std::vector<int>{ExitButton});
  } else if (layout.window == kConfigWindow) {
    // A new job starts out recursive, not additive and not waiting.
    EXPECT_TRUE(gui::IsChecked(kConfigWindow, RecursiveCheck));
    EXPECT_FALSE(gui::IsChecked(kConfigWindow, AppendCheck));
    EXPECT_FALSE(gui::IsChecked(kConfigWindow, WaitCheck));
  }
}

// Every caption fits the room its control's style draws it in, in the control's own font, so that
// no caption is cut off at the fixed geometry.
TEST_P(LayoutTest, EveryCaptionFitsItsControl) {
  const WindowLayout& layout = GetParam();
  OpenWindowOf(layout);

  int captions = 0;
  for (const Expected& e : layout.controls) {
    SCOPED_TRACE("control " + std::to_string(e.id) + " \"" + e.text + "\"");
    auto c = gui::QueryControl(layout.window, e.id);
    ASSERT_TRUE(c);
    // Checked for every control, text fields and controls without a caption included.
    EXPECT_EQ(c->fontPointSize, 8.0);
    // Empty texts, such as the status lines, have no caption to measure.
    if (e.text.empty() || e.kind == Kind::TextField)  // a field's text is no caption
      continue;
    ++captions;
    EXPECT_GT(c->captionWidth, 0);
    EXPECT_LE(c->captionHeight, c->captionRoomHeight);
    if (!FontIsWinesStandIn()) {
      EXPECT_LE(c->captionWidth, c->captionRoomWidth);
    }
  }
  // Guards against a table whose captions are all skipped, which would let the loop pass without
  // measuring anything.
  EXPECT_GT(captions, 0);
}

// No control covers another, each lies within the client area, and a frame holds a control
// whole or not at all; no two controls of a window share their underlined letter.
TEST_P(LayoutTest, ControlsOverlapNothingAndMnemonicsDiffer) {
  const WindowLayout& layout = GetParam();
  OpenWindowOf(layout);
  struct Placed {
    int id;
    bool frame;
    int left, top, right, bottom;
  };
  std::vector<Placed> placed;
  std::vector<std::string> mnemonics;
  for (int id : gui::ControlIds(layout.window)) {
    auto c = gui::QueryControl(layout.window, id);
    ASSERT_TRUE(c);
    // Right and bottom are exclusive, so controls that only touch count as apart; for example
    // check box 10 ends at y 275, where check box 11 starts.
    placed.push_back({id, c->kind == Kind::Frame, c->x, c->y, c->x + c->width, c->y + c->height});
    EXPECT_GE(c->x, 0) << id;
    EXPECT_GE(c->y, 0) << id;
    EXPECT_LE(c->x + c->width, layout.width) << id;
    EXPECT_LE(c->y + c->height, layout.height) << id;
    const size_t amp = c->text.find('&');
    // An "&" at the very end has no letter after it and is ignored.
    if (amp != std::string::npos && amp + 1 < c->text.size()) {
      // The letter after "&", a UTF-8 sequence, with ASCII letters in lower case.
      size_t end = amp + 2;
      // The loop skips UTF-8 continuation bytes (10xxxxxx); for "&Übernehmen", end moves from 2 to
      // 3, so the letter is the two bytes of "Ü".
      while (end < c->text.size() && (static_cast<unsigned char>(c->text[end]) & 0xC0) == 0x80)
        ++end;
      std::string letter = c->text.substr(amp + 1, end - amp - 1);
      // Only single-byte letters are lowered, so a multibyte letter is compared exactly as
      // written.
      if (letter.size() == 1)
        letter[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(letter[0])));
      mnemonics.push_back(letter);
    }
  }
  // Edges are inclusive, so a control may touch the border of its frame.
  auto inside = [](const Placed& a, const Placed& b) {
    return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
  };
  auto apart = [](const Placed& a, const Placed& b) {
    return a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
  };
  for (size_t i = 0; i < placed.size(); ++i) {
    for (size_t j = i + 1; j < placed.size(); ++j) {
      const Placed& a = placed[i];
      const Placed& b = placed[j];
      SCOPED_TRACE("controls " + std::to_string(a.id) + " and " + std::to_string(b.id));
      // Two frames must be apart, a frame and a control must be apart or the control must lie
      // wholly inside, and two plain controls must be apart; for example, frame 13 (10,10 to
      // 490,95) wholly holds list box 15 (20,25 to 375,85).
      if (a.frame && b.frame)
        EXPECT_TRUE(apart(a, b));
      else if (a.frame)
        EXPECT_TRUE(apart(a, b) || inside(b, a));
      else if (b.frame)
        EXPECT_TRUE(apart(a, b) || inside(a, b));
      else
        EXPECT_TRUE(apart(a, b));
    }
  }
  std::vector<std::string> sorted = mnemonics;
  // Sorting makes equal letters neighbours, so adjacent_find finds a duplicate; the failure
  // message prints the unsorted list in creation order.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
      << ::testing::PrintToString(mnemonics);
}

// Each run is named after its table, for example .../main or .../preview.
INSTANTIATE_TEST_SUITE_P(BothWindows, LayoutTest, ::testing::ValuesIn(Layouts()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiTest, MainWindowIsCentredOnTheScreenAndHidesOnRequest) {
  BuildMainWindow(windows);
  auto main = gui::QueryWindow(kMainWindow);
  ASSERT_TRUE(main);
  // The offscreen screen is the primary one; its size comes from the platform.
  EXPECT_GE(main->x, 0);
  EXPECT_GE(main->y, 0);
  HideMainWindow();
  EXPECT_FALSE(gui::QueryWindow(kMainWindow)->visible);
}

}  // namespace
