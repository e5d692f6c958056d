#pragma once

// Which detector models run for a camera, where they run, which of their
// labels count and who is alerted: the camera's model assignments as the
// backend keeps them, listed plainly or with their details, created and
// updated. Camera and assignment ids are one path segment each; a member of
// the wrong kind is raised as an error. Static members only.

#include "core/services/cameras/ai_model_dto.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

struct CameraAiModelNotificationChannels {
  bool push = false;
  bool email = false;
  bool sms = false;

  OrderedJson toJson() const;
  // The lower-case keys only; only the boolean true turns a channel on.
  static CameraAiModelNotificationChannels fromMap(const QJsonObject& map);
};

struct CameraAiModelAssignmentLabel {
  QString label;
  QString type;
  QString labelId;

  OrderedJson toJson() const;
  static CameraAiModelAssignmentLabel fromMap(const QJsonObject& map);
};

struct CameraAiModelAssignmentDto {
  QString id;
  QString modelId;
  QString executionMode = QStringLiteral("local");
  QList<CameraAiModelAssignmentLabel> labels;
  CameraAiModelNotificationChannels notificationChannels;
  QStringList notificationRecipients;
  int notificationCooldownSeconds = 300;

  static CameraAiModelAssignmentDto fromMap(const QJsonObject& map);
};

struct CameraInfoDto {
  QString id;
  QString name;
  QString streamUrl;
  QString userId;  // the camera's owner

  static CameraInfoDto fromMap(const QJsonObject& map);
};

struct CameraAiModelLabelDetailDto {
  QString label;
  QString type;
  QString labelId;

  static CameraAiModelLabelDetailDto fromMap(const QJsonObject& map);
};

struct CameraAiModelAssignmentDetailsDto {
  QString id;
  CameraInfoDto camera;
  std::optional<AiModelDto> model;
  QList<CameraAiModelLabelDetailDto> labels;

  static CameraAiModelAssignmentDetailsDto fromMap(const QJsonObject& map);
};

// What an assignment is created or updated with.
struct CameraAiModelAssignmentValues {
  QString modelId;
  QString modelName;
  std::optional<QString> modelVersion;  // left out of the body when none or empty
  QString executionMode = QStringLiteral("local");  // "local", "cloud" or "hub:<hub id>"
  QList<CameraAiModelAssignmentLabel> labels;
  CameraAiModelNotificationChannels notificationChannels;
  QStringList notificationRecipients;
  int notificationCooldownSeconds = 300;

  OrderedJson toJson() const;
};

class CameraAiModelAssignmentsService {
public:
  static QCoro::Task<QList<CameraAiModelAssignmentDto>> list(QString userId, QString cameraId);
  static QCoro::Task<QList<CameraAiModelAssignmentDetailsDto>> details(QString userId, QString cameraId);
  // The new assignment's id; empty when the answer names none.
  static QCoro::Task<QString> create(QString cameraId, QString userId, CameraAiModelAssignmentValues values);
  static QCoro::Task<bool> update(QString assignmentId, QString cameraId, QString userId,
                                  CameraAiModelAssignmentValues values);
};
