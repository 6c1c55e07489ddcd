#include "core/utf8.h"

#include <gtest/gtest.h>

namespace nodara {
namespace {

TEST(Utf8, EachMaximalInvalidSubpartBecomesOneReplacementCharacter) {
  struct Case {
    std::string in, out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xC3", r},                              // truncated at the end
      {"\xE2\x82" "x", r + "x"},                // truncated three-byte sequence: one replacement
      {"\xED\xA0\x80", r + r + r},              // encoded surrogate
      {"\xC0\xAF", r + r},                      // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},      // above U+10FFFF
      {std::string("nul\0ok", 6), std::string("nul\0ok", 6)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(Utf8, Utf16RoundTripsAndReplacesUnpairedSurrogates) {
  EXPECT_EQ(utf16_to_utf8_lossy(u"Projeto \u00e7 \U0001F600"), "Projeto \xC3\xA7 \xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_to_utf16("Projeto \xC3\xA7 \xF0\x9F\x98\x80"), u"Projeto \u00e7 \U0001F600");
  const std::u16string lone_high{u'a', static_cast<char16_t>(0xD800), u'b'};
  const std::u16string lone_low{static_cast<char16_t>(0xDC00)};
  EXPECT_EQ(utf16_to_utf8_lossy(lone_high), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf16_to_utf8_lossy(lone_low), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8_to_utf16("\xFF"), u"\uFFFD");
}

}  // namespace
}  // namespace nodara
