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
