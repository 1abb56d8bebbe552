/*
 * Implements the version store. Start only records where versions go, and the first Link, Move or
 * MoveBack reaches DirectoryFor, which makes the run folder through MakeRunFolder and
 * OpenVersionsFolder. DirectoryFor then opens or makes each directory below it through MakeLevel.
 * levels_ keeps the directories of the last path open so that a following entry in the same
 * directory reuses them. MakeLevel defers attributes that would shut out the owner, and Finish
 * applies them innermost first and then lets every directory go. A failure to make the run folder
 * is kept in broken_ and returned for every later version.
 */
#include "engine/version_store.h"

#include <utility>

#include "engine/version_names.h"
#include "platform/path.h"

namespace {

// The names of the directories of `relativeDirectory` ("" or "a/b/", the host's separator).
std::vector<std::string> NamesOf(const std::string& relativeDirectory) {
  // Splits at each separator, so "a/b/" gives {"a", "b"} and "" gives nothing; text after the last
  // separator is not a name.
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t end;
       (end = relativeDirectory.find(platform::kPathSeparator, start)) != std::string::npos;
       start = end + 1)
    names.push_back(relativeDirectory.substr(start, end - start));
  return names;
}

// A run needs at most this many folders for one second of its start.
constexpr int kMaxClashes = 1000;

}  // namespace

void VersionStore::Start(const std::string& folder, const platform::LocalDateTime& started,
                         platform::Directory& destination, const std::string& destinationBase,
                         bool keepsAttributes) {
  folder_ = platform::WithSeparator(folder);
  started_ = started;
  destination_ = &destination;
  destinationBase_ = destinationBase;
  keepsAttributes_ = keepsAttributes;
}

platform::Result VersionStore::OpenVersionsFolder() {
  const std::string defaultFolder =
      destinationBase_ + std::string(kDefaultVersionsFolder) + platform::kPathSeparator;
  // A custom folder is reached by its path. A name already taken is not a failure here, because
  // the open that follows decides.
  if (folder_ != defaultFolder) {
    versions_ = std::make_shared<platform::Directory>(fs_.OpenDirectory(folder_));
    if (!versions_->IsOpen()) {
      if (platform::Result made = fs_.MakeDirectory(platform::WithoutTrailingSeparators(folder_));
          !made && !made.NameTaken())
        return made;
      versions_ = std::make_shared<platform::Directory>(fs_.OpenDirectory(folder_));
    }
    return versions_->IsOpen() ? platform::Result() : platform::Result(versions_->Why());
  }
  // The default folder, at the top of the destination: reached through the open destination,
  // made on first need, closed to everybody else and hidden.
  const std::string name(kDefaultVersionsFolder);
  versions_ = std::make_shared<platform::Directory>(fs_.OpenSubdirectory(*destination_, name));
  if (versions_->IsOpen())
    return platform::Result();
  // The destination is noted as written before the folder is made in it, so that the job's flush
  // covers the new entry.
  writes_.Note(*destination_);
  if (platform::Result made = fs_.MakeDirectoryIn(*destination_, name); !made && !made.NameTaken())
    return made;
  else if (made)  // a file system that keeps no such attributes leaves it as made
    static_cast<void>(
        fs_.SetAttributesIn(*destination_, name, platform::FileAttributes::HiddenFolder()));
  versions_ = std::make_shared<platform::Directory>(fs_.OpenSubdirectory(*destination_, name));
  return versions_->IsOpen() ? platform::Result() : platform::Result(versions_->Why());
}

platform::Result VersionStore::MakeRunFolder() {
  // A result that is not a success means an earlier try failed, and the same failure is returned.
  if (!broken_)
    return broken_;
  if (platform::Result opened = OpenVersionsFolder(); !opened) {
    broken_ = opened;
    return opened;
  }
  // The run folder takes the attributes of the destination base itself, since the names are empty.
  const platform::FileAttributes attributes = DestinationAttributes({});
  // Numbers 1 to kMaxClashes are tried in turn. A name taken by an earlier run moves on to the
  // next number, and any other failure stops the loop.
  for (int clash = 1; clash <= kMaxClashes; ++clash) {
    const std::string name = RunFolderName(started_, clash);
    platform::Result made = MakeLevel(versions_, name, attributes);
    if (made) {
      runFolder_ = folder_ + name + platform::kPathSeparator;
      // The run folder becomes levels_[0], the root that DirectoryFor builds each path on.
      levels_.push_back(Level{
          name, std::make_shared<platform::Directory>(fs_.OpenSubdirectory(*versions_, name))});
      if (!levels_.back().directory->IsOpen()) {
        broken_ = levels_.back().directory->Why();
        levels_.clear();
      }
      return broken_;
    }
    // A folder of that name is another run's: never used again.
    if (!made.NameTaken()) {
      broken_ = made;
      return made;
    }
  }
  broken_ = platform::Failure{"make directory", folder_, "Zu viele Läufe in einer Sekunde.", false};
  return broken_;
}

platform::Result VersionStore::MakeLevel(const std::shared_ptr<platform::Directory>& parent,
                                         const std::string& name,
                                         platform::FileAttributes attributes) {
  // The parent is noted as written before anything is made in it, so the job's flush includes the
  // new entry.
  writes_.Note(*parent);
  if (platform::Result made = fs_.MakeDirectoryIn(*parent, name); !made)
    return made;
  // Made open to its owner alone: the attributes of the directory it stands for come before
  // anything is put into it, or, where they would keep its owner out, once the walk is done.
  if (!keepsAttributes_)
    return platform::Result();
  if (attributes.OpenForOwner() != attributes) {
    // The Deferred keeps its own shared pointer to the parent, so that directory stays open after
    // levels_ drops it, until Finish sets the attributes.
    deferred_.push_back(Deferred{parent, name, attributes});
    return platform::Result();
  }
  return fs_.SetAttributesIn(*parent, name, attributes);
}

platform::FileAttributes VersionStore::DestinationAttributes(
    const std::vector<std::string>& names) {
  platform::FileStatus status;
  if (names.empty())
    return fs_.StatusOfDirectory(*destination_, status) ? status.attributes.OfDirectory()
                                                        : platform::FileAttributes::OwnerOnly();
  // Walks the destination one name at a time. The first name that cannot be opened gives
  // OwnerOnly.
  platform::Directory at = fs_.OpenSubdirectory(*destination_, names[0]);
  for (size_t i = 1; i < names.size() && at.IsOpen(); ++i)
    at = fs_.OpenSubdirectory(at, names[i]);
  if (at.IsOpen() && fs_.StatusOfDirectory(at, status))
    return status.attributes.OfDirectory();
  return platform::FileAttributes::OwnerOnly();
}

platform::Result VersionStore::DirectoryFor(const std::string& relativeDirectory,
                                            platform::Directory*& directory) {
  // No level yet means no run folder, so the first version of the run makes it here.
  if (levels_.empty()) {
    if (platform::Result made = MakeRunFolder(); !made)
      return made;
  }
  const std::vector<std::string> names = NamesOf(relativeDirectory);
  // The levels of the last path that this one shares stay open.
  size_t shared = 0;
  // For example, levels_ {run, a, b} and names {"a", "c"} give shared 1, so "a" is kept, "b" is
  // dropped and "c" is opened below "a".
  while (shared < names.size() && shared + 1 < levels_.size() &&
         levels_[shared + 1].name == names[shared])
    ++shared;
  levels_.resize(shared + 1);
  for (size_t i = shared; i < names.size(); ++i) {
    const std::shared_ptr<platform::Directory>& parent = levels_.back().directory;
    auto opened = std::make_shared<platform::Directory>(fs_.OpenSubdirectory(*parent, names[i]));
    if (!opened->IsOpen()) {
      // These are the first i+1 names, the destination path of this level; for names {"a", "b"}
      // and i 1 they are {"a", "b"}.
      const std::vector<std::string> above(names.begin(),
                                           names.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      if (platform::Result made = MakeLevel(parent, names[i], DestinationAttributes(above)); !made)
        return made;
      opened = std::make_shared<platform::Directory>(fs_.OpenSubdirectory(*parent, names[i]));
      if (!opened->IsOpen())
        return opened->Why();
    }
    levels_.push_back(Level{names[i], std::move(opened)});
  }
  // The pointer stays valid only until the next DirectoryFor or Finish changes levels_.
  directory = levels_.back().directory.get();
  return platform::Result();
}

platform::Result VersionStore::Link(platform::Directory& directory, const std::string& name,
                                    const std::string& relativeDirectory) {
  platform::Directory* into = nullptr;
  if (platform::Result found = DirectoryFor(relativeDirectory, into); !found)
    return found;
  // The version keeps the file's own name, one level of the run folder that mirrors its place in
  // the destination.
  return fs_.HardLinkBetween(directory, name, *into, name);
}

platform::Result VersionStore::Move(platform::Directory& directory, const std::string& name,
                                    const std::string& relativeDirectory) {
  platform::Directory* into = nullptr;
  if (platform::Result found = DirectoryFor(relativeDirectory, into); !found)
    return found;
  return fs_.MoveBetween(directory, name, *into, name);
}

platform::Result VersionStore::MoveBack(platform::Directory& directory, const std::string& name,
                                        const std::string& relativeDirectory) {
  platform::Directory* into = nullptr;
  if (platform::Result found = DirectoryFor(relativeDirectory, into); !found)
    return found;
  // The same directories are used as in Move, but from the run folder back into the destination.
  return fs_.MoveBetween(*into, name, directory, name);
}

void VersionStore::Finish() {
  // Dropping levels_ first leaves only the parents held by deferred_ open while their attributes
  // are set.
  levels_.clear();
  // The innermost first: a directory closed to its owner is set after those below it.
  for (auto it = deferred_.rbegin(); it != deferred_.rend(); ++it)
    static_cast<void>(fs_.SetAttributesIn(*it->parent, it->name, it->attributes));
  deferred_.clear();
  versions_.reset();
}
