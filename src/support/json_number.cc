// Numbers as the reader reads them: integers within the 64-bit ranges stay integers; every other
// number becomes a double by one fixed recipe (a 64-bit digit accumulator scaled by a power of
// ten), which decides both its value and where "number out of range" begins.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "support/json.h"

namespace sorn {

namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
// This is the int32 maximum. Once exponent digits exceed it, read_exponent stops accumulating
// them.
constexpr std::int64_t kMaxExponent = 2147483647;
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kOutOfRange = "number out of range";
constexpr const char* kEofValue = "EOF while parsing a value";

// The doubles nearest to 10^0 ... 10^308, each from its decimal literal.
constexpr std::array<double, 309> make_powers_of_ten() {
  // Index k holds 10^k for 0 ≤ k ≤ 308, so scale_to_double can index by exponent directly.
  return {1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,
          1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,
          1e26,  1e27,  1e28,  1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,
          1e39,  1e40,  1e41,  1e42,  1e43,  1e44,  1e45,  1e46,  1e47,  1e48,  1e49,  1e50,  1e51,
          1e52,  1e53,  1e54,  1e55,  1e56,  1e57,  1e58,  1e59,  1e60,  1e61,  1e62,  1e63,  1e64,
          1e65,  1e66,  1e67,  1e68,  1e69,  1e70,  1e71,  1e72,  1e73,  1e74,  1e75,  1e76,  1e77,
          1e78,  1e79,  1e80,  1e81,  1e82,  1e83,  1e84,  1e85,  1e86,  1e87,  1e88,  1e89,  1e90,
          1e91,  1e92,  1e93,  1e94,  1e95,  1e96,  1e97,  1e98,  1e99,  1e100, 1e101, 1e102, 1e103,
          1e104, 1e105, 1e106, 1e107, 1e108, 1e109, 1e110, 1e111, 1e112, 1e113, 1e114, 1e115, 1e116,
          1e117, 1e118, 1e119, 1e120, 1e121, 1e122, 1e123, 1e124, 1e125, 1e126, 1e127, 1e128, 1e129,
          1e130, 1e131, 1e132, 1e133, 1e134, 1e135, 1e136, 1e137, 1e138, 1e139, 1e140, 1e141, 1e142,
          1e143, 1e144, 1e145, 1e146, 1e147, 1e148, 1e149, 1e150, 1e151, 1e152, 1e153, 1e154, 1e155,
          1e156, 1e157, 1e158, 1e159, 1e160, 1e161, 1e162, 1e163, 1e164, 1e165, 1e166, 1e167, 1e168,
          1e169, 1e170, 1e171, 1e172, 1e173, 1e174, 1e175, 1e176, 1e177, 1e178, 1e179, 1e180, 1e181,
          1e182, 1e183, 1e184, 1e185, 1e186, 1e187, 1e188, 1e189, 1e190, 1e191, 1e192, 1e193, 1e194,
          1e195, 1e196, 1e197, 1e198, 1e199, 1e200, 1e201, 1e202, 1e203, 1e204, 1e205, 1e206, 1e207,
          1e208, 1e209, 1e210, 1e211, 1e212, 1e213, 1e214, 1e215, 1e216, 1e217, 1e218, 1e219, 1e220,
          1e221, 1e222, 1e223, 1e224, 1e225, 1e226, 1e227, 1e228, 1e229, 1e230, 1e231, 1e232, 1e233,
          1e234, 1e235, 1e236, 1e237, 1e238, 1e239, 1e240, 1e241, 1e242, 1e243, 1e244, 1e245, 1e246,
          1e247, 1e248, 1e249, 1e250, 1e251, 1e252, 1e253, 1e254, 1e255, 1e256, 1e257, 1e258, 1e259,
          1e260, 1e261, 1e262, 1e263, 1e264, 1e265, 1e266, 1e267, 1e268, 1e269, 1e270, 1e271, 1e272,
          1e273, 1e274, 1e275, 1e276, 1e277, 1e278, 1e279, 1e280, 1e281, 1e282, 1e283, 1e284, 1e285,
          1e286, 1e287, 1e288, 1e289, 1e290, 1e291, 1e292, 1e293, 1e294, 1e295, 1e296, 1e297, 1e298,
          1e299, 1e300, 1e301, 1e302, 1e303, 1e304, 1e305, 1e306, 1e307, 1e308};
}
constexpr std::array<double, 309> kPowersOfTen = make_powers_of_ten();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns true when m * 10 + digit stays within uint64. At m = 1844674407370955161 (kMaxU64 / 10),
// only digits up to 5 are accepted.
bool fits(std::uint64_t m, unsigned digit) {
  return m < kMaxU64 / 10 || (m == kMaxU64 / 10 && digit <= kMaxU64 % 10);
}

// The digits read so far: value = mantissa × 10^exponent.
struct Digits {
  bool negative = false;
  std::uint64_t mantissa = 0;
  std::int64_t exponent = 0;
  bool is_float = false;  // a fraction, an exponent or an integer beyond 64 bits was met
};

// mantissa × 10^exponent as one double, or "number out of range" when it is infinite.
bool scale_to_double(JsonReader& r, const Digits& d, double& out) {
  // Converting the mantissa to double may round it, and the single multiply or divide that follows
  // may round again.
  double f = static_cast<double>(d.mantissa);
  std::int64_t k = d.exponent;
  if (k >= 0) {
    // Past 308, only a zero mantissa survives, so 0e400 is 0 while 1e400 fails.
    if (k > 308) {
      if (f != 0) return json_fail(r, kOutOfRange);
    } else {
      // For example, 2e308 gives 2 × 1e308, which is infinite and is refused.
      f *= kPowersOfTen[k];
      if (std::isinf(f)) return json_fail(r, kOutOfRange);
    }
  } else {
    // Exponents below -308 are divided down by 1e308 steps first. For 5e-320: k = -320 gives
    // 5e-308 with k = -12, then dividing by 1e12 yields the subnormal 5e-320. A result that
    // reaches 0 ends the loop early.
    while (k < -308 && f != 0) {
      f /= kPowersOfTen[308];
      k += 308;
    }
    if (k >= -308) f /= kPowersOfTen[-k];
  }
  // Negating last keeps the sign on a zero result, so -0e5 gives -0.0.
  out = d.negative ? -f : f;
  return true;
}

// The next byte of a number that must be a digit; `at_end` names the end-of-input error.
bool expect_digit(JsonReader& r, const char* at_end) {
  // The byte is consumed even when it is not a digit, so the error points one past it.
  if (r.pos == r.input.size()) return json_fail(r, at_end);
  if (!is_digit(r.input[r.pos++])) return json_fail(r, kInvalidNumber);
  return true;
}

bool read_integer_part(JsonReader& r, Digits& d) {
  if (!expect_digit(r, kEofValue)) return false;
  const char first = r.input[r.pos - 1];
  // A lone 0 is accepted. A 0 followed by a digit, as in 012, fails past the second digit.
  if (first == '0') {
    if (r.pos < r.input.size() && is_digit(r.input[r.pos])) {
      ++r.pos;
      return json_fail(r, kInvalidNumber);
    }
    return true;
  }
  d.mantissa = static_cast<unsigned>(first - '0');
  bool overflowed = false;
  // Digits that no longer fit are dropped, each adding 1 to the exponent, and once one is dropped
  // all later ones are too. For 18446744073709551616 the mantissa is 1844674407370955161 with
  // exponent 1, read as a float.
  for (; r.pos < r.input.size() && is_digit(r.input[r.pos]); ++r.pos) {
    const unsigned digit = static_cast<unsigned>(r.input[r.pos] - '0');
    if (!overflowed && fits(d.mantissa, digit)) {
      d.mantissa = d.mantissa * 10 + digit;
    } else {
      overflowed = true;
      ++d.exponent;
    }
  }
  d.is_float = overflowed;
  return true;
}

bool read_fraction(JsonReader& r, Digits& d) {
  // The rewind after the required digit lets the loop read that digit into the mantissa too.
  ++r.pos;  // '.'
  d.is_float = true;
  if (!expect_digit(r, kEofValue)) return false;
  --r.pos;
  bool dropping = false;
  // Each kept digit lowers the exponent, so 1.25 is mantissa 125, exponent -2. From the first
  // digit that does not fit, the rest are dropped without changing the exponent, which truncates
  // the value.
  for (; r.pos < r.input.size() && is_digit(r.input[r.pos]); ++r.pos) {
    const unsigned digit = static_cast<unsigned>(r.input[r.pos] - '0');
    if (!dropping && fits(d.mantissa, digit)) {
      d.mantissa = d.mantissa * 10 + digit;
      --d.exponent;
    } else {
      dropping = true;
    }
  }
  return true;
}

// Reads the exponent; sets `zero` when it is so far negative (or the mantissa so small) that
// the value is 0 whatever else.
bool read_exponent(JsonReader& r, Digits& d, bool& zero) {
  ++r.pos;  // 'e' or 'E'
  d.is_float = true;
  bool positive = true;
  // A '+' sign and no sign both give a positive exponent.
  if (r.pos < r.input.size() && (r.input[r.pos] == '+' || r.input[r.pos] == '-')) {
    positive = r.input[r.pos++] == '+';
  }
  if (!expect_digit(r, kEofValue)) return false;
  std::int64_t value = r.input[r.pos - 1] - '0';
  for (; r.pos < r.input.size() && is_digit(r.input[r.pos]); ++r.pos) {
    value = value * 10 + (r.input[r.pos] - '0');
    // The ++r.pos consumes the digit just added. A positive huge exponent with a nonzero mantissa
    // overflows. Otherwise the remaining digits are skipped and the value is zero, with d.exponent
    // left unchanged.
    if (value > kMaxExponent) {
      ++r.pos;
      if (d.mantissa != 0 && positive) return json_fail(r, kOutOfRange);
      while (r.pos < r.input.size() && is_digit(r.input[r.pos])) ++r.pos;
      zero = true;
      return true;
    }
  }
  // d.exponent may already hold fraction (negative) or dropped-digit (positive) counts. value is
  // at most kMaxExponent here.
  d.exponent += positive ? value : -value;
  return true;
}

// A negative integer needs a mantissa in 1..2^63. -0 becomes the float -0.0, and anything below
// -9223372036854775808 becomes a float.
void set_integer(const Digits& d, JsonNumber& out) {
  if (!d.negative) {
    out.kind = JsonNumber::Kind::kUnsigned;
    out.unsigned_value = d.mantissa;
  } else if (d.mantissa != 0 && d.mantissa <= (std::uint64_t{1} << 63)) {
    out.kind = JsonNumber::Kind::kNegative;
    // 0 - mantissa wraps in unsigned arithmetic. Mantissa 2^63 therefore converts to the lowest
    // int64.
    out.negative_value = static_cast<std::int64_t>(0 - d.mantissa);
  } else {
    out.kind = JsonNumber::Kind::kFloat;
    out.float_value = -static_cast<double>(d.mantissa);
  }
}

// Passes over digits; true when at least one was there.
bool skip_digits(JsonReader& r) {
  const std::size_t start = r.pos;
  while (r.pos < r.input.size() && is_digit(r.input[r.pos])) ++r.pos;
  return r.pos > start;
}

}  // namespace

// The byte at the cursor is read unchecked, so it must exist and be '-' or a digit. Sign, integer
// part, optional fraction and optional exponent are read in that order, and is_float then picks an
// integer or a double.
bool json_read_number(JsonReader& r, JsonNumber& out) {
  Digits d;
  if (r.input[r.pos] == '-') {
    d.negative = true;
    ++r.pos;
  }
  if (!read_integer_part(r, d)) return false;
  if (r.pos < r.input.size() && r.input[r.pos] == '.' && !read_fraction(r, d)) return false;
  bool zero = false;
  if (r.pos < r.input.size() && (r.input[r.pos] == 'e' || r.input[r.pos] == 'E') &&
      !read_exponent(r, d, zero)) {
    return false;
  }
  if (!d.is_float) {
    set_integer(d, out);
    return true;
  }
  out.kind = JsonNumber::Kind::kFloat;
  // read_exponent stopped accumulating the exponent, so d.exponent does not hold it. The result is
  // a signed zero without scaling.
  if (zero) {
    out.float_value = d.negative ? -0.0 : 0.0;
    return true;
  }
  return scale_to_double(r, d, out.float_value);
}

// This follows the same grammar as json_read_number but keeps no value. It never reports "number
// out of range", and a missing digit, even at end of input, is "invalid number".
bool json_skip_number(JsonReader& r) {
  if (r.input[r.pos] == '-') ++r.pos;
  if (!expect_digit(r, kInvalidNumber)) return false;
  if (r.input[r.pos - 1] == '0') {
    if (r.pos < r.input.size() && is_digit(r.input[r.pos])) {
      ++r.pos;
      return json_fail(r, kInvalidNumber);
    }
  } else {
    // The first digit was already required, so an empty run here is fine.
    skip_digits(r);
  }
  if (r.pos < r.input.size() && r.input[r.pos] == '.') {
    ++r.pos;
    if (!expect_digit(r, kInvalidNumber)) return false;
    skip_digits(r);
  }
  if (r.pos < r.input.size() && (r.input[r.pos] == 'e' || r.input[r.pos] == 'E')) {
    ++r.pos;
    if (r.pos < r.input.size() && (r.input[r.pos] == '+' || r.input[r.pos] == '-')) ++r.pos;
    if (!expect_digit(r, kInvalidNumber)) return false;
    skip_digits(r);
  }
  return true;
}

}  // namespace sorn
