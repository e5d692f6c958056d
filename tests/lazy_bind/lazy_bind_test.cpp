#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
double client_mix();
double client_wide();
int client_init(int seed);
long client_token();
}

namespace {

constexpr double kMix = 1 * 1 + 2 * 0.5 + 3 * 2 + 4 * 0.25 + 5 * 3 + 6 * 0.125;
constexpr double kWide = 1 + 2.0 * 2 + 3.0 * 3 + 4.0 * 4 + 5.0 * 5 + 6.0 * 6 + 7 * 0.5 + 8 * 1.5 + 9 * 2.5 +
                         10 * 3.5 + 11 * 4.5 + 12 * 5.5 + 13 * 6.5 + 14 * 7.5 + 15.0 * 7 + 16 * 8.5;

bool fixtureMapped() {
  void* handle = dlopen("liblazy_bind_fixture.so", RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Runs `body` in a child process, whose calls are the first of its life;
// the child's exit code is the number of checks that failed.
int inFreshProcess(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace

// Whichever call comes first loads the library and reaches it with its
// arguments as the caller passed them; every later call too.
TEST(CallsBoundOnFirstUse, ReachTheLibraryWithTheirArgumentsWhicheverComesFirst) {
  const std::vector<std::pair<std::string, std::function<int()>>> firsts = {
      {"variadic, with vector registers", [] { return int(client_mix() != kMix) + int(client_wide() != kWide); }},
      {"every register and the stack", [] { return int(client_wide() != kWide) + int(client_mix() != kMix); }},
      {"init", [] { return int(client_init(21) != 42) + int(client_mix() != kMix); }},
  };
  for (const auto& [name, calls] : firsts) {
    SCOPED_TRACE(name);
    EXPECT_EQ(inFreshProcess([&calls] { return int(fixtureMapped()) + calls() + int(!fixtureMapped()); }), 0);
  }
}

TEST(CallsBoundOnFirstUse, TheFirstCallsOfManyThreadsAtOnceAllArrive) {
  EXPECT_EQ(inFreshProcess([] {
              std::atomic<int> waiting{8}, wrong{0};
              std::vector<std::thread> threads;
              for (int i = 0; i < 8; ++i)
                threads.emplace_back([&, i] {
                  waiting.fetch_sub(1);
                  while (waiting.load() > 0) {
                  }
                  const bool right = i % 2 ? client_mix() == kMix : client_wide() == kWide;
                  if (!right) wrong.fetch_add(1);
                });
              for (std::thread& thread : threads) thread.join();
              return wrong.load();
            }),
            0);
}

// The library's variable is read through a copy, which its init function
// fills: as in the library, it is unset before the init and set after.
TEST(CallsBoundOnFirstUse, ReadTheLibrarysVariablesAfterItsInit) {
  EXPECT_EQ(inFreshProcess([] {
              int failed = int(client_token() != 0) + int(fixtureMapped());
              failed += int(client_init(7) != 14);
              failed += int(client_token() != 0x5eed0007L);
              failed += int(client_init(9) != 18) + int(client_token() != 0x5eed0009L);
              return failed;
            }),
            0);
}
