#pragma once

// The cameras a call's side announces: their count and labels, and the
// "multiCam" in-call message that carries them.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct MultiCamLabel {
  int i = 0;  // 0 is the main camera
  QString label;
  QString facing;  // "user" or "environment"; null when not known
  bool operator==(const MultiCamLabel&) const = default;
  QJsonObject toJson() const;
};

struct MultiCamState {
  int count = 1;
  QList<MultiCamLabel> labels;
  bool operator==(const MultiCamState&) const = default;
  static MultiCamState single() { return {}; }
};

// {"kind": "multiCam", "fromUserId", "count", "cameras", "callId" (when known)}.
QJsonObject buildMultiCamPayload(const std::optional<QString>& callId, const QString& fromUserId,
                                 const QList<MultiCamLabel>& labels);
// A message of another kind, or one announcing one camera, is the
// single-camera state; labels come sorted by camera index.
MultiCamState parseMultiCamPayload(const QJsonObject& payload);
