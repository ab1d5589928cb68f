// File bytes to parser text: the UTF-8 check that lets clean files through without a copy must
// agree exactly with what lossy decoding leaves unchanged.

#include <gtest/gtest.h>

#include "file_bytes.h"
#include "varnel/parser.h"

namespace varnel::cli {
namespace {

// Valid exactly when lossy decoding changes nothing (inputs never start with a BOM here).
bool decodingKeeps(const std::string &bytes) {
  return decodeUtf8Lossy(bytes) == bytes;
}

void expectAgreement(const std::string &bytes) {
  const bool expected = decodingKeeps(bytes);
  ASSERT_EQ(isValidUtf8(bytes), expected) << testing::PrintToString(bytes);
  ASSERT_EQ(isValidUtf8Portable(bytes), expected) << testing::PrintToString(bytes);
}

TEST(Utf8Check, AgreesWithLossyDecodingOnEverySequenceAtEveryBlockOffset) {
  const unsigned char probes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                  0xC2, 0xD0, 0xDF, 0xE0, 0xED, 0xEE, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  std::vector<std::string> sequences;
  for (int a = 0; a < 256; ++a) {
    sequences.push_back(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b)
      sequences.push_back({static_cast<char>(a), static_cast<char>(b)});
    if (a < 0xC0)
      continue;
    for (unsigned char b : probes)
      for (unsigned char c : probes) {
        sequences.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        for (unsigned char d : probes)
          sequences.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                               static_cast<char>(d)});
      }
  }
  // Placed so that it starts, straddles and ends 16-byte blocks, and at the very end.
  for (const std::string &sequence : sequences)
    for (size_t offset : {0u, 1u, 13u, 14u, 15u, 16u, 29u, 31u}) {
      expectAgreement(std::string(offset, 'x') + sequence + std::string(20, 'y'));
      expectAgreement(std::string(offset, 'x') + sequence);
    }
}

TEST(Utf8Check, AgreesOnRandomMixturesOfCyrillicAndStrayBytes) {
  uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>(state >> 33);
  };
  const std::string pieces[] = {
      "Иванов ",  "a,b=",         "\n",           "€",        "😀", "\xD0", "\x80",
      "\xE2\x82", "\xF0\x9F\x98", "\xED\xA0\x80", "\xC0\xAF", "ё"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const unsigned count = next() % 40;
    for (unsigned i = 0; i < count; ++i)
      text += pieces[next() % std::size(pieces)];
    expectAgreement(text);
  }
}

TEST(PieceText, CleanBytesAreUsedInPlaceOthersDecoded) {
  struct Case {
    const char *name;
    std::string bytes;
    std::string text;
    bool inPlace;
  };
  const Case cases[] = {
      {"plain", "00:00.000000-1,CALL,0\n", "00:00.000000-1,CALL,0\n", true},
      {"file bom",
       "\xEF\xBB\xBF"
       "00:00.000000-1,CALL,0",
       "00:00.000000-1,CALL,0", true},
      {"empty", "", "", true},
      {"bom only", "\xEF\xBB\xBF", "", true},
      {"invalid",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b",
       false},
      {"bom and invalid", "\xEF\xBB\xBFИ\xD0", "И\xEF\xBF\xBD", false},
      // Only the file's first mark is dropped; a second one is text, also when decoding.
      {"two marks and invalid", "\xEF\xBB\xBF\xEF\xBB\xBF\xFF", "\xEF\xBB\xBF\xEF\xBF\xBD", false},
      {"two marks",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "a",
       "\xEF\xBB\xBF"
       "a",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string storage;
    const std::string_view text = pieceText(withoutByteOrderMark(c.bytes), storage);
    EXPECT_EQ(text, c.text);
    // Same as the engine's decoding of the whole file.
    EXPECT_EQ(text, decodeUtf8Lossy(c.bytes));
    const bool inside = text.data() >= c.bytes.data() &&
                        text.data() + text.size() <= c.bytes.data() + c.bytes.size();
    EXPECT_EQ(inside, c.inPlace);
  }
}

} // namespace
} // namespace varnel::cli
