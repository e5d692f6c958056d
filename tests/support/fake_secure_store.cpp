/*
 * Keeps secrets in a map and lets tests script how calls on it go wrong. A call is logged, takes
 * its matching rule through takeFault(), waits or throws in applyFault(), and then touches the
 * values. Since a call can be suspended while the store is destroyed, it holds a share of the
 * m_alive flag and checks it before using the store again.
 */
#include "support/fake_secure_store.h"

#include "core/runtime/async.h"

#include <vector>

namespace {
// Stalled calls are parked here for the rest of the process: they never
// answer, and leak checkers should not count them as lost.
std::vector<Completer<bool>>& stalledForever() {
  static auto* parked = new std::vector<Completer<bool>>;  // never destroyed, so still reachable at exit
  return *parked;
}

SecureStoreException storeGone() {
  return SecureStoreException(SecureStoreException::Kind::unavailable, QStringLiteral("fake secure store destroyed"));
}
}  // namespace

FakeSecureStore::FakeSecureStore() : m_alive(std::make_shared<bool>(true)) {}

// Calls still suspended see the flag through their own share and throw storeGone() instead of
// touching freed members.
FakeSecureStore::~FakeSecureStore() { *m_alive = false; }

FakeSecureStore& FakeSecureStore::install() {
  auto store = std::make_unique<FakeSecureStore>();
  // The reference is taken before ownership is handed over, and is good for as long as this store
  // lives.
  auto& ref = *store;
  SecureStore::setInstance(std::move(store));
  return ref;
}

void FakeSecureStore::inject(Op op, Fault fault, std::optional<QString> key) {
  // One rule is kept per operation and key, so the latest wins outright: setLatency() followed by
  // failOn() for the same pair fails without delay. To have both, pass inject() one Fault with a
  // latency and an outcome.
  m_rules.removeIf([&](const Rule& r) { return r.op == op && r.key == key; });
  m_rules.append(Rule{op, std::move(key), fault});
}

void FakeSecureStore::setLatency(Op op, Millis latency, std::optional<QString> key) {
  inject(op, Fault{latency}, std::move(key));
}

void FakeSecureStore::failOn(Op op, std::optional<QString> key, SecureStoreException::Kind kind) {
  inject(op, Fault{Millis(0), Outcome::fail, kind}, std::move(key));
}

void FakeSecureStore::stallOn(Op op, std::optional<QString> key) {
  inject(op, Fault{Millis(0), Outcome::stall}, std::move(key));
}

void FakeSecureStore::ignoreOn(Op op, std::optional<QString> key) {
  inject(op, Fault{Millis(0), Outcome::ignore}, std::move(key));
}

void FakeSecureStore::clearFaults() { m_rules.clear(); }

int FakeSecureStore::callCount(Op op, std::optional<QString> key) const {
  int n = 0;
  for (const auto& c : m_calls)
    if (c.op == op && (!key || c.key == *key)) ++n;
  return n;
}

// Picks the rule for a call and uses up one of its times. With a write rule for every key and
// another for "a", writing "a" takes the second and writing "b" the first, whatever their order.
FakeSecureStore::Fault FakeSecureStore::takeFault(Op op, const QString& key) {
  auto pick = [&]() -> qsizetype {
    qsizetype general = -1;
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
      const auto& r = m_rules[i];
      if (r.op != op) continue;
      if (r.key && *r.key == key && op != Op::readAll && op != Op::removeAll) return i;
      if (!r.key && general < 0) general = i;
    }
    return general;
  };
  const qsizetype i = pick();
  if (i < 0) return {};
  const Fault fault = m_rules[i].fault;
  // A rule with times = 2 serves two calls and is then removed. Counts of zero or below are not
  // counted down, so such a rule stays until it is replaced or cleared.
  if (m_rules[i].fault.times > 0 && --m_rules[i].fault.times == 0) m_rules.removeAt(i);
  return fault;
}

// The latency comes first, then the outcome, so a failure can also arrive late. `ignore` returns
// normally here; the calling operation has to check for it.
QCoro::Task<> FakeSecureStore::applyFault(Fault fault, QString what) {
  auto alive = m_alive;
  if (fault.latency.count() > 0) {
    co_await Clock::instance().sleep(fault.latency);
    // Checked before the switch, because a stall writes to m_stalled.
    if (!*alive) throw storeGone();
  }
  switch (fault.outcome) {
    case Outcome::fail:
      throw SecureStoreException(fault.failKind, QStringLiteral("injected failure: %1").arg(what));
    case Outcome::stall: {
      ++m_stalled;
      Completer<bool> never;
      stalledForever().push_back(never);
      co_await never.future();
      break;
    }
    case Outcome::answer:
    case Outcome::ignore:
      break;
  }
}

// The overrides take references; the work runs on copies, since a caller's
// key may be gone before the call answers.
QCoro::Task<std::optional<QString>> FakeSecureStore::read(const QString& key) { return readCopy(key); }
QCoro::Task<> FakeSecureStore::write(const QString& key, const QString& value) { return writeCopy(key, value); }
QCoro::Task<> FakeSecureStore::remove(const QString& key) { return removeCopy(key); }

QCoro::Task<std::optional<QString>> FakeSecureStore::readCopy(QString key) {
  // Logged before the fault applies, so calls that fail or stall count too.
  m_calls.append(Call{Op::read, key, {}});
  const Fault fault = takeFault(Op::read, key);
  auto alive = m_alive;
  co_await applyFault(fault, QStringLiteral("read ") + key);
  if (!*alive) throw storeGone();
  // An ignored read looks just like a missing key.
  if (fault.outcome == Outcome::ignore || !m_values.contains(key)) co_return std::nullopt;
  co_return m_values.value(key);
}

QCoro::Task<> FakeSecureStore::writeCopy(QString key, QString value) {
  m_calls.append(Call{Op::write, key, value});
  const Fault fault = takeFault(Op::write, key);
  auto alive = m_alive;
  co_await applyFault(fault, QStringLiteral("write ") + key);
  if (!*alive) throw storeGone();
  // The value changes after the latency, not at the call: a read made during a slow write still
  // gets the old value.
  if (fault.outcome != Outcome::ignore) m_values.insert(key, value);
}

QCoro::Task<> FakeSecureStore::removeCopy(QString key) {
  m_calls.append(Call{Op::remove, key, {}});
  const Fault fault = takeFault(Op::remove, key);
  auto alive = m_alive;
  co_await applyFault(fault, QStringLiteral("remove ") + key);
  if (!*alive) throw storeGone();
  if (fault.outcome != Outcome::ignore) m_values.remove(key);
}

QCoro::Task<QMap<QString, QString>> FakeSecureStore::readAll() {
  m_calls.append(Call{Op::readAll, {}, {}});
  // The empty key matches nothing here, since takeFault() skips rules with a key for readAll and
  // removeAll.
  const Fault fault = takeFault(Op::readAll, {});
  auto alive = m_alive;
  co_await applyFault(fault, QStringLiteral("readAll"));
  if (!*alive) throw storeGone();
  if (fault.outcome == Outcome::ignore) co_return QMap<QString, QString>{};
  co_return QMap<QString, QString>(m_values);  // a copy: QCoro moves from lvalues
}

QCoro::Task<> FakeSecureStore::removeAll() {
  m_calls.append(Call{Op::removeAll, {}, {}});
  const Fault fault = takeFault(Op::removeAll, {});
  auto alive = m_alive;
  co_await applyFault(fault, QStringLiteral("removeAll"));
  if (!*alive) throw storeGone();
  // When ignored, the caller sees success and the values stay.
  if (fault.outcome != Outcome::ignore) m_values.clear();
}
