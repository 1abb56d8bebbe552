/*
 * Opens a job's two base directories once and keeps their handles, and finds and makes a missing
 * base one level below an existing folder. OpenJobBases tries the source and then the destination
 * through OpenBase, collecting every failure in `why`. FindPlaceOfMissingBase yields the open
 * parent and the name that MakeBaseIn then creates and opens inside that parent.
 */
#include "engine/job_bases.h"

#include "platform/path.h"

namespace {

// Opens one base; on failure adds its name, path and reason to `why`.
bool OpenBase(platform::FileSystem& fs, const char* label, const std::string& path, JobBase& base,
              std::string& why) {
  // Stands for an empty path; when a path is given, only a failed open replaces it with the file
  // system's own reason.
  std::string reason = "kein Verzeichnis angegeben";
  if (!path.empty()) {
    base.directory = fs.OpenDirectory(path);
    if (base.directory.IsOpen())
      return true;
    reason = base.directory.Why().reason;
  }
  // The first failure begins with a space and each later one with "; ", so two failures read "
  // Quelle '/a/': r1; Ziel '/b/': r2".
  why += why.empty() ? " " : "; ";
  why += path.empty() ? std::string(label) + ": " + reason
                      : std::string(label) + " '" + path + "': " + reason;
  return false;
}

}  // namespace

std::vector<platform::FileIdentity> JobBases::Kept() const {
  std::vector<platform::FileIdentity> kept(source.chain);
  kept.insert(kept.end(), destination.chain.begin(), destination.chain.end());
  return kept;
}

bool OpenJobBases(platform::FileSystem& fs, const Job& job, JobBases& bases, std::string& why) {
  why.clear();
  const bool source = OpenBase(fs, "Quelle", job.Source, bases.source, why);
  // Both bases are opened before the results are combined, so a failing source still leaves the
  // destination tried and named in `why`.
  const bool destination = OpenBase(fs, "Ziel", job.Destination, bases.destination, why);
  return source && destination;
}

bool FindPlaceOfMissingBase(platform::FileSystem& fs, const std::string& path,
                            platform::Directory& parent, std::string& name) {
  const std::string trimmed = platform::WithoutTrailingSeparators(path);
#ifdef _WIN32
  const size_t end = trimmed.find_last_of("\\/");
#else
  const size_t end = trimmed.rfind(platform::kPathSeparator);
#endif
  if (end == std::string::npos)
    return false;
  // For "/d/new/" the trailing separator is dropped first, so the name is "new" and the parent
  // "/d/"; "/new" gives the parent "/".
  name = trimmed.substr(end + 1);
  if (name.empty() || name == "." || name == "..")
    return false;
  parent = fs.OpenDirectory(trimmed.substr(0, end + 1));
  platform::FileStatus status;
  return parent.IsOpen() && !fs.StatusIn(parent, name, status);
}

platform::Result MakeBaseIn(platform::FileSystem& fs, platform::Directory& parent,
                            const std::string& name, JobBase& base) {
  if (platform::Result made = fs.MakeDirectoryIn(parent, name); !made)
    return made;
  base.directory = fs.OpenSubdirectory(parent, name);
  if (!base.directory.IsOpen())
    return base.directory.Why();
  return platform::Result();
}
