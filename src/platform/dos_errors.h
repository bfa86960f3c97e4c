// The DOS error numbers that the host's failures are reported as. Every
// platform call that fails turns the host's own error into one of these,
// through the one table of its realisation (posix/errno_to_dos.cpp,
// windows/windows_errors.cpp) or, where a call's own rule says so (a link
// refused, a name that leads nowhere), as that call decides; callers only
// ever see DOS numbers. A DosError that is false is no failure.
#pragma once

#include <cstdint>

struct [[nodiscard]] DosError {
  std::uint16_t code = 0;

  constexpr explicit operator bool() const { return code != 0; }
  friend constexpr bool operator==(DosError, DosError) = default;
};

// The exit status a failure gives: its number, which fits eight bits.
[[nodiscard]] constexpr std::uint8_t StatusOf(DosError code) {
  return static_cast<std::uint8_t>(code.code);
}

// INT 21h's extended error codes below 100; above, the run-time library's
// numbers: 101 a disk write error, 150 plus the device's code a critical
// error (162: general failure).
constexpr DosError kDosNoError{};
constexpr DosError kDosFileNotFound{2};
constexpr DosError kDosPathNotFound{3};
constexpr DosError kDosTooManyOpenFiles{4};
constexpr DosError kDosAccessDenied{5};
constexpr DosError kDosOutOfMemory{8};
constexpr DosError kDosNoMoreFiles{18};
constexpr DosError kDosSharingViolation{32};
constexpr DosError kDosLockViolation{33};
constexpr DosError kDosFileExists{80};
constexpr DosError kDosDiskFull{101};
constexpr DosError kDosGeneralFailure{162};
