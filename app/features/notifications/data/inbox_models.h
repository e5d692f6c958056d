#pragma once

// The records of the server's notification inbox: one notification, one
// page of them, the account's receive settings and the gateway's failure.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <exception>
#include <optional>

namespace InboxCategories {
// The categories the client knows, in order; used whenever the server sends none.
const QStringList& defaults();
}  // namespace InboxCategories

class InboxNotification {
public:
  static constexpr qint64 maxCount = qint64(1) << 30;

  QString id;
  QString title;
  QString message;
  QString type;
  QString category;
  QDateTime at;  // local; the epoch when missing or unreadable
  std::optional<QString> route;
  QMap<QString, QString> data;
  QStringList products;
  std::optional<QString> tenantRootId;
  std::optional<QString> spaceId;
  int count = 1;  // 1 … 2^30
  bool isRead = false;
  std::optional<QDateTime> readAt;

  static InboxNotification fromJson(const QJsonObject& json);
  // The read flag replaced; `readAt` is kept.
  InboxNotification copyWith(bool read) const;
  // What the route resolver is given: the data, then "type" and "route" when not empty.
  QVariantMap resolverData() const;
  // 1 January 1970, 00:00 local time.
  static QDateTime epoch();
};

struct InboxPage {
  QList<InboxNotification> items;  // newest first
  int unreadCount = 0;
  bool hasMore = false;
  std::optional<QDateTime> nextBefore;
  QStringList categories = InboxCategories::defaults();

  static InboxPage fromJson(const QJsonObject& json);
};

struct InboxSettings {
  QSet<QString> muted;
  QStringList categories = InboxCategories::defaults();

  static InboxSettings fromJson(const QJsonObject& json);
  InboxSettings toggled(const QString& category, bool receive) const;
  bool receives(const QString& category) const { return !muted.contains(category); }
};

class InboxFailure : public std::exception {
public:
  InboxFailure(QString message, std::optional<int> status = std::nullopt, std::optional<QString> code = std::nullopt);
  const QString& message() const { return m_message; }
  const std::optional<int>& status() const { return m_status; }
  const std::optional<QString>& code() const { return m_code; }
  // "InboxFailure(<status>, <code>): <message>", a missing part written as null.
  QString toString() const;
  const char* what() const noexcept override { return m_what.constData(); }

private:
  QString m_message;
  std::optional<int> m_status;
  std::optional<QString> m_code;
  QByteArray m_what;
};
