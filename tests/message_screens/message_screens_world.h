#pragma once

// The world of the message screens' tests: the signed-in user "me", the
// local message database in the test's folders filled through ChatLocalDb,
// and helpers that turn the event loop until a condition holds.

#include "support/run_task.h"
#include "support/test_world.h"

#include "core/runtime/async.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTest>
#include <QTime>
#include <QVariantList>
#include <QVariantMap>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class MessageScreensWorld : public TestWorld {
protected:
  static constexpr const char* me = "me";

  // Local (Berlin) wall time of a day and hour, as epoch milliseconds.
  static qint64 at(const QDate& day, int hour, int minute = 0) {
    return QDateTime(day, QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch();
  }
  static QVariantMap message(const QString& id, const QString& from, const QString& to, const QString& body,
                             qint64 timestamp, const QVariantMap& extra = {}) {
    QVariantMap m{{"id", id}, {"from", from}, {"to", to}, {"body", body}, {"timestamp", timestamp}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m.insert(it.key(), it.value());
    return m;
  }
  // Stores rows of the conversation with `peer`.
  static void store(const QString& peer, const QVariantList& rows) {
    if (!runTask(ChatLocalDb::saveMessages(QString::fromLatin1(me), peer, rows), Millis(20000)))
      throw std::runtime_error("saving messages did not finish");
  }
  // The text without its direction isolates.
  static QString plain(QString text) {
    text.remove(QChar(0x2068));
    text.remove(QChar(0x2069));
    return text;
  }
  static bool waitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }

  // A window with a navigator whose first page stands below the page a test opens.
  void showNavigator(QSize size = QSize(900, 800)) {
    host = std::make_unique<QWidget>();
    host->resize(size);
    nav = new Navigator(host.get());
    nav->setGeometry(host->rect());
    RouteTarget below;
    below.screen = QStringLiteral("MessagesBelow");
    below.settings = RouteSettings{"/below", QVariant()};
    pushTarget(below, nullptr);
    host->show();
  }
  // Pushes the target; `out` (when given) takes the route's value once it closes.
  void pushTarget(const RouteTarget& target, std::shared_ptr<std::optional<QVariant>> out) {
    fireAndForget([](QPointer<Navigator> n, std::unique_ptr<Route> r, std::shared_ptr<std::optional<QVariant>> o) -> QCoro::Task<> {
      if (!n) co_return;
      const QVariant value = co_await n->pushRoute(std::move(r));
      if (o) *o = value;
    }(nav, AppRoutes::build(target), std::move(out)), QStringLiteral("test.push"));
  }
  template <typename T = QWidget>
  T* find(const QString& key) {
    T* found = nullptr;
    (void)waitFor([&] {
      found = nullptr;
      for (T* w : host->findChildren<T*>(key))
        if (w->isVisibleTo(host.get())) found = w;
      return found != nullptr;
    });
    return found;
  }
  bool visible(const QString& key) const {
    for (QWidget* w : host->findChildren<QWidget*>(key))
      if (w->isVisibleTo(host.get())) return true;
    return false;
  }
  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }

  std::unique_ptr<QWidget> host;
  QPointer<Navigator> nav;
};
