// A journal file read in pieces parses exactly like the whole file.

#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "file_bytes.h"
#include "journal_generator.h"
#include "text_segments.h"
#include "varnel/event_json.h"
#include "varnel/parser.h"

namespace varnel::cli {
namespace {

using test::TempDir;
using test::writeFile;

// One JSON line per event, so the whole-text and piece-by-piece parses compare as plain strings.
std::string recordsJson(const std::vector<JournalEvent> &events) {
  std::string out;
  for (const JournalEvent &event : events) {
    appendEventJson(out, event);
    out += '\n';
  }
  return out;
}

// Reads a file through JournalFileReader with the given piece size and returns copies of all
// pieces; an empty piece from next marks the end, so an empty file gives no pieces.
std::vector<std::string> readPieces(const std::string &path, size_t pieceBytes) {
  JournalFileReader reader(pieceBytes);
  std::string error;
  // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions returning
  // void.
  EXPECT_TRUE(reader.open(path, error)) << error;
  std::vector<std::string> pieces;
  for (;;) {
    std::string_view piece;
    EXPECT_TRUE(reader.next(piece, error)) << error;
    if (piece.empty())
      break;
    pieces.emplace_back(piece);
  }
  return pieces;
}

TEST(TextPieces, PiecesParseLikeTheWholeText) {
  // Puts a carriage return before every line feed, e.g. "a\nb" becomes "a\r\nb".
  auto crlf = [](const std::string &text) {
    std::string out;
    for (char c : text) {
      if (c == '\n')
        out += '\r';
      out += c;
    }
    return out;
  };
  const std::string journal = generateJournalText(17, 400000);
  // Holds a line before any record, blank lines, two lines inside a quoted value that look like
  // record starts but fail the check (no hyphen, one-digit minutes) and no final line feed.
  const std::string tricky = "stray line before any record\n\n"
                             "00:01.000000-5,CALL,0,Context='\n"
                             "10:00.000000 not a start: no hyphen digit\n"
                             "1:00.000000-5 not a start either'\n"
                             "\n"
                             "00:02.000000-5,EXCP,0,Descr='a\n"
                             "'\n"
                             "00:03.000000-5,CONN,0,Txt=x\n"
                             "\n"
                             "00:04.000000-5,CONN,0,Txt=y";
  struct Case {
    const char *name;
    std::string text;
  };
  const Case cases[] = {{"generated", journal},
                        {"generated crlf", crlf(journal)},
                        {"orphan, blank and look-alike lines", tricky},
                        {"tricky crlf", crlf(tricky)},
                        {"trailing line feed", tricky + "\n"},
                        {"byte-order mark", "\xEF\xBB\xBF" + tricky}};
  JournalFileInfo info;
  // The same file info for the whole parse and for each piece, so the records compare equal.
  info.name = "25011510.log";
  TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / "25011510.log", c.text);
    const std::string whole = recordsJson(parseJournalText(decodeUtf8Lossy(c.text), info));
    ASSERT_FALSE(whole.empty());
    // From 1-byte reads up to one read of the whole text, the last giving a single piece.
    for (size_t pieceBytes : {size_t{1}, size_t{40}, size_t{100}, size_t{4096}, c.text.size()}) {
      SCOPED_TRACE(pieceBytes);
      const std::vector<std::string> pieces = readPieces(dir / "25011510.log", pieceBytes);
      std::string parsed;
      for (size_t i = 0; i < pieces.size(); ++i) {
        // Each piece after the first must begin at a record-start line, i.e. the reader cut just
        // before one.
        if (i > 0)
          EXPECT_TRUE(isRecordStartLine(pieces[i])) << pieces[i];
        parsed += recordsJson(parseJournalText(pieces[i], info));
      }
      EXPECT_EQ(parsed, whole);
      // Small reads must really split the text, into at least three pieces.
      if (pieceBytes < 100)
        EXPECT_GE(pieces.size(), 3u);
    }
  }
}

TEST(TextPieces, CutsOnlyBeforeRecordStartLines) {
  // a is 17 bytes, b 22 and c 16 with no final line feed, so the 16- and 17-byte reads fall just
  // under and on the first record's length.
  const std::string a = "00:01.000000-5,A\n";
  const std::string b = "00:02.000000-5,B\nmore\n";
  const std::string c = "00:03.000000-5,C";
  struct Case {
    const char *name;
    std::string text;
    size_t minPieces; // with the smallest buffer
  };
  const Case cases[] = {
      {"three records", a + b + c, 2},
      {"a look-alike line stays with its record", a + "12:34.567890-\n" + b + c, 2},
      {"text before the first record stays in front", "x\n" + a + b + c, 2},
      {"empty", "", 0},
  };
  TempDir dir;
  for (const Case &t : cases) {
    SCOPED_TRACE(t.name);
    writeFile(dir / "x.log", t.text);
    for (size_t pieceBytes : {16, 17, 20, 33, 1000}) {
      SCOPED_TRACE(pieceBytes);
      const std::vector<std::string> pieces = readPieces(dir / "x.log", pieceBytes);
      std::string joined;
      for (size_t i = 0; i < pieces.size(); ++i) {
        joined += pieces[i];
        if (i > 0)
          EXPECT_TRUE(isRecordStartLine(pieces[i])) << pieces[i];
      }
      // Pieces are raw bytes here, so joined they must rebuild the file exactly.
      EXPECT_EQ(joined, t.text);
      if (pieceBytes == 16)
        EXPECT_GE(pieces.size(), t.minPieces);
    }
  }
  struct Line {
    const char *text;
    bool start;
  };
  // "45:31.831006-1" is the shortest accepted line at 14 characters; a missing digit after the
  // hyphen, a comma for the point, one-digit minutes or letters are each refused.
  const Line lines[] = {{"45:31.831006-1520,TLOCK", true}, {"45:31.831006-1", true},
                        {"45:31.831006-", false},          {"45:31,831006-1", false},
                        {"4:31.831006-12", false},         {"ab:31.831006-1", false}};
  for (const Line &line : lines)
    EXPECT_EQ(isRecordStartLine(line.text), line.start) << line.text;
}

TEST(TextPieces, MissingFileIsNamedWithTheSystemReason) {
  TempDir dir;
  JournalFileReader reader;
  std::string error;
  EXPECT_FALSE(reader.open(dir / "none.log", error));
  // The error is the path, a colon and the system's message; opening a directory fails the same
  // way.
  EXPECT_EQ(error, dir / "none.log: No such file or directory");
  EXPECT_FALSE(reader.open(dir.path(), error));
  EXPECT_EQ(error, dir.path() + ": Is a directory");
}

} // namespace
} // namespace varnel::cli
