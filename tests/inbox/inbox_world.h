#pragma once

// A signed-in user with an inbox on the fake backend: notifications are
// built by `note`, pages by `page`, and the sheets the screen opens are held
// as panels until the test closes them.

#include "shell_actions/panel_harness.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_overlays.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

class InboxWorld : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("u1");
    HalvixOverlayPresenter::setInstance(&panels);
  }
  void TearDown() override {
    HalvixOverlayPresenter::setInstance(nullptr);
    TestWorld::TearDown();
  }

  static FakeReply ok(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }
  static FakeReply failure(int status, const QString& message = QStringLiteral("boom")) {
    return FakeReply::json(QJsonObject{{"success", false}, {"message", message}}, status);
  }
  // A notification `minutesAgo` minutes before the fake clock's now.
  QJsonObject note(const QString& id, bool read = false, int minutesAgo = 5, const QString& category = QStringLiteral("devices"),
                   const QString& title = {}) const {
    return QJsonObject{{"id", id},
                       {"title", title.isEmpty() ? QStringLiteral("Title ") + id : title},
                       {"message", QStringLiteral("Message ") + id},
                       {"category", category},
                       {"at", clock.nowUtc().addSecs(-60 * minutesAgo).toString(Qt::ISODateWithMs)},
                       {"isRead", read}};
  }
  static FakeReply inboxPage(const QJsonArray& items, int unread, bool hasMore = false, const QJsonValue& nextBefore = {}) {
    QJsonObject p{{"items", items}, {"unreadCount", unread}, {"hasMore", hasMore}};
    if (!nextBefore.isUndefined() && !nextBefore.isNull()) p.insert("nextBefore", nextBefore);
    return ok(p);
  }

  bool drive(const std::function<bool()>& done, int limitMs = kDriveLimitMs) { return driveUntil(clock, done, limitMs); }
  void settle() {
    for (int i = 0; i < 6; ++i) {
      clock.advance(Millis(20));
      QCoreApplication::processEvents();
    }
  }
  QList<RecordedRequest> inboxLists() const { return backend.requestsTo(QStringLiteral("/notification/inbox")); }

  PanelHarness panels;
};
