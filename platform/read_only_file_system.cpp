/*
 * Refuses every changing operation of the wrapped FileSystem and never calls it for them: each
 * refusal is a Failure built from a short operation name, the path that would change and
 * kReadOnlyReason. Open is the one method defined here that passes through, and only in Read mode.
 * The path in a refusal is the file's own path, the destination of a copy, or a directory's path
 * joined with the entry name.
 */
#include "platform/read_only_file_system.h"

namespace platform {

namespace {

// Every refusal carries the same reason text. The operation names are short verbs such as "chmod"
// or "utime", so several methods share one name: Flush, FlushVolume and FlushDirectoryOf all
// report "flush".
Failure Refused(const char* operation, const std::string& path) {
  return Failure{operation, path, kReadOnlyReason, false};
}

// Joins by plain concatenation and adds no separator here, so any separator between directory and
// name has to come from Path().
std::string In(Directory& directory, const std::string& name) {
  return directory.Path() + name;
}

}  // namespace

File ReadOnlyFileSystem::Open(const std::string& path, OpenMode mode) {
  // Any mode other than Read is refused before the inner file system sees the path, so opening can
  // neither create nor truncate. The refusal is wrapped in a File so the caller gets the failure
  // where it expects a handle.
  if (mode != OpenMode::Read)
    return File(Refused("open", path));
  return inner_.Open(path, mode);
}

Result ReadOnlyFileSystem::Write(File& file, const void*, size_t) {
  return Refused("write", file.Path());
}

Result ReadOnlyFileSystem::Truncate(File& file, int64_t) {
  return Refused("truncate", file.Path());
}

Result ReadOnlyFileSystem::SetAttributes(File& file, FileAttributes) {
  return Refused("chmod", file.Path());
}

Result ReadOnlyFileSystem::SetModified(File& file, int64_t, int32_t) {
  return Refused("utime", file.Path());
}

Result ReadOnlyFileSystem::Flush(File& file) {
  return Refused("flush", file.Path());
}

// The refusal names the destination, the file that would change, not the source. `copied` is left
// as the caller set it.
Result ReadOnlyFileSystem::CopyRange(File&, File& to, size_t, int64_t&) {
  return Refused("copy", to.Path());
}

Result ReadOnlyFileSystem::MakeDirectory(const std::string& path) {
  return Refused("mkdir", path);
}

Result ReadOnlyFileSystem::FlushVolume(File& volume) {
  return Refused("flush", volume.Path());
}

Result ReadOnlyFileSystem::FlushDirectoryOf(const std::string& path) {
  return Refused("flush", path);
}

File ReadOnlyFileSystem::CreateIn(Directory& directory, const std::string& name, FileAttributes) {
  return File(Refused("create", In(directory, name)));
}

Result ReadOnlyFileSystem::SetAttributesIn(Directory& directory, const std::string& name,
                                           FileAttributes) {
  return Refused("chmod", In(directory, name));
}

Result ReadOnlyFileSystem::SetModifiedIn(Directory& directory, const std::string& name, int64_t,
                                         int32_t) {
  return Refused("utime", In(directory, name));
}

File ReadOnlyFileSystem::CreateUnnamedIn(Directory& directory, FileAttributes) {
  // An unnamed file has no entry name, so only the directory's path is reported.
  return File(Refused("create", directory.Path()));
}

Result ReadOnlyFileSystem::LinkUnnamedIn(File&, Directory& directory, const std::string& name) {
  return Refused("link", In(directory, name));
}

Result ReadOnlyFileSystem::RenameIn(Directory& directory, const std::string& from,
                                    const std::string&, bool) {
  // Names the source entry. The new name and the replace flag go unused because nothing is
  // renamed.
  return Refused("rename", In(directory, from));
}

Result ReadOnlyFileSystem::UnlinkIn(Directory& directory, const std::string& name) {
  return Refused("unlink", In(directory, name));
}

Result ReadOnlyFileSystem::MakeDirectoryIn(Directory& directory, const std::string& name) {
  return Refused("mkdir", In(directory, name));
}

Result ReadOnlyFileSystem::RemoveTreeIn(Directory& directory, const std::string& name,
                                        const std::vector<FileIdentity>&) {
  return Refused("remove", In(directory, name));
}

Result ReadOnlyFileSystem::HardLinkBetween(Directory& from, const std::string& name, Directory&,
                                           const std::string&) {
  // Names the source entry in `from`. The target directory and name go unused.
  return Refused("link", In(from, name));
}

Result ReadOnlyFileSystem::MoveBetween(Directory& from, const std::string& name, Directory&,
                                       const std::string&) {
  return Refused("rename", In(from, name));
}

Result ReadOnlyFileSystem::MakeLinkIn(const std::string&, Directory& directory,
                                      const std::string& name) {
  return Refused("symlink", In(directory, name));
}

}  // namespace platform
