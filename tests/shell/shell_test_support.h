#pragma once

// Small helpers of the shell tests: a navigator stand-in that records where
// the app was sent, and saved accounts seeded straight into secure storage.

#include "auth/auth_test_support.h"

#include "core/shared/navigation/app_navigator.h"

#include <QStringList>
#include <QVariantMap>

class RecordingNavigator final : public AppNavigator {
public:
  struct Go {
    QString route;
    QVariant arguments;
    bool removeAll = false;
  };
  void pushNamed(const QString& route, const QVariantMap& arguments = {}) override {
    gone.append({route, arguments, false});
  }
  void pushNamedAndRemoveAll(const QString& route, const QVariant& arguments = {}) override {
    gone.append({route, arguments, true});
  }
  QString last() const { return gone.isEmpty() ? QString() : gone.last().route; }
  QList<Go> gone;
};

// Runs `task` in the background while the fake clock moves; true when it ended.
inline bool driveTask(FakeClock& clock, QCoro::Task<> task, int limitMs = 8000) {
  auto done = std::make_shared<bool>(false);
  auto run = [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
    co_await std::move(t);
    *flag = true;
  };
  fireAndForget(run(std::move(task), done), QStringLiteral("test.drive"));
  return *done || driveUntil(clock, [&] { return *done; }, limitMs);
}

inline SavedAccount namedAccount(const QString& userId, const QString& name, const QString& expireDate,
                                 const QString& refresh = {}) {
  SavedAccount a = savedAccount(userId, {}, refresh);
  a.displayName = name;
  a.email = userId + QStringLiteral("@example.com");
  a.expireDate = expireDate;
  return a;
}
