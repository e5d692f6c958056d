#pragma once

// The devices an outside application's MCP connection may be granted.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct EligibleDevice {
  QString deviceId;
  bool canWrite = false;
  // "own", or "shared" for a device shared with the user.
  QString source = QStringLiteral("own");
  std::optional<QString> ownerUserId;

  static EligibleDevice fromJson(const QJsonObject& json);
};

class McpAccessApi {
public:
  // In the order received, without records that have no device id; request
  // failures reach the caller.
  static QCoro::Task<QList<EligibleDevice>> eligibleDevices();
};
