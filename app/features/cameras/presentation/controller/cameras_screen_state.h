#pragma once

// The state of the cameras screen: the account's cameras (from the cache,
// then from the backend), this computer's webcams and their open captures,
// the cameras hidden after a failed capture and those whose cloud stream
// could not be opened, the account's data for the alert recipients, and the
// edit and delete flows. Widgets only render it and forward input.
// Belongs to its screen; the account's session outlives it.

#include "core/runtime/async.h"
#include "core/services/cameras/background_face_detection_service.h"
#include "core/services/cameras/camera_item.h"
#include "core/services/connections/connections_api.h"
#include "features/cameras/presentation/controller/camera_ai_config_state.h"
#include "features/cameras/presentation/controller/face_recognition_loop.h"
#include "features/cameras/presentation/controller/local_camera_feed.h"
#include "platform/webrtc/capture_device_provider.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// Where the screen finds and opens this computer's webcams.
struct CamerasScreenPorts {
  std::function<QList<CaptureDevice>()> listWebcams;
  // Null when the webcam cannot be opened.
  std::function<std::unique_ptr<WebRtcCaptureTrack>(const QString& deviceId)> openWebcam;
};

// What the edit dialog holds when Save is pressed.
struct CameraEditFields {
  QString name;
  QString ip;
  QString username;
  QString password;
  QString streamType = QStringLiteral("RTSP");
};

class CamerasScreenState : public QObject {
  Q_OBJECT
public:
  static constexpr QSize captureSize{640, 480};
  static constexpr Millis rebuildPause{200};

  explicit CamerasScreenState(QObject* parent = nullptr);
  CamerasScreenState(CamerasScreenPorts ports, QObject* parent = nullptr);
  ~CamerasScreenState() override;

  // Reads the session and loads, or asks for the sign-in page without a
  // token; also loads the contacts and the profile. Not awaited.
  void start();
  // Both lists again; a load while another runs waits for it.
  QCoro::Task<> load();

  bool loading() const { return m_loading; }
  bool showsSpinner() const { return m_loading && m_items.isEmpty() && m_localCameras.isEmpty(); }
  const QList<CameraItem>& items() const { return m_items; }
  const QList<CameraItem>& localCameras() const { return m_localCameras; }
  QList<CameraItem> allCameras() const { return m_items + m_localCameras; }
  const QSet<QString>& hiddenCameraIds() const { return m_hidden; }
  const QSet<QString>& unavailableCameraIds() const { return m_unavailable; }
  std::optional<QString> currentDeviceId() const { return m_currentDeviceId; }
  // The capture of a webcam by device id; null before it opened.
  LocalCameraFeed* feedFor(const QString& deviceId) const;
  int openFeedCount() const { return static_cast<int>(m_feeds.size()); }
  QString currentUserId() const { return m_currentUserId; }
  QString currentUserName() const { return m_currentUserName; }
  QString currentUserEmail() const { return m_currentUserEmail; }
  const QList<ConnectionListItem>& connections() const { return m_connections; }
  // The AI Config tab's group: labels, recipients, cooldowns, thresholds, switch.
  CameraAiConfigState& aiConfig() { return *m_aiConfig; }
  // Face recognition on the webcams while the face button is on.
  FaceRecognitionLoop& faceLoop() { return *m_faceLoop; }

  bool faceRecognitionOn() const { return m_faceRecognitionOn; }
  void setFaceRecognitionOn(bool on);
  // Whether the screen can be seen: while it cannot, no webcam is opened
  // for it (those already open are let go by their tiles); once it shows,
  // the webcams it skipped meanwhile are opened.
  void setShown(bool shown);
  // The background detector's faces, by camera key (device id, else id).
  const BackgroundFaceDetectionService::Detections& faceResults() const { return m_faceResults; }
  ValueNotifier<BackgroundFaceDetectionService::Detections>& faceResultsNotifier() { return m_faceResultsNotifier; }

  // Another computer's webcam: shown by its host over the camera hub.
  bool isRemoteTile(const CameraItem& camera) const;

  // Saves the edit dialog: true when the backend took it (the lists then
  // show the answer's record); false with a message otherwise.
  QCoro::Task<bool> saveEdit(CameraItem camera, CameraEditFields fields);
  // After the user confirmed: deletes on the backend, releases the capture
  // and removes the camera from every list and id set.
  QCoro::Task<bool> deleteCamera(CameraItem camera);
  // Hard: a webcam's capture failed; it is hidden for the state's life.
  // Soft: a cloud stream could not be opened.
  void markCameraUnavailable(const QString& id, bool hard);
  void disposeLocalCameraResourcesById(const QString& id);

  static QString cacheKey(const QString& userId) { return QStringLiteral("cameras:") + userId; }
  // One entry of the cache's "items"; every member written, absent ones null.
  static QJsonObject cameraToMap(const CameraItem& camera);
  // The live view's columns: by width, plus the design's adjustment, 1 to 12.
  static int gridColumns(int width, int designDelta);
  // The update's optional fields for `camera`'s kind: nullopt leaves one out.
  struct UpdateFields {
    std::optional<QString> ip, username, password, streamType;
  };
  static UpdateFields updateFieldsFor(const CameraItem& camera, const CameraEditFields& fields);

Q_SIGNALS:
  void changed();
  // No stored session: the screen gives way to the sign-in page.
  void signInNeeded();

private:
  QCoro::Task<> bootstrap();
  QCoro::Task<> loadOnce();
  QCoro::Task<> restoreCamerasFromCache(QString userId);
  void persistCamerasCache(const QString& userId);
  QCoro::Task<> loadLocalCameras(QList<CameraItem> saved);
  QCoro::Task<> initializeAllCameraStreams();
  QCoro::Task<> loadCurrentUserInfo();
  QCoro::Task<> loadSocialConnections();
  void takeDetections();

  CamerasScreenPorts m_ports;
  bool m_loading = true;
  QList<CameraItem> m_items;
  QList<CameraItem> m_localCameras;
  QSet<QString> m_hidden;
  QSet<QString> m_unavailable;
  std::optional<QString> m_currentDeviceId;
  std::map<QString, std::unique_ptr<LocalCameraFeed>> m_feeds;
  QString m_currentUserId;
  QString m_currentUserName;
  QString m_currentUserEmail;
  QList<ConnectionListItem> m_connections;
  bool m_faceRecognitionOn = false;
  bool m_shown = true;
  BackgroundFaceDetectionService::Detections m_faceResults;
  ValueNotifier<BackgroundFaceDetectionService::Detections> m_faceResultsNotifier;
  AsyncMutex m_loadLock;
  QMetaObject::Connection m_detectionsWatch;
  CameraAiConfigState* m_aiConfig = nullptr;
  FaceRecognitionLoop* m_faceLoop = nullptr;
};
