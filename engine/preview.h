// What a preview found: per job, the entries its real run would write, in their order, the counts
// and the guards' verdict. A preview is a run whose outcomes go to a collector instead of the
// report and whose file system refuses every write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One entry as the real run's report would write it: its kind ("NEW FILE", "DELETE DIR",
// "VERSIONED", "CANCEL", "DELETE SKIPPED" ...) and its text (a relative path for the actions).
struct PreviewEntry {
  std::string kind;
  std::string text;
  int64_t size = -1;  // bytes of a file to be copied; -1 for every other entry
  bool operator==(const PreviewEntry&) const = default;
};

struct PreviewCounts {
  int64_t toCopy = 0;      // new files and links
  int64_t toReplace = 0;   // files and links copied again
  int64_t toDelete = 0;    // entries deleted (moved into the versions folder included)
  int64_t datesToFix = 0;  // dates and attributes caught up without a copy
  int64_t bytesToCopy = 0;
  int64_t excluded = 0;  // entries the job's rules left out, both sides
  bool operator==(const PreviewCounts&) const = default;
};

// How the real run of a job would end, as far as a preview can tell.
enum class PreviewVerdict {
  Clean,             // nothing but actions
  Errors,            // error entries (a folder that cannot be read, a setting not understood ...)
  Cancelled,         // the job would not run: its CANCEL entry tells why
  DeletionsSkipped,  // the delete guard would hold the deletions back (DELETE SKIPPED)
};

struct JobPreview {
  int32_t number = 0;  // 1-based, in the job list
  std::string source;
  std::string destination;
  std::vector<PreviewEntry> entries;
  PreviewCounts counts;
  PreviewVerdict verdict = PreviewVerdict::Clean;
};

using PreviewList = std::vector<JobPreview>;
