#pragma once

// The user's infrared remotes, and sending one remote key through a hub.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

class IRService {
public:
  // Maps of "id", "label" (default "IR Device"), "brand" and "deviceType";
  // only remotes with an id.
  static QCoro::Task<QList<QVariantMap>> getDevices();
  static QCoro::Task<> sendByDeviceId(QString irDeviceId, QString key);
};
