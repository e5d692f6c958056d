#pragma once

// The detail page of one detector model: its assignment to the user's
// cameras (where it runs, which labels count, who is alerted over which
// channels, how often at most) and a run now on this computer with its
// output. Widgets only render it and forward input. Belongs to its page;
// destroying it cancels a run in progress.

#include "core/services/cameras/ai_model_dto.h"
#include "core/services/cameras/camera_ai_model_assignments_service.h"
#include "core/services/cameras/camera_item.h"
#include "core/services/connections/connections_api.h"
#include "core/services/devices/hub_devices_service.h"
#include "core/services/vision/pictures_service.h"
#include "features/cameras/presentation/controller/detector_runner.h"
#include "platform/webrtc/capture_device_provider.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

struct AiModelDetailPorts {
  std::function<QList<CaptureDevice>()> listWebcams;
  DetectorRunnerFactory makeRunner;
};

class AiModelDetailState : public QObject {
  Q_OBJECT
public:
  // Assignments a hub carries at most.
  static constexpr int kHubLimit = 5;
  static constexpr int kDefaultCooldown = 300;
  static constexpr int kMinCooldown = 60;

  struct ModeItem {
    QString value;
    QString text;
    bool enabled = true;
  };

  // `unavailableCameraIds` belongs to the cameras screen's state and outlives the page.
  AiModelDetailState(AiModelDto model, const QSet<QString>& unavailableCameraIds, AiModelDetailPorts ports,
                     QObject* parent = nullptr);
  ~AiModelDetailState() override;

  // Starts the four loaders together; not awaited.
  void start();
  QCoro::Task<> loadCameras();
  QCoro::Task<> loadHubs();
  QCoro::Task<> loadConnections();
  QCoro::Task<> loadLabels();
  QCoro::Task<> refreshAssignments();

  const AiModelDto& model() const { return m_model; }
  const QSet<QString>& unavailableCameraIds() const { return *m_unavailable; }
  QList<CameraItem> allCameras() const { return m_serverCameras + m_attachedLocalCameras; }
  bool isUnavailable(const CameraItem& camera) const;
  bool loadingCameras() const { return m_loadingCameras; }
  bool loadingConnections() const { return m_loadingConnections; }
  std::optional<QString> connectionsError() const { return m_connectionsError; }
  const QList<ConnectionListItem>& connectedPeople() const { return m_connectedPeople; }
  const QList<LabelType>& labels() const { return m_labels; }
  const QList<HubDevice>& hubs() const { return m_hubs; }
  const QHash<QString, int>& hubCounts() const { return m_hubCounts; }
  const QSet<QString>& selectedCameraIds() const { return m_selectedCameraIds; }
  const QSet<QString>& selectedLabelKeys() const { return m_selectedLabelKeys; }
  const QSet<QString>& selectedRecipientIds() const { return m_selectedRecipientIds; }
  // This model's assignments per normalized camera id.
  const QHash<QString, QList<CameraAiModelAssignmentDto>>& assignmentsByCamera() const { return m_assignments; }
  QString executionMode() const { return m_executionMode; }
  bool notifyPush() const { return m_notifyPush; }
  bool notifyEmail() const { return m_notifyEmail; }
  bool notifySms() const { return m_notifySms; }
  int cooldownSeconds() const { return m_cooldownSeconds; }
  QString cooldownText() const { return m_cooldownText; }
  bool saving() const { return m_saving; }
  bool prefilled() const { return m_prefilled; }
  bool hasLocalSelection() const;
  // The drop-down's items, in order.
  QList<ModeItem> executionModeItems() const;

  // Form input.
  void setCameraTicked(const QString& cameraId, bool ticked);
  void toggleLabel(const LabelType& label);
  void setRecipient(const QString& userId, bool selected);
  void setNotifyPush(bool on);
  void setNotifyEmail(bool on);
  void setNotifySms(bool on);
  void setCooldownText(const QString& text) { m_cooldownText = text; }
  // Ignored for "cloud" and hubs while a local camera is ticked.
  void chooseExecutionMode(const QString& value);

  QCoro::Task<> saveAssignment();

  // The run.
  QCoro::Task<> runDetectorNow();
  void cancelRun();
  bool detectorRunning() const { return m_detectorRunning; }
  std::optional<QString> detectorStatus() const { return m_detectorStatus; }
  std::optional<QString> detectorError() const { return m_detectorError; }
  const QString& detectorOutput() const { return m_detectorOutput; }
  bool showDetectorOutput() const { return m_showDetectorOutput; }
  bool cancelRequested() const { return m_cancelRequested; }

  // Label keys: type "::" label.
  static QString labelKey(const LabelType& label);
  static LabelType labelTypeFromAssignment(const CameraAiModelAssignmentLabel& label);
  static QSet<QString> labelKeySetFromLabels(const QList<CameraAiModelAssignmentLabel>& labels);
  static QString labelDisplay(const LabelType& label);
  static QString labelKeyFromDetail(const CameraAiModelLabelDetailDto& label);
  QList<CameraAiModelAssignmentLabel> composeLabelPayload() const;
  // The cooldown field as saved: 300 when it is not a whole number, at least 60.
  static int cooldownFromText(const QString& text);
  // Sources of the local cameras among `cameras`, each once.
  static QStringList localCameraSources(const QList<CameraItem>& cameras);
  // The source of one camera; empty when none is found.
  static QCoro::Task<QString> resolveCameraSource(std::optional<CameraAiModelAssignmentDetailsDto> details,
                                                  std::optional<CameraItem> camera, QString userId);
  std::optional<QString> assignmentIdForCamera(const QString& normalizedId) const;
  std::optional<CameraItem> cameraByNormalizedId(const QString& key) const;

Q_SIGNALS:
  void changed();
  // The detector's output grew by `chunk` (already in detectorOutput()).
  void outputAppended(const QString& chunk);
  // The output was replaced as a whole (cleared, or a failure line added).
  void outputReset();

private:
  QCoro::Task<QString> userId();
  void computeHubCounts();
  void prefillAssignmentForm();
  void handleDetectorStatus(const QString& status);
  void appendDetectorOutput(const QString& chunk);
  void cancelActiveRunner();

  AiModelDto m_model;
  const QSet<QString>* m_unavailable;
  AiModelDetailPorts m_ports;

  QList<CameraItem> m_serverCameras;
  QList<CameraItem> m_attachedLocalCameras;
  QSet<QString> m_selectedCameraIds;
  bool m_loadingCameras = true;
  bool m_loadingConnections = true;
  std::optional<QString> m_connectionsError;
  QList<ConnectionListItem> m_connectedPeople;
  QSet<QString> m_selectedRecipientIds;
  QList<LabelType> m_labels;
  QSet<QString> m_selectedLabelKeys;
  // Keyed by normalized camera id, in the order the cameras were listed.
  QHash<QString, QList<CameraAiModelAssignmentDto>> m_assignments;
  QStringList m_assignmentOrder;
  QHash<QString, QList<CameraAiModelAssignmentDto>> m_allAssignments;
  QString m_executionMode = QStringLiteral("local");
  QList<HubDevice> m_hubs;
  QHash<QString, int> m_hubCounts;
  bool m_saving = false;
  bool m_notifyPush = true;
  bool m_notifyEmail = false;
  bool m_notifySms = false;
  bool m_prefilled = false;
  int m_cooldownSeconds = kDefaultCooldown;
  QString m_cooldownText = QStringLiteral("300");

  bool m_detectorRunning = false;
  std::optional<QString> m_detectorStatus;
  std::optional<QString> m_detectorError;
  QString m_detectorOutput;
  bool m_showDetectorOutput = false;
  bool m_cancelRequested = false;
  std::shared_ptr<DetectorRunner> m_activeRunner;
};
