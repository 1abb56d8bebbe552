// Whether a file can be changed by the running user alone, on Windows: its owner and the entries
// of its access list that allow writing.
#include <windows.h>
// after windows.h
#include <accctrl.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "platform/nt_file_win32.h"
#include "platform/process.h"
#include "platform/text_win32.h"

namespace platform {

namespace {

using win32::Utf8FromWide;
using win32::WideFromUtf8;

// The rights of an access-list entry that let its trustee change the file or who may.
constexpr ACCESS_MASK kChangingRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Returns the running process's user SID as bytes, or an empty vector when the token or its user
// cannot be read. The first GetTokenInformation call only learns the buffer size.
std::vector<BYTE> UserSid() {
  std::vector<BYTE> sid;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return sid;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(user);
    sid.assign(bytes, bytes + GetLengthSid(user));
  }
  CloseHandle(token);
  return sid;
}

// Builds a built-in SID of `type` in a buffer of the largest SID size, then cuts it to its real
// length. Returns an empty vector on failure.
std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
  std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!CreateWellKnownSid(type, nullptr, sid.data(), &size))
    return {};
  sid.resize(size);
  return sid;
}

// An empty SID never matches, so a SID that could not be built never excuses an owner or an entry.
bool Same(PSID sid, std::vector<BYTE>& other) {
  return !other.empty() && EqualSid(sid, other.data());
}

// The trustee's account name, or its SID as text.
std::string Named(PSID sid) {
  wchar_t name[256];
  wchar_t domain[256];
  DWORD nameSize = 256;
  DWORD domainSize = 256;
  SID_NAME_USE use;
  // On success domainSize holds the domain's length, so an empty domain leaves the bare account
  // name.
  if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
    return Utf8FromWide(domainSize > 0 ? std::wstring(domain) + L"\\" + name : name);
  wchar_t* text = nullptr;
  std::string shown = "?";
  if (ConvertSidToStringSidW(sid, &text)) {
    shown = Utf8FromWide(text);
    LocalFree(text);
  }
  return shown;
}

}  // namespace

std::string WhyOthersMayChange(const std::string& path) {
  PSID owner = nullptr;
  PACL access = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD failed = GetNamedSecurityInfoW(WideFromUtf8(path).c_str(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                             &owner, nullptr, &access, nullptr, &descriptor);
  if (failed != ERROR_SUCCESS)
    return path + " ist nicht lesbar: " + win32::ReasonOfWin32Error(failed);
  std::vector<BYTE> user = UserSid();
  std::vector<BYTE> administrators = WellKnownSid(WinBuiltinAdministratorsSid);
  std::vector<BYTE> system = WellKnownSid(WinLocalSystemSid);
  std::vector<BYTE> ownerRights = WellKnownSid(WinCreatorOwnerRightsSid);
  BOOL isAdministrator = FALSE;
  if (!administrators.empty())
    CheckTokenMembership(nullptr, administrators.data(), &isAdministrator);

  std::string why;
  // The owner must be the user, or the Administrators group when this process is a member of it.
  if (owner == nullptr || !(Same(owner, user) || (isAdministrator && Same(owner, administrators))))
    why = path + " gehört nicht Ihnen (Eigentümer " + (owner ? Named(owner) : "?") + ")";
  else if (access == nullptr)
    why = path + " dürfen alle ändern (keine Zugriffsliste)";
  // The loop runs only while no reason has been found, which also keeps it from reading a null
  // access list.
  for (DWORD i = 0; why.empty() && i < access->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(access, i, &entry))
      continue;
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
    // Only allow entries that apply to the file itself count; deny entries and inherit-only
    // entries are skipped.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0)
      continue;
    const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    // The trustee's SID begins at SidStart inside the entry.
    PSID trustee = const_cast<DWORD*>(&allowed->SidStart);
    // An entry is passed over when it grants no changing right, or when its trustee is the user,
    // Administrators, the local system or owner rights. The first other trustee becomes the
    // reason.
    if ((allowed->Mask & kChangingRights) == 0 || Same(trustee, user) ||
        Same(trustee, administrators) || Same(trustee, system) || Same(trustee, ownerRights))
      continue;
    why = path + " darf auch " + Named(trustee) + " ändern";
  }
  // owner and access point into the descriptor, so it is freed only after Named has read them.
  LocalFree(descriptor);
  return why;
}

}  // namespace platform
