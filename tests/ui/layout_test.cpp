#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <ostream>
#include <string>
#include <vector>

#include "sicharo_version.h"
#include "test_support.h"
#include "ui_test_support.h"

namespace {

using ui_testing::UiTest;
using Kind = gui::ControlKind;

struct Expected {
  int id;
  Kind kind;
  int x, y, width, height;
  std::string text;
};

struct WindowLayout {
  const char* name;
  int window;
  std::string title;
  int width, height;
  bool minimiseButton;
  std::vector<Expected> controls;  // in creation order
  std::vector<int> tabOrder;
};

// The control tables as they stand on Windows, whose dialog font they were made for. Where the
// host's font runs wider (Linux), the Configuration and Apply buttons are 10 pixels wider, about
// the same centre or to the left, so that their captions keep the host's usual margin, and the two
// long check-box captions, which need more than 250 pixels, reach into the free space left of the
// Add button.
#ifdef _WIN32
constexpr int kConfigButtonX = 162, kConfigButtonWidth = 75;
constexpr int kApplyButtonX = 330, kApplyButtonWidth = 75;
constexpr int kLongCheckWidth = 250;
#else
constexpr int kConfigButtonX = 157, kConfigButtonWidth = 85;
constexpr int kApplyButtonX = 320, kApplyButtonWidth = 85;
constexpr int kLongCheckWidth = 350;
#endif

// Wine stands in for the dialog font ("MS Shell Dlg", on Windows Microsoft Sans Serif) with its
// Tahoma, which runs wider: there the longest captions overflow the widths of the control tables.
bool FontIsWinesStandIn() {
  return testing_support::RunningUnderWine();
}

const std::vector<WindowLayout>& Layouts() {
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
           {28, Kind::Image, 288, 2, 110, 37, ""},
       },
       {0, 2, 1}},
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
           {10, Kind::CheckBox, 25, 255, kLongCheckWidth, 20,
            "Unterverzeichnisse durchsuchen (Rekursiv)"},
           {11, Kind::CheckBox, 25, 275, kLongCheckWidth, 20,
            "Gelöschte Dateien im Ziel beibehalten (Additiv)"},
           {12, Kind::CheckBox, 25, 295, 250, 20, "Warten bis Quelle/Ziel verfügbar ist"},
           {5, Kind::PushButton, 385, 285, 95, 30, "&Hinzufügen"},
           {4, Kind::PushButton, kApplyButtonX, 330, kApplyButtonWidth, 30, "&Übernehmen"},
           {3, Kind::PushButton, 415, 330, 75, 30, "&Abbrechen"},
       },
       {15, 29, 6, 17, 7, 18, 8, 19, 9, 10, 11, 12, 5, 4, 3}},
  };
  return layouts;
}

void PrintTo(const WindowLayout& layout, std::ostream* out) {
  *out << layout.name;
}

class LayoutTest : public UiTest, public ::testing::WithParamInterface<WindowLayout> {};

TEST_P(LayoutTest, WindowAndControlsFollowTheControlTable) {
  const WindowLayout& layout = GetParam();
  BuildMainWindow(windows);
  if (layout.window == kConfigWindow)
    OpenConfigWindow(windows.config);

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
    EXPECT_EQ(c->text, e.text);
    EXPECT_TRUE(c->visible);
    EXPECT_TRUE(c->enabled);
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
    EXPECT_EQ(gui::TabOrder(kMainWindow), std::vector<int>{ExitButton});
  } else {
    EXPECT_TRUE(gui::IsChecked(kConfigWindow, RecursiveCheck));
    EXPECT_FALSE(gui::IsChecked(kConfigWindow, AppendCheck));
    EXPECT_FALSE(gui::IsChecked(kConfigWindow, WaitCheck));
  }
}

// Every caption fits the room its control's style draws it in, in the control's own font, so that
// no caption is cut off at the fixed geometry.
TEST_P(LayoutTest, EveryCaptionFitsItsControl) {
  const WindowLayout& layout = GetParam();
  BuildMainWindow(windows);
  if (layout.window == kConfigWindow)
    OpenConfigWindow(windows.config);

  int captions = 0;
  for (const Expected& e : layout.controls) {
    SCOPED_TRACE("control " + std::to_string(e.id) + " \"" + e.text + "\"");
    auto c = gui::QueryControl(layout.window, e.id);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->fontPointSize, 8.0);
    if (e.text.empty())
      continue;
    ++captions;
    EXPECT_GT(c->captionWidth, 0);
    EXPECT_LE(c->captionHeight, c->captionRoomHeight);
    if (!FontIsWinesStandIn()) {
      EXPECT_LE(c->captionWidth, c->captionRoomWidth);
    }
  }
  EXPECT_GT(captions, 0);
}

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
