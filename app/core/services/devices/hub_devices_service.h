#pragma once

// The user's hubs on the backend: every hub listed for the user, and the
// hubs the user owns or that are shared with the user.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

struct HubDevice {
  QString deviceId;
  QString deviceName;

  static HubDevice fromJson(const QJsonObject& obj);
  bool operator==(const HubDevice&) const = default;
};

struct MyHub {
  QString id;
  QString name;
  bool online = false;
  bool isOwned = false;

  static MyHub fromJson(const QJsonObject& obj);
  bool operator==(const MyHub&) const = default;
};

class HubDevicesService {
public:
  // "Hub " and the id's last six characters; "Hub" without an id.
  static QString defaultHubName(const QString& id);

  static QCoro::Task<QList<HubDevice>> list();
  // Only hubs with an id.
  static QCoro::Task<QList<MyHub>> listMine();
};
