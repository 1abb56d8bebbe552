// The event queue of the window system, shared by every backend: the events of the program's
// windows wait here until WaitForEvent hands them on, and other threads reach the GUI thread only
// through the hand-over below (wake-ups, questions): their tasks wait here too, and the backend
// only wakes the toolkit to run them.
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "gui/backend.h"
#include "gui/gui.h"
#include "platform/threads.h"

namespace gui {

namespace {

// GUI thread only.
std::deque<Event> queue;
std::set<std::pair<int, int>> queuedTicks;  // (window, timer) of ticks waiting in the queue

// Guards handingOver; held while a task is handed over and the toolkit woken.
std::mutex handOverMutex;
bool handingOver = false;
std::thread::id guiThread;

// Tasks handed over by other threads, run in order on the GUI thread. They wait here rather than in
// the toolkit's queue: the toolkit is only woken, so nothing of a task is read on the GUI thread
// before this lock is taken (a toolkit's own lock may be invisible to ThreadSanitizer), and
// whatever the handing thread wrote before is visible to the task.
std::mutex tasksMutex;
std::deque<std::function<void()>> handedTasks;

// A control event waits in the queue until the loop hands it on. One whose control has been
// disabled or covered by a modal box meanwhile (a second click on Start, queued before the first
// was handled) is dropped: only what the user could still do counts.
bool StillTakesInput(const Event& event) {
  return event.type != EventType::Control || detail::ControlTakesInput(event.window, event.control);
}

}  // namespace

namespace detail {

void PostEvent(const Event& event) {
  if (event.type == EventType::Timer) {
    if (!queuedTicks.insert({event.window, event.timer}).second)
      return;
  }
  queue.push_back(event);
}

void PostControlEvent(int window, int control, ControlEventType type) {
  Event event;
  event.window = window;
  event.type = EventType::Control;
  event.control = control;
  event.controlEvent = type;
  PostEvent(event);
}

void DropEventsOf(int window) {
  std::erase_if(queue, [window](const Event& e) { return e.window == window; });
  std::erase_if(queuedTicks, [window](const auto& tick) { return tick.first == window; });
}

void DropAllEvents() {
  queue.clear();
  queuedTicks.clear();
}

void StartHandOver() {
  guiThread = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> lock(handOverMutex);
    handingOver = true;
  }
  AcceptQuestions();
  platform::SetThreadEndHook(&WakeUp);
}

void EndHandOver() {
  StopAnsweringQuestions();
  platform::SetThreadEndHook(nullptr);
  // A wake-up under way on another thread holds this lock while it posts: once it is released
  // here, none reaches the toolkit that is about to be taken down.
  std::lock_guard<std::mutex> lock(handOverMutex);
  handingOver = false;
}

bool OnGuiThread() {
  return std::this_thread::get_id() == guiThread;
}

bool HandToGuiThread(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(handOverMutex);
  if (!handingOver)
    return false;
  {
    std::lock_guard<std::mutex> tasks(tasksMutex);
    handedTasks.push_back(std::move(task));
  }
  WakeToolkit();
  return true;
}

void RunHandedTasks() {
  // The toolkit's wake-up was made by the handing thread under this lock, and the toolkit hands it
  // over under a lock of its own, which ThreadSanitizer does not see (the toolkit's libraries are
  // not built for it); taking this lock makes the hand-over of the wake-up visible too.
  { std::lock_guard<std::mutex> handedOver(handOverMutex); }
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(tasksMutex);
      if (handedTasks.empty())
        return;
      task = std::move(handedTasks.front());
      handedTasks.pop_front();
    }
    task();
  }
}

void DropHandedTasks() {
  std::lock_guard<std::mutex> lock(tasksMutex);
  handedTasks.clear();
}

}  // namespace detail

bool WaitForEvent(Event& event, int timeoutMs) {
  if (!IsOpen())
    return false;
  bool got = false;
  detail::RunToolkitUntil(
      [&] {
        while (!queue.empty()) {
          event = queue.front();
          queue.pop_front();
          if (event.type == EventType::Timer)
            queuedTicks.erase({event.window, event.timer});
          if (StillTakesInput(event))
            return got = true;
        }
        return false;
      },
      timeoutMs);
  return got;
}

Event WaitForEvent() {
  Event event;
  while (IsOpen()) {
    if (WaitForEvent(event, -1))
      return event;
  }
  return Event{};
}

void WakeUp() {
  detail::HandToGuiThread([] {
    Event wake;
    wake.window = -1;
    wake.type = EventType::Timer;
    wake.timer = -1;
    detail::PostEvent(wake);  // one waiting wake-up at most, as for a timer's ticks
  });
}

}  // namespace gui
