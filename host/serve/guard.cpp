#include "varnel/serve/guard.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace varnel::serve {

std::string makeRunToken() {
  std::array<uint8_t, 32> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom can return fewer bytes than asked, so the loop keeps filling. It retries on EINTR
    // and gives up on any other error.
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return {};
    }
    filled += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // Each byte becomes two digits, high nibble first: 0xA7 gives "a7".
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 0xF]);
  }
  return token;
}

bool tokenMatches(std::string_view given, std::string_view expected) {
  // An empty expected token matches nothing, so a failed makeRunToken refuses every request.
  if (expected.empty() || given.size() != expected.size())
    return false;
  volatile uint8_t diff = 0;
  for (size_t i = 0; i < expected.size(); ++i)
    diff = diff | (static_cast<uint8_t>(given[i]) ^ static_cast<uint8_t>(expected[i]));
  return diff == 0;
}

namespace {

bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

// "NAME:PORT" with NAME one of the loopback names and PORT exactly the decimal port.
bool isLoopbackAuthority(std::string_view authority, int port) {
  // The last colon splits off the port. "[::1]:8080" leaves the name "[::1]", which is not
  // accepted.
  size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos)
    return false;
  std::string_view name = authority.substr(0, colon);
  if (authority.substr(colon + 1) != std::to_string(port))
    return false;
  return name == "127.0.0.1" || equalsAsciiNoCase(name, "localhost");
}

} // namespace

bool isOwnHost(std::string_view hostHeader, int port) {
  return isLoopbackAuthority(hostHeader, port);
}

bool isOwnOrigin(std::string_view originHeader, int port) {
  constexpr std::string_view kScheme = "http://";
  if (!originHeader.starts_with(kScheme))
    return false;
  return isLoopbackAuthority(originHeader.substr(kScheme.size()), port);
}

std::optional<std::string> commandRefusal(const CommandRequestHeaders &headers, int port,
                                          std::string_view expectedToken) {
  // A missing header is refused the same way as a wrong one.
  if (!headers.host || !isOwnHost(*headers.host, port))
    return "foreign Host";
  if (!headers.origin || !isOwnOrigin(*headers.origin, port))
    return "foreign Origin";
  if (!headers.token || !tokenMatches(*headers.token, expectedToken))
    return "missing or wrong token";
  return std::nullopt;
}

} // namespace varnel::serve
