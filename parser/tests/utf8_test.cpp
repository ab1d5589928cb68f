// Lossy UTF-8 decoding (as TextDecoder('utf-8') does it) and UTF-16 lengths.

#include <gtest/gtest.h>

#include "test_util.h"

using namespace varnel;

namespace {
const std::string R = "\xEF\xBF\xBD"; // U+FFFD
const std::string BOM = "\xEF\xBB\xBF";
} // namespace

// Each maximal subpart becomes one U+FFFD. In E0 80 AF, the E0 needs a second byte from A0 to BF,
// so E0, 80 and AF each become one replacement. In C3 E2 82 AC, a lead byte cuts the C3 short,
// which gives one replacement followed by €.
TEST(Utf8Decode, ReplacementByMaximalSubpart) {
  struct Case {
    const char *name;
    std::string bytes, text;
  };
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"BOM alone", BOM, ""},
      {"leading BOM dropped", BOM + "a", "a"},
      {"only the first BOM dropped", BOM + BOM + "a", BOM + "a"},
      {"BOM later kept", "a" + BOM, "a" + BOM},
      {"truncated BOM", "\xEF\xBB", R},
      {"valid multi-byte text", "Я€😀", "Я€😀"},
      {"lone continuation byte", "a\x80z", "a" + R + "z"},
      {"overlong two-byte form", "\xC0\xAF", R + R},
      {"overlong three-byte form", "\xE0\x80\xAF", R + R + R},
      {"surrogate", "\xED\xA0\x80", R + R + R},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"invalid lead bytes", "\xF5\xFF\xFE", R + R + R},
      {"truncated four-byte sequence at the end", "\xF0\x9F\x98", R},
      {"truncated sequence before ASCII",
       "\xF0\x9F\x98"
       "A",
       R + "A"},
      {"truncated two-byte sequence before a lead", "\xC3\xE2\x82\xAC", R + "€"},
      {"lead byte at the end", "ab\xC3", "ab" + R},
      {"long ASCII run with one bad byte", std::string(40, 'x') + "\xFF" + std::string(9, 'y'),
       std::string(40, 'x') + R + std::string(9, 'y')},
  };
  // The string starts non-empty so the test shows that decodeUtf8LossyInto replaces the target's
  // contents rather than appending to them.
  std::string reused = "left over from an earlier file";
  for (const auto &c : cases) {
    EXPECT_EQ(decodeUtf8Lossy(c.bytes), c.text) << c.name;
    decodeUtf8LossyInto(c.bytes, reused);
    EXPECT_EQ(reused, c.text) << c.name;
  }
}

// Only a leading byte-order mark is dropped, so both texts parse to identical JSON.
TEST(Utf8Decode, BomFileGivesSameRecordsAsWithout) {
  const std::string body = "45:31.831006-1520,TLOCK,4,Usr=a\n45:32.000001-0,CALL,1\n";
  const auto withBom = testutil::parse(decodeUtf8Lossy(BOM + body));
  const auto without = testutil::parse(decodeUtf8Lossy(body));
  EXPECT_EQ(testutil::toJson(withBom), testutil::toJson(without));
  ASSERT_EQ(withBom.size(), 2u);
  EXPECT_EQ(withBom[0].eventName, "TLOCK");
}

// Characters outside the Basic Multilingual Plane take a surrogate pair: aЯ€😀 plus a line feed is
// 1+1+1+2+1 = 6 units, and the mark U+FEFF counts as one.
TEST(Utf16Length, CountsCodeUnits) {
  const std::vector<std::pair<std::string, size_t>> cases = {
      {"", 0}, {"abc", 3}, {"Я", 1}, {"€", 1}, {"😀", 2}, {"aЯ€😀\n", 6}, {BOM, 1}};
  for (const auto &[text, units] : cases)
    EXPECT_EQ(utf16Length(text), units) << text;
}
