// The job store: the job file, held open from start-up to shutdown, its in-memory document, and
// the JobList loaded from it.
#pragma once

#include <cstdint>
#include <string>

#include "jobs/ini_document.h"
#include "jobs/job.h"
#include "jobs/program_settings.h"
#include "platform/file_system.h"

// The job file, held open (and locked) from OpenJobStore to CloseJobStore, its document and its
// resolved path. The app owns the program's one store; the job file's path reaches nobody else but
// as a parameter.
class JobStore {
 public:
  JobStore() = default;
  JobStore(const JobStore&) = delete;
  JobStore& operator=(const JobStore&) = delete;

  // Resolves the path, opens the file or creates it, and reads it. The path is the option when
  // one is given. Otherwise an installed program (platform::IsInstalledProgram) uses the user's
  // job file, "sicharo/sicharo.ini" in the user's settings folder, whose missing folders are
  // created, and never uses or creates a file beside itself; a copy that runs from its own folder
  // uses its own path with the extension "ini" when that file can be opened or created, else the
  // user's job file. On failure: writes "Error.log", shows the message box for the last path
  // tried, and returns false; the caller then ends the program.
  bool OpenJobStore(const std::string& jobFileOption);
  // As above, for the program at `programPath` in place of the program's own path.
  bool OpenJobStore(const std::string& jobFileOption, const std::string& programPath);

  // The resolved path of the job file, set by OpenJobStore.
  const std::string& JobFilePath() const { return jobFilePath_; }

  // After OpenJobStore of an installed program without a given job file: the job file with jobs
  // that lies beside the program (an older version's), which is no longer read; else empty.
  const std::string& JobFileLeftBesideProgram() const { return jobFileLeftBesideProgram_; }

  // Empties `list` and fills it with one job per job group of the document, in file order.
  void LoadJobs(JobList& list);

  // Fills `settings` from the group "[Sicharo]" of the document: `WarnAfterDays` (0..3650; a value
  // that is not a whole number, or lies outside, counts as the default) and `AfterRun`. A document
  // without the group or its keys leaves the defaults. Never written by the program.
  void LoadSettings(ProgramSettings& settings);

  // Takes the configuration window's list into the document (not the file). Gives every job of
  // newJobs with Id 0 its Id, in place. Refuses (false, nothing changed) a list in which a path
  // key's value would not come back from the job file as it is (AllPathsStorable).
  bool SaveJobs(JobList& newJobs, const JobList& oldJobs);

  // Writes the document to the job file now when it changed since it was read or last written:
  // into a new file beside it that then takes its name (or, where that cannot be, in place). True
  // when the file holds the document; false with `reason` (the job file's path and the host's
  // reason, or that the file could only be opened for reading) when it could not be written.
  bool WriteJobFile(std::string& reason);

  // Writes a changed document back to a writable file, closes the file and discards the document.
  void CloseJobStore();

  // True while the open job file could only be opened for reading; changes are then not written.
  bool IsReadOnly() const { return document_.ReadOnly(); }

 private:
  bool OpenJobFile(const std::string& path, std::string& content, bool& readOnly);
  platform::Result WriteDocument(bool keepOpen);
  int32_t ReadNumberKey(Job& job, const char* key, int32_t defaultNumber, int32_t lowest,
                        int32_t highest);

  IniDocument document_;
  platform::File jobFile_;
  std::string jobFilePath_;
  // The job file beside an installed program, left there by an older version.
  std::string jobFileLeftBesideProgram_;
};

// The default job file of the program at `programPath`: its extension (what follows the last "."
// of the file name) replaced by "ini", or ".ini" appended when the name has none. Empty for an
// empty path.
std::string DefaultJobFilePath(const std::string& programPath);
