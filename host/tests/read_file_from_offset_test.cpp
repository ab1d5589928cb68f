/*
 * Tests read_file_from_offset, where each call reads at most kChunk bytes from a byte offset and
 * returns the content decoded as UTF-8 together with the offset for the next call. The cases cover
 * the chunk size and offsets at or past the end, lossy decoding that keeps a byte order mark, and
 * holding back a character cut by the chunk boundary or by the file's end so that the next call
 * reads it whole. They also cover path trimming, reading while another stream keeps the file open
 * for writing, and the system's error texts.
 */
#include <gtest/gtest.h>

#include "test_support.h"

namespace varnel::host::testing {
namespace {

using nlohmann::json;
// 256 KiB, the most one call returns.
constexpr uint64_t kChunk = 262144;

struct Chunk {
  std::string content;
  uint64_t newOffset;
};

// The raw text is checked for "content" as the first key because parsing drops key order. On
// failure an empty Chunk is returned so the test goes on with the failed expectation recorded.
Chunk read(const fs::path &file, uint64_t offset) {
  CommandOutcome out = run("read_file_from_offset", {{"path", utf8(file)}, {"offset", offset}});
  EXPECT_TRUE(out.ok) << out.value;
  if (!out.ok)
    return {};
  json j = json::parse(out.value);
  EXPECT_EQ(out.value.rfind("{\"content\":", 0), 0u) << "content comes first";
  return {j["content"].get<std::string>(), j["new_offset"].get<uint64_t>()};
}

TEST(ReadFileFromOffset, OneReadOfAtMost256KiB) {
  TempDir dir;
  fs::path file = dir / "big.log";
  // The bytes repeat a..z, so a slice taken from the wrong place compares unequal.
  std::string bytes(1'000'000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>('a' + i % 26);
  writeBytes(file, bytes);

  struct Case {
    uint64_t offset;
    uint64_t length;
  };
  // Worked case: offset 999,990 yields the last 10 bytes. At or past the end (1,000,000, 1,000,005
  // and 2^40) the content is empty and new_offset equals the offset given, so new_offset is always
  // offset + length.
  const Case cases[] = {
      {0, kChunk},    {kChunk, kChunk},   {1'000'000 - 10, 10}, {999'999, 1},
      {1'000'000, 0}, {1'000'000 + 5, 0}, {7, kChunk},          {uint64_t{1} << 40, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset);
    Chunk chunk = read(file, c.offset);
    EXPECT_EQ(chunk.newOffset, c.offset + c.length);
    // substr is used only below the size because it throws past the end.
    EXPECT_EQ(chunk.content, c.offset < bytes.size() ? bytes.substr(c.offset, c.length) : "");
  }
}

TEST(ReadFileFromOffset, DecodesUtf8LossilyAndKeepsTheByteOrderMark) {
  struct Case {
    std::string bytes;
    std::string content;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  // Every invalid byte becomes one replacement character, except a cut sequence followed by more
  // text, which becomes one replacement character in total. In the last case é is kept and each of
  // the four bytes after it is replaced.
  const Case cases[] = {
      {"\xEF\xBB\xBFp=1", "\xEF\xBB\xBFp=1"},
      {"Привет", "Привет"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xE0\x80z", fffd + fffd + "z"},     // over-long: each byte replaced
      {"\xED\xA0\x80", fffd + fffd + fffd}, // surrogate
      {"\xF0\x9F\x98"
       "x",
       fffd + "x"}, // cut sequence inside the text: one U+FFFD
      {"\x80\x80", fffd + fffd},
      {"\xC3\xA9\xF4\x90\x80\x80", "\xC3\xA9" + fffd + fffd + fffd + fffd},
  };
  TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(json(c.content).dump());
    writeBytes(dir / "f.log", c.bytes);
    Chunk chunk = read(dir / "f.log", 0);
    EXPECT_EQ(chunk.content, c.content);
    // new_offset counts the input bytes, not the decoded ones, so replacements never shift the
    // position.
    EXPECT_EQ(chunk.newOffset, c.bytes.size());
  }
}

// A character cut by the end of one read is left whole for the next call instead of turning
// into two replacement characters.
TEST(ReadFileFromOffset, CharacterCutByTheChunkBoundaryIsReadWholeNextTime) {
  struct Case {
    std::string character;
    size_t bytesBeforeBoundary; // how many of its bytes fall into the first chunk
  };
  const Case cases[] = {
      {"я", 1}, {"€", 1}, {"€", 2}, {"😀", 1}, {"😀", 2}, {"😀", 3},
  };
  TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.character + " " + std::to_string(c.bytesBeforeBoundary));
    // For "€" (3 bytes) with 2 bytes before the boundary, head is 262,142 bytes. The first read
    // stops at 262,142, and the second returns "€tail" and ends at 262,142 + 3 + 4 = 262,149.
    std::string head(kChunk - c.bytesBeforeBoundary, 'a');
    writeBytes(dir / "f.log", head + c.character + "tail");
    Chunk first = read(dir / "f.log", 0);
    EXPECT_EQ(first.content, head);
    EXPECT_EQ(first.newOffset, head.size());
    Chunk second = read(dir / "f.log", first.newOffset);
    EXPECT_EQ(second.content, c.character + "tail");
    EXPECT_EQ(second.newOffset, head.size() + c.character.size() + 4);
  }
}

TEST(ReadFileFromOffset, CompleteCharacterAtTheBoundaryIsNotHeldBack) {
  TempDir dir;
  // "я" is 2 bytes and ends exactly at kChunk, so the first read takes it and leaves only "b".
  std::string bytes = std::string(kChunk - 2, 'a') + "я" + "b";
  writeBytes(dir / "f.log", bytes);
  Chunk first = read(dir / "f.log", 0);
  EXPECT_EQ(first.newOffset, kChunk);
  EXPECT_TRUE(first.content.ends_with("aя"));
}

// A writer that has not finished a character yet: its first bytes wait for the rest.
TEST(ReadFileFromOffset, UnfinishedCharacterAtTheEndWaitsForTheRest) {
  TempDir dir;
  fs::path file = dir / "live.log";
  // The file ends with a lead byte: the read stops before it instead of emitting a replacement
  // character.
  writeBytes(file, "ab\xD1");
  Chunk first = read(file, 0);
  EXPECT_EQ(first.content, "ab");
  EXPECT_EQ(first.newOffset, 2u);
  // Rewriting the file adds the missing continuation byte and a newline, so reading from offset 2
  // yields the whole character, and offset 5 is the new length.
  writeBytes(file, "ab\xD1\x8F\n");
  Chunk second = read(file, first.newOffset);
  EXPECT_EQ(second.content, "я\n");
  EXPECT_EQ(second.newOffset, 5u);
}

TEST(ReadFileFromOffset, PathIsTrimmed) {
  TempDir dir;
  writeBytes(dir / "f.log", "x");
  // Spaces, newline and tab around the path are trimmed before it is opened.
  Chunk chunk = read(fs::u8path(" \n" + utf8(dir / "f.log") + "\t "), 0);
  EXPECT_EQ(chunk.content, "x");
}

TEST(ReadFileFromOffset, ReadsAFileThatAnotherWriterHoldsOpen) {
  TempDir dir;
  fs::path file = dir / "open.log";
  // The stream stays open across both reads, so the command must open a file that is still held
  // for writing.
  std::ofstream writer(file, std::ios::binary);
  writer << "first\n";
  writer.flush();
  Chunk chunk = read(file, 0);
  EXPECT_EQ(chunk.content, "first\n");
  writer << "second\n";
  writer.flush();
  EXPECT_EQ(read(file, chunk.newOffset).content, "second\n");
}

TEST(ReadFileFromOffset, FailuresGiveTheSystemText) {
  TempDir dir;
  writeBytes(dir / "f.log", "x");
  auto call = [&](const fs::path &p, uint64_t offset) {
    return run("read_file_from_offset", {{"path", utf8(p)}, {"offset", offset}});
  };
  // A missing file gives ENOENT, or Windows code 2.
  expectOsError(call(dir / "missing.log", 0), ENOENT, 2);
#ifndef _WIN32
  expectOsError(call(dir.path(), 0), EISDIR, 0);
  // Offsets this large are refused by the system with EINVAL, whereas 2^40 counted as past the end
  // and returned nothing.
  expectOsError(call(dir / "f.log", uint64_t{1} << 63), EINVAL, 0);
  expectOsError(call(dir / "f.log", UINT64_MAX), EINVAL, 0);
#else
  expectOsError(call(dir.path(), 0), 0, 5); // access denied
#endif
}

} // namespace
} // namespace varnel::host::testing
