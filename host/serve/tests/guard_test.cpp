/*
 * Unit tests pin down the request guard declared in guard.h: the shape of the run token, the
 * whole-value token comparison, which Host and Origin values count as this server's own, and that
 * commandRefusal lets a command through only when all three headers pass. Each test is
 * table-driven and streams the failing input into its message, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <set>

#include "varnel/serve/guard.h"

using namespace varnel::serve;

// Sixteen calls must give sixteen distinct strings; the set reaching size 16 shows that no two
// calls repeated a token.
TEST(RunToken, Is256BitsOfHexAndDiffersBetweenCalls) {
  std::set<std::string> seen;
  for (int i = 0; i < 16; ++i) {
    std::string token = makeRunToken();
    ASSERT_EQ(token.size(), 64u);
    // find_first_not_of returns npos only when every character is one of the sixteen lower-case
    // hex digits, so an upper-case digit fails here.
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 16u);
}

TEST(TokenMatches, ComparesWholeValue) {
  // The expected value is 32 characters long, so the 31-character prefix and the 33-character
  // extension test the length check from both sides.
  const std::string expected = "00ff00ff00ff00ff00ff00ff00ff00ff";
  struct Case {
    std::string given;
    bool match;
  } cases[] = {
      {expected, true},
      {"", false},
      {expected.substr(0, 31), false},             // prefix
      {expected + "0", false},                     // longer
      {"10ff00ff00ff00ff00ff00ff00ff00ff", false}, // first byte differs
      {"00ff00ff00ff00ff00ff00ff00ff00fe", false}, // last byte differs
      {"00FF00FF00FF00FF00FF00FF00FF00FF", false}, // case matters
  };
  for (const auto &c : cases)
    EXPECT_EQ(tokenMatches(c.given, expected), c.match) << c.given;
  EXPECT_FALSE(tokenMatches("", "")) << "an empty expected token never matches";
}

TEST(OwnHostAndOrigin, AcceptOnlyLoopbackNamesWithThisPort) {
  struct Case {
    std::string host;
    bool own;
  } hosts[] = {
      {"127.0.0.1:8765", true},
      {"localhost:8765", true},
      {"LocalHost:8765", true},
      {"127.0.0.1", false},
      {"127.0.0.1:8766", false},
      {"127.0.0.1:08765", false},
      {"evil.example:8765", false},
      {"localhost.evil.example:8765", false},
      {"127.0.0.2:8765", false},
      {"[::1]:8765", false},
      {"", false},
  };
  for (const auto &c : hosts) {
    EXPECT_EQ(isOwnHost(c.host, 8765), c.own) << c.host;
    EXPECT_EQ(isOwnOrigin("http://" + c.host, 8765), c.own) << c.host;
  }
  // Origins that differ only by scheme or by a trailing slash are refused, as is the opaque null
  // origin, so the origin must match as exact text.
  EXPECT_FALSE(isOwnOrigin("https://127.0.0.1:8765", 8765));
  EXPECT_FALSE(isOwnOrigin("null", 8765));
  EXPECT_FALSE(isOwnOrigin("http://127.0.0.1:8765/", 8765));
}

TEST(CommandRefusal, EveryHeaderMustBeOurs) {
  const std::string token(64, 'a');
  const CommandRequestHeaders good{"127.0.0.1:4000", "http://127.0.0.1:4000", token};
  EXPECT_EQ(commandRefusal(good, 4000, token), std::nullopt);
  EXPECT_EQ(commandRefusal({"localhost:4000", "http://localhost:4000", token}, 4000, token),
            std::nullopt);

  struct Case {
    const char *what;
    // Each case breaks exactly one header of the good set, so any refusal can only come from that
    // header.
    CommandRequestHeaders headers;
  } refused[] = {
      {"no token", {good.host, good.origin, std::nullopt}},
      {"wrong token", {good.host, good.origin, std::string(64, 'b')}},
      {"no Host", {std::nullopt, good.origin, token}},
      {"foreign Host", {"attacker.example:4000", good.origin, token}},
      {"no Origin", {good.host, std::nullopt, token}},
      {"foreign Origin", {good.host, "http://attacker.example", token}},
      {"other port Origin", {good.host, "http://127.0.0.1:4001", token}},
  };
  for (const auto &c : refused)
    EXPECT_NE(commandRefusal(c.headers, 4000, token), std::nullopt) << c.what;
}
