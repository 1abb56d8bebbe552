/*
 * Parses INI-style bytes into a flat list of entries (group headers, comments and key lines), lets
 * callers walk and select groups and read, write or remove keys, and writes the list back with
 * CRLF line ends. current_ holds the index of the selected header, or kNone for the lines before
 * the first header. pending_ holds a selected group name that is not yet in the list; its header
 * is added by SetText. Texts pass through In and Out, which convert between UTF-8 and the code
 * page when codePageTexts_ is set and the document is not in UTF-8 mode. MakeRoomFor moves the
 * whole document to UTF-8 when a text does not fit the code page, and changed_ records every edit.
 */
#include "jobs/ini_document.h"

#include <string>

#include "platform/ascii.h"
#include "platform/text.h"

namespace {

// Load strips a leading mark and turns on UTF-8 mode; Serialize writes the mark first whenever
// that mode is on.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsLineBreak(char c) {
  return c == '\r' || c == '\n';
}

std::string_view TrimLeft(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i]))
    ++i;
  return text.substr(i);
}

std::string_view TrimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && IsBlank(text[n - 1]))
    --n;
  return text.substr(0, n);
}

// Expects a non-empty line with its left blanks already trimmed, which is all Load passes, since
// front() needs a character. Examples: "[Main" with no ']' gives name "Main", because find returns
// npos and substr keeps the rest; "key = val " gives name "key" and value "val ", and GetText
// trims it later; "flag" gives name "flag" and an empty value.
IniEntry ParseLine(std::string_view line) {
  IniEntry entry;
  if (line.front() == ';') {
    entry.kind = IniEntryKind::Comment;
    std::string_view text = line.substr(1);
    if (!text.empty() && text.front() == ' ')
      text.remove_prefix(1);
    entry.name = text;
  } else if (line.front() == '[') {
    entry.kind = IniEntryKind::GroupHeader;
    std::string_view rest = line.substr(1);
    entry.name = rest.substr(0, rest.find(']'));
  } else {
    entry.kind = IniEntryKind::KeyLine;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      entry.name = TrimRight(line);
    } else {
      entry.name = TrimRight(line.substr(0, equals));
      entry.value = TrimLeft(line.substr(equals + 1));
    }
  }
  return entry;
}

}  // namespace

// Takes optional blanks, a sign, then (if allowed) '$' for hex or '%' for binary, and reads digits
// until the first character that is not a digit of that radix. No digits gives 0. Examples: "$1F"
// gives 31, "-12abc" gives -12, and "%102" gives 2 because '2' stops the binary digits.
int32_t ReadLeadingNumber(std::string_view text, bool radixPrefixes) {
  text = TrimLeft(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  unsigned radix = 10;
  if (radixPrefixes && !text.empty() && (text.front() == '$' || text.front() == '%')) {
    radix = text.front() == '$' ? 16 : 2;
    text.remove_prefix(1);
  }
  // Unsigned arithmetic wraps, which keeps exactly the low 32 bits of the number.
  uint32_t value = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      break;
    if (digit >= radix)
      break;
    value = value * radix + digit;
  }
  // Negation modulo 2^32, so "-2147483648" gives value 2147483648, which casts to INT32_MIN.
  if (negative)
    value = 0u - value;
  return static_cast<int32_t>(value);
}

// Any run of CR and LF ends one line, so blank lines and lines of only blanks leave no entry.
void IniDocument::Load(std::string_view bytes) {
  entries_.clear();
  current_ = kNone;
  pending_.reset();
  changed_ = false;
  utf8Mode_ = bytes.starts_with(kByteOrderMark);
  if (utf8Mode_)
    bytes.remove_prefix(kByteOrderMark.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = pos;
    while (end < bytes.size() && !IsLineBreak(bytes[end]))
      ++end;
    std::string_view line = TrimLeft(bytes.substr(pos, end - pos));
    // The byte-order mark counts only as the file's first bytes. At the start of a later line
    // (files joined together) it is an invisible character: dropped, so that the line reads as it
    // looks, and no written line can begin with it and become a mark when it comes first.
    while (line.starts_with(kByteOrderMark))
      line = TrimLeft(line.substr(kByteOrderMark.size()));
    if (!line.empty())
      entries_.push_back(ParseLine(line));
    pos = end;
    while (pos < bytes.size() && IsLineBreak(bytes[pos]))
      ++pos;
  }
}

// Writes the canonical form of each entry, not the original spacing: "; " before comments and " =
// " in every key line, so a bare "flag" comes back as "flag = ".
std::string IniDocument::Serialize() const {
  std::string out;
  if (utf8Mode_) {
    out += kByteOrderMark;
    out += kLineEnd;
  }
  for (const IniEntry& entry : entries_) {
    switch (entry.kind) {
      case IniEntryKind::GroupHeader:
        out += '[';
        out += entry.name;
        out += ']';
        break;
      case IniEntryKind::Comment:
        out += "; ";
        out += entry.name;
        break;
      case IniEntryKind::KeyLine:
        out += entry.name;
        out += " = ";
        out += entry.value;
        break;
    }
    out += kLineEnd;
  }
  return out;
}

std::string IniDocument::In(std::string_view text) const {
  if (!utf8Mode_ && codePageTexts_) {
    std::string stored;
    platform::CodePageFromUtf8(text, stored);
    return stored;
  }
  return std::string(text);
}

std::string IniDocument::Out(std::string_view text) const {
  if (!utf8Mode_ && codePageTexts_)
    return platform::Utf8FromCodePage(text);
  return std::string(text);
}

// Returns early when the text converts to the code page without loss, or when no conversion
// applies.
void IniDocument::MakeRoomFor(std::string_view text) {
  std::string stored;
  if (utf8Mode_ || !codePageTexts_ || platform::CodePageFromUtf8(text, stored))
    return;
  // A text the code page cannot hold: rather than lose its characters, the whole document goes
  // over to UTF-8 and is written with the byte-order mark from now on.
  for (IniEntry& entry : entries_) {
    entry.name = platform::Utf8FromCodePage(entry.name);
    entry.value = platform::Utf8FromCodePage(entry.value);
  }
  if (pending_)
    *pending_ = platform::Utf8FromCodePage(*pending_);
  utf8Mode_ = true;
  changed_ = true;
}

size_t IniDocument::NextHeaderFrom(size_t index) const {
  while (index < entries_.size() && entries_[index].kind != IniEntryKind::GroupHeader)
    ++index;
  return index;
}

// Group names match ignoring ASCII case. With duplicate headers, the first one wins.
size_t IniDocument::FindGroup(std::string_view storedName) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].kind == IniEntryKind::GroupHeader &&
        platform::EqualsIgnoringAsciiCase(entries_[i].name, storedName))
      return i;
  }
  return kNone;
}

// The search ends at the next header, so only the current group's keys are seen. The first
// matching key wins.
const IniEntry* IniDocument::FindKey(std::string_view storedKey) const {
  for (size_t i = GroupBegin(); i < entries_.size(); ++i) {
    const IniEntry& entry = entries_[i];
    if (entry.kind == IniEntryKind::GroupHeader)
      break;
    if (entry.kind == IniEntryKind::KeyLine &&
        platform::EqualsIgnoringAsciiCase(entry.name, storedKey))
      return &entry;
  }
  return nullptr;
}

void IniDocument::RestartGroups() {
  current_ = kNone;
  pending_.reset();
}

// When no header follows, it returns false and leaves current_ as it was.
bool IniDocument::NextGroup() {
  size_t next = NextHeaderFrom(GroupBegin());
  if (next >= entries_.size())
    return false;
  current_ = next;
  return true;
}

std::string IniDocument::CurrentGroupName() const {
  return current_ == kNone ? std::string() : Out(entries_[current_].name);
}

// A group that is not found becomes pending: reads return their defaults, and the header appears
// only when SetText runs.
void IniDocument::SelectGroup(std::string_view name) {
  if (name.empty()) {
    // The lines before the first header; a group remembered earlier is forgotten, so that no
    // later write creates it.
    current_ = kNone;
    pending_.reset();
    return;
  }
  MakeRoomFor(name);
  std::string stored = In(name);
  size_t found = FindGroup(stored);
  if (found != kNone) {
    current_ = found;
    pending_.reset();
  } else {
    pending_ = std::move(stored);
  }
}

// Removes the header and every line up to the next header. An index after the group shifts down by
// the removed count: for a group at 3, the next header at 7 and current_ at 9, current_ becomes 5.
void IniDocument::DropGroup(std::string_view name) {
  size_t begin = FindGroup(In(name));
  if (begin == kNone)
    return;
  size_t end = NextHeaderFrom(begin + 1);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(begin),
                 entries_.begin() + static_cast<std::ptrdiff_t>(end));
  if (current_ == begin)
    current_ = kNone;
  else if (current_ != kNone && current_ > begin)
    current_ -= end - begin;
  changed_ = true;
}

void IniDocument::RenameCurrentGroup(std::string_view name) {
  if (current_ == kNone)
    return;
  MakeRoomFor(name);
  entries_[current_].name = In(name);
  changed_ = true;
}

std::string IniDocument::GetText(std::string_view key, std::string_view defaultText) const {
  if (pending_)
    return std::string(defaultText);
  const IniEntry* entry = FindKey(In(key));
  if (entry == nullptr)
    return std::string(defaultText);
  return std::string(TrimRight(TrimLeft(Out(entry->value))));
}

int32_t IniDocument::GetNumber(std::string_view key, int32_t defaultNumber) const {
  if (pending_)
    return defaultNumber;
  const IniEntry* entry = FindKey(In(key));
  if (entry == nullptr)
    return defaultNumber;
  return ReadLeadingNumber(entry->value, false);
}

// A pending group's header is added at the end of the document. A found key is overwritten in
// place and takes the caller's spelling. A new key is put at the end of its group, just before the
// next header.
void IniDocument::SetText(std::string_view key, std::string_view text) {
  if (pending_) {
    entries_.push_back(IniEntry{IniEntryKind::GroupHeader, std::move(*pending_), {}});
    pending_.reset();
    current_ = entries_.size() - 1;
  }
  // Runs before In, so that In converts texts the code page can hold.
  MakeRoomFor(key);
  MakeRoomFor(text);
  std::string storedKey = In(key);
  std::string storedValue = In(text);
  const IniEntry* found = FindKey(storedKey);
  if (found != nullptr) {
    // Turns FindKey's const pointer into an index for a writable entry. This holds because
    // entries_ has not changed since the search.
    IniEntry& entry = entries_[static_cast<size_t>(found - entries_.data())];
    entry.name = std::move(storedKey);
    entry.value = std::move(storedValue);
  } else {
    size_t at = NextHeaderFrom(GroupBegin());
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at),
                    IniEntry{IniEntryKind::KeyLine, std::move(storedKey), std::move(storedValue)});
  }
  changed_ = true;
}

void IniDocument::SetNumber(std::string_view key, int32_t number) {
  SetText(key, std::to_string(number));
}

void IniDocument::RemoveKey(std::string_view key) {
  if (pending_)
    return;
  const IniEntry* found = FindKey(In(key));
  if (found == nullptr)
    return;
  // The pointer points into entries_, so its difference from data() is the index to erase.
  entries_.erase(entries_.begin() + (found - entries_.data()));
  changed_ = true;
}
