#pragma once

// The spoken interactions of the user's voice hubs: what was heard, what was
// answered, the language, how long it took and whether it failed.

#include "core/shared/widgets/device_log_list.h"
#include "features/devices/presentation/controller/device_log_frame.h"

#include <QObject>
#include <QVariant>

class AppLocalizations;

struct VoiceHubInteraction {
  QString id;
  QString transcript;
  QString reply;
  QString language;
  std::optional<qint64> durationMs;  // a number only
  bool errored = false;              // the JSON boolean true only
  std::optional<LogTime> time;       // "dateTime" first, then the created date

  static VoiceHubInteraction from(const QJsonObject& record);
};

class VoiceHubLogsController final : public QObject {
  Q_OBJECT
public:
  // {"deviceId": a hub}.
  explicit VoiceHubLogsController(const QVariant& arguments = {}, QObject* parent = nullptr);

  static DeviceLogKind kind();
  static DeviceLogRow rowFor(const AppLocalizations& t, const VoiceHubInteraction& interaction);

  DeviceLogFrame* frame() const { return m_frame; }
  bool errorsOnly() const { return m_errorsOnly; }
  void setErrorsOnly(bool on);
  QList<DeviceLogRow> rows(const AppLocalizations& t) const;

  QCoro::Task<> start() { return m_frame->init(); }

Q_SIGNALS:
  void changed();

private:
  DeviceLogFrame* m_frame;
  bool m_errorsOnly = false;
};
