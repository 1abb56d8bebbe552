// The window system of the Windows build until its windows come: a display on which nothing is
// seen. Windows and controls are kept as records (their texts, states and timers), the event loop
// runs their timers and the tasks other threads hand over, boxes that nobody can see answer No,
// and messages go to standard error. Enough for unattended runs (/r, /s), which behave alike.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "platform/gui.h"
#include "platform/gui_backend.h"
#include "platform/message_box.h"

namespace platform::gui {

namespace {

using Clock = std::chrono::steady_clock;

// The record of one control. Nothing is drawn, so the calls below only store and read back these
// fields, and kind stays as AddControl set it.
struct Control {
  ControlKind kind = ControlKind::LeftText;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::vector<std::string> lines;
};

// period is at least 1 ms, because StartTimer clamps it. due is the next instant at which
// TickDueTimers posts a tick.
struct Timer {
  std::chrono::milliseconds period{0};
  Clock::time_point due;
};

// Controls and timers are keyed by the caller's ids, so erasing the window drops both with it.
struct Window {
  bool enabled = true;
  std::map<int, Control> controls;
  std::map<int, Timer> timers;
};

bool open = false;  // GUI thread only, as the records below
std::map<int, Window> windows;

std::mutex taskMutex;  // the tasks handed over by other threads
// Notified after each push, so a RunToolkitUntil sleeping on taskMutex wakes at once instead of at
// its next tick or deadline.
std::condition_variable taskArrived;
std::deque<std::function<void()>> tasks;

// Null when either id is unknown. Every setter below then does nothing, and every getter returns
// its empty value.
Control* FindControl(int window, int control) {
  auto w = windows.find(window);
  if (w == windows.end())
    return nullptr;
  auto c = w->second.controls.find(control);
  return c == w->second.controls.end() ? nullptr : &c->second;
}

// Unlocks before each call, so a task may post further tasks without deadlocking, and those run in
// this same pass.
void RunTasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(taskMutex);
      if (tasks.empty())
        return;
      task = std::move(tasks.front());
      tasks.pop_front();
    }
    task();
  }
}

// Posts the ticks that are due and returns when the next one is.
Clock::time_point TickDueTimers() {
  // All timers are compared against one now. Example: period 100 ms, due at 1000, loop wakes at
  // 1250: one tick is posted and due becomes 1350.
  const Clock::time_point now = Clock::now();
  // Staying at max means no timer exists, and RunToolkitUntil then waits only for tasks or its
  // deadline.
  Clock::time_point next = Clock::time_point::max();
  for (auto& [number, window] : windows) {
    for (auto& [timer, t] : window.timers) {
      if (t.due <= now) {
        Event tick;
        tick.window = number;
        tick.type = EventType::Timer;
        tick.timer = timer;
        detail::PostEvent(tick);
        // A late loop does not catch up with ticks it missed: one tick, then the period again.
        t.due = now + t.period;
      }
      // Taken after the update, so a timer that just fired counts by its new due time.
      next = std::min(next, t.due);
    }
  }
  return next;
}

}  // namespace

namespace detail {

// Callable from any thread. The task runs on the GUI thread at the next RunTasks.
void PostToToolkit(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(taskMutex);
    tasks.push_back(std::move(task));
  }
  taskArrived.notify_one();
}

// Returns true once ready() holds. It returns false when the toolkit is closed or timeoutMs has
// passed, and a negative timeout means no limit.
bool RunToolkitUntil(const std::function<bool()>& ready, int timeoutMs) {
  const Clock::time_point deadline = timeoutMs < 0
                                         ? Clock::time_point::max()
                                         : Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Tasks and ticks run before ready() is asked, so a task that satisfies it is seen in the same
    // pass.
    RunTasks();
    const Clock::time_point nextTick = TickDueTimers();
    if (ready())
      return true;
    // Close clears the tasks and windows, so once closed nothing could arrive to make ready()
    // true.
    if (!open || Clock::now() >= deadline)
      return false;
    // The wait checks tasks under the same lock that PostToToolkit pushes with, so a task pushed
    // after RunTasks is not missed.
    std::unique_lock<std::mutex> lock(taskMutex);
    // Example: next tick in 40 ms, deadline in 500 ms: the loop wakes after 40 ms, posts the tick
    // and goes round again.
    const Clock::time_point until = std::min(nextTick, deadline);
    if (until == Clock::time_point::max())
      taskArrived.wait(lock, [] { return !tasks.empty(); });
    else
      taskArrived.wait_until(lock, until, [] { return !tasks.empty(); });
  }
}

bool ControlTakesInput(int, int) {
  return false;  // nobody can reach a control that is not seen
}

void ShowQuestionBox(const std::shared_ptr<Question>& question) {
  // Yes/No questions get no output. Other questions are written to standard error first, and every
  // question resolves as false.
  if (!question->yesNo)
    platform::WriteMessageToStandardError(question->title, question->text);
  ResolveQuestion(question, false);
}

void CloseQuestionBox(const Question*) {}

}  // namespace detail

// Arguments are ignored, and a second call returns before StartHandOver runs again.
bool Open(int&, char**, bool) {
  if (open)
    return true;
  open = true;
  detail::StartHandOver();
  return true;
}

bool IsOpen() {
  return open;
}

void Close() {
  if (!open)
    return;
  detail::EndHandOver();
  // Handlers go before the records, so later AskYesNo and ShowMessage calls answer No and write to
  // standard error.
  platform::SetQuestionHandler(nullptr);
  platform::SetMessageHandler(nullptr);
  windows.clear();
  detail::DropAllEvents();
  {
    std::lock_guard<std::mutex> lock(taskMutex);
    tasks.clear();
  }
  open = false;
}

bool CanShowWindows() {
  return false;
}

bool OpenWindow(const WindowSetup& setup) {
  // False when the id is taken, and the existing record stays unchanged.
  return windows.try_emplace(setup.window).second;
}

void DestroyWindow(int window) {
  windows.erase(window);
  detail::DropEventsOf(window);
}

bool WindowExists(int window) {
  return windows.contains(window);
}

void ShowWindow(int) {}
void HideWindow(int) {}

void SetWindowEnabled(int window, bool enabled) {
  if (auto w = windows.find(window); w != windows.end())
    w->second.enabled = enabled;
}

void ActivateWindow(int) {}
void CentreWindowOnScreen(int) {}
void CentreWindowOver(int, int) {}
void SetWindowIcon(int, const std::vector<RgbaImage>&) {}

bool AddControl(int window, const ControlSetup& setup) {
  auto w = windows.find(window);
  if (w == windows.end())
    return false;
  Control control;
  control.kind = setup.kind;
  control.text = setup.text;
  // False for an unknown window or a taken id, and a duplicate leaves the first control's kind and
  // text as they were.
  return w->second.controls.try_emplace(setup.id, std::move(control)).second;
}

bool ControlExists(int window, int control) {
  return FindControl(window, control) != nullptr;
}

void SetControlText(int window, int control, const std::string& text) {
  if (Control* c = FindControl(window, control))
    c->text = text;
}

std::string ControlText(int window, int control) {
  const Control* c = FindControl(window, control);
  return c != nullptr ? c->text : std::string();
}

void SetControlEnabled(int window, int control, bool enabled) {
  if (Control* c = FindControl(window, control))
    c->enabled = enabled;
}

void SetFocus(int, int) {}
void SetToolTip(int, int, const std::string&) {}

void SetChecked(int window, int control, bool checked) {
  if (Control* c = FindControl(window, control))
    c->checked = checked;
}

bool IsChecked(int window, int control) {
  const Control* c = FindControl(window, control);
  return c != nullptr && c->checked;
}

void SetProgress(int, int, int) {}
void SetImage(int, int, const RgbaImage&) {}

void AddListLine(int window, int control, const std::string& line) {
  if (Control* c = FindControl(window, control))
    c->lines.push_back(line);
}

void RemoveListLine(int window, int control, int index) {
  Control* c = FindControl(window, control);
  // Negative and too-large indexes are ignored.
  if (c != nullptr && index >= 0 && static_cast<size_t>(index) < c->lines.size())
    c->lines.erase(c->lines.begin() + index);
}

void ClearListSelection(int, int) {}

int SelectedListLine(int, int) {
  return -1;
}

void StartTimer(int window, int timer, int periodMs) {
  auto w = windows.find(window);
  if (w == windows.end())
    return;
  Timer& t = w->second.timers[timer];
  // A zero or negative period becomes 1 ms. The first tick comes one period after the start, and
  // restarting an existing id replaces its schedule.
  t.period = std::chrono::milliseconds(periodMs > 0 ? periodMs : 1);
  t.due = Clock::now() + t.period;
}

bool AskYesNo(const std::string&, const std::string&) {
  return false;  // nobody can see the box
}

void ShowMessage(const std::string& title, const std::string& text) {
  platform::WriteMessageToStandardError(title, text);
}

DialogAnswer ChooseFolder(const std::string&) {
  return DialogAnswer{};
}

DialogAnswer ChooseSaveFile(const std::string&, const std::string&,
                            const std::vector<std::string>&) {
  return DialogAnswer{};
}

}  // namespace platform::gui
