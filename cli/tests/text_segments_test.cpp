// Pieces of a journal text parse exactly like the whole text.

#include <gtest/gtest.h>

#include "journal_generator.h"
#include "text_segments.h"
#include "varnel/event_json.h"
#include "varnel/parser.h"

namespace varnel::cli {
namespace {

std::string recordsJson(const std::vector<JournalEvent> &events) {
  std::string out;
  for (const JournalEvent &event : events) {
    appendEventJson(out, event);
    out += '\n';
  }
  return out;
}

std::string parsedInPieces(std::string_view text, size_t target, const JournalFileInfo &info,
                           size_t &pieces) {
  std::string out;
  pieces = 0;
  for (size_t at = 0; at < text.size(); ++pieces) {
    const size_t end = nextPieceEnd(text, at, target);
    EXPECT_GT(end, at);
    out += recordsJson(parseJournalText(text.substr(at, end - at), info));
    at = end;
  }
  return out;
}

TEST(TextPieces, PiecesParseLikeTheWholeText) {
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
                        {"trailing line feed", tricky + "\n"}};
  JournalFileInfo info;
  info.name = "25011510.log";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = recordsJson(parseJournalText(c.text, info));
    ASSERT_FALSE(whole.empty());
    for (size_t target : {size_t{1}, size_t{7}, size_t{100}, size_t{4096}, c.text.size()}) {
      SCOPED_TRACE(target);
      size_t pieces = 0;
      EXPECT_EQ(parsedInPieces(c.text, target, info, pieces), whole);
      if (target == 1)
        EXPECT_GT(pieces, 3u);
    }
  }
}

TEST(TextPieces, CutsOnlyBeforeRecordStartLines) {
  struct Case {
    std::string text;
    size_t from, target, end;
  };
  const std::string a = "00:01.000000-5,A\n";
  const std::string b = "00:02.000000-5,B\nmore\n";
  const std::string c = "00:03.000000-5,C";
  const Case cases[] = {
      {a + b + c, 0, 1, a.size()},
      {a + b + c, 0, a.size(), a.size()},
      {a + b + c, 0, a.size() + 1, a.size() + b.size()},
      {a + b + c, a.size(), 1, a.size() + b.size()},
      {a + b + c, 0, 1000, (a + b + c).size()},
      {a + "12:34.567890-\n" + c, 0, 1, a.size() + 14},
      {"", 0, 1, 0},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.text + " from " + std::to_string(t.from) + " target " +
                 std::to_string(t.target));
    EXPECT_EQ(nextPieceEnd(t.text, t.from, t.target), t.end);
  }
  EXPECT_TRUE(isRecordStartLine("45:31.831006-1520,TLOCK"));
  EXPECT_TRUE(isRecordStartLine("45:31.831006-1"));
  EXPECT_FALSE(isRecordStartLine("45:31.831006-"));
  EXPECT_FALSE(isRecordStartLine("45:31,831006-1"));
  EXPECT_FALSE(isRecordStartLine("4:31.831006-12"));
}

} // namespace
} // namespace varnel::cli
