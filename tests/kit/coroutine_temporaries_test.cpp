// Counts what the compiler makes and destroys when a value is handed to a
// coroutine that is awaited. g++ 12 destroys an aggregate made inside the
// awaiting statement twice (tests/source_checks/coroutine_temporaries.sh
// keeps such statements out of the code); every other form must balance.
// When a compiler change fixes or breaks a form, a row here fails.

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

namespace {

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
constexpr bool kAggregatesInAwaitDestroyedTwice = true;
#else
constexpr bool kAggregatesInAwaitDestroyedTwice = false;
#endif

struct Tally {
  int made = 0;
  int destroyed = 0;
};
Tally tally;

// Holds nothing, so a second destruction only shows in the count.
struct Counted {
  int value = 0;
  Counted() { ++tally.made; }
  explicit Counted(int v) : value(v) { ++tally.made; }
  Counted(const Counted& other) : value(other.value) { ++tally.made; }
  Counted(Counted&& other) noexcept : value(other.value) { ++tally.made; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) = default;
  ~Counted() { ++tally.destroyed; }
};

// An aggregate, like the option structs handed to pickers and dialogs.
struct Pick {
  Counted first;
  Counted second;
};

// The same members behind a constructor: not an aggregate.
struct Made {
  Made(Counted a, Counted b) : first(std::move(a)), second(std::move(b)) {}
  Counted first;
  Counted second;
};

QCoro::Task<int> takePick(Pick pick) { co_return pick.first.value + pick.second.value; }
QCoro::Task<int> takePickOrDefault(int base, Pick pick = Pick()) { co_return base + pick.first.value; }
QCoro::Task<int> takePickBracedDefault(int base, Pick pick = {}) { co_return base + pick.first.value; }
QCoro::Task<int> takeMade(Made made) { co_return made.first.value; }
QCoro::Task<int> takeCounted(Counted c) { co_return c.value; }
QCoro::Task<int> takeFunction(std::function<int()> f) { co_return f(); }

struct Form {
  const char* name;
  std::function<QCoro::Task<int>()> run;
  // Whether the form is one that g++ 12 gets wrong.
  bool aggregateInAwait;
};

}  // namespace

TEST(CoroutineTemporaries, EachFormDestroysWhatItMadeExceptWhereTheCompilerIsKnownToFail) {
  const Form forms[] = {
      {"braced aggregate", []() -> QCoro::Task<int> { co_return co_await takePick({Counted(1), Counted(2)}); }, true},
      {"named braced type", []() -> QCoro::Task<int> { co_return co_await takePick(Pick{Counted(1), Counted(2)}); },
       true},
      {"empty braces", []() -> QCoro::Task<int> { co_return co_await takePick({}); }, true},
      {"braced default argument", []() -> QCoro::Task<int> { co_return co_await takePickBracedDefault(1); }, true},
      {"closure that keeps a copy",
       []() -> QCoro::Task<int> {
         const Counted kept(3);
         co_return co_await takeFunction([kept] { return kept.value; });
       },
       true},
      {"named aggregate, copied",
       []() -> QCoro::Task<int> {
         const Pick pick{Counted(1), Counted(2)};
         co_return co_await takePick(pick);
       },
       false},
      {"named aggregate, moved",
       []() -> QCoro::Task<int> {
         Pick pick{Counted(1), Counted(2)};
         const int sum = co_await takePick(std::move(pick));
         co_return sum;
       },
       false},
      {"value-initialised aggregate", []() -> QCoro::Task<int> { co_return co_await takePick(Pick()); }, false},
      {"parenthesised default argument", []() -> QCoro::Task<int> { co_return co_await takePickOrDefault(1); }, false},
      {"class with a constructor",
       []() -> QCoro::Task<int> { co_return co_await takeMade(Made(Counted(1), Counted(2))); }, false},
      {"unnamed class temporary", []() -> QCoro::Task<int> { co_return co_await takeCounted(Counted(4)); }, false},
      {"named closure",
       []() -> QCoro::Task<int> {
         const Counted kept(3);
         auto read = [kept] { return kept.value; };
         co_return co_await takeFunction(read);
       },
       false},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    tally = Tally();
    const std::optional<int> result = runTask(form.run());
    ASSERT_TRUE(result.has_value());
    const bool balanced = tally.made == tally.destroyed;
    const bool expectBalanced = !(form.aggregateInAwait && kAggregatesInAwaitDestroyedTwice);
    EXPECT_EQ(balanced, expectBalanced)
        << "made " << tally.made << ", destroyed " << tally.destroyed
        << (expectBalanced ? "" : "; this compiler now destroys it once: the source check may be relaxed");
  }
}
