#pragma once

// In-memory secure storage with scripted faults: per operation and optionally
// per key, a latency (on the current Clock), a failure, a stall that never
// answers, or an answer of success that leaves the stored values untouched.
// Every call is recorded.

#include "core/shared/services/storage/secure_store.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class FakeSecureStore final : public SecureStore {
public:
  enum class Op { read, write, remove, readAll, removeAll };
  enum class Outcome {
    answer,  // behave normally
    fail,    // throw SecureStoreException of `failKind`
    stall,   // never answer
    ignore,  // report success but change nothing (a read finds nothing)
  };
  struct Fault {
    Millis latency{0};
    Outcome outcome = Outcome::answer;
    SecureStoreException::Kind failKind = SecureStoreException::Kind::failure;
    int times = -1;  // how many calls it applies to; -1 for all
  };
  struct Call {
    Op op;
    QString key;    // empty for readAll/removeAll
    QString value;  // for a write
  };

  FakeSecureStore();
  ~FakeSecureStore() override;

  // Makes a fresh fake the process store (SecureStore::instance()).
  static FakeSecureStore& install();

  QCoro::Task<std::optional<QString>> read(const QString& key) override;
  QCoro::Task<> write(const QString& key, const QString& value) override;
  QCoro::Task<> remove(const QString& key) override;
  QCoro::Task<QMap<QString, QString>> readAll() override;
  QCoro::Task<> removeAll() override;

  // A fault for `op` on `key`, or on every key when none is given. A key's own
  // fault wins over the every-key one. readAll/removeAll only use every-key faults.
  void inject(Op op, Fault fault, std::optional<QString> key = std::nullopt);
  void setLatency(Op op, Millis latency, std::optional<QString> key = std::nullopt);
  void failOn(Op op, std::optional<QString> key = std::nullopt,
              SecureStoreException::Kind kind = SecureStoreException::Kind::failure);
  void stallOn(Op op, std::optional<QString> key = std::nullopt);
  // write: reports success, keeps the old value; remove: reports success, the value stays.
  void ignoreOn(Op op, std::optional<QString> key = std::nullopt);
  void clearFaults();

  // Direct access, bypassing faults and the call log.
  QMap<QString, QString> contents() const { return m_values; }
  void seed(const QString& key, const QString& value) { m_values.insert(key, value); }

  const QList<Call>& calls() const { return m_calls; }
  int callCount(Op op, std::optional<QString> key = std::nullopt) const;
  void clearCalls() { m_calls.clear(); }
  // Calls that stalled and will never answer.
  int stalledCount() const { return m_stalled; }

private:
  struct Rule {
    Op op;
    std::optional<QString> key;
    Fault fault;
  };
  QCoro::Task<std::optional<QString>> readCopy(QString key);
  QCoro::Task<> writeCopy(QString key, QString value);
  QCoro::Task<> removeCopy(QString key);
  Fault takeFault(Op op, const QString& key);
  QCoro::Task<> applyFault(Fault fault, QString what);

  QMap<QString, QString> m_values;
  QList<Call> m_calls;
  QList<Rule> m_rules;
  int m_stalled = 0;
  std::shared_ptr<bool> m_alive;
};
