#pragma once

// What the camera stream hub's two sides share: how its events' arguments
// are read, the failures of its clients, and the connection's address and
// options. A computer hosting webcams connects with its device id and
// answers stream requests; a viewer connects without one and asks for
// streams. The hub relays everything between them by the caller's account.

#include "core/shared/services/signalr/hub_connection.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>

class CameraHubError : public std::runtime_error {
public:
  explicit CameraHubError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& message() const { return m_message; }

private:
  QString m_message;
};

namespace CameraHub {

inline constexpr const char* hubPath = "/CameraStreamHub";

enum class Side { host, viewer };

// One event as its handler gets it. `cameraId` is empty where the viewer's
// handlers take none (it travels in the payload then); `accepted` only
// means something for a stream response.
struct Event {
  QString senderId;
  QString cameraId;
  bool accepted = false;
  QJsonObject payload;
  bool operator==(const Event&) const = default;
};

// A payload argument as a fresh object: an object as it is, JSON text that
// holds an object decoded; anything else an empty object.
QJsonObject toPayload(const QJsonValue& value);

// The event `name` with `arguments` as `side` handles it; nullopt when that
// side ignores the event or the arguments do not make one (too few, an id
// missing).
std::optional<Event> readEvent(Side side, const QString& name, const QJsonArray& arguments);

// The events each side listens for.
QStringList eventsOf(Side side);

// The hub's address: the API endpoint (which must be HTTPS, else
// CameraHubError) with the path and, when `deviceId` is not empty, the
// device id percent-encoded as its query.
QUrl hubUrl(const QString& deviceId = {});

// Options for a camera hub connection: the access token freshly refreshed
// for every negotiation, and the usual reconnect delays (0, 2, 10 and 30 s,
// then it gives up and reports the close).
HubConnectionOptions hubOptions(const QUrl& url);
std::optional<Millis> reconnectDelay(int previousAttempts);

// "Null argument not supported for " + method when an argument is null.
std::optional<QString> nullArgumentError(const QString& method, const QJsonArray& arguments);

// The text of a failure, for status lines and refusals.
QString errorText(std::exception_ptr error);

}  // namespace CameraHub
