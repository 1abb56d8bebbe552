#include "engine/job_bases.h"

namespace {

// Opens one base; on failure adds its name, path and reason to `why`.
bool OpenBase(platform::FileSystem& fs, const char* label, const std::string& path, JobBase& base,
              std::string& why) {
  std::string reason = "kein Verzeichnis angegeben";
  if (!path.empty()) {
    base.directory = fs.OpenDirectory(path);
    if (base.directory.IsOpen())
      return true;
    reason = base.directory.Why().reason;
  }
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
  const bool destination = OpenBase(fs, "Ziel", job.Destination, bases.destination, why);
  return source && destination;
}
