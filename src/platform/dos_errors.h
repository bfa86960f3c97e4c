// The DOS error numbers that the host's failures are reported as. Every
// platform call that fails turns its errno into one of these through the one
// table in dos_errors.cpp, so callers only ever see DOS numbers.
#pragma once

#include <cstdint>

constexpr std::uint16_t kDosFileNotFound = 2;
constexpr std::uint16_t kDosAccessDenied = 5;
constexpr std::uint16_t kDosNoMoreFiles = 18;
constexpr std::uint16_t kDosGeneralFailure = 162;

// DOS number for a host errno; unknown errors are a general failure.
std::uint16_t DosErrorFromErrno(int hostErrno);
