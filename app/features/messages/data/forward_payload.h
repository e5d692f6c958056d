#pragma once

// What the clipboard gets when the user copies direct messages, and what is
// sent when they are forwarded. Pure functions over thread rows: none
// changes the rows it is given. A forwarded text names its first sender in
// the forwarded-body header of the markup rules, so forwarding a forwarded
// message keeps the name it already carries.

#include "features/messages/data/message_kind.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

struct ForwardPayload {
  MessageKind kind = MessageKind::text;  // a text, an attachment or a voice note
  QString text;  // the body to send with its header; empty for voice
  std::optional<QString> audio;
  std::optional<QVariantMap> attachment;  // never with a "localPath"

  bool operator==(const ForwardPayload&) const = default;
};

// A chosen destination: a person by user id or a group by group id. A person
// and a group may share an id and still be two targets.
struct ForwardTarget {
  QString id;
  bool isGroup = false;

  QString toString() const;  // "group:…" or "dm:…"
  bool operator==(const ForwardTarget&) const = default;
};
size_t qHash(const ForwardTarget& target, size_t seed = 0) noexcept;

// A row's time for ordering: a date-time as it is, an integer as epoch
// milliseconds, other values as ISO-8601 text; anything unreadable is the epoch.
QDateTime forwardRowTime(const QVariantMap& row);
// One line per copyable row, oldest first: its text without a forwarded
// header, else "[Attachment: name]", else "[Voice message]". Empty when
// nothing can be copied.
QString buildCopyText(const QVariantList& rows);
// "sender · time" above the text, leaving out what is empty.
QString formatWholeMessageCopy(const QString& copyText, const QString& senderLabel, const QString& timeLabel);
// The rows that can be forwarded, oldest first; `senderName` names whom a
// row credits.
QList<ForwardPayload> buildForwardPayloads(const QVariantList& rows,
                                           const std::function<QString(const QVariantMap&)>& senderName);
std::optional<ForwardPayload> buildForwardPayload(const QVariantMap& row, const QString& senderName);
