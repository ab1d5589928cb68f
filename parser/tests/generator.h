#pragma once
// Journal texts for tests and benchmarks: adversarial token soup and a realistic record mix.

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnel::testgen {

struct Rng {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
};

// Random text built from the pieces the record rules react to (keys, quotes, commas, line
// breaks, record starts, Cyrillic, whitespace, timestamps).
std::string adversarialJournal(Rng &rng, size_t tokens);

// A journal of about `bytes` bytes with a realistic mix of records.
std::string realisticJournal(uint64_t seed, size_t bytes, bool crlf = false);

} // namespace varnel::testgen
