#pragma once

// Titles of AI chat rooms, kept on this computer only (the server has none),
// per account: "chat_room_title_" + account scope + "_" + room id.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ChatRoomNameStore {
public:
  static constexpr int titleWords = 6;
  static constexpr int titleMaxChars = 50;

  // nullopt for an empty id or no stored title.
  static QCoro::Task<std::optional<QString>> get(QString roomId);
  // Nothing for an empty id or title. A failed write throws std::runtime_error.
  static QCoro::Task<> save(QString roomId, QString title);
  static QCoro::Task<> remove(QString roomId);

  // The first six words of a first message, one space apart; longer than 50
  // characters: the first 47 and "...". Characters are code points, so an
  // emoji is never cut in half. nullopt for a blank text.
  static std::optional<QString> deriveTitle(const QString& text);

  static QString keyFor(const QString& scope, const QString& roomId);
};
