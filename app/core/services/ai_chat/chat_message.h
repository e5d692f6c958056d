#pragma once

// One side of an AI chat turn: the user's message or the assistant's reply.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

struct ChatMessage {
  QString role;  // "user" or "assistant"
  QString text;  // may be empty for a voice message
  std::optional<QString> voiceBase64;
  // The local copy of a voice message the server has not confirmed yet.
  bool isPending = false;
  QDateTime createdDate;
  QJsonArray attachments;  // what the composer sent with the turn; none from the server
  std::optional<QString> providerName;  // assistant: the AI provider that answered
  std::optional<QString> model;         // assistant, answered on this computer
  int tokens = 0;                       // assistant, answered on this computer
  // Assistant: the reply stopped before it was whole (cut, stalled or
  // broken); shown with its mark and a retry, never stored as an answer.
  bool incomplete = false;

  bool isVoice() const { return !voiceBase64.value_or(QString()).isEmpty() || isPending; }

  // A role-bearing record of the server.
  static ChatMessage fromMap(const QJsonObject& map);
  // The first of the provider keys that is present; nullopt when its text is
  // empty (later keys are then not tried).
  static std::optional<QString> providerNameFromMap(const QJsonObject& map);
  // createdDate (else CreatedDate) as ISO-8601; now when missing or unreadable.
  static QDateTime createdDateFromMap(const QJsonObject& map);
};
