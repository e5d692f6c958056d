#pragma once

// What AI connections may reach through MCP: the user's own devices, devices
// shared with other users and account resources, each with a read or
// read-and-write grant, and the devices an outside application's connection
// may be granted. Request failures reach the caller.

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

// An account resource; `enabled` and `canWrite` change in place while the
// access screen sends a change.
struct ResourceAccess {
  QString resource;
  QString label;
  QString description;
  bool supportsWrite = false;
  bool enabled = true;
  bool canWrite = false;

  static ResourceAccess fromJson(const QJsonObject& json);
};

// One device the user shares with another user, with its MCP switches.
struct ShareMcpRow {
  QString sharedUserId;
  QString sharedEmail;
  QString deviceId;
  bool mcpEnabled = false;
  bool mcpCanWrite = false;

  static ShareMcpRow fromJson(const QJsonObject& json);
};

struct OwnedDevice {
  QString id;
  // The name, else the id.
  QString name;
  QString type = QStringLiteral("device");

  static OwnedDevice fromJson(const QJsonObject& json);
};

class McpAccessApi {
public:
  // Each list in the order received, without rows that lack their key.
  static QCoro::Task<QList<EligibleDevice>> eligibleDevices();
  static QCoro::Task<QList<ResourceAccess>> resources();
  static QCoro::Task<QList<ShareMcpRow>> myShares();
  static QCoro::Task<QList<OwnedDevice>> myDevices();
  // Success is no exception; the answer's content is not read.
  static QCoro::Task<> setOwnMcp(QString deviceId, bool enabled, bool canWrite);
  static QCoro::Task<> setShareMcp(QString sharedUserId, QString deviceId, bool enabled, bool canWrite);
  static QCoro::Task<> setResourceMcp(QString resource, bool enabled, bool canWrite);
};
