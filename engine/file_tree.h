// The two pictures of the disk that a job works on, and the scanner that reads them.
//
// A FileTree is an ordered list of TreeNodes in which every directory node owns the list of its
// own entries. Directory names end in the path separator, so a relative path is the plain
// concatenation of names ("Fotos/2011/bild.jpg") and a full path is a base directory followed by
// a relative path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/node_name.h"
#include "platform/file_system.h"
#include "platform/path.h"

// Kinds and actions are 8-bit values: a tree may hold a million nodes.
enum class NodeKind : int8_t {
  File = 1,
  Directory = 2,  // its name ends in the path separator
  Link = 3,       // a symbolic link, mirrored as a link and never followed
  Other = 4,      // a fifo, socket or device: only ever found in a destination, never mirrored
};

enum class NodeAction : int8_t {
  // Nothing to do. In the source tree: a directory left out by its marker, whose counterpart in
  // the destination stays as it is.
  None = 0,
  New = 1,       // only in the source: create the directory or copy the file
  Modified = 2,  // on both sides with differing content: copy again
  Delete = 3,    // only in the destination: delete it
};

// Seconds from 1970-01-01 00:00:00 to a local date and time, counted as if that local time were
// UTC: a file's UTC modification time plus the UTC offset in effect when it is read.
using LocalSeconds = int64_t;

struct TreeNode;

// The nodes of one list, in the order they were added: a growable array like std::vector, kept
// to 16 bytes, as every node holds one (for a file, empty and without storage). Movable only.
class NodeList {
 public:
  NodeList() noexcept = default;
  NodeList(NodeList&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }
  NodeList& operator=(NodeList&& other) noexcept;
  NodeList(const NodeList&) = delete;
  NodeList& operator=(const NodeList&) = delete;
  ~NodeList() { Release(); }

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  TreeNode& operator[](size_t index) noexcept;
  const TreeNode& operator[](size_t index) const noexcept;
  TreeNode* begin() noexcept { return data_; }
  TreeNode* end() noexcept;
  const TreeNode* begin() const noexcept { return data_; }
  const TreeNode* end() const noexcept;

  TreeNode& emplace_back();         // a node with every field at its start value
  void push_back(TreeNode&& node);  // a node from elsewhere, not one of this list
  void resize(size_t size);         // new nodes at their start values
  void reserve(size_t capacity);
  void clear() noexcept { Release(); }  // frees the storage as well

 private:
  void Reallocate(size_t capacity);
  void Release() noexcept;

  TreeNode* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

struct FileTree {
  NodeList Nodes;  // in the order they were added
  // The directory's listing failed or broke off: the list may lack entries that exist.
  bool ListingFailed = false;
};

struct TreeNode {
  NodeName Name;          // a directory's name ends in the path separator
  int64_t Size = 0;       // a file's size in bytes (a link's: the length of its target)
  LocalSeconds Date = 0;  // a file's modification time; 0 for other kinds
  // A directory's entries; empty when not read. Its tail padding holds the fields below, the
  // action and the kind sharing one byte.
  [[no_unique_address]] FileTree Children;
  NodeAction Action : 4 = NodeAction::None;
  NodeKind Kind : 4 = NodeKind::File;
  // A file's attributes; a directory's as far as a mirrored one takes them over
  // (FileAttributes::OfDirectory); none for other kinds.
  platform::FileAttributes Attributes;
  int32_t DateNanoseconds = 0;  // the part of a file's modification time below the second
};

static_assert(sizeof(TreeNode) <= 64, "a tree node stays compact");

inline TreeNode& NodeList::operator[](size_t index) noexcept {
  return data_[index];
}
inline const TreeNode& NodeList::operator[](size_t index) const noexcept {
  return data_[index];
}
inline TreeNode* NodeList::end() noexcept {
  return data_ + size_;
}
inline const TreeNode* NodeList::end() const noexcept {
  return data_ + size_;
}

// Empties a tree, freeing every node and its subtree.
void ClearTree(FileTree& tree);

// A node's name as the file system takes it: a directory's without its separator.
std::string EntryName(const TreeNode& node);

// The number of nodes of the tree at every level.
int64_t CountNodes(const FileTree& tree);

// The entries of the copy step's temporary files begin with this; the scanners never take such
// an entry into a tree, and the destination scanner removes leftover ones.
inline constexpr std::string_view kTemporaryPrefix = ".sicharo-tmp.";

inline bool IsTemporaryName(std::string_view name) {
  return name.substr(0, kTemporaryPrefix.size()) == kTemporaryPrefix;
}

// LocalSeconds of a UTC time, with the UTC offset in effect now.
LocalSeconds ToLocalSeconds(int64_t utcSeconds, int64_t utcOffsetSeconds);
