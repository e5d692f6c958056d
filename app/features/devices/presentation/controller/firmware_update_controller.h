#pragma once

// Firmware updates of one device, started from the device page's actions:
// over the cloud (the device hub asks the device to install a version) and
// over the local network (the image is fetched here and pushed straight to
// the device). Both offer the backend's versions for the device's kind in a
// picker and ask the page's danger confirmation first.

#include "features/devices/presentation/controller/device_config_card_context.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct FirmwareVersion {
  QString id;
  QString frameworkVersion;
  QString hardwareDeviceType;  // empty: any kind

  bool operator==(const FirmwareVersion&) const = default;
};

// What the version picker shows: each version once, labelled with the
// hardware type of its first entry.
struct FirmwarePickerModel {
  QStringList versions;
  QStringList labels;
  int initial = 0;
  QString installed;  // trimmed; empty when nothing is known
};

class FirmwareUpdateController : public QObject {
  Q_OBJECT
public:
  // Completes with the chosen version, or nothing when cancelled.
  using Picker = std::function<QCoro::Task<std::optional<QString>>(FirmwarePickerModel model)>;

  explicit FirmwareUpdateController(DeviceConfigCardContext context, QObject* parent = nullptr);

  void setContext(DeviceConfigCardContext context) { m_context = std::move(context); }
  const DeviceConfigCardContext& context() const { return m_context; }
  void setPicker(Picker picker) { m_picker = std::move(picker); }

  // The cloud update.
  QCoro::Task<> updateFirmware();
  // The local update.
  QCoro::Task<> updateFromLocalNetwork();

  static QList<FirmwareVersion> parseVersions(const std::optional<QJsonObject>& data);
  // The versions for `kindWord` (or those of any kind), else all of them.
  static QList<FirmwareVersion> versionsToOffer(const QList<FirmwareVersion>& versions, const QString& kindWord);
  static FirmwarePickerModel pickerModel(const QList<FirmwareVersion>& versions, const QString& installed);
  // "Uploading 2 KB to the device over WiFi…" for 1,536 bytes.
  static QString uploadingText(qsizetype bytes);

private:
  // The backend's list; nothing when the request failed.
  QCoro::Task<std::optional<QList<FirmwareVersion>>> loadVersions();
  // Offers the versions of the kind in the picker; nothing when the list
  // failed (`listFailedText` shown), was empty or the user chose nothing.
  QCoro::Task<std::optional<QString>> chooseVersion(std::optional<QList<FirmwareVersion>> versions,
                                                    QString listFailedText);
  QCoro::Task<> runLocalUpdate(QString host);
  QCoro::Task<bool> confirm(QString title, QString body);

  DeviceConfigCardContext m_context;
  Picker m_picker;
};
