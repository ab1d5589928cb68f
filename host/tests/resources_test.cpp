/*
 * Tests the embedded resource tables. Against a fixture table, serveResourceFrom is checked for
 * its request fallbacks, its MIME and content types, bodies equal to the original files, and the
 * content security policy of each resource. The BuiltInResources fixture checks the table built
 * from the pages' real build output. Every file there must be served whole under its own path,
 * requests must resolve as the pages make them, and each policy must list the hashes of all
 * scripts plus the page's own inline scripts, with wasm-unsafe-eval only for the worker.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <regex>

#include "test_support.h"
#include "varnel/host/resources.h"

namespace varnel::host {
// The fixture table's function, declared so the tests can pass its span to serveResourceFrom and
// findResource.
std::span<const EmbeddedResource> fixtureResources();
}

namespace varnel::host::testing {
namespace {

// SHA-256 of the exact bytes in base64, wrapped as a CSP source. The 32-byte digest encodes to 44
// characters with one "=", which fits in the zeroed 64-byte buffer with its terminating NUL.
std::string cspHash(const std::string &data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest);
  unsigned char b64[64] = {};
  EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char *>(b64)) + "'";
}

std::vector<std::string> inlineScripts(const std::string &html) {
  // Matches a <script tag whose attributes hold no whitespace-led src=, and lazily captures up to
  // the first </script, ignoring case. The capture keeps its whitespace because the hash covers
  // the exact text.
  static const std::regex kInline(R"(<script(?![^>]*\ssrc\s*=)[^>]*>([\s\S]*?)</script)",
                                  std::regex::icase);
  std::vector<std::string> out;
  for (std::sregex_iterator it(html.begin(), html.end(), kInline), end; it != end; ++it)
    out.push_back((*it)[1]);
  return out;
}

// The fixed part of every policy. The variable part, made of wasm-unsafe-eval, the script hashes
// and the inline hashes, goes between kPolicyHead and kPolicyTail.
const std::string kPolicyHead =
    "default-src 'self'; connect-src 'self' http://localhost:* http://127.0.0.1:* "
    "https://api.openai.com https://api.deepseek.com https://api.proxyapi.ru "
    "https://openrouter.ai https://api.telegram.org; style-src 'self' 'unsafe-inline'; "
    "script-src 'self'";
const std::string kPolicyTail = "; img-src 'self' data:";

TEST(ResourceLookup, FallbacksInOrder) {
  struct Case {
    std::string request;
    std::string answeredBy;
  };
  // The cases follow this order. A missing leading slash is added. Query and fragment are cut at
  // whichever of ? or # comes first. Percent escapes are decoded in either hex case, and an
  // escaped ordinary letter is decoded too. Then the exact path is tried, then path + ".html",
  // then path + "/index.html". Anything left over, including an asset with an unknown hash, a bad
  // or truncated escape, or a name lacking its .md, falls back to /index.html.
  const Case cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/page.html", "/page.html"},
      {"page.html", "/page.html"},
      {"/page", "/page.html"},
      {"/page?x=1#top", "/page.html"},
      {"/page.html#frag?not-a-query", "/page.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/index.html?tab=ai", "/docs/index.html"},
      {"/assets/main-aaaaaaaa.js", "/assets/main-aaaaaaaa.js"},
      {"/assets/main-zzzzzzzz.js", "/index.html"},
      {"/nothing/here", "/index.html"},
      {"/%D0%B8%D0%BD%D1%84%D0%BE%D1%80%D0%BC%D0%B0%D1%86%D0%B8%D1%8F.md", "/информация.md"},
      {"/%d0%b8%d0%bd%d1%84%d0%be%d1%80%d0%bc%d0%b0%d1%86%d0%b8%d1%8f.md", "/информация.md"},
      {"/%D0%B8%D0%BD%D1%84%D0%BE%D1%80%D0%BC%D0%B0%D1%86%D0%B8%D1%8F", "/index.html"},
      {"/информация.md", "/информация.md"},
      {"/%70age", "/page.html"},
      {"/page%", "/index.html"},
      {"/page%2", "/index.html"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    auto served = serveResourceFrom(fixtureResources(), c.request);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->path, c.answeredBy);
  }
  // With an empty table even the fallback has nothing to answer with.
  EXPECT_FALSE(serveResourceFrom({}, "/index.html"));
}

TEST(ResourceLookup, TypesAndBodies) {
  const fs::path pages = VARNEL_HOST_FIXTURE_PAGES;
  struct Case {
    std::string path;
    std::string mime;
    std::string contentType;
  };
  // Text types get "; charset=utf-8"; wasm does not.
  const Case cases[] = {
      {"/index.html", "text/html", "text/html; charset=utf-8"},
      {"/информация.md", "text/markdown", "text/markdown; charset=utf-8"},
      {"/assets/main-aaaaaaaa.js", "text/javascript", "text/javascript; charset=utf-8"},
      {"/assets/style-dddddddd.css", "text/css", "text/css; charset=utf-8"},
      {"/assets/engine-cccccccc.wasm", "application/wasm", "application/wasm"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    auto served = serveResourceFrom(fixtureResources(), c.path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->mime, c.mime);
    EXPECT_EQ(served->contentType, c.contentType);
    // substr(1) drops the leading slash; the served body must equal the original file bytes.
    EXPECT_EQ(served->body, readBytes(pages / fs::u8path(c.path.substr(1))));
  }
}

TEST(ResourcePolicy, InlineScriptsAndTheWorker) {
  const fs::path pages = VARNEL_HOST_FIXTURE_PAGES;
  // Each hash carries a leading space, in the order main, worker, the same order the policies use.
  std::string scripts = " " + cspHash(readBytes(pages / "assets/main-aaaaaaaa.js")) + " " +
                        cspHash(readBytes(pages / "assets/parse-log-worker-bbbbbbbb.js"));
  // The two inline scripts of page.html, hashed over their exact text including the newline and
  // indentation, and joined by one space with no leading space.
  std::string inlineHashes =
      cspHash("\n  window.first = 1;\n") + " " + cspHash("document.body.dataset.second = \"два\";");
  struct Case {
    std::string path;
    std::string policy;
  };
  // The worker gets wasm-unsafe-eval right after script-src 'self', before the hashes; the wasm
  // file gets the same policy as index.html.
  const Case cases[] = {
      {"/index.html", kPolicyHead + scripts + kPolicyTail},
      {"/page.html", kPolicyHead + scripts + " " + inlineHashes + kPolicyTail},
      {"/assets/parse-log-worker-bbbbbbbb.js",
       kPolicyHead + " 'wasm-unsafe-eval'" + scripts + kPolicyTail},
      {"/assets/engine-cccccccc.wasm", kPolicyHead + scripts + kPolicyTail},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    auto served = serveResourceFrom(fixtureResources(), c.path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->contentSecurityPolicy, c.policy);
  }
  const EmbeddedResource *page = findResource(fixtureResources(), "/page.html");
  ASSERT_TRUE(page);
  // extraScriptSrc holds the inline hashes without a leading space; the policy adds one.
  EXPECT_EQ(page->extraScriptSrc, inlineHashes);
}

// The table built from the pages' real build output.
class BuiltInResources : public ::testing::Test {
protected:
  const fs::path pages_ = VARNEL_PAGES_DIR;

  // Matches /assets/<base>-<8 lowercase letters or digits>.<ext>. A second match fails an
  // expectation but the scan goes on, so the last match is returned; nullptr means none.
  const EmbeddedResource *asset(const std::string &base, const std::string &ext) {
    const std::regex name("/assets/" + base + "-[a-z0-9]{8}\\." + ext);
    const EmbeddedResource *found = nullptr;
    for (const EmbeddedResource &r : builtInResources())
      if (std::regex_match(std::string(r.path), name)) {
        EXPECT_EQ(found, nullptr) << "two assets for " << base;
        found = &r;
      }
    return found;
  }
};

TEST_F(BuiltInResources, HoldsThePagesWithTheirTypes) {
  struct Case {
    const EmbeddedResource *entry;
    const char *what;
    std::string mime;
  };
  auto page = [&](const std::string &p) { return findResource(builtInResources(), p); };
  const Case cases[] = {
      {page("/index.html"), "main page", "text/html"},
      {page("/settings.html"), "settings page", "text/html"},
      {page("/debug/trace.html"), "trace viewer", "text/html"},
      {page("/architecture/chat-routing.html"), "routing map", "text/html"},
      {page("/информация-по-блокировкам-1с.md"), "lock reference", "text/markdown"},
      {asset("main", "js"), "main script", "text/javascript"},
      {asset("parse-log-worker", "js"), "worker", "text/javascript"},
      {asset("settings", "js"), "settings script", "text/javascript"},
      {asset("product-line-ui", "js"), "shared script", "text/javascript"},
      {asset("engine", "js"), "engine", "text/javascript"},
      {asset("product-line-ui", "css"), "style sheet", "text/css"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.entry, nullptr);
    EXPECT_EQ(c.entry->mime, c.mime);
    EXPECT_EQ(c.entry->contentType, c.mime + "; charset=utf-8");
    if (c.mime == "text/html") // the lookup found the page itself, not the fallback
      EXPECT_TRUE(c.entry->path.ends_with(".html"));
  }
  // This dereference relies on the ASSERT_NE in the loop, which already covered this entry.
  EXPECT_NE(findResource(builtInResources(), "/информация-по-блокировкам-1с.md")->path,
            "/index.html");
}

TEST_F(BuiltInResources, EveryFileOfTheBuildIsServedWhole) {
  size_t files = 0;
  for (const auto &entry : fs::recursive_directory_iterator(pages_)) {
    if (!entry.is_regular_file())
      continue;
    ++files;
    // generic_string gives "/" separators, matching the table's paths on every platform.
    std::string path = "/" + fs::relative(entry.path(), pages_).generic_string();
    SCOPED_TRACE(path);
    auto served = serveResource(path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->path, path);
    EXPECT_EQ(served->body, readBytes(entry.path()));
    if (path.ends_with(".wasm"))
      EXPECT_EQ(served->mime, "application/wasm");
  }
  // Each file found must map to its own entry, so an equal count means the table holds nothing
  // beyond the build's files.
  EXPECT_EQ(files, builtInResources().size());
}

TEST_F(BuiltInResources, RequestsAsThePagesMakeThem) {
  struct Case {
    std::string request;
    std::string answeredBy;
  };
  // A relative name with a query, extensionless page paths, and an asset hash that matches
  // nothing, which falls back to /index.html.
  const Case cases[] = {
      {"", "/index.html"},
      {"settings.html?tab=ai", "/settings.html"},
      {"/settings.html?tab=general#x", "/settings.html"},
      {"/debug/trace", "/debug/trace.html"},
      {"/architecture/chat-routing", "/architecture/chat-routing.html"},
      {"/assets/main-00000000.js", "/index.html"},
      {"/%D0%B8%D0%BD%D1%84%D0%BE%D1%80%D0%BC%D0%B0%D1%86%D0%B8%D1%8F-%D0%BF%D0%BE-"
       "%D0%B1%D0%BB%D0%BE%D0%BA%D0%B8%D1%80%D0%BE%D0%B2%D0%BA%D0%B0%D0%BC-1%D1%81.md",
       "/информация-по-блокировкам-1с.md"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    auto served = serveResource(c.request);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->path, c.answeredBy);
  }
}

TEST_F(BuiltInResources, PolicyOfEveryResponse) {
  std::string scripts;
  // The five page scripts come first in a fixed order, then any other script in table order, which
  // is the order every policy lists them in.
  for (const char *base : {"main", "parse-log-worker", "settings", "product-line-ui", "engine"}) {
    const EmbeddedResource *r = asset(base, "js");
    ASSERT_NE(r, nullptr) << base;
    // Hashes are taken over the served body, that is the original bytes, not the compressed blob.
    scripts += " " + cspHash(serveResource(r->path)->body);
  }
  for (const EmbeddedResource &r : builtInResources())
    if (r.mime == "text/javascript" &&
        scripts.find(cspHash(serveResource(r.path)->body)) == std::string::npos)
      scripts += " " + cspHash(serveResource(r.path)->body);

  size_t withInline = 0;
  for (const EmbeddedResource &r : builtInResources()) {
    SCOPED_TRACE(std::string(r.path));
    auto served = serveResource(r.path);
    ASSERT_TRUE(served);
    std::string inlineHashes;
    // Only HTML pages add inline hashes, each with a leading space, so pages without them end with
    // the script hashes.
    if (r.mime == "text/html")
      for (const std::string &s : inlineScripts(served->body))
        inlineHashes += " " + cspHash(s);
    withInline += !inlineHashes.empty();
    bool worker = r.path.starts_with("/assets/parse-log-worker-");
    EXPECT_EQ(served->contentSecurityPolicy, kPolicyHead + (worker ? " 'wasm-unsafe-eval'" : "") +
                                                 scripts + inlineHashes + kPolicyTail);
    // wasm-unsafe-eval appears in the worker's policy and nowhere else.
    EXPECT_EQ(served->contentSecurityPolicy.find("wasm-unsafe-eval") != std::string::npos, worker);
  }
  // The trace viewer and the routing map carry one inline script each.
  for (const char *p : {"/debug/trace.html", "/architecture/chat-routing.html"}) {
    SCOPED_TRACE(p);
    auto served = serveResource(p);
    ASSERT_EQ(inlineScripts(served->body).size(), 1u);
    EXPECT_NE(served->contentSecurityPolicy.find(cspHash(inlineScripts(served->body)[0])),
              std::string::npos);
  }
  // At least two pages exercise the inline-hash path.
  EXPECT_GE(withInline, 2u);
}

} // namespace
} // namespace varnel::host::testing
