/*
 * Reproduces JavaScript number conversions: Number() for text of digits and points, parseInt for
 * digit runs, Math.round, and Number.prototype.toString. jsNumberFromDecimal takes a fast, exact
 * path when the significant digits are at most 2^53 and the power of ten is at most 22. Both
 * operands are then exact doubles, so one correctly rounded division or multiplication gives the
 * nearest value. Otherwise it falls back to a full decimal parse. appendJsNumber takes the
 * shortest round-trip digits from to_chars and lays them out by JavaScript's rules for plain
 * decimal or exponent form.
 */
#include "js_number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace varnel::detail {

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Used only for inputs the fast path cannot round exactly.
double slowDecimal(std::string_view s) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
#else
  std::string copy(s);
  if (!copy.empty() && copy[0] == '.')
    copy.insert(copy.begin(), '0');
  return std::strtod(copy.c_str(), nullptr);
#endif
}

} // namespace

std::optional<double> jsNumberFromDecimal(std::string_view s) {
  bool seenPoint = false;
  size_t digitCount = 0;
  for (char c : s) {
    if (c == '.') {
      if (seenPoint)
        return std::nullopt;
      seenPoint = true;
    } else if (c >= '0' && c <= '9') {
      ++digitCount;
    } else {
      return std::nullopt;
    }
  }
  // A text with no digit, such as ".", gives none.
  if (digitCount == 0)
    return std::nullopt;
  // Significant digits as an integer and a power of ten to divide by.
  uint64_t mantissa = 0;
  int significant = 0;
  int scale = 0;
  bool afterPoint = false;
  int pendingZeros = 0; // zeros not yet folded into the mantissa
  for (char c : s) {
    if (c == '.') {
      afterPoint = true;
      continue;
    }
    const int d = c - '0';
    // scale counts every digit after the point, zeros included; trailing zeros are subtracted
    // later.
    if (afterPoint)
      ++scale;
    // Leading zeros are skipped. Zeros after a significant digit wait in pendingZeros, so trailing
    // zeros never enter the mantissa.
    if (d == 0) {
      if (significant > 0)
        ++pendingZeros;
      continue;
    }
    // More than 19 significant digits could overflow uint64, so the slow parse takes over.
    if (significant + pendingZeros + 1 > 19)
      return slowDecimal(s);
    for (; pendingZeros > 0; --pendingZeros) {
      mantissa *= 10;
      ++significant;
    }
    mantissa = mantissa * 10 + static_cast<uint64_t>(d);
    ++significant;
  }
  if (mantissa == 0)
    return 0.0;
  // Example: "12.300" leaves mantissa 123, scale 3 and two pending zeros, so scale becomes 1 and
  // the result is 12.3. "1200" gives scale -2, so 12 * 100.
  scale -= pendingZeros; // trailing zeros left out of the mantissa
  if (mantissa > (uint64_t{1} << 53) || scale > 22 || scale < -22)
    return slowDecimal(s);
  const double m = static_cast<double>(mantissa);
  return scale >= 0 ? m / kPow10[scale] : m * kPow10[-scale];
}

// The first loop is safe for up to 18 digits because 10^18 - 1 is below the int64 maximum.
int64_t parseDigitsSaturated(std::string_view digits) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t v = 0;
  if (digits.size() <= 18) { // below 10^18: no overflow to watch for
    for (char c : digits)
      v = v * 10 + (c - '0');
    return v;
  }
  for (char c : digits) {
    const int d = c - '0';
    // Returns the maximum instead of letting v*10 + d go past it.
    if (v > (kMax - d) / 10)
      return kMax;
    v = v * 10 + d;
  }
  return v;
}

double jsMathRound(double x) {
  if (!std::isfinite(x))
    return x;
  const double f = std::floor(x);
  // Halves round toward positive infinity: 2.5 gives 3 and -2.5 gives -2.
  return (x - f >= 0.5) ? f + 1.0 : f;
}

void appendJsNumber(std::string &out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Both positive and negative zero print as 0, as in JavaScript.
  if (value == 0) {
    out += '0';
    return;
  }
  if (value < 0) {
    out += '-';
    value = -value;
  }
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  // buf holds d[.ddd]e(+|-)xx
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  const size_t ePos = sci.find('e');
  std::string digits;
  for (size_t i = 0; i < ePos; ++i)
    if (sci[i] != '.')
      digits += sci[i];
  int exp10 = 0;
  // Skips an optional '+', since from_chars does not accept one.
  std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+'), sci.data() + sci.size(), exp10);
  const int k = static_cast<int>(digits.size());
  // n is where the decimal point falls relative to the digits. Example: 1.5e3 gives digits 15, k 2
  // and n 4, so it prints 1500.
  const int n = exp10 + 1;
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<size_t>(n));
    out += '.';
    out.append(digits, static_cast<size_t>(n), std::string::npos);
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out += digits;
  } else {
    // Exponent form: 1e21 prints 1e+21, and 1.5e-7 prints 1.5e-7.
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    out += 'e';
    out += (n - 1 >= 0) ? '+' : '-';
    char ebuf[16];
    const auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, n - 1 >= 0 ? n - 1 : 1 - n);
    out.append(ebuf, static_cast<size_t>(er.ptr - ebuf));
  }
}

} // namespace varnel::detail
