// A library with the kinds of call the trampolines must pass on unchanged:
// a variadic one (%al counts its vector registers), one whose arguments fill
// every argument register and run onto the stack, and a variable its init
// function sets.

#include <cstdarg>

extern "C" {

long fixture_token = 0;

int fixture_init(int seed) {
  fixture_token = 0x5eed0000L + seed;
  return seed * 2;
}

// count values, alternately int and double; each weighted by its place, so
// a value lost or moved changes the sum.
double fixture_mix(int count, ...) {
  va_list values;
  va_start(values, count);
  double sum = 0;
  for (int i = 0; i < count; ++i)
    sum += (i + 1) * (i % 2 == 0 ? double(va_arg(values, int)) : va_arg(values, double));
  va_end(values);
  return sum;
}

double fixture_wide(int a, int b, int c, int d, int e, int f, double d0, double d1, double d2, double d3,
                    double d4, double d5, double d6, double d7, int g, double d8) {
  return a + 2.0 * b + 3.0 * c + 4.0 * d + 5.0 * e + 6.0 * f + 7 * d0 + 8 * d1 + 9 * d2 + 10 * d3 + 11 * d4 +
         12 * d5 + 13 * d6 + 14 * d7 + 15.0 * g + 16 * d8;
}
}
