// The DOS error numbers that the host's failures are reported as. Every
// platform call that fails turns the host's own error into one of these,
// through the one table of its realisation (posix/errno_to_dos.cpp,
// windows/windows_errors.cpp) or, where a call's own rule says so (a link
// refused, a name that leads nowhere), as that call decides; callers only
// ever see DOS numbers.
#pragma once

#include <cstdint>

constexpr std::uint16_t kDosFileNotFound = 2;
constexpr std::uint16_t kDosPathNotFound = 3;
constexpr std::uint16_t kDosTooManyOpenFiles = 4;
constexpr std::uint16_t kDosAccessDenied = 5;
constexpr std::uint16_t kDosOutOfMemory = 8;
constexpr std::uint16_t kDosNoMoreFiles = 18;
constexpr std::uint16_t kDosSharingViolation = 32;
constexpr std::uint16_t kDosLockViolation = 33;
constexpr std::uint16_t kDosFileExists = 80;
constexpr std::uint16_t kDosDiskFull = 101;
constexpr std::uint16_t kDosGeneralFailure = 162;
