#pragma once

// A clean session world per test: preferences in a private folder, an
// in-memory secure store, no cached session, no hooks, a crash reporter that
// keeps its events in memory.

#include "core/config/app_paths.h"
#include "core/config/build_settings.h"
#include "core/observability/crash_reporter.h"
#include "core/services/session_lifecycle.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "support/memory_crash_transport.h"
#include "support/fake_secure_store.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

class SessionFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    AppPaths::setRootForTests(m_dir.path());
    Preferences::setInstance(std::make_unique<Preferences>(prefsPath()));
    m_store = &FakeSecureStore::install();
    AuthStorage::resetForTests();
    SessionLifecycle::resetForTests();
    m_crash = MemoryCrashTransport::install();
  }
  void TearDown() override {
    AuthStorage::resetForTests();
    SessionLifecycle::resetForTests();
    CrashReporter::instance().resetForTests();
    BuildSettings::instance().setOverrides({});
    Preferences::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
    AppPaths::setRootForTests({});
  }

  QString prefsPath() const { return m_dir.filePath("preferences.json"); }
  FakeSecureStore& store() { return *m_store; }

  QTemporaryDir m_dir;
  FakeSecureStore* m_store = nullptr;
  std::shared_ptr<MemoryCrashTransport> m_crash;
};

// A task started now and driven by the test (fake clock or event loop).
template <typename T>
struct Started {
  std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
  bool done() const { return result->has_value(); }
  const T& value() const { return **result; }
};

template <typename T>
QCoro::Task<> startInto(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
  *out = co_await std::move(task);
}

template <typename T>
Started<T> start(QCoro::Task<T> task) {
  Started<T> s;
  startInto<T>(std::move(task), s.result);
  return s;
}

inline QCoro::Task<> startVoidInto(QCoro::Task<> task, std::shared_ptr<std::optional<bool>> out) {
  co_await std::move(task);
  *out = true;
}

inline Started<bool> startVoid(QCoro::Task<> task) {
  Started<bool> s;
  startVoidInto(std::move(task), s.result);
  return s;
}

// A JWT-shaped token (unsigned) carrying `claimsJson` as its payload.
inline QString tokenWithClaims(const QByteArray& claimsJson) {
  return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") +
         QString::fromLatin1(claimsJson.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
         QStringLiteral(".sig");
}
