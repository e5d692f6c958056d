#pragma once

// The world of the usage page tests: the TLS fake backend with user "u1"
// signed in, the app's real preferences file, and helpers to seed this
// device's ledger.

#include "support/test_world.h"

#include "core/shared/services/storage/preferences.h"
#include "features/ai_usage/data/ai_usage_store.h"

#include <QJsonObject>
#include <QTimeZone>

class UsagePageWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn(QStringLiteral("u1"));
  }

  static FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
  static FakeReply down() { return FakeReply::json(QJsonObject{{"success", false}, {"message", "down"}}, 503); }
  static QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC(); }
  static qint64 ms(const char* text) { return utc(text).toMSecsSinceEpoch(); }

  // The ledger this device holds when the store first opens (as an older
  // build left it in the preferences).
  static void seedLedger(const QList<AiUsageRecord>& records) {
    ASSERT_TRUE(Preferences::instance().setString(QStringLiteral("ai_usage:records:v1:u1"),
                                                  QString::fromUtf8(AiUsageStore::encode(records))));
  }
};
