#include "engine/version_pruning.h"

#include <algorithm>
#include <memory>
#include <tuple>

#include "engine/version_names.h"
#include "engine/versions_folder.h"
#include "platform/path.h"

namespace {

// The number of the day of a calendar date, counted from 1970-01-01 (proleptic Gregorian): one
// apart for two dates one day apart, whatever the clock did between them.
int64_t DayNumber(int year, int month, int day) {
  const int64_t y = month <= 2 ? year - 1 : year;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The clash number of a run folder's name: 1 without one, else the number after the "-".
int ClashOf(const std::string& name) {
  constexpr size_t kLength = 17;  // "YYYY-MM-DD HHMMSS"
  return name.size() > kLength + 1 ? std::stoi(name.substr(kLength + 1)) : 1;
}

// Counts every entry below `directory` into `entries`; true when every level was listed to its
// end, else `why` tells what broke off first.
bool CountEntries(platform::FileSystem& fs, platform::Directory& directory, int64_t& entries,
                  platform::Failure& why) {
  std::unique_ptr<platform::DirectoryListing> listing = fs.List(directory);
  platform::DirectoryEntry entry;
  platform::ListResult result;
  bool complete = true;
  while ((result = listing->Next(entry)) == platform::ListResult::Entry) {
    ++entries;
    if (entry.status.kind != platform::EntryKind::Directory)
      continue;
    platform::Directory below = fs.OpenSubdirectory(directory, entry.name);
    if (!below.IsOpen()) {
      if (complete)
        why = below.Why();
      complete = false;
    } else if (!CountEntries(fs, below, entries, why)) {
      complete = false;
    }
  }
  if (result != platform::ListResult::End && complete)
    why = listing->Why();
  return complete && result == platform::ListResult::End;
}

// Whether `directory` holds any entry, read from the start of its listing alone: the newest run
// folders are not listed whole on every run. False, with `why`, when that start cannot be read.
bool ReadFirstEntry(platform::FileSystem& fs, platform::Directory& directory, bool& holdsAnything,
                    platform::Failure& why) {
  std::unique_ptr<platform::DirectoryListing> listing = fs.List(directory);
  platform::DirectoryEntry entry;
  const platform::ListResult result = listing->Next(entry);
  if (result == platform::ListResult::Failed) {
    why = listing->Why();
    return false;
  }
  holdsAnything = result == platform::ListResult::Entry;
  return true;
}

std::string CountText(int64_t entries) {
  return entries == 1 ? "1 Eintrag" : std::to_string(entries) + " Einträge";
}

}  // namespace

std::vector<size_t> ChooseFoldersToPrune(const std::vector<RunFolderFacts>& folders,
                                         const platform::LocalDateTime& now, int32_t days,
                                         int32_t keepNewest) {
  std::vector<size_t> pruned;
  if (days <= 0)
    return pruned;
  // Newest first: by the start in the name, then by the clash number.
  std::vector<size_t> order(folders.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  auto key = [&folders](size_t i) {
    const platform::LocalDateTime& s = folders[i].start;
    return std::make_tuple(s.year, s.month, s.day, s.hour, s.minute, s.second,
                           ClashOf(folders[i].name));
  };
  std::sort(order.begin(), order.end(), [&key](size_t a, size_t b) { return key(a) > key(b); });

  const int64_t firstKeptDay = DayNumber(now.year, now.month, now.day) - days;
  int32_t kept = 0;
  for (size_t i : order) {
    const RunFolderFacts& folder = folders[i];
    if (!folder.listedCompletely)
      continue;  // what it holds is not known: never pruned, and not one of the kept
    const bool holdsAnything = folder.entries > 0;
    if (holdsAnything && kept < keepNewest) {
      ++kept;
      continue;
    }
    if (DayNumber(folder.start.year, folder.start.month, folder.start.day) < firstKeptDay)
      pruned.push_back(i);
  }
  std::sort(pruned.begin(), pruned.end());
  return pruned;
}

void PruneVersions(JobRun& run) {
  if (run.versionsFolder.empty() || run.job.VersionsDays <= 0)
    return;
  platform::FileSystem& fs = run.fs;
  // The default folder by its name in the destination, never through a link in its place.
  platform::Directory folder = VersionsPlaceOf(run.job).isDefault
                                   ? fs.OpenSubdirectory(run.bases.destination.directory,
                                                         std::string(kDefaultVersionsFolder))
                                   : fs.OpenDirectory(run.versionsFolder);
  if (!folder.IsOpen()) {
    platform::FileStatus status;
    if (fs.StatusOf(platform::WithoutTrailingSeparators(run.versionsFolder), status))
      run.Outcome(RunOutcome::Error, "PRUNE ERROR", run.versionsFolder, folder.Why());
    return;  // not there: no version was ever made
  }

  std::vector<RunFolderFacts> folders;
  std::unique_ptr<platform::DirectoryListing> listing = fs.List(folder);
  platform::DirectoryEntry entry;
  platform::ListResult result;
  while ((result = listing->Next(entry)) == platform::ListResult::Entry) {
    RunFolderFacts facts;
    if (entry.status.kind != platform::EntryKind::Directory ||
        !ReadRunFolderName(entry.name, facts.start))
      continue;
    facts.name = entry.name;
    platform::Directory runFolder = fs.OpenSubdirectory(folder, entry.name);
    platform::Failure why = runFolder.Why();
    // Whether it holds anything is all the choice needs; a folder chosen is listed whole below.
    bool holdsAnything = false;
    facts.listedCompletely =
        runFolder.IsOpen() && ReadFirstEntry(fs, runFolder, holdsAnything, why);
    facts.entries = holdsAnything ? 1 : 0;
    // Kept whatever its age, and said so.
    if (!facts.listedCompletely)
      run.Outcome(RunOutcome::Error, "PRUNE ERROR", run.versionsFolder + entry.name, why);
    folders.push_back(std::move(facts));
  }
  if (result != platform::ListResult::End) {
    // Which folders are the newest is not known: nothing is pruned.
    run.Outcome(RunOutcome::Error, "PRUNE ERROR", run.versionsFolder, listing->Why());
    return;
  }

  // The run folder that this run would have made counts among the newest, as in the real run.
  if (run.preview && run.versionsToKeep > 0)
    folders.push_back(RunFolderFacts{RunFolderName(run.started), run.started, 1, true});
  // Oldest first, as the entries are to come.
  std::sort(folders.begin(), folders.end(),
            [](const RunFolderFacts& a, const RunFolderFacts& b) { return a.name < b.name; });
  const std::vector<size_t> chosen = ChooseFoldersToPrune(
      folders, platform::CurrentLocalTime(), run.job.VersionsDays, run.job.VersionsMin);
  if (chosen.empty())
    return;
  if (run.preview) {
    // The entries the removals would write, nothing removed.
    for (size_t i : chosen)
      run.Entry("PRUNED",
                run.versionsFolder + folders[i].name + " (" + CountText(folders[i].entries) + ")");
    return;
  }
  const std::vector<platform::FileIdentity> kept = run.bases.Kept();
  run.writes.Note(folder);
  for (size_t i : chosen) {
    const RunFolderFacts& pruned = folders[i];
    const std::string path = run.versionsFolder + pruned.name;
    // Only a folder listed to its end at every level is removed.
    platform::Directory runFolder = fs.OpenSubdirectory(folder, pruned.name);
    platform::Failure why = runFolder.Why();
    int64_t entries = 0;
    if (!runFolder.IsOpen() || !CountEntries(fs, runFolder, entries, why)) {
      run.Outcome(RunOutcome::Error, "PRUNE ERROR", path, why);
      continue;
    }
    runFolder = platform::Directory();
    if (platform::Result removed = fs.RemoveTreeIn(folder, pruned.name, kept); !removed)
      run.Outcome(RunOutcome::Error, "PRUNE ERROR", path, removed.Why());
    else
      run.Entry("PRUNED", path + " (" + CountText(entries) + ")");
  }
  for (const platform::Failure& failed : run.writes.Flush())
    run.Outcome(RunOutcome::Error, "FLUSH ERROR", failed.path, failed);
}
