#include "support/fake_clock.h"

#include "core/runtime/guarded_zone.h"

#include <algorithm>

struct FakeClock::Entry {
  qint64 deadline = 0;
  quint64 seq = 0;
  std::coroutine_handle<> sleeper;  // set for a sleep
  std::function<void()> callback;   // set for a timer
  qint64 interval = 0;
  bool repeat = false;
  bool hasContext = false;
  QPointer<QObject> context;
  bool cancelled = false;

  bool live() const { return !cancelled && (!hasContext || context); }
};

struct FakeClock::SleepAwaiter {
  FakeClock* clock;
  qint64 deadline;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    auto e = std::make_shared<Entry>();
    e->deadline = deadline;
    e->sleeper = h;
    clock->schedule(std::move(e));
  }
  void await_resume() const noexcept {}
};

namespace {
// Sleeps still pending when their clock goes away never resume. Their frames
// are parked here so leak checkers see them as reachable rather than lost.
std::vector<std::coroutine_handle<>>& abandonedSleeps() {
  static auto* parked = new std::vector<std::coroutine_handle<>>;  // never destroyed, so still reachable at exit
  return *parked;
}
// The same for timers that never fired: a callback may hold the completion
// a coroutine waits on, and with it that coroutine's frame.
std::vector<std::function<void()>>& abandonedTimers() {
  static auto* parked = new std::vector<std::function<void()>>;
  return *parked;
}
}  // namespace

FakeClock::FakeClock(QDateTime start) { m_wallOffset = start.toMSecsSinceEpoch() - m_monotonic; }

FakeClock::~FakeClock() {
  for (const auto& e : m_entries) {
    if (e->sleeper) abandonedSleeps().push_back(e->sleeper);
    if (e->callback) abandonedTimers().push_back(std::move(e->callback));
  }
}

QDateTime FakeClock::nowUtc() const { return QDateTime::fromMSecsSinceEpoch(m_monotonic + m_wallOffset, Qt::UTC); }

qint64 FakeClock::monotonicMs() const { return m_monotonic; }

void FakeClock::setNowUtc(const QDateTime& now) { m_wallOffset = now.toMSecsSinceEpoch() - m_monotonic; }

QCoro::Task<> FakeClock::sleep(Millis duration) {
  if (duration.count() <= 0) co_return;
  SleepAwaiter until{this, m_monotonic + duration.count()};
  co_await until;
}

ClockTimer FakeClock::startTimer(Millis interval, bool repeat, QObject* context, std::function<void()> callback) {
  auto e = std::make_shared<Entry>();
  // A repeating zero interval would fire forever within one advance().
  e->interval = repeat ? std::max<qint64>(1, interval.count()) : std::max<qint64>(0, interval.count());
  e->deadline = m_monotonic + e->interval;
  e->repeat = repeat;
  e->callback = std::move(callback);
  e->hasContext = context != nullptr;
  e->context = context;
  std::weak_ptr<Entry> weak = e;
  schedule(std::move(e));
  return ClockTimer([weak] {
    if (auto entry = weak.lock()) entry->cancelled = true;
  });
}

void FakeClock::schedule(std::shared_ptr<Entry> entry) {
  entry->seq = m_nextSeq++;
  m_entries.push_back(std::move(entry));
}

std::shared_ptr<FakeClock::Entry> FakeClock::takeNextDue(qint64 until) {
  std::erase_if(m_entries, [](const auto& e) { return !e->live(); });
  auto best = m_entries.end();
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if ((*it)->deadline > until) continue;
    if (best == m_entries.end() || (*it)->deadline < (*best)->deadline ||
        ((*it)->deadline == (*best)->deadline && (*it)->seq < (*best)->seq))
      best = it;
  }
  if (best == m_entries.end()) return nullptr;
  auto e = *best;
  m_entries.erase(best);
  return e;
}

void FakeClock::advance(Millis duration) {
  const qint64 target = m_monotonic + std::max<qint64>(0, duration.count());
  while (auto e = takeNextDue(target)) {
    m_monotonic = std::max(m_monotonic, e->deadline);
    if (e->sleeper) {
      e->sleeper.resume();
      continue;
    }
    if (e->repeat) {
      e->deadline += e->interval;
      schedule(e);
    }
    // Like an exception leaving a real timer's slot: reported, not fatal.
    try {
      e->callback();
    } catch (...) {
      GuardedZone::report(std::current_exception(), QStringLiteral("event_handler"));
    }
  }
  m_monotonic = std::max(m_monotonic, target);
}

int FakeClock::pendingCount() const {
  return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->live(); }));
}

ScopedFakeClock::ScopedFakeClock() : ScopedFakeClock(QDateTime(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC)) {}

ScopedFakeClock::ScopedFakeClock(QDateTime start) : FakeClock(std::move(start)) {
  Clock* current = &Clock::instance();
  m_previous = dynamic_cast<SystemClock*>(current) ? nullptr : current;
  Clock::setInstance(this);
}

ScopedFakeClock::~ScopedFakeClock() { Clock::setInstance(m_previous); }
