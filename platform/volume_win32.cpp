#include <windows.h>
#include <winioctl.h>

#include <cwchar>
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

bool HostNamesIgnoreCase(const std::string&) {
  return true;  // NTFS, ReFS and the FAT family alike, as Windows reaches them
}

bool KeepsAttributes(TimeRule) {
  return true;  // the FAT family keeps the attribute flags as well
}

int32_t HostDateStep(const std::string& directory) {
  std::wstring path = win32::WidePath(directory);
  if (path.empty() || (path.back() != L'\\' && path.back() != L'/'))
    path += L'\\';
  wchar_t root[MAX_PATH + 1];
  if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1))
    return 0;
  wchar_t fileSystem[MAX_PATH + 1];
  if (!GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, fileSystem, MAX_PATH + 1))
    return 0;
  std::wstring name(fileSystem);
  for (wchar_t& c : name)
    c = static_cast<wchar_t>(std::towupper(c));
  // The file times of NTFS and ReFS are exact to their 100-nanosecond unit; the rest is learnt.
  return name == L"NTFS" || name == L"REFS" ? 100 : 0;
}

}  // namespace platform

namespace platform {

bool IsOnSpinningDisk(const std::string& directory) {
  std::wstring path = win32::WidePath(directory);
  if (path.empty() || (path.back() != L'\\' && path.back() != L'/'))
    path += L'\\';
  wchar_t root[MAX_PATH + 1];
  if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1))
    return false;
  // "C:\" names the device "\\.\C:"; a mounted folder or a share cannot be asked this way.
  if (std::wcslen(root) != 3 || root[1] != L':')
    return false;
  std::wstring device = L"\\\\.\\";
  device += root[0];
  device += L':';
  // No access rights are needed to ask a device for its properties.
  HANDLE volume = CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE)
    return false;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceSeekPenaltyProperty;
  query.QueryType = PropertyStandardQuery;
  DEVICE_SEEK_PENALTY_DESCRIPTOR penalty{};
  DWORD returned = 0;
  const bool asked = DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                     &penalty, sizeof penalty, &returned, nullptr) &&
                     returned >= sizeof penalty;
  CloseHandle(volume);
  return asked && penalty.IncursSeekPenalty;
}

}  // namespace platform
