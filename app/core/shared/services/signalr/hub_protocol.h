#pragma once

// The JSON hub protocol: records separated by 0x1E, one JSON object each.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace HubProtocol {

inline constexpr char recordSeparator = '\x1e';

enum MessageType {
  invocation = 1,
  streamItem = 2,
  completion = 3,
  streamInvocation = 4,
  cancelInvocation = 5,
  ping = 6,
  close = 7,
};

QByteArray frame(const QJsonObject& message);
QByteArray handshakeRequest();
QByteArray pingFrame();

// Splits `buffer` into whole records and leaves an unfinished tail in it.
// Records that are not JSON objects come back as nullopt.
QList<std::optional<QJsonObject>> takeRecords(QByteArray& buffer);

QJsonObject invocationMessage(const QString& target, const QJsonArray& arguments,
                              const std::optional<QString>& invocationId);

}  // namespace HubProtocol
