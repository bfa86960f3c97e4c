/*
 * Turns the UTF-16 arguments into a byte-per-unit argv and remembers each pair, so that a pointer
 * into the byte text can be traced back to its original units. HostArgumentsFromUtf16 must have
 * succeeded before ArgumentUtf16 can find anything.
 */
#include "platform/arguments.h"

#include <cstdint>
#include <cwchar>

#include "platform/memory.h"
#include "platform/windows/argument_text.h"
#include "platform/windows/name_text.h"

namespace {

struct Argument {
  char* text;
  const wchar_t* units;
  std::size_t length;
};

Argument* arguments = nullptr;
int argumentCount = 0;

}  // namespace

char** HostArgumentsFromUtf16(int argc, wchar_t** wide) {
  const auto count = static_cast<std::size_t>(argc);
  // One more entry than there are arguments, for the closing null pointer.
  auto** argv = static_cast<char**>(HostAllocate((count + 1) * sizeof(char*)));
  arguments = static_cast<Argument*>(HostAllocate(count * sizeof(Argument)));
  if (argv == nullptr || arguments == nullptr) return nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t length = std::wcslen(wide[i]);
    auto* text = static_cast<char*>(HostAllocate(length + 1));
    if (text == nullptr) return nullptr;
    for (std::size_t at = 0; at < length; ++at)
      text[at] = ShownByteOf(static_cast<std::uint16_t>(wide[i][at]));
    text[length] = '\0';
    // Keeps the caller's wide string itself, so it must outlive later lookups.
    arguments[i] = {text, wide[i], length};
    argv[i] = text;
  }
  argv[count] = nullptr;
  // Set last, so lookups never see a partly filled table.
  argumentCount = argc;
  return argv;
}

const wchar_t* ArgumentUtf16(const char* text) {
  // Addresses, since text may lie in no argument at all.
  const auto at = reinterpret_cast<std::uintptr_t>(text);
  for (int i = 0; i < argumentCount; ++i) {
    const Argument& a = arguments[i];
    const auto start = reinterpret_cast<std::uintptr_t>(a.text);
    // The end is included, so a pointer to the NUL is found too; text 3 bytes into an argument
    // gives units + 3.
    if (at >= start && at <= start + a.length) return a.units + (at - start);
  }
  return nullptr;
}
