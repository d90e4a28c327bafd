// Libraries loaded at their first call: a stub hands every argument on, the
// library comes in only then, racing first calls all get their answers, and
// a library or function that is not there stops the program saying which.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>


extern "C" {
long hu_probe_sum(long a, long b, long c, long d, long e, long f, long g, long h);
double hu_probe_weigh(double a, double b, double c, double d, double e, double f, double g, double h, double i);
int hu_probe_print(char* out, int size, const char* format, ...);
int hu_probe_calls();
void hu_probe_not_in_the_library();
void hu_absent_function();
}

namespace {

bool ProbeLoaded() {
  void* h = dlopen(HU_LAZY_PROBE_LIB, RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

TEST(LazyLibraryTest, TheLibraryComesInAtTheFirstCallAndEveryArgumentArrives) {
  // Each case runs in a process of its own: nothing has called the probe yet.
  EXPECT_FALSE(ProbeLoaded());
  // Eight integers (two on the stack), nine doubles (one on the stack), a variadic call.
  EXPECT_EQ(hu_probe_sum(1, 2, 3, 4, 5, 6, 7, 8), 204);
  EXPECT_TRUE(ProbeLoaded());
  EXPECT_DOUBLE_EQ(hu_probe_weigh(0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5), 0.5 * 45 + 240);
  char out[64];
  EXPECT_EQ(hu_probe_print(out, sizeof out, "%d %.2f %s %.1f %ld", 7, 2.25, "x", -1.5, 1L << 40), 27);
  EXPECT_STREQ(out, "7 2.25 x -1.5 1099511627776");
  // Resolved calls go straight through, with the same answers.
  EXPECT_EQ(hu_probe_sum(8, 7, 6, 5, 4, 3, 2, 1), 120);
  EXPECT_EQ(hu_probe_calls(), 4);
}

TEST(LazyLibraryTest, FirstCallsFromManyThreadsAtOnceEachGetTheirOwnAnswer) {
  constexpr int kThreads = 16;
  std::atomic<int> ready{0};
  std::vector<long> got(kThreads);
  std::vector<double> weighed(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ready++;
      while (ready.load() < kThreads) std::this_thread::yield();
      got[t] = hu_probe_sum(t, t, t, t, t, t, t, t);
      weighed[t] = hu_probe_weigh(t, 0, 0, 0, 0, 0, 0, 0, t);
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(got[t], 36L * t) << t;
    EXPECT_DOUBLE_EQ(weighed[t], 10.0 * t) << t;
  }
}

TEST(LazyLibraryDeathTest, AMissingLibraryOrFunctionStopsTheProgramSayingWhich) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(hu_absent_function(),
               "the absent libraries cannot give hu_absent_function: .*libhu-absent-library\\.so\\.0");
  EXPECT_DEATH(hu_probe_not_in_the_library(),
               "the probe libraries cannot give hu_probe_not_in_the_library: not found in them");
}

}  // namespace
