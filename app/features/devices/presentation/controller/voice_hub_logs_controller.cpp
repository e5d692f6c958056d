/*
 * Turns the raw log records of voice hubs into rows for the shared log list. kind() tells the
 * DeviceLogFrame where the logs come from and which keys to read; the frame holds the records and
 * this class only reads them. rows() parses the records again on each call, drops those the
 * errors-only switch hides, and gives the rest to rowFor(). Changes of the frame and of the switch
 * both reach the view through changed().
 */
#include "features/devices/presentation/controller/voice_hub_logs_controller.h"

#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/json_read.h"
#include "features/devices/data/device_log_records.h"
#include "features/devices/data/device_logs_api.h"
#include "l10n/keys/devices.h"

#include <cmath>

VoiceHubInteraction VoiceHubInteraction::from(const QJsonObject& record) {
  using DeviceLogRecords::text;
  VoiceHubInteraction i;
  i.id = text(record, {u"id", u"Id"});
  i.transcript = text(record, {u"transcript", u"Transcript"});
  i.reply = text(record, {u"reply", u"Reply"});
  i.language = text(record, {u"language", u"Language"});
  QJsonValue duration = record.value(QLatin1String("durationMs"));
  // Only a missing key falls through to the capitalised one. A "durationMs" that is present but
  // null stays null, fails isDouble() below and leaves the duration empty.
  if (duration.isUndefined()) duration = record.value(QLatin1String("DurationMs"));
  // Casting a double that qint64 can't hold is undefined, so NaN, infinity and huge values are
  // refused first. Fractions are cut towards zero: 1530.9 becomes 1530.
  if (duration.isDouble() && std::isfinite(duration.toDouble()) && std::fabs(duration.toDouble()) < 9e15)
    i.durationMs = qint64(std::trunc(duration.toDouble()));
  QJsonValue errored = record.value(QLatin1String("errored"));
  if (errored.isUndefined()) errored = record.value(QLatin1String("Errored"));
  i.errored = errored.isBool() && errored.toBool();
  i.time = LogTime::parse(text(record, {u"dateTime", u"DateTime", u"createdDate", u"CreatedDate"}));
  return i;
}

VoiceHubLogsController::VoiceHubLogsController(const QVariant& arguments, QObject* parent)
    : QObject(parent), m_frame(new DeviceLogFrame(kind(), this)) {
  if (arguments.typeId() == QMetaType::QVariantMap) {
    // An absent or null id leaves the frame without a preselected hub. This runs before the
    // connection below, so it can't raise changed() from the constructor.
    const QVariant id = arguments.toMap().value(QStringLiteral("deviceId"));
    if (id.isValid() && !id.isNull()) m_frame->preselect(id.toString());
  }
  connect(m_frame, &DeviceLogFrame::changed, this, &VoiceHubLogsController::changed);
}

DeviceLogKind VoiceHubLogsController::kind() {
  DeviceLogKind kind;
  kind.key = QStringLiteral("voicehub");
  kind.path = QStringLiteral("/VoiceHub/logs");
  kind.idKey = QStringLiteral("voiceHubId");
  kind.nameKeys = {QStringLiteral("voiceHubName"), QStringLiteral("VoiceHubName")};
  kind.timeKeys = {QStringLiteral("dateTime"), QStringLiteral("DateTime"), QStringLiteral("createdDate"),
                   QStringLiteral("CreatedDate")};
  kind.fetchDevices = [](QString userId) { return DeviceLogsApi::voiceHubs(std::move(userId)); };
  kind.fetchLogs = [](QDateTime from, QDateTime to, std::optional<QString> id) {
    return DeviceLogsApi::voiceHubLogs(std::move(from), std::move(to), std::move(id));
  };
  return kind;
}

void VoiceHubLogsController::setErrorsOnly(bool on) {
  m_errorsOnly = on;
  Q_EMIT changed();
}

DeviceLogRow VoiceHubLogsController::rowFor(const AppLocalizations& t, const VoiceHubInteraction& i) {
  DeviceLogRow row;
  row.glyph = i.errored ? HalvixGlyph::error : HalvixGlyph::person;
  row.glyphTone = i.errored ? DeviceLogTone::danger : DeviceLogTone::primary;
  row.boldTitle = true;
  row.lines = {i.transcript.isEmpty() ? t.text(tx::devicesVoiceHubLogsNoSpeech) : i.transcript};
  if (!i.reply.isEmpty()) row.lines << i.reply;
  QStringList facts;
  // A record without a readable time adds an empty string here, which removeAll() takes out again
  // so that the line doesn't start with a separator.
  facts << (i.time ? LogTimeText::full(i.time->at) : QString());
  if (!i.language.isEmpty()) facts << i.language;
  // Tests that a duration exists, not that it is above zero: 0 shows as "0.0 s" and 1530 as "1.5
  // s".
  if (i.durationMs) facts << QString::number(double(*i.durationMs) / 1000.0, 'f', 1) + QStringLiteral(" s");
  facts.removeAll(QString());
  row.subtitle = facts.join(QStringLiteral("  ·  "));
  if (i.errored) row.flag = t.text(tx::devicesVoiceHubLogsError);
  row.border = i.errored ? DeviceLogTone::danger : DeviceLogTone::primary;
  return row;
}

QList<DeviceLogRow> VoiceHubLogsController::rows(const AppLocalizations& t) const {
  QList<DeviceLogRow> out;
  out.reserve(m_frame->records().size());
  for (const QJsonObject& record : m_frame->records()) {
    const VoiceHubInteraction i = VoiceHubInteraction::from(record);
    // The filter skips records only while building rows; the frame keeps them, so switching it off
    // brings them back without a new fetch.
    if (m_errorsOnly && !i.errored) continue;
    out.append(rowFor(t, i));
  }
  return out;
}
