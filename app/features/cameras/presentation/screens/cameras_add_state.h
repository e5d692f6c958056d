#pragma once

// Adding cameras to the account: an IP camera entered by hand, and this
// computer's webcams saved as the account's local cameras (then renamed or
// removed). A saved local camera counts as one of this computer's webcams
// only when it names this computer as its host, or no host at all: device
// ids such as a device node path repeat across computers.

#include "core/services/cameras/camera_item.h"
#include "platform/webrtc/capture_device_provider.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct AddCameraPorts {
  // This computer's video inputs; a list that cannot be read throws.
  std::function<QList<CaptureDevice>()> listWebcams;
  // Where the page goes once an IP camera was added.
  std::function<void(const QString& route)> replaceRoute;
};

class AddCameraState : public QObject {
  Q_OBJECT
public:
  static constexpr const char* leaveRoute = "/dashboard/cameras";

  explicit AddCameraState(AddCameraPorts ports = {}, QObject* parent = nullptr);

  // The IP camera form. Blank name or address: a message and no request.
  QCoro::Task<> addIpCamera(QString name, QString address, QString username, QString password, QString streamType);
  bool adding() const { return m_adding; }

  QCoro::Task<> loadLocal();
  bool loadingLocal() const { return m_loadingLocal; }
  const QList<CameraItem>& detectedCameras() const { return m_detected; }
  // This computer's saved record of a capture device.
  std::optional<CameraItem> savedFor(const QString& deviceId) const;
  QString thisDeviceId() const { return m_thisDeviceId; }

  QCoro::Task<> saveLocal(CameraItem detected);
  // A blank name keeps the saved one (the update is still sent).
  QCoro::Task<> renameLocal(QString deviceId, QString name);
  QCoro::Task<> deleteLocal(QString deviceId);

Q_SIGNALS:
  void changed();

private:
  QCoro::Task<QString> userId();

  AddCameraPorts m_ports;
  bool m_adding = false;
  bool m_loadingLocal = false;
  QList<CameraItem> m_detected;
  QHash<QString, CameraItem> m_savedByDeviceId;
  QString m_thisDeviceId;
};
