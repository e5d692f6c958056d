#pragma once

// The chat history screen's state without widgets: the user's AI chat rooms
// from the server in its order, the titles given on this computer, the kind
// of a failed load, and deleting a room by its id.

#include "core/services/ai_chat/chat_room.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLocalizations;

class AiChatRoomsController final : public QObject {
  Q_OBJECT
public:
  explicit AiChatRoomsController(QObject* parent = nullptr);
  ~AiChatRoomsController() override;

  bool isLoading() const { return m_loading; }
  // "network", "notfound" or "generic"; none after a load that worked.
  const std::optional<QString>& errorKind() const { return m_errorKind; }
  const QList<ChatRoom>& rooms() const { return m_rooms; }
  const QHash<QString, QString>& titles() const { return m_titles; }

  QCoro::Task<> load();
  QCoro::Task<> deleteRoom(QString roomId);
  void dispose() { m_disposed = true; }

  static QString errorKindOf(const QString& error);
  static QString errorMessage(const AppLocalizations& t, const std::optional<QString>& kind);
  // The local title, else the first user message (cut after 45 characters
  // to 42 and "…"), else the local creation time, else "Chat" and the id's end.
  static QString roomTitle(const AppLocalizations& t, const ChatRoom& room, const QString& localTitle = {});
  static QString previewText(const AppLocalizations& t, const QString& text);
  // The text of the room's last message; empty without messages.
  static QString lastText(const ChatRoom& room);

Q_SIGNALS:
  void changed();

private:
  bool m_disposed = false;
  bool m_loading = true;
  std::optional<QString> m_errorKind;
  QList<ChatRoom> m_rooms;
  QHash<QString, QString> m_titles;
};
