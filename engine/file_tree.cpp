/*
 * Manages NodeList storage by hand and offers small helpers over trees. Every growth path of
 * NodeList goes through Reallocate, which moves the nodes into fresh storage and frees the old,
 * and Release destroys the nodes and frees the storage. The helpers clear a tree, give a node's
 * file-system name and count nodes at every level.
 */
#include "engine/file_tree.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"

NodeList& NodeList::operator=(NodeList&& other) noexcept {
  if (this != &other) {
    // Its own storage is freed before the other's is taken; the other is left empty and can be
    // used again.
    Release();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }
  return *this;
}

void NodeList::Release() noexcept {
  if (data_ != nullptr) {
    std::destroy(data_, data_ + size_);
    std::allocator<TreeNode>().deallocate(data_, capacity_);
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

void NodeList::Reallocate(size_t capacity) {
  // Capacities live in uint32_t: doubling 2147483648 gives 4294967296, one past the limit, and
  // throws instead of wrapping.
  if (capacity > std::numeric_limits<uint32_t>::max())
    throw std::length_error("a list of more than 4 billion entries");
  TreeNode* fresh = capacity > 0 ? std::allocator<TreeNode>().allocate(capacity) : nullptr;
  // A node's move leaves nothing to release behind (its name and list are emptied).
  if (data_ != nullptr) {
    std::uninitialized_move(data_, data_ + size_, fresh);
    std::destroy(data_, data_ + size_);
    std::allocator<TreeNode>().deallocate(data_, capacity_);
  }
  data_ = fresh;
  capacity_ = static_cast<uint32_t>(capacity);
}

TreeNode& NodeList::emplace_back() {
  // Growth goes 0, 4, 8, 16 and on; any reference into the list is invalid afterwards, so a node
  // of this list handed to push_back would be read from freed storage.
  if (size_ == capacity_)
    Reallocate(capacity_ == 0 ? 4 : size_t{capacity_} * 2);
  TreeNode* node = new (data_ + size_) TreeNode();
  ++size_;
  return *node;
}

void NodeList::push_back(TreeNode&& node) {
  if (size_ == capacity_)
    Reallocate(capacity_ == 0 ? 4 : size_t{capacity_} * 2);
  new (data_ + size_) TreeNode(std::move(node));
  ++size_;
}

void NodeList::resize(size_t size) {
  if (size < size_) {
    std::destroy(data_ + size, data_ + size_);
    size_ = static_cast<uint32_t>(size);
    return;
  }
  // Growing reallocates to exactly the asked size, not to a doubled one.
  if (size > capacity_)
    Reallocate(size);
  std::uninitialized_value_construct(data_ + size_, data_ + size);
  size_ = static_cast<uint32_t>(size);
}

void NodeList::reserve(size_t capacity) {
  if (capacity > capacity_)
    Reallocate(capacity);
}

void ClearTree(FileTree& tree) {
  tree.Nodes.clear();
  tree.ListingFailed = false;
}

std::string EntryName(const TreeNode& node) {
  std::string_view name = node.Name.view();
  if (node.Kind == NodeKind::Directory && !name.empty())
    name.remove_suffix(1);
  return std::string(name);
}

int64_t CountNodes(const FileTree& tree) {
  int64_t count = 0;
  for (const TreeNode& node : tree.Nodes)
    count += 1 + CountNodes(node.Children);
  return count;
}

LocalSeconds ToLocalSeconds(int64_t utcSeconds, int64_t utcOffsetSeconds) {
  return utcSeconds + utcOffsetSeconds;
}
