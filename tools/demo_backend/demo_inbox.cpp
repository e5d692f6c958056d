/*
 * Keeps each peer's messages in one array and works out the inbox rows from it on every request,
 * so no preview or unread count is stored that could go stale. addConversation() sorts what it is
 * given by time; append(), edit(), remove() and markRead() then change the array in place. page()
 * builds all rows through rowOf(), sorts them and cuts out the range asked for. The last element
 * of an array is taken as the newest message.
 */
#include "demo_inbox.h"

#include <QDateTime>

#include <algorithm>
#include <utility>

namespace {

QDateTime inboxParse(const QJsonValue& time) { return QDateTime::fromString(time.toString(), Qt::ISODateWithMs); }
QDateTime inboxTimeOf(const QJsonValue& message) { return inboxParse(message[QStringLiteral("timestamp")]); }

QJsonArray inboxOldestFirst(const QJsonArray& messages) {
  QList<QJsonValue> list(messages.begin(), messages.end());
  // The sort is stable, so messages with equal timestamps keep the order in which they were given.
  std::stable_sort(list.begin(), list.end(),
                   [](const QJsonValue& a, const QJsonValue& b) { return inboxTimeOf(a) < inboxTimeOf(b); });
  QJsonArray out;
  for (const QJsonValue& m : list) out.append(m);
  return out;
}

}  // namespace

DemoInbox::DemoInbox(QString me, QObject* parent) : QObject(parent), m_me(std::move(me)) {}

void DemoInbox::addConversation(QJsonObject row, QJsonArray messages) {
  m_conversations.append(Conversation{std::move(row), inboxOldestFirst(messages)});
}

DemoInbox::Conversation* DemoInbox::find(const QString& peer) {
  // The pointer goes into m_conversations, so it must not be kept across a call that adds a
  // conversation.
  for (Conversation& c : m_conversations)
    if (c.row.value(QStringLiteral("otherUserId")).toString() == peer) return &c;
  return nullptr;
}

QJsonArray DemoInbox::messagesWith(const QString& peer) const {
  for (const Conversation& c : m_conversations)
    if (c.row.value(QStringLiteral("otherUserId")).toString() == peer) return c.messages;
  return {};
}

void DemoInbox::append(const QString& peer, const QJsonObject& message) {
  if (Conversation* c = find(peer)) {
    // Nothing is sorted here: the message has to be newer than those already stored, or the row's
    // preview and the oldest-first order no longer hold.
    c->messages.append(message);
    return;
  }
  addConversation(QJsonObject{{"otherUserId", peer}, {"displayName", peer}}, QJsonArray{message});
}

QString DemoInbox::edit(const QString& messageId, const QString& text, const QString& editedAt) {
  for (Conversation& c : m_conversations)
    for (qsizetype i = 0; i < c.messages.size(); ++i) {
      QJsonObject m = c.messages.at(i).toObject();
      if (m.value(QStringLiteral("id")).toString() != messageId) continue;
      m.insert(QStringLiteral("body"), text);
      // "text" is changed just where the message already has one, so that both fields carry the
      // same words.
      if (m.contains(QStringLiteral("text"))) m.insert(QStringLiteral("text"), text);
      m.insert(QStringLiteral("isEdited"), true);
      m.insert(QStringLiteral("editedAt"), editedAt);
      // toObject() gave a copy; without this replace the edit would be lost.
      c.messages.replace(i, m);
      return c.row.value(QStringLiteral("otherUserId")).toString();
    }
  return {};
}

QString DemoInbox::remove(const QString& messageId) {
  for (Conversation& c : m_conversations)
    for (qsizetype i = 0; i < c.messages.size(); ++i) {
      if (c.messages.at(i).toObject().value(QStringLiteral("id")).toString() != messageId) continue;
      c.messages.removeAt(i);
      return c.row.value(QStringLiteral("otherUserId")).toString();
    }
  return {};
}

void DemoInbox::markRead(const QString& peer) {
  Conversation* c = find(peer);
  if (!c) return;
  for (qsizetype i = 0; i < c->messages.size(); ++i) {
    QJsonObject m = c->messages.at(i).toObject();
    // A message without "isRead" counts as read, the same default that rowOf() uses for its count.
    if (m.value(QStringLiteral("from")).toString() == m_me || m.value(QStringLiteral("isRead")).toBool(true)) continue;
    m.insert(QStringLiteral("isRead"), true);
    c->messages.replace(i, m);
  }
}

QJsonObject DemoInbox::rowOf(const Conversation& conversation) const {
  QJsonObject row = conversation.row;
  int unread = 0;
  for (const QJsonValue& m : conversation.messages)
    if (m[QStringLiteral("from")].toString() != m_me && !m[QStringLiteral("isRead")].toBool(true)) ++unread;
  row.insert(QStringLiteral("unreadCount"), unread);
  // With no messages left, the row keeps whatever "lastMessage" fields addConversation() was
  // given.
  if (conversation.messages.isEmpty()) return row;
  const QJsonObject last = conversation.messages.last().toObject();
  const bool voice = last.value(QStringLiteral("type")).toString() == QLatin1String("voice");
  QString preview = last.value(QStringLiteral("body")).toString();
  // A file sent without words is previewed by its name; a voice message gets an empty preview and
  // the flag instead.
  if (preview.isEmpty() && !voice)
    preview = last.value(QStringLiteral("attachment")).toObject().value(QStringLiteral("fileName")).toString();
  row.insert(QStringLiteral("lastMessage"), voice ? QString() : preview);
  row.insert(QStringLiteral("lastMessageVoice"), voice);
  row.insert(QStringLiteral("lastMessageAt"), last.value(QStringLiteral("timestamp")));
  row.insert(QStringLiteral("lastMessageOutgoing"), last.value(QStringLiteral("from")).toString() == m_me);
  return row;
}

QJsonObject DemoInbox::page(int from, int to) const {
  QList<QJsonObject> rows;
  for (const Conversation& c : m_conversations) rows.append(rowOf(c));
  std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
    return inboxParse(a.value(QStringLiteral("lastMessageAt"))) > inboxParse(b.value(QStringLiteral("lastMessageAt")));
  });
  QJsonArray shown;
  // Both ends are cut to the rows there are: with 3 rows, -2 to 5 gives rows 0, 1 and 2, while
  // "total" stays 3.
  for (int i = std::max(0, from); i <= to && i < rows.size(); ++i) shown.append(rows.at(i));
  return QJsonObject{{"conversations", shown}, {"total", int(rows.size())}};
}
