// The versions a job run keeps of what it deletes or replaces: one run folder in the versions
// folder, "<versions folder><RunFolderName(start)>", made when the first version is made (a run
// that versions nothing makes none), never one that another run made. Each file keeps its path
// relative to the destination, its own name and its date: a replaced file is linked there (a
// second name of the same file), a deleted entry is moved there. Each directory in the run folder
// gets the attributes of the destination directory it stands for before anything is put into it.
// Owned by the job run; used by the walk's thread alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/destination_writes.h"
#include "platform/clock.h"
#include "platform/file_system.h"

class VersionStore {
 public:
  VersionStore(platform::FileSystem& fs, DestinationWrites& writes) : fs_(fs), writes_(writes) {}
  VersionStore(const VersionStore&) = delete;
  VersionStore& operator=(const VersionStore&) = delete;

  // Versions are kept in `folder` (full path ending in the separator) from now on, in a run
  // folder named by `started`. `destination` is the job's open destination (`destinationBase` its
  // path), which must outlive the store. Without `keepsAttributes` (a destination that keeps no
  // permission bits) the run folder's directories are left as made.
  void Start(const std::string& folder, const platform::LocalDateTime& started,
             platform::Directory& destination, const std::string& destinationBase,
             bool keepsAttributes);
  bool On() const { return destination_ != nullptr; }

  // Keeps the file `name` of the destination directory `directory` (`relativeDirectory` below the
  // destination: "" or ending in the separator) before it is replaced, as a second name of it in
  // the run folder. Fails with NoHardLinks where there are none: Move it then, before the
  // replacement takes its name.
  platform::Result Link(platform::Directory& directory, const std::string& name,
                        const std::string& relativeDirectory);
  // Moves the entry `name` (a directory with everything in it) into the run folder.
  platform::Result Move(platform::Directory& directory, const std::string& name,
                        const std::string& relativeDirectory);
  // Moves the entry that Move took back to where it was, when nothing has taken its name since.
  platform::Result MoveBack(platform::Directory& directory, const std::string& name,
                            const std::string& relativeDirectory);

  // The run folder's full path, ending in the separator; empty while none was made.
  const std::string& RunFolder() const { return runFolder_; }

  // The run's directories that their owner could not have worked in get their attributes now;
  // then every directory is let go. Called once the walk is done.
  void Finish();

 private:
  struct Level {
    std::string name;  // of the directory in the level above
    std::shared_ptr<platform::Directory> directory;
  };

  // The directory of the run folder that stands for `relativeDirectory`, made where missing.
  platform::Result DirectoryFor(const std::string& relativeDirectory,
                                platform::Directory*& directory);
  platform::Result MakeRunFolder();
  platform::Result OpenVersionsFolder();
  // Makes `name` in `parent` with `attributes` (deferred when its owner could not work in it).
  platform::Result MakeLevel(const std::shared_ptr<platform::Directory>& parent,
                             const std::string& name, platform::FileAttributes attributes);
  // The attributes of the destination directory `names` below the base (the base's own when
  // empty); OwnerOnly when they cannot be read.
  platform::FileAttributes DestinationAttributes(const std::vector<std::string>& names);

  platform::FileSystem& fs_;
  DestinationWrites& writes_;
  std::string folder_;
  platform::LocalDateTime started_;
  platform::Directory* destination_ = nullptr;
  std::string destinationBase_;
  bool keepsAttributes_ = true;

  std::shared_ptr<platform::Directory> versions_;
  std::string runFolder_;
  platform::Result broken_;  // why the run folder could not be made: no second try
  // levels_[0] is the run folder, levels_[i] the directory of the i-th name of the last path.
  std::vector<Level> levels_;
  struct Deferred {
    std::shared_ptr<platform::Directory> parent;
    std::string name;
    platform::FileAttributes attributes;
  };
  std::vector<Deferred> deferred_;
};
