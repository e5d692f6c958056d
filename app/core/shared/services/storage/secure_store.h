#pragma once

// Secure storage of secrets (tokens, keys, passwords). Every call is limited
// in time; a store that is locked, missing or stalled fails with
// SecureStoreException instead of hanging.

#include "core/runtime/clock.h"
#include "core/runtime/value_notifier.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class SecureStoreException : public std::runtime_error {
public:
  enum class Kind { timeout, failure, unavailable };
  SecureStoreException(Kind kind, const QString& message)
      : std::runtime_error(message.toStdString()), m_kind(kind) {}
  Kind kind() const { return m_kind; }
  bool isTimeout() const { return m_kind == Kind::timeout; }

private:
  Kind m_kind;
};

class SecureStore {
public:
  virtual ~SecureStore() = default;

  virtual QCoro::Task<std::optional<QString>> read(const QString& key) = 0;
  virtual QCoro::Task<> write(const QString& key, const QString& value) = 0;
  // Removing a missing key succeeds.
  virtual QCoro::Task<> remove(const QString& key) = 0;
  virtual QCoro::Task<QMap<QString, QString>> readAll() = 0;
  virtual QCoro::Task<> removeAll() = 0;
  virtual QCoro::Task<bool> containsKey(const QString& key);
  // The stored keys (by default those readAll finds).
  virtual QCoro::Task<QStringList> keys();

  // The process store: the system keyring unless a test set another. While
  // a wipe is held (`beginWipe`), calls made through it wait until the wipe
  // ends; the wipe itself works on `unguarded()`.
  static SecureStore& instance();
  static SecureStore& unguarded();
  static void setInstance(std::unique_ptr<SecureStore> store);

  // With `whenNeeded`, the wipe is held but not begun: the first call that
  // waits for it runs `whenNeeded` (once), which starts it.
  static void beginWipe(std::function<void()> whenNeeded = {});
  static void endWipe();
  static bool isWiping();
};

// While one is held, a call to the system keyring may take up to a minute:
// creating or unlocking the keyring asks the user, who needs longer than the
// usual limit. From the usual limit on, `waitingForUser` is true, so a screen
// can say what it waits for. Held around the few writes that must not be lost
// to a prompt (a sign-in's tokens).
class SecureStorePatience {
public:
  static constexpr Millis usualLimit{5000};
  static constexpr Millis promptLimit{60000};

  SecureStorePatience();
  ~SecureStorePatience();
  SecureStorePatience(const SecureStorePatience&) = delete;
  SecureStorePatience& operator=(const SecureStorePatience&) = delete;

  static bool isHeld();
  static ValueNotifier<bool>& waitingForUser();
  // The limit of a call that would otherwise have `limit`.
  static Millis limitFor(Millis limit);
};

// The system keyring through qtkeychain (Secret Service on Linux, Credential
// Manager on Windows). The keyring cannot list entries, so the store keeps its
// own index of keys as one more entry. Plain-text fallback stays off.
class KeychainSecureStore final : public SecureStore {
public:
  explicit KeychainSecureStore(QString service, Millis callLimit = SecureStorePatience::usualLimit);
  ~KeychainSecureStore() override;

  QCoro::Task<std::optional<QString>> read(const QString& key) override;
  QCoro::Task<> write(const QString& key, const QString& value) override;
  QCoro::Task<> remove(const QString& key) override;
  QCoro::Task<QMap<QString, QString>> readAll() override;
  QCoro::Task<> removeAll() override;
  // From the store's own index: one keyring call at most.
  QCoro::Task<QStringList> keys() override;

  static constexpr const char* indexKey = "halvix.secure_store.index";

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};
