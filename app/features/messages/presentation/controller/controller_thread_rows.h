#pragma once

// The open conversation's rows as senders and live events see them: every
// change goes into the thread controller, which keeps them in order, saves
// nothing itself and repaints the page.

#include "features/messages/data/open_thread_rows.h"

#include <QPointer>

class ChatThreadController;

class ControllerThreadRows final : public OpenThreadRows {
public:
  explicit ControllerThreadRows(ChatThreadController* thread) : m_thread(thread) {}

  void add(const QVariantMap& row) override;
  bool replace(const QString& key, const QVariantMap& row) override;
  std::optional<QVariantMap> find(const QString& key) const override;
  bool remove(const QString& key) override;
  std::optional<QVariantMap> newestOwnUnconfirmed(const QString& ownUserId, const QString& peerUserId,
                                                  const std::function<bool(const QVariantMap&)>& accept) const override;
  QList<ThreadRow> rows() const override;
  bool deferWhileLoading(const QString& peerUserId, std::function<void()> apply) override;

  // The first of "messageId", "id" and "localId" that is not empty: the key
  // the controller finds a row by.
  static QString primaryKey(const ThreadRow& row);

private:
  // The row whose "id", "messageId" or "localId" is `key`.
  std::optional<ThreadRow> rowWithKey(const QString& key) const;

  QPointer<ChatThreadController> m_thread;
};
