#pragma once

// The home dashboard's view of the account's cameras: only what its summary
// counts (id, name, alive), read from the same answer as the full camera
// records of the camera screens.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace cameras_data {

struct CameraItem {
  QString id;
  QString name;
  bool isAlive = false;

  // Reading never fails: absent members give an empty id or name and false.
  static CameraItem fromMap(const QJsonObject& map);
  bool operator==(const CameraItem&) const = default;
};

class CamerasService {
public:
  // GET "/cameras" for `userId`. A "cameras" that is not a list, or an
  // entry that is not an object, fails the call.
  static QCoro::Task<QList<CameraItem>> list(QString userId);
};

}  // namespace cameras_data
