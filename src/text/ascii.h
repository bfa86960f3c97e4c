// The control bytes and letters the program's text rules are made of, named
// once: CR and LF end lines, 0x1A ends a text, spaces and tabs separate words.
#pragma once

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kEndOfText = 0x1A;
constexpr unsigned char kSpace = 0x20;
constexpr unsigned char kTab = 0x09;

// ASCII upper case: only a to z change; bytes from 0x80 up mean different
// letters in different code pages and are never folded.
constexpr unsigned char UpperCaseChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 0x20) : c;
}
