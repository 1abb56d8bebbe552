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

namespace {

// The serial number of the volume that holds the directory `path`; false when it cannot be read.
bool VolumeSerialOf(const std::string& path, DWORD& serial) {
  HANDLE handle = CreateFileW(win32::WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool read = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  serial = info.dwVolumeSerialNumber;
  return read;
}

}  // namespace

MountMatch MountMatchByRename(const std::string& one, const std::string& other) {
  std::string first = one, second = other;
  for (std::string* path : {&first, &second}) {
    if (!path->empty() && path->back() != '\\' && path->back() != '/')
      *path += '\\';
  }
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::string name = ".sicharo-probe-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount64()) + "-" + std::to_string(attempt);
    const std::wstring from = win32::WidePath(first + name);
    const std::wstring to = win32::WidePath(second + name + "-moved");  // the folders may be one
    HANDLE handle = CreateFileW(from.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS)
        continue;
      return MountMatch::Unknown;
    }
    CloseHandle(handle);
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of copying.
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) {
      DeleteFileW(to.c_str());
      return MountMatch::Same;
    }
    const DWORD error = GetLastError();
    DeleteFileW(from.c_str());
    if (error == ERROR_NOT_SAME_DEVICE)
      return MountMatch::Different;
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
      return MountMatch::Unknown;
  }
  return MountMatch::Unknown;
}

MountMatch HostMountMatch(const std::string& one, const std::string& other) {
  // A folder mounted inside another volume is a volume of its own, with its own serial number.
  DWORD first = 0, second = 0;
  if (!VolumeSerialOf(one, first) || !VolumeSerialOf(other, second))
    return MountMatchByRename(one, other);
  return first == second ? MountMatch::Same : MountMatch::Different;
}

}  // namespace platform
