#pragma once
// Serve mode: the built-in pages and the native commands over HTTP on the loopback interface.

#include <cstdio>

namespace varnel::serve {

// Port used when none is given; when it is taken another free port is chosen.
inline constexpr int kDefaultPort = 8765;

struct ServeOptions {
  int port =
      -1; // -1: kDefaultPort, falling back to a free one; 0: any free port; else exactly this
  bool open = false; // launch the system browser on the address
};

// Runs until SIGINT or SIGTERM. Prints the address (with the run token) as one line to `out`.
// Returns the process exit status: 0 after a clean stop, 1 when the server cannot start.
int runServe(const ServeOptions &options, std::FILE *out);

} // namespace varnel::serve
