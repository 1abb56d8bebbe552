// Shared pieces of the window tests: the window system on the offscreen display, a responder
// that answers boxes and dialogs and records what was asked, and a fixture that runs the real
// event loop for a while.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/run_controller.h"
#include "engine/status_board.h"
#include "gui/gui.h"
#include "gui/probe.h"
#include "jobs/job.h"
#include "jobs/job_store.h"
#include "platform/schedule.h"
#include "platform/threads.h"
#include "ui/config_window.h"
#include "ui/main_window.h"
#include "ui/program_windows.h"

namespace ui_testing {

// An event of no window: a wake-up, which every window's handler ignores.
inline bool IsOfNoWindow(const gui::Event& event) {
  return event.window == -1;
}

enum class Asked { Question, Message, Folder, SaveFile, OpenFile };

struct Request {
  Asked kind;
  std::string title;
  // the box's text; for the save-file dialog the proposed file name, for a file opened with the
  // desktop its path
  std::string text;
  std::vector<std::string> filters;
  std::thread::id thread = std::this_thread::get_id();  // where the box was shown
  platform::QuestionLook look = {};                     // of a question
};

// Answers in place of the user, in the order the answers were queued; with nothing queued a
// question gets No and a dialog is cancelled.
class RecordingResponder : public gui::Responder {
 public:
  gui::Answer AnswerQuestion(const std::string& title, const std::string& text,
                             const platform::QuestionLook& look) override {
    requests.push_back({Asked::Question, title, text, {}, std::this_thread::get_id(), look});
    return Next(questionAnswers, gui::Answer::No);
  }
  void AcknowledgeMessage(const std::string& title, const std::string& text) override {
    requests.push_back({Asked::Message, title, text, {}});
  }
  std::optional<std::string> AnswerFolderDialog(const std::string& title) override {
    requests.push_back({Asked::Folder, title, "", {}});
    return Next(dialogAnswers, std::optional<std::string>());
  }
  std::optional<std::string> AnswerSaveFileDialog(
      const std::string& title, const std::string& fileName,
      const std::vector<std::string>& filters) override {
    requests.push_back({Asked::SaveFile, title, fileName, filters});
    return Next(dialogAnswers, std::optional<std::string>());
  }
  // Nothing is really opened; the desktop opens it unless `desktopOpens` says otherwise.
  bool OpenWithDesktop(const std::string& path) override {
    requests.push_back({Asked::OpenFile, "", path, {}});
    return desktopOpens;
  }

  size_t Count(Asked kind) const {
    size_t n = 0;
    for (const Request& r : requests)
      n += r.kind == kind ? 1 : 0;
    return n;
  }

  std::vector<Request> requests;
  std::deque<gui::Answer> questionAnswers;
  std::deque<std::optional<std::string>> dialogAnswers;
  bool desktopOpens = true;

 private:
  template <typename T>
  static T Next(std::deque<T>& queue, T otherwise) {
    if (queue.empty())
      return otherwise;
    T value = queue.front();
    queue.pop_front();
    return value;
  }
};

// Stands in for the system's scheduler: holds one schedule per job file, which Apply replaces,
// and records what it was asked.
class RecordingScheduler : public platform::Scheduler {
 public:
  struct Applied {
    std::string programPath;
    std::string jobFilePath;
    platform::Schedule schedule;
  };

  platform::SchedulerFacts Facts() override { return facts; }
  bool Read(const std::string& jobFilePath, platform::Schedule& schedule,
            std::string& why) override {
    readPaths.push_back(jobFilePath);
    if (!readWhy.empty()) {
      why = readWhy;
      return false;
    }
    schedule = held;
    return true;
  }
  bool Apply(const std::string& programPath, const std::string& jobFilePath,
             const platform::Schedule& schedule, std::string& why) override {
    applied.push_back({programPath, jobFilePath, schedule});
    if (!applyWhy.empty()) {
      why = applyWhy;
      return false;
    }
    held = schedule;
    return true;
  }

  platform::SchedulerFacts facts{true, true, false, "Systemd-Timer des Benutzers",
                                 "Einschalten mit: loginctl enable-linger"};
  platform::Schedule held;
  std::string readWhy;   // Read fails with it when not empty
  std::string applyWhy;  // Apply fails with it when not empty
  std::vector<std::string> readPaths;
  std::vector<Applied> applied;
};

// The window system, opened once per test program on the display the environment names (the
// offscreen one in the test runs).
inline void EnsureWindowSystem() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  static const bool opened = OpenWindowSystem(argc, argv, true);
  ASSERT_TRUE(opened);
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureWindowSystem();
    gui::AcceptQuestions();
    gui::SetResponder(&responder);
  }

  void TearDown() override {
    // A worker still asking gets No, so that it can end and be joined.
    gui::AnswerWaitingQuestions(false);
    runs.State().store(CancelRequested);
    runs.JoinWorker();
    DestroyWindows();
    gui::SetResponder(nullptr);
    gui::ShowBoxesOnInvisibleDisplay(false);
    platform::SetThreadStartFailure(false);
  }

  // Runs the event loop, each event to its window's handler, until `done` holds after an event
  // or `timeoutMs` has passed. True when `done` came.
  bool RunUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    if (done())
      return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        return false;
      gui::Event event;
      if (!gui::WaitForEvent(event, static_cast<int>(left.count())))
        return done();
      DispatchWindowEvent(windows, event);
      if (done())
        return true;
    }
  }

  // Runs the event loop for a while.
  void RunFor(int ms) {
    RunUntil([] { return false; }, ms);
  }

  // Handles the events that are waiting now (a click's event, for one), without waiting longer.
  void Settle() {
    gui::Event event;
    while (gui::WaitForEvent(event, 0))
      DispatchWindowEvent(windows, event);
  }

  // Handles events up to and including the next control event of `control` (the event of a
  // click just made), so that the test sees the state right after its handler.
  bool HandleUpTo(int window, int control) {
    gui::Event event;
    while (gui::WaitForEvent(event, 5000)) {
      DispatchWindowEvent(windows, event);
      if (event.window == window && event.type == gui::EventType::Control &&
          event.control == control)
        return true;
    }
    return false;
  }

  static std::string Text(int window, int control) { return gui::ControlText(window, control); }
  static bool Enabled(int window, int control) {
    auto state = gui::QueryControl(window, control);
    return state && state->enabled;
  }

  // Sets every field of the status board back to 0 or empty.
  void ResetBoard() {
    StatusBoard& board = runs.Board();
    board.JobNumber = 0;
    board.JobCount = 0;
    board.Source.Set("");
    board.Destination.Set("");
    board.SetStatus("");
    board.Progress = 0;
  }

  RecordingResponder responder;
  // The program's job store, job list and backup runs as the app owns them, lent to the windows.
  JobStore store;
  JobList jobs;
  RunController runs{platform::Fs(), nullptr};
  MainWindow windows{store, jobs, runs};
};

}  // namespace ui_testing
