#pragma once

// The demo's direct conversations in one store: each peer's messages, and
// the inbox rows made from them, so a row's preview, its time, its unread
// count and the conversation it opens always agree. A message sent or
// received goes into the store, so a reload shows it in both.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class DemoInbox : public QObject {
  Q_OBJECT
public:
  DemoInbox(QString me, QObject* parent);

  // `row` holds what the inbox shows besides the last message (the peer's
  // id as "otherUserId", a name, a picture); `messages` in any order.
  void addConversation(QJsonObject row, QJsonArray messages);
  // Oldest first; empty for a peer with no conversation.
  QJsonArray messagesWith(const QString& peer) const;
  void append(const QString& peer, const QJsonObject& message);
  // A message's new words, kept: its peer, or empty when there is no such message.
  QString edit(const QString& messageId, const QString& text, const QString& editedAt);
  // The message leaves the conversation: its peer, or empty when there is none.
  QString remove(const QString& messageId);
  // The peer's messages to the demo user count as read.
  void markRead(const QString& peer);
  // Rows `from` to `to` (inclusive) of the inbox, newest first, and the total.
  QJsonObject page(int from, int to) const;

private:
  struct Conversation {
    QJsonObject row;
    QJsonArray messages;  // oldest first
  };
  QJsonObject rowOf(const Conversation& conversation) const;
  Conversation* find(const QString& peer);

  QString m_me;
  QList<Conversation> m_conversations;
};
