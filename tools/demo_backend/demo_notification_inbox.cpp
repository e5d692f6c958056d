/*
 * Makes a fixed set of notifications at startup and serves them from one store shared by the
 * handlers. Listing, counting and the settings read that store, while marking as read and saving
 * settings change it in place. Muting a category hides its notifications from the list and the
 * unread count but does not delete them, so unmuting brings them back with their read marks.
 */
#include "demo_notification_inbox.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <memory>

namespace {

struct DemoNotice {
  QString id, title, message, type, category;
  QDateTime at;
  QJsonObject data;
  int count = 1;
  bool read = false;
};

struct DemoNoticeStore {
  // The paging relies on this order: it stops at the first item past the page and uses the last
  // served time as the cursor.
  QList<DemoNotice> items;  // newest first
  QSet<QString> muted;
};

FakeReply noticeOk(const QJsonValue& data) { return FakeReply::json(QJsonObject{{"success", true}, {"data", data}}); }

QJsonObject noticeJson(const DemoNotice& n) {
  QJsonObject o{{"id", n.id},         {"title", n.title}, {"message", n.message},
                {"type", n.type},     {"category", n.category},
                {"at", n.at.toString(Qt::ISODateWithMs)}, {"isRead", n.read}, {"count", n.count}};
  // The key is left out when there is nothing to point to, instead of sending an empty object.
  if (!n.data.isEmpty()) o.insert("data", n.data);
  return o;
}

QList<DemoNotice> makeNotices() {
  struct Kind {
    const char* category;
    const char* type;
    const char* title;
    const char* message;
    const char* dataKey;
    const char* dataValue;
  };
  static const Kind kinds[] = {
      {"devices", "device_alert", "Smoke alarm in the kitchen", "The kitchen detector sensed smoke. It has cleared since.", "deviceId", "living-room-lamp"},
      {"calls", "missed_call", "Missed call from Ana Lima", "Ana called you while you were away.", "callerId", "demo-peer-01"},
      {"messages", "dm", "New message from Ana Lima", "Are we still on for dinner on Friday?", "otherUserId", "demo-peer-01"},
      {"people", "invitation", "Lea invited you to her home", "Accept the invitation to see and control Lea's devices.", "", ""},
      {"tasks", "task_result", "Nightly backup finished", "All 14 cameras were backed up without errors.", "", ""},
      {"billing", "credits_used", "Over half of your credits are used", "More than half of this month's credits are used. Subscription shows what is left.", "", ""},
      {"security", "unknown_device", "Unknown device tried to sign in", "A sign-in from a new browser in Lyon was blocked.", "", ""},
      {"system", "reminder", "Reminder: water the plants", "", "", ""},
  };
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QList<DemoNotice> out;
  for (int i = 0; i < 150; ++i) {
    // Since 5 and 8 share no factor, each run of eight notices uses every kind once, and i / 8
    // moves the start on by one: the first run goes 0, 5, 2, 7, 4, 1, 6, 3 and the next begins at
    // 1.
    const Kind& k = kinds[(i * 5 + i / 8) % 8];
    DemoNotice n;
    n.id = QStringLiteral("demo-note-%1").arg(i + 1);
    n.category = QString::fromLatin1(k.category);
    n.type = QString::fromLatin1(k.type);
    n.title = QString::fromLatin1(k.title);
    n.message = QString::fromLatin1(k.message);
    if (i % 17 == 5) {  // a headline that is only the message
      n.message = n.title;
      n.title.clear();
    }
    if (*k.dataKey) n.data.insert(QString::fromLatin1(k.dataKey), QString::fromLatin1(k.dataValue));
    // The gap grows with the index: 2, 8 and 24 minutes ago for the first three, about 77 days for
    // the last. No two times are equal, so a cursor made of a time alone cannot skip a notice.
    n.at = now.addSecs(-60 * (qint64(i) * i * 5 + 2 + i));  // spread over about 80 days
    n.count = i % 11 == 1 ? 3 : (i % 23 == 4 ? 12 : 1);
    // The four newest and every third one are unread: 0, 1, 2, 3, 6, 9 and so on.
    n.read = !(i < 4 || i % 3 == 0);
    out.append(n);
  }
  return out;
}

// Leaves out muted categories, as the list does, so the two agree.
int unreadOf(const DemoNoticeStore& store) {
  int unread = 0;
  for (const DemoNotice& n : store.items) unread += (!n.read && !store.muted.contains(n.category)) ? 1 : 0;
  return unread;
}

QJsonObject settingsOf(const DemoNoticeStore& store) {
  QStringList muted(store.muted.begin(), store.muted.end());
  // A set has no fixed order; sorting gives the same reply for the same settings.
  muted.sort();
  return QJsonObject{{"muted", QJsonArray::fromStringList(muted)}};
}

}  // namespace

void addDemoNotificationInbox(FakeBackend& backend) {
  auto store = std::make_shared<DemoNoticeStore>();
  store->items = makeNotices();

  backend.on("GET", "/notification/inbox", [store](const RecordedRequest& r) {
    const QString category = r.query.queryItemValue("category", QUrl::FullyDecoded);
    const bool unreadOnly = r.query.queryItemValue("unreadOnly") == QLatin1String("true");
    const QString beforeText = r.query.queryItemValue("before", QUrl::FullyDecoded);
    const QDateTime before = QDateTime::fromString(beforeText, Qt::ISODateWithMs);
    // A missing or unreadable "take" counts as 0 and becomes 1; 500 becomes 100.
    const int take = qBound(1, r.query.queryItemValue("take").toInt(), 100);
    QJsonArray items;
    bool more = false;
    QDateTime last;
    for (const DemoNotice& n : store->items) {
      if (store->muted.contains(n.category)) continue;
      if (!category.isEmpty() && n.category != category) continue;
      if (unreadOnly && n.read) continue;
      // Without a valid cursor the page starts at the newest. The cursor's own notice is skipped,
      // as the previous page ended with it.
      if (before.isValid() && n.at >= before) continue;
      // Tested only once another matching notice turns up, so a last page that is exactly full
      // still reports that there is no more.
      if (items.size() == take) {
        more = true;
        break;
      }
      items.append(noticeJson(n));
      last = n.at;
    }
    // The count covers all unmuted categories, whatever filter the page was asked for.
    QJsonObject page{{"items", items}, {"unreadCount", unreadOf(*store)}, {"hasMore", more}};
    if (more) page.insert("nextBefore", last.toString(Qt::ISODateWithMs));
    return noticeOk(page);
  });
  backend.on("GET", "/notification/inbox/unread-count",
             [store](const RecordedRequest&) { return noticeOk(QJsonObject{{"unreadCount", unreadOf(*store)}}); });
  backend.on("POST", "/notification/inbox/*", [store](const RecordedRequest& r) {
    // Has to be tested before the id is cut out, because the wildcard route matches this path too.
    // It marks muted notices as well, and they are part of the number returned.
    if (r.path == QLatin1String("/notification/inbox/read-all")) {
      int changed = 0;
      for (DemoNotice& n : store->items)
        if (!n.read) {
          n.read = true;
          ++changed;
        }
      return noticeOk(QJsonObject{{"changed", changed}});
    }
    const QString prefix = QStringLiteral("/notification/inbox/");
    QString segment = r.path.mid(prefix.size());
    // Takes off the closing "/read", so "demo-note-3/read" becomes "demo-note-3". This branch
    // expects paths of that form.
    segment.chop(QStringLiteral("/read").size());
    const QString id = QUrl::fromPercentEncoding(segment.toUtf8());
    bool changed = false;
    for (DemoNotice& n : store->items)
      if (n.id == id && !n.read) {
        n.read = true;
        changed = true;
      }
    return noticeOk(QJsonObject{{"changed", changed}});
  });
  backend.on("GET", "/notification/inbox/settings", [store](const RecordedRequest&) { return noticeOk(settingsOf(*store)); });
  backend.on("PUT", "/notification/inbox/settings", [store](const RecordedRequest& r) {
    // The body replaces the whole set: a category left out is unmuted, and an empty list unmutes
    // everything.
    store->muted.clear();
    for (const QJsonValue& v : r.json().value("muted").toArray())
      if (!v.toString().isEmpty()) store->muted.insert(v.toString());
    return noticeOk(settingsOf(*store));
  });
}
