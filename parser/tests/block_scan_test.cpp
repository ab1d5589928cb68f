// The block-at-a-time searches agree with a byte-by-byte reading wherever the hits fall against
// the block edges: line feeds, commas of the first line, record-start lines, lock words.

#include <random>

#include <gtest/gtest.h>

#include "byte_scan.h"
#include "js_text.h"
#include "record.h"
#include "test_util.h"

using namespace varnel;

namespace {

std::string randomText(std::mt19937 &rng, size_t len, std::string_view alphabet) {
  std::string s(len, ' ');
  for (char &c : s)
    c = alphabet[rng() % alphabet.size()];
  return s;
}

TEST(BlockScan, LineFeedsAndPlainValueEndsAtEveryOffset) {
  std::mt19937 rng(7);
  for (size_t len = 0; len <= 150; ++len) {
    const std::string text = randomText(rng, len, "ab\n,=\r\xD0");
    for (size_t from = 0; from <= len; ++from) {
      std::vector<size_t> expected, got;
      for (size_t i = from; i < len; ++i)
        if (text[i] == '\n')
          expected.push_back(i);
      detail::ByteScanner scan(text.data(), text.size(), '\n', from);
      for (size_t at = scan.next(); at < len; at = scan.next())
        got.push_back(at);
      ASSERT_EQ(got, expected) << "len " << len << " from " << from;

      size_t end = from;
      while (end < len && text[end] != ',' && text[end] != '\n')
        ++end;
      ASSERT_EQ(detail::findEither(text, from, ',', '\n'), end)
          << "len " << len << " from " << from;
    }
  }
}

TEST(BlockScan, FirstLineCutAtCommasWhereverTheyFall) {
  // Pieces of many lengths put the three commas and the line feed on both sides of the edges.
  std::mt19937 rng(11);
  for (int round = 0; round < 3000; ++round) {
    std::string line = randomText(rng, rng() % 40, "0123456789:.-x ");
    const int commas = static_cast<int>(rng() % 5);
    for (int c = 0; c < commas; ++c)
      line += ',' + randomText(rng, rng() % 20, "ABC \t");
    std::string text = line;
    if (rng() % 2)
      text += '\n' + randomText(rng, rng() % 40, "a,=\n");

    std::vector<std::string_view> pieces;
    const std::string_view first(text.data(), line.size());
    size_t start = 0;
    for (size_t i = 0; i <= first.size() && pieces.size() < 3; ++i) {
      if (i == first.size() || first[i] == ',') {
        pieces.push_back(first.substr(start, i - start));
        start = i + 1;
      }
    }
    const detail::FirstLine got = detail::readFirstLine(text);
    SCOPED_TRACE(text);
    EXPECT_EQ(got.eventId, pieces[0]);
    EXPECT_EQ(got.eventName, pieces.size() > 1 ? detail::jsTrim(pieces[1]) : std::string_view());
    EXPECT_EQ(got.level, pieces.size() > 2 ? detail::jsTrim(pieces[2]) : std::string_view());
  }
}

TEST(BlockScan, RecordStartRejectsEveryWrongByte) {
  // Each byte of the prefix replaced by characters next to the expected ones: only a digit where
  // a digit stands (or the same punctuation) keeps the line a record start.
  const std::string good = "45:31.831006-1520,CALL,1,Usr=A";
  const std::string probes = "/09:;.,- aZ~";
  for (size_t pos = 0; pos < 14; ++pos) {
    for (char probe : probes) {
      std::string line = good;
      line[pos] = probe;
      const char expectedChar = good[pos];
      const bool digitSlot = detail::isAsciiDigit(expectedChar);
      const bool stillStart = digitSlot ? detail::isAsciiDigit(probe) : probe == expectedChar;
      const auto events = testutil::parse(line + "\n" + good + "\n");
      ASSERT_EQ(events.size(), 2u) << line;
      EXPECT_EQ(events[0].eventName == "_UNPARSED", !stillStart)
          << "byte " << pos << " = " << probe;
    }
  }
  // Shorter than the prefix, the last digit of the duration missing: a continuation line.
  for (std::string line : {"45:31.831006-", "45:31.831006", "45:31.831006-x1"}) {
    const auto events = testutil::parse(good + "\n" + line);
    ASSERT_EQ(events.size(), 1u) << line;
    EXPECT_EQ(events[0].rawLog, good + "\n" + line);
  }
}

TEST(BlockScan, LockWordsOfExceptionsAtEveryOffset) {
  const std::string head = "45:31.831006-1520,EXCP,1,Descr='";
  struct Case {
    std::string word;
    bool lock;
  };
  const std::vector<Case> cases = {
      {"DEADLOCK", true}, {"Взаимоблокировка", true}, {"БЛОКИРОВКА", true}, {"Lock Request", true},
      {"err 1205", true}, {"x1222y", true},           {"HYT00", true},      {"deadlok", false},
      {"блокиро", false}, {"lock_request", false},    {"1202", false},      {"HYT0", false}};
  for (const auto &c : cases) {
    for (size_t pad = 0; pad < 40; ++pad) {
      // Cyrillic filler keeps the two-byte pre-check busy on both sides of the word.
      std::string filler;
      for (size_t k = 0; k < pad; ++k)
        filler += (k % 3 == 0) ? "в" : (k % 3 == 1) ? "б" : "d";
      for (const bool atEnd : {false, true}) {
        const std::string text = head + filler + c.word + (atEnd ? "" : "' и далее'");
        const JournalEvent e = testutil::parseOne(text);
        ASSERT_EQ(e.isLockIncident, c.lock)
            << c.word << " after " << pad << " filler, end " << atEnd;
      }
    }
  }
}

} // namespace

namespace {

// Byte-by-byte lossy decoding the way TextDecoder('utf-8') states it, for comparison.
std::string referenceDecode(std::string_view in) {
  auto put = [](std::string &out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  std::string out;
  size_t i = in.size() >= 3 && in.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  uint32_t cp = 0;
  int needed = 0, seen = 0;
  unsigned lower = 0x80, upper = 0xBF;
  for (; i < in.size(); ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (needed == 0) {
      if (b < 0x80) {
        put(out, b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        lower = b == 0xE0 ? 0xA0 : 0x80;
        upper = b == 0xED ? 0x9F : 0xBF;
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        lower = b == 0xF0 ? 0x90 : 0x80;
        upper = b == 0xF4 ? 0x8F : 0xBF;
        needed = 3;
        cp = b & 0x07;
      } else {
        put(out, 0xFFFD);
      }
      continue;
    }
    if (b < lower || b > upper) {
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      put(out, 0xFFFD);
      --i; // the byte starts over
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      put(out, cp);
      needed = seen = 0;
    }
  }
  if (needed)
    put(out, 0xFFFD);
  return out;
}

TEST(BlockScan, LossyDecodingMatchesByteByByteDecoding) {
  // Mostly Cyrillic and ASCII, the sixteen-byte fast path's texts, with every kind of fault
  // dropped in at random places: stray continuation bytes, cut and overlong sequences, leads
  // in the last byte of a window, three- and four-byte characters.
  const std::vector<std::string> pieces = {
      "a",        "\n",       "\xD0\xB0", "\xD1\x8F", "\xC2\xA0", "\xDF\xBF",         "\x80",
      "\xBF",     "\xC2",     "\xDF",     "\xC0\xAF", "\xC1\xBF", "\xE2\x82\xAC",     "\xE2\x82",
      "\xE0\x80", "\xED\xA0", "\xEF",     "\xF0\x9F", "\xF4\x90", "\xF0\x9F\x98\x80", "\xF5",
      "\xFF"};
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const size_t count = rng() % 60;
    const bool clean = round % 3 == 0; // valid text only, long fast-path runs
    for (size_t k = 0; k < count; ++k) {
      const size_t pick = rng() % 100;
      if (pick < 45)
        bytes += pieces[2 + rng() % 2]; // Cyrillic letters
      else if (pick < 85 || clean)
        bytes += pieces[rng() % 2];
      else
        bytes += pieces[rng() % pieces.size()];
    }
    ASSERT_EQ(decodeUtf8Lossy(bytes), referenceDecode(bytes)) << testing::PrintToString(bytes);
  }
}

} // namespace
