// The job file in memory: one entry per line (group header, comment or key line), read once when
// the file is opened and written back whole. Lines the program does not use are carried through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

enum class IniEntryKind { GroupHeader, Comment, KeyLine };

struct IniEntry {
  IniEntryKind kind = IniEntryKind::KeyLine;
  std::string name;   // the group's name, the comment's text, or the key
  std::string value;  // key lines only

  bool operator==(const IniEntry&) const = default;
};

class IniDocument {
 public:
  IniDocument() = default;

  // Replaces the content by the parsed `bytes` of a job file. Clears Changed and the group state.
  void Load(std::string_view bytes);
  // The document in its written form: in Utf8Mode the byte-order mark and an empty line, then one
  // line per entry, each ended by CR LF.
  std::string Serialize() const;

  const std::vector<IniEntry>& Entries() const { return entries_; }
  bool Changed() const { return changed_; }
  // The document is on disk as it stands: Changed is cleared until the next change.
  void MarkWritten() { changed_ = false; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool Utf8Mode() const { return utf8Mode_; }

  // Group walk: after RestartGroups, each NextGroup moves to the next group header and returns
  // true; at the end it returns false.
  void RestartGroups();
  bool NextGroup();
  // The name of the current group; empty when there is none.
  std::string CurrentGroupName() const;

  // Makes the first group of that name current. When there is none, the name is remembered and
  // the group is created by the next SetText. An empty name selects the lines before the first
  // group header.
  void SelectGroup(std::string_view name);
  // Removes the first group of that name with everything up to the next group header.
  void DropGroup(std::string_view name);
  // Gives the current group's header a new name; nothing when there is no current group.
  void RenameCurrentGroup(std::string_view name);

  // The value of `key` in the current group, blanks around it removed; `defaultText` when the key
  // is missing or the selected group does not exist yet.
  std::string GetText(std::string_view key, std::string_view defaultText) const;
  // The value read as a signed decimal 32-bit number; 0 when it does not begin with one;
  // `defaultNumber` when the key is missing or the selected group does not exist yet.
  int32_t GetNumber(std::string_view key, int32_t defaultNumber) const;
  // Replaces the value of `key` in the current group (and the key's spelling), or adds the key at
  // the end of the group. Creates a selected group that does not exist yet at the document's end.
  void SetText(std::string_view key, std::string_view text);
  void SetNumber(std::string_view key, int32_t number);
  // Removes the first line of `key` in the current group; nothing (and no change) when the key is
  // not there or the selected group does not exist yet.
  void RemoveKey(std::string_view key);

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // A program text (UTF-8) in the document's encoding, and back.
  std::string In(std::string_view text) const;
  std::string Out(std::string_view text) const;
  // Before `text` is stored: a document in the host's code page that cannot hold it turns into a
  // UTF-8 document (Utf8Mode).
  void MakeRoomFor(std::string_view text);
  size_t FindGroup(std::string_view storedName) const;
  // The first entry of the current group's lines and the entry after its last one.
  size_t GroupBegin() const { return current_ == kNone ? 0 : current_ + 1; }
  size_t NextHeaderFrom(size_t index) const;
  const IniEntry* FindKey(std::string_view storedKey) const;

  std::vector<IniEntry> entries_;
  size_t current_ = kNone;
  std::optional<std::string> pending_;  // held in the document's encoding
  bool changed_ = false;
  bool readOnly_ = false;
  bool utf8Mode_ = false;
  // A document without the byte-order mark is in the host's code page of text files (on Windows
  // the ANSI code page); where that is UTF-8, its texts need no conversion.
  bool codePageTexts_ = !platform::CodePageIsUtf8();
};

// A signed decimal number at the start of `text` (after spaces and tabs, with an optional sign),
// cut to its low 32 bits; 0 when there are no digits. With `radixPrefixes`, "$" introduces
// hexadecimal and "%" binary digits.
int32_t ReadLeadingNumber(std::string_view text, bool radixPrefixes);
