/*
 * Builds outgoing hub messages as compact JSON records and cuts received bytes back into records;
 * it keeps no state, so the caller must hold the same buffer from one read to the next.
 */
#include "core/shared/services/signalr/hub_protocol.h"

#include <QJsonDocument>

namespace HubProtocol {

QByteArray frame(const QJsonObject& message) {
  return QJsonDocument(message).toJson(QJsonDocument::Compact) + recordSeparator;
}

QByteArray handshakeRequest() { return frame(QJsonObject{{"protocol", "json"}, {"version", 1}}); }

QByteArray pingFrame() { return frame(QJsonObject{{"type", ping}}); }

QList<std::optional<QJsonObject>> takeRecords(QByteArray& buffer) {
  QList<std::optional<QJsonObject>> out;
  qsizetype start = 0;
  for (qsizetype end = buffer.indexOf(recordSeparator); end >= 0; end = buffer.indexOf(recordSeparator, start)) {
    const QJsonDocument doc = QJsonDocument::fromJson(buffer.mid(start, end - start));
    if (doc.isObject()) out.append(doc.object());
    else out.append(std::nullopt);
    start = end + 1;
  }
  // With {} then a separator then {"t in the buffer, start ends at 3: three bytes go, and {"t
  // waits for the next call.
  buffer.remove(0, start);
  return out;
}

QJsonObject invocationMessage(const QString& target, const QJsonArray& arguments,
                              const std::optional<QString>& invocationId) {
  QJsonObject m{{"type", invocation}, {"target", target}, {"arguments", arguments}};
  if (invocationId) m.insert("invocationId", *invocationId);
  return m;
}

}  // namespace HubProtocol
