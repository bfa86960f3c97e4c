#include "platform/windows/file_security.h"

#include <aclapi.h>
#include <windows.h>

#include "platform/windows/win_types.h"
#include "platform/windows/windows_errors.h"

namespace {

// Room for the user's SID (68 bytes at most, SECURITY_MAX_SID_SIZE) and the
// ACL of its one ACE.
constexpr DWORD kSidRoom = 68;
// ACCESS_ALLOWED_ACE already counts the first four bytes of the SID, so the sum, 8 + 12 + 68 = 88,
// is four more than the longest SID needs.
constexpr DWORD kAclRoom = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + kSidRoom;

// The members point at one another: attributes to descriptor, descriptor to acl. They must stay at
// one address for as long as the attributes are in use, so a copy would still lead to the
// original.
struct Private {
  bool tried = false;
  bool made = false;
  alignas(DWORD) unsigned char user[sizeof(TOKEN_USER) + kSidRoom];
  alignas(DWORD) unsigned char acl[kAclRoom];
  SECURITY_DESCRIPTOR descriptor;
  SECURITY_ATTRIBUTES attributes;
};

Private priv;

// The SID of the user the run is, or nullptr when it cannot be told.
PSID RunUser() {
  static bool tried = false, known = false;
  if (!tried) {
    tried = true;
    HANDLE token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      DWORD size = 0;
      known = GetTokenInformation(token, TokenUser, priv.user, sizeof priv.user, &size) != FALSE;
      CloseHandle(token);
    }
  }
  return known ? reinterpret_cast<TOKEN_USER*>(priv.user)->User.Sid : nullptr;
}

bool MakePrivate() {
  PSID sid = RunUser();
  if (sid == nullptr) return false;
  auto* acl = reinterpret_cast<ACL*>(priv.acl);
  return InitializeAcl(acl, kAclRoom, ACL_REVISION) &&
         AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
         InitializeSecurityDescriptor(&priv.descriptor, SECURITY_DESCRIPTOR_REVISION) &&
         SetSecurityDescriptorDacl(&priv.descriptor, TRUE, acl, FALSE) &&
         SetSecurityDescriptorControl(&priv.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}

const Private* PrivateSecurity() {
  if (!priv.tried) {
    // Set before the attempt, so a failure is remembered too and later calls get nullptr without
    // asking for the token again.
    priv.tried = true;
    priv.made = MakePrivate();
    priv.attributes = {sizeof priv.attributes, &priv.descriptor, FALSE};
  }
  return priv.made ? &priv : nullptr;
}

// What a file system that keeps no security answers.
bool NoSecurityHere(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

}  // namespace

void* PrivateFileSecurity() {
  const Private* p = PrivateSecurity();
  return p != nullptr ? const_cast<SECURITY_ATTRIBUTES*>(&p->attributes) : nullptr;
}

void MakeFilePrivate(HostHandle handle) {
  const Private* p = PrivateSecurity();
  if (p == nullptr) return;
  // SetSecurityInfo takes a bare ACL and sees none of the descriptor's control bits, so protection
  // has to be asked for again here.
  SetSecurityInfo(Win(handle), SE_FILE_OBJECT,
                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                  const_cast<ACL*>(reinterpret_cast<const ACL*>(p->acl)), nullptr);
}

DosError GiveFileSecurity(HostHandle handle, HostHandle fromHandle) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = GetSecurityInfo(Win(fromHandle), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor);
  if (error == ERROR_SUCCESS) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION inheritance = (control & SE_DACL_PROTECTED) != 0
                                                 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                 : UNPROTECTED_DACL_SECURITY_INFORMATION;
    error = SetSecurityInfo(Win(handle), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance,
                            nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
  }
  if (error == ERROR_SUCCESS || NoSecurityHere(error)) return kDosNoError;
  return DosErrorFromWindows(error);
}

bool OwnedByTheRunOrTheSystem(HostHandle handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetSecurityInfo(Win(handle), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                      &owner, nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return NoSecurityHere(error);
  const PSID user = RunUser();
  const bool owned = owner != nullptr && ((user != nullptr && EqualSid(owner, user)) ||
                                          IsWellKnownSid(owner, WinLocalSystemSid) ||
                                          IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
  LocalFree(descriptor);
  return owned;
}
