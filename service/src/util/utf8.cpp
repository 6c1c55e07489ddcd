/*
 * Checks, counts and cuts UTF-8 text. sequenceLength checks one sequence by its lead byte and its
 * continuation bytes, rejecting overlong forms, surrogates and values past U+10FFFF. validUtf8
 * walks the text sequence by sequence with it, and utf8Prefix steps by it so that it cuts only on
 * character boundaries.
 */
#include "util/utf8.hpp"

namespace nodara::svc {
namespace {

// Length of the well-formed sequence starting at s[i], 0 when malformed.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  auto cont = [&](std::size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 could only encode overlong two-byte forms, so two-byte leads start at 0xC2.
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    if (c == 0xE0 && b(i + 1) < 0xA0) return 0;  // overlong
    if (c == 0xED && b(i + 1) > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    if (c == 0xF0 && b(i + 1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(i + 1) > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  // Continuation bytes, 0xC0, 0xC1 and 0xF5 upward cannot start a sequence.
  return 0;
}

}  // namespace

bool validUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto n = sequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t utf8Length(std::string_view s) {
  std::size_t n = 0;
  // Counts every byte that is not a continuation byte, so "é" (C3 A9) counts once.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string utf8Prefix(std::string_view s, std::size_t maxChars) {
  std::size_t i = 0, chars = 0;
  while (i < s.size() && chars < maxChars) {
    auto n = sequenceLength(s, i);
    if (n == 0) n = 1;  // a stray byte counts as one character; callers validate first
    i += n;
    ++chars;
  }
  // utf8Prefix("héllo", 2) stops after 3 bytes and returns "hé".
  return std::string(s.substr(0, i));
}

}  // namespace nodara::svc
