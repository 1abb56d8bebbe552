// The seam inside the window system between the host-neutral parts every backend shares (the event
// queue with its wake-ups and the tasks of other threads, the questions other threads ask, the
// windows and controls by number in gui/registry.h) and the toolkit backends (Qt, Win32).
// Only the window system's own files include it.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/gui.h"

namespace gui::detail {

// ---- Provided by the shared event queue (event_queue.cpp) ----

// GUI thread: queues an event for WaitForEvent. A timer tick that is still waiting is not queued
// a second time.
void PostEvent(const Event& event);
// GUI thread: queues the event of a control.
void PostControlEvent(int window, int control, ControlEventType type);
// GUI thread: drops the waiting events of a destroyed window, or all of them.
void DropEventsOf(int window);
void DropAllEvents();

// Called by the backend once the toolkit stands, on the GUI thread: from now on other threads may
// hand work to the GUI thread (wake-ups, questions), and the end of every thread wakes the loop.
void StartHandOver();
// Called by the backend before it takes the toolkit down: every waiting question gets No, and once
// this returns no thread hands anything to the GUI thread any more.
void EndHandOver();
bool OnGuiThread();
// Any thread: runs `task` on the GUI thread soon; false when the hand-over has ended. Whatever the
// calling thread wrote before is visible to the task.
bool HandToGuiThread(std::function<void()> task);
// GUI thread, when the backend's wake-up arrives: runs the tasks handed over, in order.
void RunHandedTasks();
// GUI thread, at the close: drops the tasks that were handed over and not run.
void DropHandedTasks();

// ---- Provided by the shared questions (questions.cpp) ----

// A box asked for by a thread other than the GUI thread, which waits for `done`.
struct Question {
  bool yesNo = true;  // false: an OK box
  std::string title;
  std::string text;
  QuestionLook look;  // of a Yes/No box
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool yes = false;
};

// GUI thread: gives the asking thread its answer and closes the question's box.
void ResolveQuestion(const std::shared_ptr<Question>& question, bool yes);
bool IsResolved(const std::shared_ptr<Question>& question);
std::vector<std::shared_ptr<Question>> WaitingQuestions();

// ---- Provided by the shared boxes (boxes.cpp) ----

// Who answers the boxes and dialogs: the toolkit, which shows its own boxes to the user (or, where
// nobody could see one, gives the answer of a box closed unread), or the test probe standing in
// for the user. Everything here runs on the GUI thread.
class BoxAnswerer {
 public:
  virtual ~BoxAnswerer() = default;
  virtual bool YesNo(const std::string& title, const std::string& text,
                     const QuestionLook& look) = 0;
  virtual void Message(const std::string& title, const std::string& text) = 0;
  virtual DialogAnswer Folder(const std::string& title) = 0;
  virtual DialogAnswer SaveFile(const std::string& title, const std::string& fileName,
                                const std::vector<std::string>& filters) = 0;
  virtual bool OpenFile(const std::string& path) = 0;
  // The question of another thread, not yet resolved: resolved now, or shown and resolved once
  // it is answered.
  virtual void Present(const std::shared_ptr<Question>& question) = 0;
};
// The answerer in charge: the one installed, else the toolkit's.
BoxAnswerer& CurrentAnswerer();
// Installs `answerer` (not owned) in the toolkit's place; nullptr gives the boxes back to it.
void SetAnswerer(BoxAnswerer* answerer);

// ---- Provided by each backend ----

// Any thread, called by HandToGuiThread only while the hand-over stands: makes the toolkit call
// RunHandedTasks on the GUI thread soon, also inside the loop of a box or dialog.
void WakeToolkit();
// GUI thread: runs the toolkit's event loop, without using the processor while nothing happens,
// until `ready` returns true (checked before every wait; true is returned), `timeoutMs` has passed
// (negative: no limit) or the window system has been closed (false).
bool RunToolkitUntil(const std::function<bool()>& ready, int timeoutMs);
// GUI thread: true while the user could still use the control: it exists, it and its window are
// enabled, and no modal box covers it.
bool ControlTakesInput(int window, int control);
// Whether a box or dialog can be seen: false where the window system runs without a display.
bool BoxesCanBeSeen();
// GUI thread, with boxes that can be seen, for the toolkit's answerer: the toolkit's own modal
// boxes and dialogs, each waiting for the user (boxes.cpp does what comes before).
bool RunYesNoBox(const std::string& title, const std::string& text, const QuestionLook& look);
void RunMessageBox(const std::string& title, const std::string& text);
DialogAnswer RunFolderDialog(const std::string& title);
DialogAnswer RunSaveFileDialog(const std::string& title, const std::string& fileName,
                               const std::vector<std::string>& filters);
// GUI thread, with boxes that can be seen: hands the file to the desktop's program for its type.
bool RunDesktopOpener(const std::string& path);
// GUI thread, with boxes that can be seen: shows the box of a question without waiting for it;
// the box resolves the question when it is answered.
void ShowQuestionBox(const std::shared_ptr<Question>& question);
// GUI thread: closes the box of a resolved question, if one is open.
void CloseQuestionBox(const Question* question);

// ---- Provided by each backend's part of the test probe (probe_*.cpp), linked only by the tests
// ----

// A click, or two, with the left mouse button on the control as the user gives it (a list box's on
// its selected line); false when the control takes no input.
bool ClickOrDoubleClick(int window, int control, bool twice);

}  // namespace gui::detail
