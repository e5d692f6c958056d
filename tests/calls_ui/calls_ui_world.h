#pragma once

// A signed-in user ("me") whose call history the backend serves on
// "/Call/logs", and pictures of the call pages in the light, dark and
// Arabic (right to left) looks under $HALVIX_SHOT_DIR/ and `shotArea`.

#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/halvix_context.h"
#include "core/i18n/locale_controller.h"
#include "core/services/calls/call_history_store.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class CallsUiWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("me");
    serveLogs({});
  }
  void TearDown() override {
    if (themeRoot) {
      runTask(LocaleController::instance().setLocale(std::nullopt));
      runTask(AppTheme::setMode(HalvixThemeMode::system));
      themeRoot.reset();
    }
    TestWorld::TearDown();
  }

  static FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
  static QDateTime base() { return QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC); }

  // A server record `secondsAgo` before the base time.
  static QJsonObject record(const QString& id, const QString& peer, int secondsAgo, QJsonObject extra = {}) {
    QJsonObject r{{"id", id},
                  {"peerUserId", peer},
                  {"peerFirstName", peer.isEmpty() ? QString() : peer.left(1).toUpper() + peer.mid(1)},
                  {"peerEmail", peer.isEmpty() ? QString() : peer + "@example.com"},
                  {"direction", "incoming"},
                  {"callType", "voice"},
                  {"outcome", "connected"},
                  {"startedAt", base().addSecs(-secondsAgo).toString(Qt::ISODate)}};
    for (auto it = extra.begin(); it != extra.end(); ++it) r.insert(it.key(), it.value());
    return r;
  }
  void serveLogs(const QJsonArray& records) { backend.on("GET", "/Call/logs", ok(records)); }
  // `count` calls with different people, a minute apart.
  static QJsonArray distinctCalls(int count) {
    QJsonArray out;
    for (int i = 0; i < count; ++i)
      out.append(record(QStringLiteral("c%1").arg(i), QStringLiteral("peer%1").arg(i), 60 * i));
    return out;
  }

  bool drive(QCoro::Task<> task) {
    auto out = std::make_shared<RunTaskDetail::Outcome<RunTaskDetail::Unit>>();
    RunTaskDetail::collect<void>(std::move(task), out);
    (void)driveUntil(clock, [&] { return out->done; });
    if (out->error) std::rethrow_exception(out->error);
    return out->done;
  }
  bool refreshStore() { return drive(CallHistoryStore::instance().refresh()); }

  // --- pictures
  void startLooks() {
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    runTask(AppTheme::setDesign(HalvixDesign::tidal));
    runTask(AppTheme::setPalette(HalvixPalette::tidal));
  }
  void settleTheme() {
    clock.advance(Millis(1000));
    QTest::qWait(60);
  }
  // `make` builds the picture for the look in effect, once per look.
  void shots(const QString& name, const std::function<QWidget*()>& make, QSize size = QSize(420, 560)) {
    if (!themeRoot) startLooks();
    const QByteArray root = qgetenv("HALVIX_SHOT_DIR");
    const QDir dir(QDir(root.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(root)).filePath(shotArea));
    QDir().mkpath(dir.path());
    struct Look {
      const char* suffix;
      HalvixThemeMode mode;
      const char* locale;
    };
    for (const Look& look : {Look{"light", HalvixThemeMode::light, nullptr}, Look{"dark", HalvixThemeMode::dark, nullptr},
                             Look{"rtl", HalvixThemeMode::light, "ar"}}) {
      runTask(AppTheme::setMode(look.mode));
      runTask(LocaleController::instance().setLocale(look.locale ? std::optional(AppLocale(look.locale)) : std::nullopt));
      settleTheme();
      std::unique_ptr<QWidget> picture(make());
      picture->setAutoFillBackground(true);
      QPalette pal = picture->palette();
      pal.setColor(QPalette::Window, hv().bg);
      picture->setPalette(pal);
      picture->setLayoutDirection(look.locale ? Qt::RightToLeft : Qt::LeftToRight);
      picture->resize(size);
      picture->show();
      (void)driveUntil(clock, [] { return false; }, 80);
      const QImage image = picture->grab().toImage();
      EXPECT_FALSE(image.isNull());
      EXPECT_TRUE(image.save(dir.filePath(QStringLiteral("%1_%2.png").arg(name, QString::fromLatin1(look.suffix)))));
    }
  }

  std::unique_ptr<AppThemeRoot> themeRoot;
  QString shotArea = QStringLiteral("messages_calls");
};
