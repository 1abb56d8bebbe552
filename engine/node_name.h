// The name of a tree entry, kept compact: a tree may hold a million of them. Names of up to 23
// bytes live inside the object itself (24 bytes); longer names in one heap block of their size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

class NodeName {
 public:
  NodeName() noexcept { bytes_[kTag] = 0; }
  explicit NodeName(std::string_view text) { Assign(text); }
  NodeName(const NodeName& other) { Assign(other.view()); }
  NodeName(NodeName&& other) noexcept { Take(other); }
  NodeName& operator=(const NodeName& other) {
    if (this != &other)
      *this = NodeName(other);
    return *this;
  }
  NodeName& operator=(NodeName&& other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }
  // Also safe when `text` points into this name.
  NodeName& operator=(std::string_view text) { return *this = NodeName(text); }
  ~NodeName() { Release(); }

  std::string_view view() const noexcept {
    if (!OnHeap())
      return std::string_view(reinterpret_cast<const char*>(bytes_), bytes_[kTag]);
    return std::string_view(HeapData(), HeapSize());
  }
  operator std::string_view() const noexcept { return view(); }
  size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return size() == 0; }

  friend bool operator==(const NodeName& a, const NodeName& b) noexcept {
    return a.view() == b.view();
  }
  friend bool operator==(const NodeName& a, std::string_view b) noexcept { return a.view() == b; }

 private:
  static constexpr size_t kTag = 23;  // the last byte: inline length, or kOnHeap
  static constexpr size_t kInlineBytes = 23;
  static constexpr unsigned char kOnHeap = 0xFF;

  bool OnHeap() const noexcept { return bytes_[kTag] == kOnHeap; }
  char* HeapData() const noexcept {
    char* data;
    std::memcpy(&data, bytes_, sizeof data);
    return data;
  }
  uint32_t HeapSize() const noexcept {
    uint32_t size;
    std::memcpy(&size, bytes_ + sizeof(char*), sizeof size);
    return size;
  }

  void Assign(std::string_view text);
  // Moves the content of `other` here (this holds nothing) and leaves `other` empty.
  void Take(NodeName& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.bytes_[kTag] = 0;
  }
  void Release() noexcept {
    if (OnHeap())
      delete[] HeapData();
    bytes_[kTag] = 0;
  }

  // Inline: the text in bytes_[0..22]. On the heap: the block's address in bytes_[0..7], its
  // size in bytes_[8..11]; this object owns the block and gives it back in Release.
  alignas(8) unsigned char bytes_[24];
};

static_assert(sizeof(NodeName) == 24);
