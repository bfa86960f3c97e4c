/*
 * Derives a mutex name from the identity of an open directory, so that two handles of one
 * directory arrive at the same name, and opens the mutex under an access list built on the stack.
 * A step that fails returns nullptr before any mutex is asked for.
 */
#include "platform/windows/directory_mutex.h"

#include <cstddef>

namespace {

constexpr wchar_t kPrefix[] = L"Global\\NORKEL.LCK-";

// Eight digits are written whatever the value, 0x1A2B as 00001A2B, because the size of the name
// buffer counts on that width.
void PutHex(wchar_t*& out, DWORD value) {
  for (int shift = 28; shift >= 0; shift -= 4) *out++ = L"0123456789ABCDEF"[(value >> shift) & 0xF];
}

// Everyone: wait on the mutex and let go of it; nothing else.
bool MakeSecurity(SECURITY_DESCRIPTOR& descriptor, ACL* acl, DWORD aclSize) {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
    return false;
  const bool made =
      InitializeAcl(acl, aclSize, ACL_REVISION) &&
      AddAccessAllowedAce(acl, ACL_REVISION, SYNCHRONIZE | MUTEX_MODIFY_STATE, everyone) &&
      InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
      SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
  FreeSid(everyone);
  return made;
}

}  // namespace

HANDLE OpenDirectoryMutex(HANDLE directory) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(directory, &info)) return nullptr;
  // The prefix, the serial's eight digits, '-', the index's sixteen, the end.
  constexpr std::size_t kNameUnits = sizeof kPrefix / sizeof kPrefix[0] - 1 + 8 + 1 + 16 + 1;
  wchar_t name[kNameUnits];
  wchar_t* out = name;
  for (const wchar_t* p = kPrefix; *p != L'\0'; ++p) *out++ = *p;
  PutHex(out, info.dwVolumeSerialNumber);
  *out++ = L'-';
  PutHex(out, info.nFileIndexHigh);
  PutHex(out, info.nFileIndexLow);
  *out = L'\0';

  SECURITY_DESCRIPTOR descriptor;
  alignas(DWORD) unsigned char aclBytes[64];
  if (!MakeSecurity(descriptor, reinterpret_cast<ACL*>(aclBytes), sizeof aclBytes)) return nullptr;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  // Just the two granted rights are requested, since asking for full access would be refused on a
  // mutex another account made. The flags of 0 leave it unowned.
  return CreateMutexExW(&attributes, name, 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
}
