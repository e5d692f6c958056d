/*
 * Holds the edit state behind two device setting cards and sends it to the backend. setContext()
 * fills both the edited and the stored values from the device record, the setters change the
 * edited ones, and a difference between the two makes the card dirty. The cards end a save
 * differently: deep sleep marks the sent values as stored itself, while automatic updates wait for
 * the page's reload to call setContext() again. Saves are coroutines that may outlast their card,
 * so a QPointer is checked before members are used after an await.
 */
#include "features/devices/presentation/controller/device_settings_card_controllers.h"

#include "core/shared/models/device_json.h"
#include "core/shared/models/extension_model.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/number_text.h"
#include "features/devices/data/device_settings_api.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/devices.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace DeviceSettingsCards {

// The integer part of a number, clamped; `fallback` for anything else.
int clampedMinutes(const QJsonValue& value, int low, int high, int fallback) {
  if (!value.isDouble()) return fallback;
  // The fraction is cut, not rounded, so 12.9 gives 12.
  const double whole = std::trunc(value.toDouble());
  if (!std::isfinite(whole)) return fallback;
  // Clamped while still a double, because converting a double outside the int range is undefined.
  // With limits 5 and 1440, 3 gives 5 and 2000 gives 1440.
  return static_cast<int>(std::clamp(whole, static_cast<double>(low), static_cast<double>(high)));
}

// A whole number as the user writes numbers in the app's language.
std::optional<int> parsedInt(const QString& text) {
  const std::optional<qint64> v = NumberText::read(AppLocalizations::of(nullptr).localeName(), text).wholeValue();
  // The value is read as 64 bits and checked before it is narrowed, so a number too large for int
  // counts as no number instead of wrapping.
  if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
  return int(*v);
}

}  // namespace DeviceSettingsCards

using namespace DeviceSettingsCards;

DeepSleepValues DeepSleepValues::fromRecord(const QJsonObject& record) {
  DeepSleepValues v;
  // Just the JSON value true switches it on; a missing key, a 1 or the text "true" leaves it off.
  v.enabled = DeviceJson::firstKey(record, {u"deepSleepEnabled", u"DeepSleepEnabled"}) == QJsonValue(true);
  v.intervalMinutes = clampedMinutes(DeviceJson::firstPresent(record, {u"sleepIntervalMinutes", u"SleepIntervalMinutes"}),
                                     minInterval, maxInterval, 30);
  v.thresholdMinutes = clampedMinutes(
      DeviceJson::firstPresent(record, {u"offlineThresholdMinutes", u"OfflineThresholdMinutes"}), minThreshold,
      maxThreshold, 5);
  return v;
}

DeepSleepCardController::DeepSleepCardController(DeviceConfigCardContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context)) {
  apply();
}

// Edits not yet saved are replaced by the record's values; updateFlags() is the way to pass a new
// context without losing them.
void DeepSleepCardController::setContext(DeviceConfigCardContext context) {
  m_context = std::move(context);
  apply();
  Q_EMIT changed();
}

void DeepSleepCardController::updateFlags(DeviceConfigCardContext context) {
  m_context = std::move(context);
  Q_EMIT changed();
}

// Sends no signal, since the constructor uses it too; setContext() emits changed() afterwards.
void DeepSleepCardController::apply() {
  m_edited = m_stored = DeepSleepValues::fromRecord(m_context.record);
  // A stored interval that is no preset opens the custom field: 45 does, 30 does not.
  m_customInterval = std::find(presetIntervals.begin(), presetIntervals.end(), m_edited.intervalMinutes) ==
                     presetIntervals.end();
  m_intervalText = QString::number(m_edited.intervalMinutes);
  m_thresholdText = QString::number(m_edited.thresholdMinutes);
}

bool DeepSleepCardController::isBatteryCapable(const DeviceConfigCardContext& context) {
  // A boolean in the record settles the question either way, so false wins even for a kind listed
  // below.
  const QJsonValue flag = DeviceJson::firstPresent(context.record, {u"batteryCapable", u"BatteryCapable"});
  if (flag.isBool()) return flag.toBool();
  static const QSet<QString> batteryKinds{
      QStringLiteral("Temperature"), QStringLiteral("FlameDetector"), QStringLiteral("GasDetector"),
      QStringLiteral("SmokeDetector"), QStringLiteral("Curtain"),     QStringLiteral("GarageDoor"),
      QStringLiteral("Window"),        QStringLiteral("DoorRail"),    QStringLiteral("Blind")};
  if (batteryKinds.contains(context.kindWord)) return true;
  static const QSet<QString> batteryTypes{
      QStringLiteral("doorwindow"),  QStringLiteral("motion"),      QStringLiteral("waterleak"),
      QStringLiteral("smoke"),       QStringLiteral("flame"),       QStringLiteral("gas"),
      QStringLiteral("lightsensor"), QStringLiteral("tanklevel"),   QStringLiteral("soilprobe"),
      QStringLiteral("plantwater"),  QStringLiteral("fertigation"), QStringLiteral("irrigation"),
      QStringLiteral("waterflow"),   QStringLiteral("probetemp"),   QStringLiteral("scenebutton"),
      QStringLiteral("doorrail"),    QStringLiteral("blind"),       QStringLiteral("curtain"),
      QStringLiteral("garagedoor"),  QStringLiteral("window"),      QStringLiteral("temperature")};
  // The comparison is case-sensitive and the entries are lower case, so the key has to arrive in
  // lower case to match.
  return batteryTypes.contains(context.deviceTypeKey());
}

void DeepSleepCardController::setEnabled(bool enabled) {
  if (m_saving) return;
  m_edited.enabled = enabled;
  Q_EMIT changed();
}

// The minutes are taken as given, without the clamping that typed text gets, so the caller must
// pass a value within the limits. The field's text follows, so the custom field later opens with
// the same number.
void DeepSleepCardController::choosePreset(int minutes) {
  if (m_saving) return;
  m_customInterval = false;
  m_edited.intervalMinutes = minutes;
  m_intervalText = QString::number(minutes);
  Q_EMIT changed();
}

// Opens the custom field and leaves the interval alone, so the card does not become dirty by this.
void DeepSleepCardController::chooseCustom() {
  if (m_saving) return;
  m_customInterval = true;
  Q_EMIT changed();
}

void DeepSleepCardController::setIntervalText(const QString& text) {
  m_intervalText = text;
  if (const auto v = parsedInt(text)) {
    // The text stays as typed while the value is clamped: typing "3" keeps "3" in the field and
    // sets 5. An emptied field keeps the last value and sends no signal.
    m_edited.intervalMinutes = std::clamp(*v, DeepSleepValues::minInterval, DeepSleepValues::maxInterval);
    Q_EMIT changed();
  }
}

void DeepSleepCardController::setThresholdText(const QString& text) {
  m_thresholdText = text;
  if (const auto v = parsedInt(text)) {
    m_edited.thresholdMinutes = std::clamp(*v, DeepSleepValues::minThreshold, DeepSleepValues::maxThreshold);
    Q_EMIT changed();
  }
}

QCoro::Task<> DeepSleepCardController::save() {
  if (m_context.deviceId.isEmpty() || !isBatteryCapable()) co_return;
  QPointer<DeepSleepCardController> self(this);
  m_saving = true;
  Q_EMIT changed();
  // Typed text is still accepted during a save, so m_edited may move on. Storing just what was
  // sent leaves such a later edit dirty and ready for the next save.
  const DeepSleepValues sent = m_edited;
  bool saved = false;
  try {
    const std::optional<QString> userId = co_await AuthStorage::getUserId();
    if (self) {
      co_await DeviceSettingsApi::setDeepSleep(m_context.deviceId, m_context.genericDeviceType(), sent.enabled,
                                              sent.thresholdMinutes, sent.intervalMinutes, userId.value_or(QString()));
      saved = true;
    }
  } catch (const std::exception&) {
    saved = false;
  }
  if (!self) co_return;
  if (saved) {
    m_stored = sent;
    m_context.show(AppLocalizations::of(this).text(tx::devicesConfigDeepSleepSaved));
  } else {
    // m_stored is left alone on failure, so the card stays dirty and the same values can be sent
    // again.
    m_context.show(AppLocalizations::of(this).text(tx::devicesConfigDeepSleepSaveFailed));
  }
  m_saving = false;
  Q_EMIT changed();
}

AutoUpdateCardController::AutoUpdateCardController(DeviceConfigCardContext context, QObject* parent)
    : QObject(parent) {
  setContext(std::move(context));
}

void AutoUpdateCardController::setContext(DeviceConfigCardContext context) {
  m_context = std::move(context);
  const ExtensionModel model = ExtensionModel::fromMap(m_context.record);
  // Missing or odd fields get whatever ExtensionModel makes of them, and the edited and stored
  // values start out equal.
  m_enabled = m_storedEnabled = model.autoUpdateEnabled;
  m_hour = m_storedHour = model.autoUpdateHour;
  Q_EMIT changed();
}

void AutoUpdateCardController::updateFlags(DeviceConfigCardContext context) {
  m_context = std::move(context);
  Q_EMIT changed();
}

void AutoUpdateCardController::setEnabled(bool enabled) {
  if (m_saving) return;
  m_enabled = enabled;
  Q_EMIT changed();
}

void AutoUpdateCardController::setHour(int hour) {
  // An hour outside 0 to 23 is ignored, not clamped.
  if (m_saving || hour < 0 || hour > 23) return;
  m_hour = hour;
  Q_EMIT changed();
}

QString AutoUpdateCardController::windowLabel(int hour) {
  // The second remainder brings negative hours into range: -1 gives -1, then 23, and the label
  // "23:00 – 00:00". An hour of 25 gives "01:00 – 02:00".
  const int from = ((hour % 24) + 24) % 24;
  const int to = (from + 1) % 24;
  return QStringLiteral("%1:00 – %2:00").arg(from, 2, 10, QChar(u'0')).arg(to, 2, 10, QChar(u'0'));
}

QCoro::Task<> AutoUpdateCardController::save() {
  if (m_context.deviceId.isEmpty() || m_context.isHub()) co_return;
  QPointer<AutoUpdateCardController> self(this);
  m_saving = true;
  Q_EMIT changed();
  const bool enabled = m_enabled;
  const int hour = m_hour;
  // The reload below replaces m_context through setContext(), so the save works on its own copy
  // from start to end.
  const DeviceConfigCardContext context = m_context;
  try {
    const std::optional<QString> stored = co_await AuthStorage::getUserId();
    const QString userId = stored.value_or(QString());
    if (context.isTemperature())
      co_await DeviceSettingsApi::setTemperatureAutoUpdate(context.deviceId, enabled, hour, userId);
    else
      co_await DeviceSettingsApi::setAutoUpdate(context.kindWord, context.deviceId, enabled, hour, userId);
    if (!self) co_return;
    context.show(AppLocalizations::of(this).text(tx::devicesConfigAutoUpdateSaved));
    // The reload hands the stored values back through setContext.
    if (context.reload) {
      // The copy lives in this coroutine's frame, so the function exists until its reload has
      // finished.
      auto reload = context.reload;
      co_await reload();
    }
  } catch (const std::exception&) {
    if (self) context.show(AppLocalizations::of(this).text(tx::devicesConfigAutoUpdateSaveFailed));
  }
  if (!self) co_return;
  // Cleared after the reload, so the setters ignore input until the fresh values are in. The
  // stored values are not set here; without a reload function the card stays dirty.
  m_saving = false;
  Q_EMIT changed();
}
