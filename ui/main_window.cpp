#include "ui/main_window.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/run_controller.h"
#include "engine/status_board.h"
#include "jobs/job.h"
#include "jobs/job_store.h"
#include "platform/clock.h"
#include "platform/threads.h"
#include "res/embedded.h"
#include "ui/png_image.h"
#include "ui/program_icon.h"
#include "ui/program_windows.h"

namespace {

constexpr int kWorkerWatchPeriodMs = 500;
constexpr int kDisplayPeriodMs = 200;

const std::vector<gui::ControlSetup>& MainControls() {
  using gui::ControlKind;
  // Where the host's font runs wider than the layout's, the Configuration button is 10 pixels
  // wider than the others, about the same centre, so that its caption keeps the host's usual
  // margin to the button's edges.
  static const bool wide = gui::CaptionsNeedExtraRoom();
  static const std::vector<gui::ControlSetup> controls = {
      {JobText, ControlKind::LeftText, 10, 10, 200, 15, "Auftrag 0 von 0"},
      // Paths that do not fit are shortened in the middle, so that the start of the folder and
      // the file name stay readable; the full text is the tool tip.
      {SourceText, ControlKind::LeftText, 10, 27, 200, 15, "Quelle: ", true},
      {DestinationText, ControlKind::LeftText, 10, 44, 200, 15, "Ziel: ", true},
      {StatusLine1Text, ControlKind::CentredText, 10, 60, 380, 15, ""},
      {StatusLine2Text, ControlKind::CentredText, 10, 75, 380, 15, "", true},
      {ProgressBar, ControlKind::ProgressBar, 10, 90, 380, 10, ""},
      {StartButton, ControlKind::PushButton, 77, 110, 75, 30, "&Starten"},
      {ConfigButton, ControlKind::PushButton, wide ? 157 : 162, 110, wide ? 85 : 75, 30,
       "&Konfiguration"},
      {ExitButton, ControlKind::PushButton, 247, 110, 75, 30, "&Beenden"},
      // In the free room right of "Beenden", and added last, so that Tab still reaches "Starten"
      // first and visits the buttons from left to right; it ends where the progress bar ends.
      {PreviewButton, ControlKind::PushButton, wide ? 327 : 332, 110, wide ? 63 : 58, 30,
       "&Vorschau"},
  };
  return controls;
}

const gui::ControlSetup kLogoSetup = {LogoImage, gui::ControlKind::Image, 288, 2, 110, 37, ""};

}  // namespace

void BuildMainWindow(MainWindow& window, const std::string& historyPath,
                     const ProgramSettings& settings) {
  window.history.path = historyPath;
  window.history.settings = settings;
  BuildMainWindowWithLogo(window, resources::LogoPng());
}

void BuildMainWindowWithLogo(MainWindow& mainWindow, std::span<const unsigned char> logoPng) {
  mainWindow.shown = StatusSnapshot{};
  gui::WindowSetup window;
  window.window = kMainWindow;
  window.title = kProgramTitle;
  window.clientWidth = 400;
  window.clientHeight = 150;
  window.buttons = gui::TitleButtons::CloseAndMinimise;
  if (!gui::OpenWindow(window))
    return;
  gui::SetWindowIcon(kMainWindow, ProgramIcon());
  for (const gui::ControlSetup& control : MainControls())
    gui::AddControl(kMainWindow, control);
  if (std::optional<gui::RgbaImage> logo = DecodePng(logoPng)) {
    gui::AddControl(kMainWindow, kLogoSetup);
    gui::SetImage(kMainWindow, LogoImage, *logo);
    gui::SetToolTip(kMainWindow, LogoImage, "Info");
  }
  gui::CentreWindowOnScreen(kMainWindow);
  gui::ShowWindow(kMainWindow);

  gui::StartTimer(kMainWindow, WorkerWatchTimer, kWorkerWatchPeriodMs);
  gui::StartTimer(kMainWindow, DisplayTimer, kDisplayPeriodMs);
  mainWindow.runs.Board().JobCount.store(static_cast<int32_t>(mainWindow.jobs.size()));
  ShowHistoryAtStart(mainWindow);
}

void ShowHistoryAtStart(MainWindow& window) {
  window.history.Reread();
  const std::vector<HistoryRecord>& records = window.history.records;
  if (records.empty())
    return;
  // Through the board, as every status text: the display shows it at its next refresh, and the
  // first status of a run takes its place.
  StatusBoard& board = window.runs.Board();
  board.StatusLine1.Set(LastRunLine(window.jobs, records));
  board.StatusLine2.Set(StaleLine(window.jobs, records, platform::CurrentLocalTime(),
                                  window.history.settings.warnAfterDays));
}

void HideMainWindow() {
  gui::HideWindow(kMainWindow);
}

void SetRunButtonsEnabled(bool enabled) {
  gui::SetControlEnabled(kMainWindow, StartButton, enabled);
  gui::SetControlEnabled(kMainWindow, ConfigButton, enabled);
  gui::SetControlEnabled(kMainWindow, PreviewButton, enabled);
}

void OnMainWindowEvent(MainWindow& window, const gui::Event& event) {
  switch (event.type) {
    case gui::EventType::CloseRequest:
      RequestExit(window);
      break;
    case gui::EventType::Control:
      OnMainWindowControl(window, event.control, event.controlEvent);
      break;
    case gui::EventType::Timer:
      OnMainWindowTimer(window, event.timer);
      break;
  }
}

void OnMainWindowControl(MainWindow& window, int control, gui::ControlEventType type) {
  // Only the plain activation counts; a double click on the logo, for one, does nothing more.
  if (type != gui::ControlEventType::Click)
    return;
  switch (control) {
    case StartButton:
      StartBackup(window);
      break;
    case PreviewButton:
      StartPreview(window);
      break;
    case ExitButton:
      RequestExit(window);
      break;
    case ConfigButton:
      OpenConfigWindow(window.config);
      break;
    case LogoImage:
      ShowInfoBox();
      break;
    default:
      break;
  }
}

void StartBackup(MainWindow& window) {
  SetRunButtonsEnabled(false);
  // The lines of the last run make way for this one's.
  window.runs.Board().SetStatus("");
  // A worker that cannot be started leaves the buttons off; Exit still ends the program.
  window.runs.Start(window.jobs, window.store.JobFilePath(), false);
}

void StartPreview(MainWindow& window) {
  SetRunButtonsEnabled(false);
  if (!window.runs.StartPreview(window.jobs, window.store.JobFilePath())) {
    // Nothing runs and nothing was changed: the buttons come back at once.
    window.runs.Board().SetStatus("Die Vorschau konnte nicht gestartet werden.");
    SetRunButtonsEnabled(true);
    return;
  }
  OpenPreviewWindow(window);
}

void OnMainWindowTimer(MainWindow& window, int timer) {
  if (timer == WorkerWatchTimer)
    WatchWorker(window);
  else if (timer == DisplayTimer)
    RefreshDisplay(window);
}

void RequestExit(MainWindow& window) {
  // A preview writes nothing: it is stopped without a question.
  if (window.runs.IsWorking() && !window.runs.IsPreview() &&
      !gui::AskYesNo(kProgramTitle, "Das Backup wurde gestartet.\rWirklich abbrechen ?"))
    return;
  ApplyExitRequest(window);
}

void ApplyExitRequest(MainWindow& window) {
  std::atomic<int32_t>& state = window.runs.State();
  if (!window.runs.IsWorking()) {
    state.store(Quit);
    return;
  }
  if (window.runs.IsPreview())
    window.runs.StopPreview();  // a preview reads its own stop, not the run state
  // A run that ended its program by itself meanwhile (an auto run) stays ended.
  int32_t expected = state.load();
  while (expected != Quit && !state.compare_exchange_weak(expected, CancelRequested)) {
  }
  window.runs.Board().SetStatus("Wird abgebrochen ...");
}

void WatchWorker(MainWindow& window) {
  std::atomic<int32_t>& state = window.runs.State();
  if (state.load() == CancelRequested && !window.runs.IsWorking())
    state.store(Quit);
  if (window.runs.HasWorker() && !window.runs.IsWorking()) {
    window.runs.JoinWorker();  // it has ended; this only releases it
    SetRunButtonsEnabled(true);
    if (std::optional<PreviewList> found = window.runs.TakePreview())
      ShowPreview(window, std::move(*found));
    // Disabling Start gave the focus on to "Beenden"; Enter would end the program.
    gui::SetFocus(kMainWindow, StartButton);
  }
}

void RefreshDisplay(MainWindow& window) {
  StatusSnapshot& shownStatus = window.shown;
  StatusSnapshot board = window.runs.Board().Snapshot();
  if (board.JobNumber != shownStatus.JobNumber || board.JobCount != shownStatus.JobCount) {
    gui::SetControlText(
        kMainWindow, JobText,
        "Auftrag " + std::to_string(board.JobNumber) + " von " + std::to_string(board.JobCount));
  }
  if (board.Source != shownStatus.Source)
    gui::SetControlText(kMainWindow, SourceText, "Quelle: " + board.Source);
  if (board.Destination != shownStatus.Destination)
    gui::SetControlText(kMainWindow, DestinationText, "Ziel: " + board.Destination);
  if (board.StatusLine1 != shownStatus.StatusLine1)
    gui::SetControlText(kMainWindow, StatusLine1Text, board.StatusLine1);
  if (board.StatusLine2 != shownStatus.StatusLine2)
    gui::SetControlText(kMainWindow, StatusLine2Text, board.StatusLine2);
  if (board.Progress != shownStatus.Progress)
    gui::SetProgress(kMainWindow, ProgressBar, board.Progress);
  shownStatus = std::move(board);
}

void ShowInfoBox() {
  gui::ShowMessage("Info", InfoBoxText());
}

std::string InfoBoxText() {
  return std::string(kNameAndVersion) + "\r\r" +
         "Sicharo sichert Verzeichnisse, indem es sie in eine Richtung in ein Zielverzeichnis "
         "spiegelt: Neue und geänderte Dateien werden kopiert, Einträge, die in der Quelle "
         "fehlen, im Ziel gelöscht (außer im additiven Modus), und jeder Schritt wird in "
         "einer Logdatei festgehalten.\r" +
         "\r" + "Sicharo-Entwicklerteam, 2026\r" + "Kontakt: sicharo@example.org\r";
}
