/*
 * Builds the preview window and the texts it shows, and answers its events. OpenPreviewWindow
 * clears the PreviewWindow state held in MainWindow and opens the dialog with a waiting text and
 * Starten disabled. ShowPreview later stores what the preview found, lists one line per job, shows
 * job 0 and enables Starten. Picking another job calls ShowJob, which swaps the entry list's lines
 * for that job's entries and uses shownJob to know how many lines to remove. Closing stops a
 * preview still working and clears the state again.
 */
#include "ui/preview_window.h"

#include <string>
#include <utility>
#include <vector>

#include "ui/dialog_window.h"
#include "ui/main_window.h"
#include "ui/program_windows.h"

namespace {

// Built once on first call and shared by every opening of the window.
const std::vector<gui::ControlSetup>& PreviewControls() {
  using gui::ControlKind;
  static const std::vector<gui::ControlSetup> controls = {
      {PreviewJobsLabel, ControlKind::LeftText, 10, 10, 500, 15, "Aufträge:"},
      {PreviewJobList, ControlKind::ListBox, 10, 25, 500, 62, ""},
      {PreviewCountsText, ControlKind::LeftText, 10, 95, 500, 15, ""},
      {PreviewVerdictText, ControlKind::LeftText, 10, 112, 500, 15, ""},
      {PreviewEntryList, ControlKind::ListBox, 10, 132, 500, 218, ""},
      {PreviewStartButton, ControlKind::PushButton, 350, 360, 75, 30, "&Starten"},
      // No underlined letter: Escape presses it, and "S" is Start's.
      {PreviewCloseButton, ControlKind::PushButton, 435, 360, 75, 30, "Schließen"},
  };
  return controls;
}

constexpr const char* kLookingText = "Die Aufträge werden geprüft ...";

// The counts, the verdict and the entries of job `index` of what the window shows.
void ShowJob(PreviewWindow& preview, int index) {
  // The lines of the job shown so far go from the end, where removing one moves no other.
  if (preview.shownJob >= 0) {
    // The count is read from found, so found must still hold the job whose lines are in the list;
    // ClosePreviewWindow resets shownJob together with found.
    const size_t shown = preview.found[static_cast<size_t>(preview.shownJob)].entries.size();
    for (size_t line = shown; line > 0; --line)
      gui::RemoveListLine(kPreviewWindow, PreviewEntryList, static_cast<int>(line - 1));
  }
  // Cleared before the range check, so an index of -1, as when no job line is selected, leaves
  // both texts and the entry list empty.
  preview.shownJob = -1;
  if (index < 0 || index >= static_cast<int>(preview.found.size())) {
    gui::SetControlText(kPreviewWindow, PreviewCountsText, "");
    gui::SetControlText(kPreviewWindow, PreviewVerdictText, "");
    return;
  }
  const JobPreview& job = preview.found[static_cast<size_t>(index)];
  preview.shownJob = index;
  gui::SetControlText(kPreviewWindow, PreviewCountsText, PreviewCountsLine(job.counts));
  gui::SetControlText(kPreviewWindow, PreviewVerdictText, PreviewVerdictLine(job.verdict));
  for (const PreviewEntry& entry : job.entries)
    gui::AddListLine(kPreviewWindow, PreviewEntryList, PreviewEntryLine(entry));
}

}  // namespace

std::string SizeText(int64_t bytes) {
  if (bytes < 1024)
    return std::to_string(bytes) + (bytes == 1 ? " Byte" : " Bytes");
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  int64_t unit = 1024;
  int index = 0;
  // Steps up one unit while the value would still reach 1024 of it, stopping at TB, so very large
  // sizes show as more than 1024 TB. Example: 5242880 bytes is 5120 KB, so the unit becomes
  // 1048576 and the text is in MB.
  while (index < 3 && bytes / unit >= 1024) {
    unit *= 1024;
    ++index;
  }
  // Tenths are cut, not rounded: 1536 bytes gives 1*10 + 512*10/1024 = 15, shown as "1,5 KB";
  // 1048575 bytes gives 10239, shown as "1023,9 KB".
  const int64_t tenths = bytes / unit * 10 + bytes % unit * 10 / unit;
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " " + kUnits[index];
}

std::string PreviewCountsLine(const PreviewCounts& counts) {
  // Deletions first, marked when there are any: they are what a look before the run is for.
  std::string line = "Löschen: " + std::to_string(counts.toDelete);
  if (counts.toDelete > 0)
    line += " (!)";
  line += " | Kopieren: " + std::to_string(counts.toCopy);
  line += " | Ersetzen: " + std::to_string(counts.toReplace);
  line += " | " + SizeText(counts.bytesToCopy);
  line += " | Datum/Attribute: " + std::to_string(counts.datesToFix);
  line += " | Ausgelassen: " + std::to_string(counts.excluded);
  return line;
}

std::string PreviewVerdictLine(PreviewVerdict verdict) {
  switch (verdict) {
    case PreviewVerdict::Clean:
      return "Ergebnis: Der Lauf wäre fehlerfrei.";
    case PreviewVerdict::Errors:
      return "Ergebnis: Der Lauf hätte Fehler, siehe Einträge.";
    case PreviewVerdict::Cancelled:
      return "Ergebnis: Der Auftrag würde abgebrochen (CANCEL), siehe Einträge.";
    case PreviewVerdict::DeletionsSkipped:
      return "Ergebnis: Der Löschschutz hält die Löschungen zurück (DELETE SKIPPED).";
  }
  // Reached only for a value outside the four cases; the line is then empty.
  return std::string();
}

std::string PreviewEntryLine(const PreviewEntry& entry) {
  std::string line = entry.kind + "  " + entry.text;
  if (entry.size >= 0)
    line += "  (" + SizeText(entry.size) + ")";
  return line;
}

std::string PreviewJobLine(const JobPreview& job) {
  static constexpr const char* kShortVerdicts[] = {"fehlerfrei", "Fehler", "Abbruch",
                                                   "Löschen zurückgehalten"};
  std::string line = "Auftrag " + std::to_string(job.number) + ": ";
  // Indexed by the verdict's numeric value, so the words match only if PreviewVerdict runs 0 to 3
  // in the order Clean, Errors, Cancelled, DeletionsSkipped.
  line += kShortVerdicts[static_cast<int>(job.verdict)];
  if (job.counts.toDelete > 0)
    line += ", Löschen: " + std::to_string(job.counts.toDelete) + " (!)";
  return line + " – " + job.source + " > " + job.destination;
}

void OpenPreviewWindow(MainWindow& mainWindow) {
  // State from any earlier opening is dropped first, also when the window is already open and only
  // brought to the front.
  mainWindow.preview = PreviewWindow{};
  if (gui::WindowExists(kPreviewWindow)) {
    gui::ActivateWindow(kPreviewWindow);
    return;
  }
  const DialogSetup dialog{.window = kPreviewWindow,
                           .title = kPreviewTitle,
                           .clientWidth = 520,
                           .clientHeight = 400,
                           .owner = kMainWindow,
                           .cancelControl = PreviewCloseButton};
  if (!OpenDialog(dialog, PreviewControls()))
    return;
  gui::SetControlText(kPreviewWindow, PreviewCountsText, kLookingText);
  // Starten stays disabled until ShowPreview has results; its click is also ignored until ready is
  // set.
  gui::SetControlEnabled(kPreviewWindow, PreviewStartButton, false);
  ShowDialog(dialog, PreviewCloseButton);
}

void ShowPreview(MainWindow& mainWindow, PreviewList found) {
  if (!gui::WindowExists(kPreviewWindow))
    return;  // closed while the preview ran: what it found is not wanted
  PreviewWindow& preview = mainWindow.preview;
  // The results are moved in, and ready is set before Starten is enabled; the click handler checks
  // ready.
  preview.found = std::move(found);
  preview.ready = true;
  for (const JobPreview& job : preview.found)
    gui::AddListLine(kPreviewWindow, PreviewJobList, PreviewJobLine(job));
  if (preview.found.empty()) {
    gui::SetControlText(kPreviewWindow, PreviewCountsText, "Keine Aufträge.");
  } else {
    gui::SetListSelection(kPreviewWindow, PreviewJobList, 0);
    // ShowJob is called here directly, so job 0's texts are filled in by this call itself.
    ShowJob(preview, 0);
  }
  gui::SetControlEnabled(kPreviewWindow, PreviewStartButton, true);
  gui::SetFocus(kPreviewWindow, PreviewJobList);
}

void ClosePreviewWindow(MainWindow& mainWindow) {
  // Only a preview still working is stopped; a run that is not a preview is left alone.
  if (mainWindow.runs.IsPreview() && mainWindow.runs.IsWorking())
    mainWindow.runs.StopPreview();
  // Clears found and ready, so a later Starten or ShowJob cannot use this preview's results.
  mainWindow.preview = PreviewWindow{};
  CloseDialog(kPreviewWindow, kMainWindow);
}

void OnPreviewWindowEvent(MainWindow& window, const gui::Event& event) {
  if (event.type == gui::EventType::CloseRequest) {
    ClosePreviewWindow(window);
    return;
  }
  if (event.type != gui::EventType::Control)
    return;
  if (event.control == PreviewJobList) {
    if (event.controlEvent == gui::ControlEventType::SelectionChange)
      ShowJob(window.preview, gui::SelectedListLine(kPreviewWindow, PreviewJobList));
    return;
  }
  if (event.controlEvent != gui::ControlEventType::Click)
    return;
  if (event.control == PreviewCloseButton) {
    ClosePreviewWindow(window);
  } else if (event.control == PreviewStartButton && window.preview.ready) {
    ClosePreviewWindow(window);
    StartBackup(window);
  }
}
