#include "engine/versions_folder.h"

#include <algorithm>
#include <vector>

#include "engine/version_names.h"
#include "platform/path.h"

namespace {

bool Contains(const std::vector<platform::FileIdentity>& set,
              const platform::FileIdentity& identity) {
  return std::find(set.begin(), set.end(), identity) != set.end();
}

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == platform::kPathSeparator;
#endif
}

// `path` as the host reaches it: the real path of the nearest folder of it that exists (links
// resolved), followed by the names below that do not exist yet; ends in the separator. As
// written when not even a root can be opened.
std::string ResolvedPath(platform::FileSystem& fs, const std::string& path) {
  std::string at = platform::WithoutTrailingSeparators(path);
  std::string rest;
  for (;;) {
    platform::Directory directory = fs.OpenDirectory(at);
    std::string real;
    if (directory.IsOpen() && fs.RealPathOf(directory, real))
      return platform::WithSeparator(real) + rest;
    size_t cut = at.size();
    while (cut > 0 && !IsSeparator(at[cut - 1]))
      --cut;
    if (cut == 0 || cut == at.size())
      break;
    rest = at.substr(cut) + platform::kPathSeparator + rest;
    const std::string above = platform::WithoutTrailingSeparators(at.substr(0, cut));
    if (above == at)
      break;
    at = above;
  }
  return platform::WithSeparator(path);
}

// Whether no other job of `jobs` uses the folder `folder` of job number `self`: none keeps its
// versions there, in a folder inside it or above it, and none mirrors into a destination that
// holds it (that job's mirror would delete the history). Else `refusal` says which job.
bool UsedByNoOtherJob(platform::FileSystem& fs, const std::string& shown, const std::string& folder,
                      const JobList& jobs, size_t self, std::string& refusal) {
  const std::string ours = ResolvedPath(fs, folder);
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (i == self)
      continue;
    const std::string number = std::to_string(i + 1);
    const VersionsPlace other = VersionsPlaceOf(jobs[i]);
    if (!other.folder.empty() && !other.relative) {
      const std::string theirs = ResolvedPath(fs, other.folder);
      if (platform::IsSameOrInside(ours, theirs) || platform::IsSameOrInside(theirs, ours)) {
        refusal =
            "Der Versionsordner '" + shown + "' wird auch von Auftrag " + number + " benutzt.";
        return false;
      }
    }
    if (!jobs[i].Destination.empty() &&
        platform::IsSameOrInside(ours, ResolvedPath(fs, jobs[i].Destination))) {
      refusal = "Der Versionsordner '" + shown + "' liegt im Ziel von Auftrag " + number + ".";
      return false;
    }
  }
  return true;
}

// Whether the open directory `directory` (reached by `path`) lies where a version can be linked
// or renamed from the destination: on its file system and mount. Else `refusal` says why.
bool OnDestinationMount(JobRun& run, platform::Directory& directory, const std::string& path,
                        const std::string& shown, std::string& refusal) {
  platform::FileStatus folder, destination;
  platform::Result read = run.fs.StatusOfDirectory(directory, folder);
  if (read)
    read = run.fs.StatusOfDirectory(run.bases.destination.directory, destination);
  if (!read) {
    refusal = "Der Versionsordner '" + shown + "' ist nicht zugänglich: " + read.Why().reason;
    return false;
  }
  if (folder.identity.volume != destination.identity.volume) {
    refusal = "Der Versionsordner '" + shown + "' liegt nicht im Dateisystem des Ziels.";
    return false;
  }
  switch (run.MountMatchOf(path, run.destinationBase)) {
    case platform::MountMatch::Same:
      return true;
    case platform::MountMatch::Different:
      refusal = "Der Versionsordner '" + shown +
                "' liegt in einer anderen Einbindung des Dateisystems als das Ziel.";
      return false;
    case platform::MountMatch::Unknown:
      break;
  }
  refusal = "Ob der Versionsordner '" + shown +
            "' im Dateisystem des Ziels liegt, lässt sich nicht feststellen.";
  return false;
}

// Whether the open folder `directory` keeps apart from the source and does not hold the
// destination (or is it); for the folder above a versions folder yet to be made
// (`aboveFolder`), only that it does not lie in the source. Else `refusal` says why.
bool ApartFromBases(JobRun& run, platform::Directory& directory, const std::string& shown,
                    bool aboveFolder, std::string& refusal) {
  std::vector<platform::FileIdentity> chain;
  const std::vector<platform::FileIdentity>& source = run.bases.source.chain;
  const std::vector<platform::FileIdentity>& destination = run.bases.destination.chain;
  if (platform::Result taken = run.fs.IdentityChainOf(directory, chain);
      !taken || chain.empty() || source.empty() || destination.empty()) {
    refusal = "Der Versionsordner '" + shown + "' ist nicht zugänglich: " + taken.Why().reason;
    return false;
  }
  if (Contains(chain, source.front()) || (!aboveFolder && Contains(source, chain.front()))) {
    refusal = "Quelle und Versionsordner '" + shown + "' überschneiden sich.";
    return false;
  }
  if (!aboveFolder && Contains(destination, chain.front())) {
    refusal = "Das Ziel liegt im Versionsordner '" + shown + "'.";
    return false;
  }
  return true;
}

}  // namespace

VersionsPlace VersionsPlaceOf(const Job& job) {
  VersionsPlace place;
  const std::string& setting = job.Versions;
  if (setting.empty() || setting == "0")
    return place;
  if (setting == "1") {
    place.folder = platform::WithSeparator(job.Destination) + std::string(kDefaultVersionsFolder) +
                   platform::kPathSeparator;
    place.isDefault = true;
    return place;
  }
  if (!platform::IsAbsolutePath(setting)) {
    place.folder = setting;
    place.relative = true;
    return place;
  }
  place.folder = platform::WithSeparator(setting);
  return place;
}

bool SetUpVersionsFolder(JobRun& run, const JobList& jobs, size_t self, std::string& refusal) {
  run.versionsFolder.clear();
  const VersionsPlace place = VersionsPlaceOf(run.job);
  if (place.folder.empty())
    return true;
  const std::string shown = place.isDefault ? place.folder : run.job.Versions;
  if (place.relative) {
    refusal = "Der Versionsordner '" + shown + "' ist kein absoluter Pfad.";
    return false;
  }
  if (!UsedByNoOtherJob(run.fs, shown, place.folder, jobs, self, refusal))
    return false;

  platform::FileSystem& fs = run.fs;
  JobBase folder;
  if (place.isDefault) {
    // In the destination by name: an entry of that name that is not a directory (a link
    // included) is never followed or replaced.
    const std::string name(kDefaultVersionsFolder);
    platform::FileStatus status;
    if (!fs.StatusIn(run.bases.destination.directory, name, status)) {
      run.versionsFolder = place.folder;  // made by the first version
      return true;
    }
    if (status.kind != platform::EntryKind::Directory) {
      refusal = "Der Versionsordner '" + shown + "' ist kein Verzeichnis.";
      return false;
    }
    folder.directory = fs.OpenSubdirectory(run.bases.destination.directory, name);
  } else {
    folder.directory = fs.OpenDirectory(place.folder);
    platform::FileStatus status;
    if (!folder.directory.IsOpen() &&
        !fs.StatusOf(platform::WithoutTrailingSeparators(place.folder), status)) {
      // Missing: made in the folder above it, which must exist (a path to an unmounted disk
      // makes nothing), once that folder has passed the same checks.
      platform::Directory parent;
      std::string name;
      if (!FindPlaceOfMissingBase(fs, place.folder, parent, name)) {
        refusal = "Der Versionsordner '" + shown +
                  "' fehlt und kann nicht angelegt werden: der Ordner darüber fehlt.";
        return false;
      }
      if (!OnDestinationMount(run, parent, parent.Path(), shown, refusal) ||
          !ApartFromBases(run, parent, shown, true, refusal))
        return false;
      if (run.preview) {
        // Made by the real run: its entry, nothing made.
        run.Entry("NEW DIR", place.folder);
        run.versionsFolder = place.folder;
        return true;
      }
      run.writes.Note(parent);  // flushed with the job's other writes
      if (platform::Result made = MakeBaseIn(fs, parent, name, folder); !made) {
        refusal =
            "Der Versionsordner '" + shown + "' kann nicht angelegt werden: " + made.Why().reason;
        return false;
      }
      run.Entry("NEW DIR", place.folder);
    }
  }
  if (!folder.directory.IsOpen()) {
    refusal =
        "Der Versionsordner '" + shown + "' ist nicht zugänglich: " + folder.directory.Why().reason;
    return false;
  }
  if (!OnDestinationMount(run, folder.directory, place.folder, shown, refusal) ||
      !ApartFromBases(run, folder.directory, shown, false, refusal))
    return false;
  run.versionsFolder = place.folder;
  return true;
}
