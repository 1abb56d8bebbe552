/*
 * Removes a destination directory while sparing what the exclusion rules leave out, and tells
 * beforehand whether anything would be spared. RemoveKeepingExcluded lists a level completely,
 * recurses into subdirectories and unlinks the other entries. A directory with nothing to spare
 * goes to the host's tree removal; HoldsExcludedEntry walks the same way but only reads.
 */
#include "engine/excluded_removal.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/path.h"

platform::Result RemoveKeepingExcluded(JobRun& run, platform::Directory& parent,
                                       const std::string& name, const std::string& relativePath,
                                       const std::vector<platform::FileIdentity>& keep,
                                       bool& keptSome) {
  platform::FileSystem& fs = run.fs;
  platform::Directory directory = fs.OpenSubdirectory(parent, name);
  if (!directory.IsOpen())
    return directory.Why();
  platform::FileStatus itself;
  // A directory whose identity is in keep is refused with the kept reason before anything in it is
  // read.
  if (fs.StatusOfDirectory(directory, itself) &&
      std::find(keep.begin(), keep.end(), itself.identity) != keep.end())
    return platform::Failure{"remove", directory.Path(), platform::kKeptReason, false};
  // Listed to its end first: nothing is removed from a directory whose content is not known.
  std::vector<std::pair<std::string, bool>> entries;  // name, is a directory
  {
    // The listing lives only in this block, so it is released before any entry is removed.
    std::unique_ptr<platform::DirectoryListing> listing = fs.List(directory);
    platform::DirectoryEntry entry;
    for (;;) {
      const platform::ListResult result = listing->Next(entry);
      if (result == platform::ListResult::End)
        break;
      if (result == platform::ListResult::Failed)
        return listing->Why();
      entries.emplace_back(entry.name, entry.status.kind == platform::EntryKind::Directory);
    }
  }
  bool kept = false;
  platform::Result outcome;
  for (const auto& [entryName, isDirectory] : entries) {
    if (run.exclusions.Excludes(relativePath, entryName, isDirectory)) {
      kept = true;
      continue;
    }
    platform::Result removed;
    if (isDirectory) {
      bool keptBelow = false;
      // The child's path gets the entry name plus the separator, keeping the form Excludes
      // expects: "Fotos/" and "2011" give "Fotos/2011/".
      removed = RemoveKeepingExcluded(run, directory, entryName,
                                      relativePath + entryName + platform::kPathSeparator, keep,
                                      keptBelow);
      kept = kept || keptBelow;
    } else {
      removed = fs.UnlinkIn(directory, entryName);
    }
    // Only the first failure is kept; later ones leave it as it is.
    if (!removed && outcome)
      outcome = removed;
  }
  if (kept) {
    keptSome = true;
    return outcome;
  }
  // Nothing in it is to stay: the host's removal takes the directory with whatever is still in
  // it (an entry that its owner had to be let in for first, one that came to be since).
  directory.Close();
  // The directory's own handle is closed first, and the tree removal's result then stands for the
  // whole directory.
  return fs.RemoveTreeIn(parent, name, keep);
}

bool HoldsExcludedEntry(JobRun& run, platform::Directory& parent, const std::string& name,
                        const std::string& relativePath) {
  platform::FileSystem& fs = run.fs;
  platform::Directory directory = fs.OpenSubdirectory(parent, name);
  if (!directory.IsOpen())
    return false;
  std::unique_ptr<platform::DirectoryListing> listing = fs.List(directory);
  platform::DirectoryEntry entry;
  // Stops at End and at a failed listing alike, and returns at the first excluded entry found,
  // depth first.
  while (listing->Next(entry) == platform::ListResult::Entry) {
    const bool isDirectory = entry.status.kind == platform::EntryKind::Directory;
    if (run.exclusions.Excludes(relativePath, entry.name, isDirectory))
      return true;
    if (isDirectory && HoldsExcludedEntry(run, directory, entry.name,
                                          relativePath + entry.name + platform::kPathSeparator))
      return true;
  }
  return false;
}
