#pragma once

// The cameras screen's AI configuration: per camera the watched face
// labels, the recipients with their labels and channels, the cooldown and
// the confidence an alert needs, and the Background AI switch. Loaded from
// this computer's store, pruned to the cameras that still exist, merged
// with the backend's per-camera configuration, and saved back to both.
//
// Every map is keyed by the camera key in the form the store writes
// (trimmed, lower-cased, a leading "local_" removed), so a camera id with
// capitals finds its own entries after a reload. The backend's paths keep
// the trimmed camera id. Writes of the store from this state (save, prune,
// sync) run one after another in the order they were started.

#include "core/runtime/async.h"
#include "core/services/cameras/ai_config_storage.h"
#include "core/services/cameras/camera_ai_config_service.h"
#include "core/services/cameras/camera_item.h"
#include "core/services/vision/pictures_service.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CameraAiConfigState : public QObject {
  Q_OBJECT
public:
  using CameraList = std::function<QList<CameraItem>()>;
  using Previews = QMap<QString, std::optional<PictureItem>>;

  explicit CameraAiConfigState(CameraList cameras, QObject* parent = nullptr);

  // The one form of a camera key: maps, store, view and face loop.
  static QString canonicalKey(const QString& key);
  // A camera's key: its local device id when it has one, else its id.
  static QString cameraKey(const CameraItem& camera);
  // The cameras that have a configuration on the backend.
  QList<CameraItem> serverCameras() const;

  const AIConfigStorage::LabelsByCamera& labelsByCamera() const { return m_labels; }
  const AIConfigStorage::UsersByCamera& recipientsByCamera() const { return m_recipients; }
  const AIConfigStorage::NumberByCamera& cooldownMinutesByCamera() const { return m_cooldowns; }
  const AIConfigStorage::NumberByCamera& confidenceByCamera() const { return m_confidence; }
  // Look-ups by any form of a key.
  QStringList labelsFor(const QString& key) const { return m_labels.value(canonicalKey(key)); }
  QList<UserNotificationConfig> recipientsFor(const QString& key) const {
    return m_recipients.value(canonicalKey(key));
  }
  // The stored cooldown (5 when absent or below 1) and threshold (50 when absent).
  int cooldownMinutesFor(const QString& key) const;
  int confidenceFor(const QString& key) const;

  bool backgroundAiEnabled() const { return m_enabled; }
  const QStringList& availableLabels() const { return m_availableLabels; }
  bool isSaving() const { return m_saving; }
  const Previews& labelPreviews() const { return m_previews; }
  // Edits made since the last save that the store does not hold yet.
  bool hasUnsavedEdits() const { return m_unsaved; }

  // The view's callbacks.
  void toggleLabel(const QString& key, const QString& label);
  void toggleRecipient(const QString& key, const QString& userId, const QString& userName);
  void toggleRecipientLabel(const QString& key, const QString& userId, const QString& label);
  void toggleChannel(const QString& key, const QString& userId, const QString& channel);
  void setCooldownMinutes(const QString& key, int minutes);
  void setConfidence(const QString& key, int percent);
  // Stored and pushed at once; hands detection over.
  void setBackgroundAiEnabled(bool enabled);
  void mergePreviews(const Previews& previews);

  QCoro::Task<> loadAvailableLabels();
  // The store, then the backend.
  QCoro::Task<> loadConfig();
  QCoro::Task<> pruneToCurrentCameras();
  QCoro::Task<> syncFromServer();
  // The number of cameras whose PUT failed.
  QCoro::Task<int> pushToServer();
  QCoro::Task<> save();

  // What the backend gets for a camera key.
  CameraAiConfig serverConfigForKey(const QString& key, bool enabled) const;
  // The local recipients followed by the server's ids none of them has.
  static QList<UserNotificationConfig> mergeServerRecipients(const QList<UserNotificationConfig>& local,
                                                             const QStringList& serverIds,
                                                             const CameraAiConfigChannels& channels);

Q_SIGNALS:
  void changed();
  // The switch changed by the user or a sync: detection is handed over.
  void backgroundDetectionApplied(bool enabled);

private:
  struct Snapshot {
    AIConfigStorage::LabelsByCamera labels;
    AIConfigStorage::NumberByCamera thresholds;
    AIConfigStorage::NumberByCamera cooldowns;
    AIConfigStorage::UsersByCamera users;
    bool enabled = true;
  };
  Snapshot snapshot() const;
  QCoro::Task<> writeStore(Snapshot values);
  void persistInBackground();
  void edited();

  CameraList m_cameras;
  AIConfigStorage::LabelsByCamera m_labels;
  AIConfigStorage::UsersByCamera m_recipients;
  AIConfigStorage::NumberByCamera m_cooldowns;
  AIConfigStorage::NumberByCamera m_confidence;
  bool m_enabled = true;
  QStringList m_availableLabels;
  bool m_saving = false;
  Previews m_previews;
  bool m_unsaved = false;
  quint64 m_editGeneration = 0;
  AsyncMutex m_storeQueue;
  // The backend sync in flight: the account and cameras it reads.
  struct SyncRun {
    QString key;
    Completer<bool> done;
  };
  std::shared_ptr<SyncRun> m_syncRun;
};
