// The job options dialog: the values of a job that the configuration window has no room for
// (versions, the delete limit, exclusions, marked folders), opened by "Optionen…" over the
// configuration window, which it disables while open. The options belong to the window's fields
// like the check boxes: the dialog shows and edits the options the fields hold, and Add and Change
// take them into a job with the rest of the fields. OK takes the dialog's values once each number
// is a whole number in its range; Abbrechen, Escape and the close box leave them.
#pragma once

#include <cstdint>
#include <string>

#include "gui/gui.h"
#include "jobs/job.h"
#include "sicharo_version.h"

// Control ids of the job options dialog.
enum OptionsControl : int {
  OptionsOkButton = 1,
  OptionsCancelButton = 2,
  VersionsFrame = 3,
  VersionsCheck = 4,
  VersionsFolderText = 5,
  VersionsDaysLabel = 6,
  VersionsDaysField = 7,
  VersionsMinLabel = 8,
  VersionsMinField = 9,
  DeleteGuardFrame = 10,
  DeleteLimitLabel = 11,
  DeleteLimitField = 12,
  ExclusionsFrame = 13,
  ExcludeLabel = 14,
  ExcludeField = 15,
  ExcludeHintText = 16,
  SkipMarkedCheck = 17,
};

inline const std::string kOptionsTitle = std::string(kNameAndVersion) + " Optionen";

// The options of a job as the configuration window's fields hold them.
struct JobOptions {
  std::string Versions;  // as the job holds it: "" or "0" off, "1" the default folder, or a path
  int32_t VersionsDays = 30;
  int32_t VersionsMin = 3;
  int32_t DeleteLimit = 50;
  std::string Exclude;
  int32_t SkipMarked = 0;

  bool operator==(const JobOptions&) const = default;
};

JobOptions OptionsOfJob(const Job& job);
// `job` with `options`. A value that was not understood when the job was loaded is no longer
// noted once the options give its key another value.
void PutOptionsIntoJob(const JobOptions& options, Job& job);

// Whether a job's `Versions` value keeps versions at all.
bool VersionsOn(const std::string& versions);

struct ConfigWindow;

// Opens the dialog over the configuration window with the options its fields hold.
void OpenJobOptionsDialog(ConfigWindow& window);
void OnJobOptionsDialogEvent(ConfigWindow& window, const gui::Event& event);
// Closes the dialog without taking its values (also when the configuration window goes).
void CloseJobOptionsDialog();
