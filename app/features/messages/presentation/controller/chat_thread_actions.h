#pragma once

// What the message menu and the selection bar do to rows of the open
// conversation: reactions, stars, pins, copying, forwarding, and whether a
// downloaded copy may be deleted. Rows change in the thread controller at
// once; the hub and the server hear of it when they can.

#include "features/messages/data/forward_payload.h"
#include "features/messages/presentation/controller/chat_thread_controller.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ChatThreadActions : public QObject {
  Q_OBJECT
public:
  struct Ports {
    std::function<void(const QString& text)> showMessage;
    std::function<void(const QString& text)> setClipboard;
    // The forward sheet: the chosen targets, none when dismissed.
    std::function<QCoro::Task<std::optional<QList<ForwardTarget>>>(int payloadCount)> chooseTargets;
    std::function<QString()> myName;
  };

  ChatThreadActions(ChatThreadController* thread, Ports ports, QObject* parent = nullptr);

  // The id the server knows the row by: never a client id. Empty when none.
  static QString serverId(const QVariantMap& row);
  QString starIdFor(const QVariantMap& row) const;
  bool isStarred(const QVariantMap& row) const { return m_starred.contains(starIdFor(row)); }
  void setStarredIds(QSet<QString> ids) { m_starred = std::move(ids); }

  QCoro::Task<> toggleReaction(QVariantMap row, QString emoji);
  QCoro::Task<> toggleStar(QVariantMap row);
  QCoro::Task<> setPinned(QVariantMap row, bool pinned);
  void copyMessages(const QVariantList& rows);
  QCoro::Task<> forwardMessages(QVariantList rows);

  // A copy that this device downloaded into its media folder: the path lies
  // inside that folder once links and ".." are resolved.
  static bool isDownloadedCopy(const QString& path);
  static bool hasDeletableLocalCopy(const QVariantMap& row);

private:
  void show(const QString& text) const;
  QString myUserId() const;

  QPointer<ChatThreadController> m_thread;
  Ports m_ports;
  QSet<QString> m_starred;
};
