// A library the lazy-loading tests load at their first call into it.
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<int> g_calls{0};
}

extern "C" {

long hu_probe_sum(long a, long b, long c, long d, long e, long f, long g, long h) {
  g_calls++;
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
}

double hu_probe_weigh(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
  g_calls++;
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i;
}

// Variadic: the caller passes the count of vector registers used in al.
int hu_probe_print(char* out, int size, const char* format, ...) {
  g_calls++;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(out, size_t(size), format, args);
  va_end(args);
  return n;
}

int hu_probe_calls() { return g_calls.load(); }
}
