#include <windows.h>

#include <cwctype>
#include <string>

#include "platform/text_win32.h"
#include "platform/volume.h"

namespace platform {

TimeRule HostTimeRule(const std::string& directory) {
  // The volume's root (a drive root or the share's root), as the host finds it for the path.
  std::wstring path = win32::WidePath(directory);
  if (path.empty() || (path.back() != L'\\' && path.back() != L'/'))
    path += L'\\';
  wchar_t root[MAX_PATH + 1];
  if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1))
    return TimeRule::Exact;
  wchar_t fileSystem[MAX_PATH + 1];
  if (!GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, fileSystem, MAX_PATH + 1))
    return TimeRule::Exact;
  std::wstring name(fileSystem);
  for (wchar_t& c : name)
    c = static_cast<wchar_t>(std::towupper(c));
  // "FAT", "FAT32", "exFAT": 2-second steps and local time.
  return name == L"FAT" || name == L"FAT32" || name == L"EXFAT" ? TimeRule::Coarse
                                                                : TimeRule::Exact;
}

}  // namespace platform
