// The event queue of the window system: events come out in the order they happened, whatever
// window they belong to, and a destroyed window leaves none of its waiting events behind.
#include <vector>

#include "ui_test_support.h"

namespace ui_testing {
namespace {

constexpr int kFirst = 90;
constexpr int kSecond = 91;
constexpr int kButton = 1;

class EventQueueTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Settle();
    for (int window : {kFirst, kSecond}) {
      gui::WindowSetup setup;
      setup.window = window;
      setup.title = "Probe";
      setup.clientWidth = 200;
      setup.clientHeight = 100;
      ASSERT_TRUE(gui::OpenWindow(setup));
      gui::ControlSetup button;
      button.id = kButton;
      button.kind = gui::ControlKind::PushButton;
      button.width = 80;
      button.height = 24;
      button.text = "OK";
      ASSERT_TRUE(gui::AddControl(window, button));
      gui::ShowWindow(window);
    }
  }

  void TearDown() override {
    gui::DestroyWindow(kFirst);
    gui::DestroyWindow(kSecond);
    UiTest::TearDown();
  }

  // The events that are waiting now, wake-ups left out.
  static std::vector<gui::Event> Waiting() {
    std::vector<gui::Event> events;
    gui::Event event;
    while (gui::WaitForEvent(event, 0)) {
      if (!IsOfNoWindow(event))
        events.push_back(event);
    }
    return events;
  }
};

TEST_F(EventQueueTest, EventsOfSeveralWindowsComeOutInTheOrderTheyHappened) {
  ASSERT_TRUE(gui::ClickControl(kSecond, kButton));
  ASSERT_TRUE(gui::RequestClose(kFirst));
  ASSERT_TRUE(gui::ClickControl(kFirst, kButton));
  ASSERT_TRUE(gui::ClickControl(kSecond, kButton));  // a second click is not merged into the first

  const std::vector<gui::Event> events = Waiting();
  ASSERT_EQ(events.size(), 4u);
  const struct {
    int window;
    gui::EventType type;
  } expected[] = {{kSecond, gui::EventType::Control},
                  {kFirst, gui::EventType::CloseRequest},
                  {kFirst, gui::EventType::Control},
                  {kSecond, gui::EventType::Control}};
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].window, expected[i].window);
    EXPECT_EQ(events[i].type, expected[i].type);
    if (events[i].type == gui::EventType::Control) {
      EXPECT_EQ(events[i].control, kButton);
      EXPECT_EQ(events[i].controlEvent, gui::ControlEventType::Click);
    }
  }
}

TEST_F(EventQueueTest, ADestroyedWindowLeavesNoWaitingEventBehind) {
  gui::StartTimer(kFirst, 7, 1);
  ASSERT_TRUE(gui::ClickControl(kFirst, kButton));
  ASSERT_TRUE(gui::RequestClose(kFirst));
  ASSERT_TRUE(gui::ClickControl(kSecond, kButton));
  gui::DestroyWindow(kFirst);

  // Only the other window's click is left; no tick of the destroyed window's timer comes later.
  gui::Event event;
  std::vector<gui::Event> events;
  for (int round = 0; round < 5; ++round) {
    while (gui::WaitForEvent(event, 20)) {
      if (!IsOfNoWindow(event))
        events.push_back(event);
    }
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].window, kSecond);
  EXPECT_EQ(events[0].type, gui::EventType::Control);
}

}  // namespace
}  // namespace ui_testing
