/*
 * Compares saved webcam records with the devices present now, by device id and by a normalised
 * label, and rewrites camera ids. detectedFrom() makes the detected list that the matching
 * functions take as input. The functions keep nothing between calls and return new lists or
 * values.
 */
#include "features/cameras/presentation/controller/local_cameras.h"

#include <QCryptographicHash>
#include <QHash>

namespace LocalCameras {

QList<CameraItem> detectedFrom(const QList<CaptureDevice>& devices) {
  QList<CameraItem> out;
  for (qsizetype n = 0; n < devices.size(); ++n) {
    const CaptureDevice& d = devices.at(n);
    // Numbers count from 1 by position: an unnamed second device (n = 1) becomes "Camera 2".
    const QString label = d.label.isEmpty() ? QStringLiteral("Camera %1").arg(n + 1) : d.label;
    out.append(CameraItem::local(d.id, label, n, label));
  }
  return out;
}

QString labelKey(const CameraItem& camera) {
  return camera.localLabel.value_or(camera.name).trimmed().toLower();
}

bool matchesDetectedLocal(const CameraItem& saved, const QList<CameraItem>& detected) {
  if (detected.isEmpty()) return false;
  const QString key = saved.localDeviceId.value_or(QString()).trimmed();
  const QString label = labelKey(saved);
  for (const CameraItem& d : detected) {
    const QString id = d.localDeviceId.value_or(QString()).trimmed();
    if (!key.isEmpty() && id == key) return true;
    const QString dLabel = labelKey(d);
    if (!label.isEmpty() && dLabel == label) return true;
  }
  return false;
}

QList<CameraItem> filterSavedLocalCameras(const QList<CameraItem>& saved, const QList<CameraItem>& detected) {
  QList<CameraItem> out;
  if (saved.isEmpty()) return out;
  if (detected.isEmpty()) {
    // With no device to compare against, records that carry a device id are kept on that alone.
    for (const CameraItem& s : saved)
      if (!s.localDeviceId.value_or(QString()).trimmed().isEmpty()) out.append(s);
    return out;
  }
  QHash<QString, CameraItem> byId;
  QHash<QString, CameraItem> byLabel;
  for (const CameraItem& d : detected) {
    const QString id = d.localDeviceId.value_or(QString()).trimmed();
    if (!id.isEmpty()) byId.insert(id, d);
    const QString label = labelKey(d);
    // insert() overwrites, so of two webcams with the same label the later one answers for it.
    if (!label.isEmpty()) byLabel.insert(label, d);
  }
  for (const CameraItem& s : saved) {
    const QString key = s.localDeviceId.value_or(QString()).trimmed();
    std::optional<CameraItem> match;
    if (!key.isEmpty() && byId.contains(key)) match = byId.value(key);
    // The label is a fallback: a record whose device id was found is never matched by name.
    if (!match) {
      const QString label = labelKey(s);
      if (!label.isEmpty() && byLabel.contains(label)) match = byLabel.value(label);
    }
    if (!match) continue;
    const QString matchId = match->localDeviceId.value_or(QString());
    if (!key.isEmpty() && key == matchId) {
      out.append(s);
      continue;
    }
    CameraItem tied = s;
    // A record matched by label keeps its own device id if it has one; the detected id fills a
    // blank.
    tied.localDeviceId = key.isEmpty() ? matchId : key;
    if (!tied.localLabel) tied.localLabel = match->localLabel;
    if (!tied.localIndex) tied.localIndex = match->localIndex;
    if (!tied.localVendor) tied.localVendor = match->localVendor;
    if (!tied.localModel) tied.localModel = match->localModel;
    // Without a host, isRemote() is false for the tied copy.
    tied.hostDeviceId.reset();
    tied.hostDeviceName.reset();
    tied.certSha256.reset();
    out.append(tied);
  }
  return out;
}

bool isRemote(const CameraItem& saved, const QString& currentDeviceId) {
  const QString host = saved.hostDeviceId.value_or(QString());
  return !host.isEmpty() && host != currentDeviceId;
}

QString hashCameraId(const QString& id) {
  if (id.isEmpty()) return id;
  const QString hex = QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Md5).toHex());
  // The 32 hex digits are cut at 8, 12, 16 and 20; the last group takes the remaining 12.
  return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
}

QString normalizeCameraId(const CameraItem& camera) {
  return camera.isLocal() ? hashCameraId(camera.id) : camera.id;
}

}  // namespace LocalCameras
