#pragma once

// Doubles that no 64-bit integer stands for, as a hostile peer or a damaged
// file can send them: every reader must refuse them rather than cast them.

#include <limits>
#include <vector>

struct NumberWithoutInteger {
  const char* name;
  double value;
  // Whether JSON text can carry it (NaN and the infinities cannot).
  bool inJsonText;
};

inline const std::vector<NumberWithoutInteger>& numbersWithoutInteger() {
  static const std::vector<NumberWithoutInteger> numbers = {
      {"1e300", 1e300, true},
      {"-1e300", -1e300, true},
      {"2^63", 9223372036854775808.0, true},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), false},
      {"+inf", std::numeric_limits<double>::infinity(), false},
      {"-inf", -std::numeric_limits<double>::infinity(), false},
  };
  return numbers;
}
