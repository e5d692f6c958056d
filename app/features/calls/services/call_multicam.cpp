/*
 * Writes and reads the in-call message that announces a side's cameras. Both directions share
 * MultiCamLabel, where a null facing means not stated and an empty one means stated without
 * readable text. The parser accepts incomplete messages and falls back to defaults or to the
 * single-camera state.
 */
#include "features/calls/services/call_multicam.h"

#include "features/calls/services/call_models.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

// The 1e9 limit keeps the cast within int. 2.9 becomes 2; a number sent as a string gives none.
std::optional<int> truncated(const QJsonValue& v) {
  if (!v.isDouble() || !std::isfinite(v.toDouble()) || std::abs(v.toDouble()) > 1e9) return std::nullopt;
  return static_cast<int>(std::trunc(v.toDouble()));
}

}  // namespace

QJsonObject MultiCamLabel::toJson() const {
  QJsonObject out{{QStringLiteral("i"), i}, {QStringLiteral("label"), label}};
  if (!facing.isNull()) out.insert(QStringLiteral("facing"), facing);
  return out;
}

QJsonObject buildMultiCamPayload(const std::optional<QString>& callId, const QString& fromUserId,
                                 const QList<MultiCamLabel>& labels) {
  QJsonArray cameras;
  for (const MultiCamLabel& label : labels) cameras.append(label.toJson());
  QJsonObject out{{QStringLiteral("kind"), QStringLiteral("multiCam")},
                  {QStringLiteral("fromUserId"), fromUserId},
                  {QStringLiteral("count"), labels.size()},
                  {QStringLiteral("cameras"), cameras}};
  if (callId) out.insert(QStringLiteral("callId"), *callId);
  return out;
}

MultiCamState parseMultiCamPayload(const QJsonObject& payload) {
  if (CallJson::text(payload.value(QLatin1String("kind"))) != QLatin1String("multiCam")) return MultiCamState::single();
  QList<MultiCamLabel> labels;
  const QJsonValue cameras = payload.value(QLatin1String("cameras"));
  if (cameras.isArray()) {
    for (const QJsonValue& camera : cameras.toArray()) {
      if (!camera.isObject()) continue;
      const QJsonObject o = camera.toObject();
      MultiCamLabel label;
      // A camera without a readable index counts as 0, the main camera's index.
      label.i = truncated(o.value(QLatin1String("i"))).value_or(0);
      label.label = CallJson::text(o.value(QLatin1String("label")));
      const QJsonValue facing = o.value(QLatin1String("facing"));
      if (!facing.isUndefined() && !facing.isNull()) label.facing = CallJson::text(facing);
      // CallJson::text gives a null string for an object or array, so an empty one is set here to
      // keep "stated" apart from "not stated"; toJson leaves out only a null facing.
      if (label.facing.isNull() && !facing.isUndefined() && !facing.isNull()) label.facing = QLatin1String("");
      labels.append(label);
    }
  }
  // The stable sort keeps cameras with the same index in the order they were sent.
  std::stable_sort(labels.begin(), labels.end(), [](const MultiCamLabel& a, const MultiCamLabel& b) { return a.i < b.i; });
  const std::optional<int> stated = truncated(payload.value(QLatin1String("count")));
  // A stated count wins over the number of labels: 3 with one label gives count 3. Without a
  // readable count the labels are counted, with 1 as the least.
  const int count = stated ? *stated : (labels.isEmpty() ? 1 : int(labels.size()));
  if (count <= 1 && labels.size() <= 1) return MultiCamState::single();
  return MultiCamState{count, labels};
}
