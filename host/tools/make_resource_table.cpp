// Build-time generator of the built-in resource table: compresses every file of the pages'
// build output with Brotli, hashes the scripts for the content security policy and writes a
// C++ source with the table plus a binary blob that the source includes with .incbin.
//
// usage: make_resource_table PAGES_DIR OUT_DIR FUNCTION_NAME [--require-product-set]

#include <algorithm>
#include <brotli/encode.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct File {
  std::string path; // "/assets/main-abcdefgh.js"
  std::string bytes;
  std::string compressed;
  std::string mime;
  std::string contentType;
  std::string inlineHashes; // quoted, space-separated
  bool isWorker = false;
};

constexpr const char *kConnectSrc =
    "connect-src 'self' http://localhost:* http://127.0.0.1:* https://api.openai.com "
    "https://api.deepseek.com https://api.proxyapi.ru https://openrouter.ai "
    "https://api.telegram.org";

// The five scripts of the pages, in the order their hashes are listed.
const std::vector<std::string> kScriptBases = {"main", "parse-log-worker", "settings",
                                               "product-line-ui", "engine"};

[[noreturn]] void die(const std::string &message) {
  std::fprintf(stderr, "make_resource_table: %s\n", message.c_str());
  std::exit(1);
}

std::string readFile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  if (!in)
    die("cannot read " + p.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path &p, const std::string &data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out)
    die("cannot write " + p.string());
}

std::string lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  return s;
}

void mimeOf(const std::string &path, std::string &mime, std::string &contentType) {
  std::string ext = lower(fs::path(path).extension().string());
  if (ext == ".html" || ext == ".htm")
    mime = "text/html";
  else if (ext == ".md")
    mime = "text/markdown";
  else if (ext == ".js" || ext == ".mjs")
    mime = "text/javascript";
  else if (ext == ".css")
    mime = "text/css";
  else if (ext == ".wasm")
    mime = "application/wasm";
  else if (ext == ".json")
    mime = "application/json";
  else if (ext == ".svg")
    mime = "image/svg+xml";
  else if (ext == ".png")
    mime = "image/png";
  else if (ext == ".ico")
    mime = "image/x-icon";
  else if (ext == ".txt")
    mime = "text/plain";
  else if (ext == ".woff2")
    mime = "font/woff2";
  else
    mime = "application/octet-stream";
  bool text = mime.starts_with("text/") || mime == "application/json" || mime == "image/svg+xml";
  contentType = text ? mime + "; charset=utf-8" : mime;
}

std::string cspHash(const std::string &data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest);
  unsigned char b64[64] = {};
  EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char *>(b64)) + "'";
}

// The text of every <script> element without a src attribute.
std::vector<std::string> inlineScripts(const std::string &html) {
  std::vector<std::string> scripts;
  std::string low = lower(html);
  size_t pos = 0;
  while ((pos = low.find("<script", pos)) != std::string::npos) {
    size_t tagEnd = low.find('>', pos);
    if (tagEnd == std::string::npos)
      break;
    std::string tag = low.substr(pos, tagEnd - pos);
    size_t close = low.find("</script", tagEnd);
    if (close == std::string::npos)
      break;
    static const std::regex kSrc(R"(\ssrc\s*=)");
    if (!std::regex_search(tag, kSrc))
      scripts.push_back(html.substr(tagEnd + 1, close - tagEnd - 1));
    pos = close + 1;
  }
  return scripts;
}

std::string brotli(const std::string &data) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0)
    size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t *>(data.data()), &size,
                             reinterpret_cast<uint8_t *>(out.data())))
    die("Brotli compression failed");
  out.resize(size);
  return out;
}

std::string literal(const std::string &s) {
  std::string out = "\"";
  char buf[8];
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4)
    die("usage: make_resource_table PAGES_DIR OUT_DIR FUNCTION_NAME [--require-product-set]");
  fs::path pagesDir = argv[1];
  fs::path outDir = argv[2];
  std::string function = argv[3];
  bool requireProductSet = argc > 4 && std::string(argv[4]) == "--require-product-set";
  if (!fs::is_directory(pagesDir))
    die("the pages' build output " + pagesDir.string() + " is not a folder");

  std::vector<File> files;
  for (const auto &entry : fs::recursive_directory_iterator(pagesDir)) {
    if (!entry.is_regular_file())
      continue;
    File f;
    f.path = "/" + fs::relative(entry.path(), pagesDir).generic_string();
    f.bytes = readFile(entry.path());
    mimeOf(f.path, f.mime, f.contentType);
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(),
            [](const File &a, const File &b) { return a.path < b.path; });

  // Content-hashed asset names: /assets/<base>-<8 base36 chars>.<ext>.
  static const std::regex kAsset(R"(^/assets/(.+)-[a-z0-9]{8}\.([a-z0-9]+)$)");
  auto findAsset = [&](const std::string &base, const std::string &ext) -> File * {
    File *found = nullptr;
    for (File &f : files) {
      std::smatch m;
      if (std::regex_match(f.path, m, kAsset) && m[1] == base && m[2] == ext) {
        if (found)
          die("two assets named " + base + "-*." + ext + " in " + pagesDir.string());
        found = &f;
      }
    }
    return found;
  };
  auto findPath = [&](const std::string &path) -> File * {
    for (File &f : files)
      if (f.path == path)
        return &f;
    return nullptr;
  };

  if (requireProductSet) {
    std::vector<std::string> missing;
    for (const char *p : {"/index.html", "/settings.html", "/debug/trace.html",
                          "/architecture/chat-routing.html", "/информация-по-блокировкам-1с.md"})
      if (!findPath(p))
        missing.push_back(p);
    for (const std::string &base : kScriptBases)
      if (!findAsset(base, "js"))
        missing.push_back("/assets/" + base + "-XXXXXXXX.js");
    if (!findAsset("product-line-ui", "css"))
      missing.push_back("/assets/product-line-ui-XXXXXXXX.css");
    if (!missing.empty()) {
      std::string list;
      for (const std::string &m : missing)
        list += "\n  " + m;
      die("the pages' build output in " + pagesDir.string() +
          " lacks files that the built-in resource table must hold:" + list);
    }
  }

  // Hashes of the script files: the five pages' scripts first, then any other script.
  std::vector<const File *> scripts;
  for (const std::string &base : kScriptBases)
    if (File *f = findAsset(base, "js"))
      scripts.push_back(f);
  for (const File &f : files)
    if (f.mime == "text/javascript" &&
        std::find(scripts.begin(), scripts.end(), &f) == scripts.end())
      scripts.push_back(&f);
  std::string scriptHashes;
  for (const File *f : scripts)
    scriptHashes += " " + cspHash(f->bytes);

  for (File &f : files) {
    if (f.mime == "text/html")
      for (const std::string &s : inlineScripts(f.bytes))
        f.inlineHashes += (f.inlineHashes.empty() ? "" : " ") + cspHash(s);
    f.isWorker = f.path.starts_with("/assets/parse-log-worker-") && f.path.ends_with(".js");
    f.compressed = brotli(f.bytes);
  }

  fs::create_directories(outDir);
  std::string blob;
  std::ostringstream table;
  table << "// Generated by make_resource_table from " << pagesDir.generic_string()
        << "; do not edit.\n"
        << "#include <cstdint>\n\n#include \"varnel/host/resources.h\"\n\n"
        << "extern \"C\" const uint8_t " << function << "_blob[];\n\n"
        << "namespace varnel::host {\nnamespace {\n\nconst EmbeddedResource kTable[] = {\n";
  for (const File &f : files) {
    std::string policy = "default-src 'self'; " + std::string(kConnectSrc) +
                         "; style-src 'self' 'unsafe-inline'; script-src 'self'" +
                         (f.isWorker ? " 'wasm-unsafe-eval'" : "") + scriptHashes +
                         (f.inlineHashes.empty() ? "" : " " + f.inlineHashes) +
                         "; img-src 'self' data:";
    table << "    {" << literal(f.path) << ", " << literal(f.mime) << ", " << function << "_blob + "
          << blob.size() << ", " << f.compressed.size() << ", " << f.bytes.size() << ",\n     "
          << literal(f.inlineHashes) << ", " << literal(f.contentType) << ",\n     "
          << literal(policy) << "},\n";
    blob += f.compressed;
  }
  fs::path blobPath = fs::absolute(outDir / (function + ".bin"));
  std::string asmPath;
  for (char c : blobPath.generic_string()) {
    if (c == '"' || c == '\\')
      asmPath.push_back('\\');
    asmPath.push_back(c);
  }
  table << "};\n\n} // namespace\n\n"
        << "std::span<const EmbeddedResource> " << function << "() { return kTable; }\n\n"
        << "} // namespace varnel::host\n\n"
        << "__asm__(\".section .rodata\\n\"\n"
        << "        \".global " << function << "_blob\\n\"\n"
        << "        \".p2align 4\\n\"\n"
        << "        \"" << function << "_blob:\\n\"\n"
        << "        \".incbin \\\"" << literal(asmPath).substr(1, literal(asmPath).size() - 2)
        << "\\\"\\n\"\n"
        << "        \".byte 0\\n\"\n"
        << "        \".previous\\n\");\n";
  writeFile(blobPath, blob);
  writeFile(outDir / (function + ".cpp"), table.str());
  std::printf("make_resource_table: %zu files, %zu bytes compressed\n", files.size(), blob.size());
  return 0;
}
