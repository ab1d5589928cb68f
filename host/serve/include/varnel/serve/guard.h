#pragma once
// Who may call a native command over HTTP: the page that this run served, and nothing else.

#include <optional>
#include <string>
#include <string_view>

namespace varnel::serve {

// Name of the request header that carries the run token.
inline constexpr std::string_view kTokenHeader = "X-Varnel-Token";

// 256 bits from the kernel's random source, as 64 lower-case hex digits. Empty if the source fails.
std::string makeRunToken();

// Equal length and bytes, in time that does not depend on where they differ.
bool tokenMatches(std::string_view given, std::string_view expected);

// "127.0.0.1:PORT" or "localhost:PORT" (ASCII case of the name ignored).
bool isOwnHost(std::string_view hostHeader, int port);

// "http://127.0.0.1:PORT" or "http://localhost:PORT".
bool isOwnOrigin(std::string_view originHeader, int port);

struct CommandRequestHeaders {
  std::optional<std::string> host;
  std::optional<std::string> origin;
  std::optional<std::string> token;
};

// Why a command call is refused, or nothing when it may run.
std::optional<std::string> commandRefusal(const CommandRequestHeaders &headers, int port,
                                          std::string_view expectedToken);

} // namespace varnel::serve
