/*
 * Runs keychain jobs as awaitable calls with a time limit, keeps an index so stored keys can be
 * listed, and decides when a call may reach the keyring. SecureStore::instance() hands out a
 * waiting wrapper while a wipe or a hold is on and the plain store otherwise; the wrapper awaits
 * afterWipe(), then forwards to unguarded(). Writes and removals change the secret first and the
 * index second, under indexLock. The wipe and patience states live in StorageProcessState, so they
 * apply across stores. A beginWipe() without its endWipe() leaves the wrapper's calls waiting.
 */
#include "core/shared/services/storage/secure_store.h"
#include "core/shared/services/storage/secure_store_hold.h"

#include "core/config/build_settings.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/storage_process_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <utility>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace {
std::unique_ptr<SecureStore>& storeInstance() {
  return AppRoot::current().slot<SecureStore>();
}

enum class JobOutcome { ok, missing };

struct JobResult {
  JobOutcome outcome = JobOutcome::ok;
  QString text;  // the secret, for a read
};

// Runs one keychain job within the time limit. A job that overruns is left to
// finish on its own (it deletes itself); its late answer is dropped. The job
// has no parent: the keychain backend holds it until it answers, so it must
// outlive a store that closes first, and an answer that comes after the store
// (`owner`) has gone resumes nothing.
QCoro::Task<JobResult> runJob(QKeychain::Job* job, const QObject* owner, Millis limit, QString what) {
  const QPointer<const QObject> store(owner);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  struct Answer {
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;
  };
  Completer<Answer> done;
  QObject::connect(job, &QKeychain::Job::finished, job, [done, store](QKeychain::Job* j) mutable {
    if (!store) return;
    Answer a{j->error(), j->errorString(), {}};
    // Write and delete jobs fail this cast, so their text stays empty.
    if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(j)) a.text = r->textData();
    done.complete(a);
  });
  job->start();
  // The limit is fixed here, as the job starts: a SecureStorePatience taken later does not
  // lengthen a call already running.
  auto timer = Clock::instance().startTimer(SecureStorePatience::limitFor(limit), false, job, [done, store]() mutable {
    if (!store) return;
    done.fail(std::make_exception_ptr(SecureStoreException(SecureStoreException::Kind::timeout, {})));
  });
  Answer answer;
  try {
    answer = co_await done.future();
  } catch (const SecureStoreException&) {
    // The timer's exception has no text; this one names the entry. `what` is the key, not the
    // value, so no secret ends up in the message.
    throw SecureStoreException(SecureStoreException::Kind::timeout,
                               QStringLiteral("secure storage timed out: %1").arg(what));
  }
  // A missing entry is an outcome, not an error: a read turns it into nullopt and a removal counts
  // it as done. The errors of a locked or absent keyring are kept apart as `unavailable`.
  switch (answer.error) {
    case QKeychain::NoError:
      co_return JobResult{JobOutcome::ok, answer.text};
    case QKeychain::EntryNotFound:
      co_return JobResult{JobOutcome::missing, {}};
    case QKeychain::NoBackendAvailable:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
      throw SecureStoreException(SecureStoreException::Kind::unavailable, answer.errorText);
    default:
      throw SecureStoreException(SecureStoreException::Kind::failure, answer.errorText);
  }
}
}  // namespace

// Fetches the secret to answer. An entry with empty text still counts as present, and a failing
// store throws instead of answering false.
QCoro::Task<bool> SecureStore::containsKey(const QString& key) {
  const auto v = co_await read(key);
  co_return v.has_value();
}

QCoro::Task<QStringList> SecureStore::keys() {
  const auto all = co_await readAll();
  co_return all.keys();
}

// The two flags are set independently but share `over`, so a waiter that wakes must check its own
// flag again.
struct SecureStoreWipeHold {
  bool held = false;
  bool callsHeld = false;  // SecureStoreHold
  AsyncEvent over;
  std::function<void()> whenNeeded;  // starts a wipe that waits to be needed
};

namespace {

SecureStoreWipeHold& wipeHold() { return StorageProcessState::instance().wipeHold.get(); }

QCoro::Task<> afterWipe() {
  while (wipeHold().callsHeld) co_await wipeHold().over.wait();
  // Comes after the hold is over, so a waiting wipe does not start during it. The exchange empties
  // whenNeeded before the call, so a second waiter finds nothing to start and just waits for the
  // end.
  if (auto start = std::exchange(wipeHold().whenNeeded, {})) start();
  while (wipeHold().held) co_await wipeHold().over.wait();
}

// Every call waits for the wipe, then goes to the store of that moment.
// Arguments are copied: they are used after the wait.
class WipeWaitingStore final : public SecureStore {
public:
  // containsKey() needs no override: the base version calls read() and so waits here too.
  QCoro::Task<std::optional<QString>> read(const QString& key) override { return readAfter(key); }
  QCoro::Task<> write(const QString& key, const QString& value) override { return writeAfter(key, value); }
  QCoro::Task<> remove(const QString& key) override { return removeAfter(key); }
  QCoro::Task<QMap<QString, QString>> readAll() override { return readAllAfter(); }
  QCoro::Task<> removeAll() override { return removeAllAfter(); }
  // Forwarded, not inherited: the base version would go through readAll() and fetch each secret
  // just to list the keys.
  QCoro::Task<QStringList> keys() override { return keysAfter(); }

private:
  static QCoro::Task<std::optional<QString>> readAfter(QString key) {
    co_await afterWipe();
    co_return co_await SecureStore::unguarded().read(key);
  }
  static QCoro::Task<> writeAfter(QString key, QString value) {
    co_await afterWipe();
    co_await SecureStore::unguarded().write(key, value);
  }
  static QCoro::Task<> removeAfter(QString key) {
    co_await afterWipe();
    co_await SecureStore::unguarded().remove(key);
  }
  static QCoro::Task<QMap<QString, QString>> readAllAfter() {
    co_await afterWipe();
    co_return co_await SecureStore::unguarded().readAll();
  }
  static QCoro::Task<> removeAllAfter() {
    co_await afterWipe();
    co_await SecureStore::unguarded().removeAll();
  }
  static QCoro::Task<QStringList> keysAfter() {
    co_await afterWipe();
    co_return co_await SecureStore::unguarded().keys();
  }
};
}  // namespace

SecureStore& SecureStore::unguarded() {
  auto& s = storeInstance();
  if (!s) s = std::make_unique<KeychainSecureStore>(BuildSettings::instance().string("secureStoreService"));
  return *s;
}

struct SecureStorePatienceState {
  int held = 0;
  ValueNotifier<bool> waiting{false};
  ClockTimer usualLimitPassed;
};

namespace {

SecureStorePatienceState& patienceState() { return StorageProcessState::instance().patience.get(); }
}  // namespace

SecureStorePatience::SecureStorePatience() {
  SecureStorePatienceState& state = patienceState();
  // Nested holders share the first one's timer: a second taken 3000 ms later does not put off the
  // moment `waiting` turns true, 5000 ms after the first.
  if (state.held++ > 0) return;
  state.usualLimitPassed = Clock::instance().startTimer(usualLimit, false, &state.waiting,
                                                        [] { patienceState().waiting.setValue(true); });
}

SecureStorePatience::~SecureStorePatience() {
  SecureStorePatienceState& state = patienceState();
  if (--state.held > 0) return;
  // Cancelled before the flag is reset, or the timer could set it to true with no holder left to
  // clear it.
  state.usualLimitPassed.cancel();
  state.waiting.setValue(false);
}

bool SecureStorePatience::isHeld() { return patienceState().held > 0; }

ValueNotifier<bool>& SecureStorePatience::waitingForUser() { return patienceState().waiting; }

// While held, a limit of 5000 becomes 60000; one already above promptLimit is kept.
Millis SecureStorePatience::limitFor(Millis limit) { return isHeld() ? std::max(limit, promptLimit) : limit; }

// The choice is made at the moment of the call. A reference to the plain store kept from before a
// wipe does not wait for it, so ask again for each use.
SecureStore& SecureStore::instance() {
  if (wipeHold().held || wipeHold().callsHeld) {
    static WipeWaitingStore waiting;
    return waiting;
  }
  return unguarded();
}

// Without `whenNeeded`, the caller does the wiping itself and waiters only wait.
void SecureStore::beginWipe(std::function<void()> whenNeeded) {
  wipeHold().held = true;
  wipeHold().whenNeeded = std::move(whenNeeded);
}

// Drops a `whenNeeded` that no call triggered, so it cannot start a wipe later. The flag falls
// before the notify because woken waiters check it again.
void SecureStore::endWipe() {
  wipeHold().held = false;
  wipeHold().whenNeeded = {};
  wipeHold().over.notify();
}

bool SecureStore::isWiping() { return wipeHold().held; }

void SecureStoreHold::hold() { wipeHold().callsHeld = true; }

// A wipe still held keeps the woken calls waiting in afterWipe().
void SecureStoreHold::release() {
  if (!wipeHold().callsHeld) return;
  wipeHold().callsHeld = false;
  wipeHold().over.notify();
}

bool SecureStoreHold::isHeld() { return wipeHold().callsHeld; }

// Destroys the store held so far, and with it the target of references from unguarded(). After
// null, the next unguarded() builds the keychain store.
void SecureStore::setInstance(std::unique_ptr<SecureStore> store) { storeInstance() = std::move(store); }

struct KeychainSecureStore::Impl {
  QString service;
  Millis limit;
  std::optional<QStringList> index;  // loaded once, then kept in step
  AsyncMutex indexLock;
  QObject context;

  // A reference is enough for the key: it is used before the first wait, and runJob takes its own
  // copy.
  QCoro::Task<std::optional<QString>> readRaw(const QString& key) {
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    const auto result = co_await runJob(job, &context, limit, key);
    if (result.outcome == JobOutcome::missing) co_return std::nullopt;
    co_return result.text;
  }

  QCoro::Task<> writeRaw(const QString& key, const QString& value) {
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job, &context, limit, key);
  }

  QCoro::Task<> removeRaw(const QString& key) {
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(key);
    co_await runJob(job, &context, limit, key);  // a missing entry counts as removed
  }

  // Call with indexLock held, so that two first calls do not load and change the index side by
  // side.
  QCoro::Task<QStringList> loadIndex() {
    // A copy: QCoro 0.8 moves from a non-const lvalue handed to co_return.
    if (index) co_return QStringList(*index);
    // If this read throws, `index` stays unset and the next call tries again. No entry, or text
    // that is not a JSON array, gives an empty list.
    const auto raw = co_await readRaw(indexKey);
    QStringList keys;
    if (raw) {
      for (const auto& v : QJsonDocument::fromJson(raw->toUtf8()).array()) keys << v.toString();
    }
    index = keys;
    co_return keys;
  }

  // By value: the caller's key may be gone by the time the index is updated.
  QCoro::Task<> writeIndexed(QString key, QString value) {
    // The secret goes first: if this throws, the index does not gain a key that has no entry.
    co_await writeRaw(key, value);
    auto lock = co_await indexLock.lock();
    QStringList keys = co_await loadIndex();
    // Overwriting a known key costs no index write and adds no duplicate.
    if (!keys.contains(key)) {
      keys << key;
      co_await storeIndex(keys);
    }
  }

  QCoro::Task<> removeIndexed(QString key) {
    // If this throws, the key stays in the index, so removeAll() can still find the entry.
    co_await removeRaw(key);
    auto lock = co_await indexLock.lock();
    QStringList keys = co_await loadIndex();
    if (keys.removeAll(key) > 0) co_await storeIndex(keys);
  }

  QCoro::Task<> storeIndex(const QStringList& keys) {
    co_await writeRaw(indexKey, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact)));
    // Set only after the keyring took the new list, so a failed write leaves the copy in memory as
    // it was.
    index = keys;
  }
};

KeychainSecureStore::KeychainSecureStore(QString service, Millis callLimit) : d(std::make_unique<Impl>()) {
  // Keyring entries are filed under this name; with another one, entries stored earlier are not
  // found.
  d->service = service.isEmpty() ? QStringLiteral("halvix") : std::move(service);
  d->limit = callLimit;
}

KeychainSecureStore::~KeychainSecureStore() = default;

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(const QString& key) { return d->readRaw(key); }

QCoro::Task<> KeychainSecureStore::write(const QString& key, const QString& value) {
  return d->writeIndexed(key, value);
}

QCoro::Task<> KeychainSecureStore::remove(const QString& key) { return d->removeIndexed(key); }

QCoro::Task<QMap<QString, QString>> KeychainSecureStore::readAll() {
  QStringList keys;
  {
    // The lock covers the index only, so writes need not wait while the secrets are read one by
    // one. A key removed in the meantime reads as nullopt and is left out.
    auto lock = co_await d->indexLock.lock();
    keys = co_await d->loadIndex();
  }
  QMap<QString, QString> out;
  for (const auto& k : keys) {
    const auto v = co_await d->readRaw(k);
    if (v) out.insert(k, *v);
  }
  co_return out;
}

QCoro::Task<QStringList> KeychainSecureStore::keys() {
  auto lock = co_await d->indexLock.lock();
  const QStringList keys = co_await d->loadIndex();
  co_return keys;
}

// Goes on after a failure and reports the first one at the end. With a, b and c stored and b
// failing, a and c are gone, the index becomes [b] and b's error is thrown, so a later call can
// try b again.
QCoro::Task<> KeychainSecureStore::removeAll() {
  auto lock = co_await d->indexLock.lock();
  QStringList keys = co_await d->loadIndex();
  QStringList left;
  std::exception_ptr firstError;
  for (const auto& k : keys) {
    try {
      co_await d->removeRaw(k);
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
      left << k;
    }
  }
  if (left.isEmpty()) {
    co_await d->removeRaw(indexKey);
    // An empty list, not nullopt: the index is known to be empty and needs no new read.
    d->index = QStringList{};
  } else {
    co_await d->storeIndex(left);
  }
  if (firstError) std::rethrow_exception(firstError);
}
