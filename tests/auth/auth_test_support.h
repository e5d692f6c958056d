#pragma once

// Small helpers of the sign-in and account tests.

#include "support/test_world.h"

#include "core/observability/crash_reporter.h"
#include "shell/navigation/my_app.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/auth/account_store.h"
#include "support/recording_presenter.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>
#include <memory>

inline SavedAccount savedAccount(const QString& userId, const QString& token = {}, const QString& refresh = {}) {
  SavedAccount a;
  a.userId = userId;
  a.token = token.isEmpty() ? QStringLiteral("access-") + userId : token;
  a.refreshToken = refresh.isEmpty() ? QStringLiteral("refresh-") + userId : refresh;
  return a;
}

inline QString accountsJson(const QList<SavedAccount>& accounts) {
  QJsonArray array;
  for (const auto& a : accounts) array.append(a.toJson());
  return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// A sign-in answer with tokens for `userId` (keys in Pascal case), plus `extra`.
inline FakeReply tokensFor(const QString& userId, const QJsonObject& extra = {}) {
  QJsonObject data{{"Token", "access-" + userId},
                   {"RefreshToken", "refresh-" + userId},
                   {"UserId", userId},
                   {"role", "Member"},
                   {"expireDate", "2026-01-15T10:00:00.000Z"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) data.insert(it.key(), it.value());
  return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
}

// Auth telemetry events of one name, in order.
inline QList<QVariantMap> authEvents(const QString& name) {
  QList<QVariantMap> out;
  for (const auto& crumb : CrashReporter::instance().breadcrumbs())
    if (crumb.category == QLatin1String("auth") && crumb.message == name) out.append(crumb.data);
  return out;
}

// The whole app on the offscreen platform, snack bars recorded: for tests
// that drive the sign-in screens through their widgets.
class SignInScreensWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&snacks);
  }
  void TearDown() override {
    app.reset();
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }
  // Lets zero-delay timers and posted events run.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      clock.advance(Millis(0));
      QCoreApplication::processEvents();
    }
  }
  // Starts the app; the splash routes by the stored session.
  void startApp(QSize size = QSize(900, 1000)) {
    app = std::make_unique<MyApp>();
    app->resize(size);
    app->show();
  }
  Navigator* nav() const { return app->navigator(); }

  RecordingPresenter snacks;
  std::unique_ptr<MyApp> app;
};
