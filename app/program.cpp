#include "app/program.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/after_run.h"
#include "app/command_line.h"
#include "app/main_loop.h"
#include "app/preview_output.h"
#include "app/usage.h"
#include "engine/preview_run.h"
#include "engine/run_control.h"
#include "engine/run_controller.h"
#include "gui/desktop_notice.h"
#include "gui/gui.h"
#include "jobs/job.h"
#include "jobs/job_store.h"
#include "jobs/program_settings.h"
#include "logs/run_history.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/schedule.h"
#include "platform/threads.h"
#include "ui/main_window.h"
#include "ui/program_windows.h"

namespace {

// How long a scheduled run waits for each missing source or destination of a job with the Wait
// option.
constexpr std::chrono::minutes kScheduledWaitLimit{10};

// The shutdown: the job store first (it writes what "Übernehmen" could not write yet), then the
// worker's thread and the windows; after an unattended run (`finished`), what follows it: the
// desktop notice and the `AfterRun` command, with no window left standing unanswered while the
// command runs, and the job file complete on the disk.
int Shutdown(JobStore& store, RunController& runs, int exitCode,
             const FinishedRun* finished = nullptr) {
  store.CloseJobStore();
  runs.JoinWorker();
  CloseWindowSystem();
  if (finished != nullptr)
    FinishUnattendedRun(*finished);
  platform::RemoveStopSignals();
  return exitCode;
}

// "/n": every job scanned and compared as an unattended run would, what it would do printed on
// standard output, nothing written (no window, no report, the job file as it is). 0 when the real
// run would be clean, 1 when it would leave an error, a cancel or a deletion held back.
int RunPreview(const CommandLineOptions& options) {
  JobStore store;
  JobList jobs;
  store.OpenWithoutCreating();
  if (!store.OpenJobStore(options.JobFileOption)) {
    // A job file that is not there holds no jobs; one that is there but cannot be read is the
    // job file error a real run would end with.
    platform::FileStatus status;
    if (store.JobFilePath().empty() ||
        !platform::Fs().StatusFollowingLinks(store.JobFilePath(), status))
      return ExitClean;
    platform::WriteStandardError("sicharo: Die Auftragsdatei '" + store.JobFilePath() +
                                 "' kann nicht gelesen werden.\n");
    return ExitJobFileError;
  }
  store.LoadJobs(jobs);
  std::atomic<int32_t> runState{Running};
  const PreviewList previews =
      PreviewJobs(jobs, PreviewEnvironment{platform::Fs(), runState, store.JobFilePath()});
  store.CloseJobStore();
  platform::WriteStandardOutput(PreviewOutput(previews));
  return PreviewClean(previews) ? ExitClean : ExitRunTrouble;
}

// After an unattended run: one standard-error line for each job whose last clean run is still
// older than the setting allows (a clean run names nothing). It does not change the exit code.
void SayStaleJobs(const JobList& jobs, const RunController& runs, const ProgramSettings& settings) {
  if (settings.warnAfterDays <= 0)
    return;
  std::vector<HistoryRecord> history = ReadHistory(runs.HistoryPath());
  // Lines that could not be written still tell how this run went.
  if (runs.Summary().HistoryTrouble.load() != 0)
    history.insert(history.end(), runs.Summary().Records.begin(), runs.Summary().Records.end());
  const platform::LocalDateTime now = platform::CurrentLocalTime();
  for (size_t i = 0; i < jobs.size(); ++i) {
    const std::string note = StaleNote(static_cast<int32_t>(i + 1),
                                       HistoryOfJob(history, jobs[i].Source, jobs[i].Destination),
                                       now, settings.warnAfterDays);
    if (!note.empty())
      platform::WriteStandardError("sicharo: " + note + "\n");
  }
}

// What an unattended run leaves for its desktop notice and its `AfterRun` command: this run's
// records (the worker has ended), the history's path and the program-wide settings.
FinishedRun FinishedRunOf(const JobStore& store, const RunController& runs,
                          const ProgramSettings& settings, int exitCode) {
  FinishedRun run;
  run.records = runs.Summary().Records;
  run.historyPath = runs.HistoryPath();
  run.jobFilePath = store.JobFilePath();
  run.settings = settings;
  run.exitCode = exitCode;
  return run;
}

}  // namespace

int RunProgram(int argc, char** argv) {
  const std::vector<std::string> parameters = platform::CommandLineParameters(argc, argv);
  // The short-lived process that shows the desktop notice of an unattended run (Windows).
  if (gui::IsNoticeProcess(parameters))
    return gui::RunNoticeProcess(parameters);
  std::string request = InformationRequest(parameters);
  if (!request.empty()) {
    platform::WriteStandardOutput(request == "--version" ? VersionText() : UsageText());
    return ExitClean;
  }

  platform::RaiseOpenFileLimit();
  const CommandLineOptions options = ReadCommandLine(parameters);
  if (options.Preview)
    return RunPreview(options);
  const bool unattended = options.AutoRun;
  // A user's start needs no console; an unattended run reports on standard error, but one the
  // schedule started has nobody at a console: its trouble is in its reports and its history.
  if (!unattended || options.Scheduled)
    platform::LeaveOwnConsole();
  // A logout, kill or Ctrl+C from here on ends the program in its normal order (the main loop
  // applies it); the wake-up only reaches the loop once the window system is open.
  platform::InstallStopSignals(&gui::WakeUp);
  // The program's backup runs. An unattended run has nobody watching the window: its trouble
  // goes to standard error too.
  RunController runs(platform::Fs(), unattended ? &platform::WriteStandardError : nullptr);
  // A scheduled run waits for a missing source or destination (a disk not plugged in) at most
  // this long, without asking, and then cancels the job.
  if (options.Scheduled)
    runs.SetWaitLimit(kScheduledWaitLimit);

  // The window system comes first so that the job store's failure message can be a real box; an
  // unattended run goes on without a display.
  bool haveDisplay = OpenWindowSystem(argc, argv, options.HiddenRun);

  // The program's job store and job list, lent to the windows for the program's life; a backup
  // run takes a copy of the list and the job file's path at its start.
  JobStore store;
  JobList jobs;
  MainWindow windows(store, jobs, runs);
  if (!store.OpenJobStore(options.JobFileOption)) {
    CloseWindowSystem();
    platform::RemoveStopSignals();
    return ExitJobFileError;
  }
  store.LoadJobs(jobs);
  ProgramSettings settings;
  store.LoadSettings(settings);
  // Every real run appends a line per job to the job file's history.
  runs.SetHistoryPath(HistoryPathFor(store.JobFilePath()));

  // Jobs that an older version kept beside the installed program are not read any more: said
  // at every start until the file is gone, so that a scheduled run does not quietly run nothing.
  const std::string jobsLeftBehind = store.JobFileLeftBesideProgram();
  if (!jobsLeftBehind.empty()) {
    const std::string text = "Die Auftragsdatei " + jobsLeftBehind +
                             " neben dem Programm wird nicht mehr gelesen.\rDie Aufträge liegen "
                             "jetzt in " +
                             store.JobFilePath() + "; verschieben Sie die alte Datei dorthin.";
    if (unattended)
      platform::WriteMessageToStandardError("sicharo", text);
    else
      platform::ShowMessage("Sicharo", text);
  }

  if (unattended && jobs.empty())
    return Shutdown(store, runs, jobsLeftBehind.empty() ? ExitClean : ExitRunTrouble);
  if (!haveDisplay) {
    platform::WriteStandardError(
        "sicharo: Keine Anzeige verfügbar. Für unbeaufsichtigte Läufe ohne Anzeige: sicharo /s "
        "[/f Auftragsdatei]\n");
    return Shutdown(store, runs, ExitNoDisplay);
  }

  // The status lines at start and the configuration window show the run history; an unattended
  // run shows its own from the start and ends with it.
  BuildMainWindow(windows, unattended ? std::string() : runs.HistoryPath(), settings);
  // The system's scheduler, lent to the configuration window's schedule dialog.
  const std::unique_ptr<platform::Scheduler> scheduler = platform::MakeHostScheduler();
  windows.config.scheduler = scheduler.get();
  if (options.HiddenRun)
    HideMainWindow();
  if (jobs.empty())
    OpenConfigWindow(windows.config);
  if (unattended) {
    SetRunButtonsEnabled(false);
    if (!runs.Start(jobs, store.JobFilePath(), true)) {
      // Without its worker an auto run would wait for an end that never comes.
      platform::ShowMessage("Sicharo", "Der Sicherungslauf konnte nicht gestartet werden.");
      return Shutdown(store, runs, ExitRunTrouble);
    }
  }

  RunMainLoop(windows, unattended);
  const int exitCode = unattended && runs.Summary().HadTrouble() ? ExitRunTrouble : ExitClean;
  if (!unattended)
    return Shutdown(store, runs, exitCode);
  runs.JoinWorker();  // the run's records are the worker's until it has ended
  SayStaleJobs(jobs, runs, settings);
  const FinishedRun finished = FinishedRunOf(store, runs, settings, exitCode);
  return Shutdown(store, runs, exitCode, &finished);
}
