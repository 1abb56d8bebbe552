// The preview window: what a run of all jobs would do, found by a preview on the worker thread,
// over the main window (which it disables while open). It opens at once with the preview under
// way; Schließen, Escape and the close box stop a preview still under way and close the window.
// Once the preview is done it shows per job its counts (deletions first, marked when there are
// any), the guards' verdict and the entries the run would write, each with its kind, path and
// size; "Starten" closes it and starts the real run, which scans anew.
#pragma once

#include <cstdint>
#include <string>

#include "engine/preview.h"
#include "gui/gui.h"
#include "sicharo_version.h"

// Control ids of the preview window.
enum PreviewControl : int {
  PreviewStartButton = 1,
  PreviewCloseButton = 2,
  PreviewJobsLabel = 3,
  PreviewJobList = 4,
  PreviewCountsText = 5,
  PreviewVerdictText = 6,
  PreviewEntryList = 7,
};

inline const std::string kPreviewTitle = std::string(kNameAndVersion) + " Vorschau";

// What the preview window shows: line i of its job list is job i of `found`.
struct PreviewWindow {
  PreviewList found;
  bool ready = false;  // the preview is done and shown
  int shownJob = -1;   // whose entries the entry list holds; -1: none
};

struct MainWindow;

// Opens the window over the main window, saying that the jobs are being looked at.
void OpenPreviewWindow(MainWindow& window);
// Shows what the preview found, the first job selected, and enables "Starten".
void ShowPreview(MainWindow& window, PreviewList found);
void OnPreviewWindowEvent(MainWindow& window, const gui::Event& event);
// Stops a preview still under way, closes the window and enables the main window again.
void ClosePreviewWindow(MainWindow& window);

// The texts of the window, for one job.
std::string PreviewCountsLine(const PreviewCounts& counts);
std::string PreviewVerdictLine(PreviewVerdict verdict);
std::string PreviewEntryLine(const PreviewEntry& entry);
std::string PreviewJobLine(const JobPreview& job);
// A size in bytes as the window shows it: "1 Byte", "512 Bytes", "1,5 KB" ... (units of 1024, cut
// to one decimal).
std::string SizeText(int64_t bytes);
