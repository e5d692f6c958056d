/*
 * Keeps the assistant switches as a stored and an edited copy, and a voice hub's fields as one set
 * of values with a dirty flag. load() fills both copies and then, for a voice hub, reads the hub's
 * own record. save() sends the switches first and the hub's record only when it was edited. The
 * card can be destroyed while a request runs, so load() and save() check a QPointer before they
 * touch members again.
 */
#include "features/devices/presentation/controller/voice_assistant_card_controller.h"

#include "core/observability/app_errors.h"
#include "core/shared/models/device_json.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/json_read.h"
#include "core/shared/utils/ordered_json.h"
#include "features/devices/data/device_control_api.h"
#include "l10n/keys/devices.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// A choice never stored on this computer reads as off.
bool storedSnapshotChoice(const QString& deviceId) {
  return Preferences::instance().getBool(VoiceAssistantCardController::snapshotPrefKey(deviceId)).value_or(false);
}

}  // namespace

VoiceAssistantCardController::VoiceAssistantCardController(DeviceConfigCardContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context)) {}

bool VoiceAssistantCardController::applies(const DeviceConfigCardContext& context) {
  const DeviceCapabilities caps = context.capabilities();
  return context.isOwner && (caps.hasMic || caps.hasCamera);
}

// load() and save() both build the key here, so the choice is read back from where it was written.
QString VoiceAssistantCardController::snapshotPrefKey(const QString& deviceId) {
  return QStringLiteral("ai.send_camera_snapshots.") + deviceId;
}

// The switches are compared by value, so turning one on and off again leaves nothing to save. The
// hub's fields only have a flag, which stays set even if a text is typed back to what it was.
bool VoiceAssistantCardController::dirty() const {
  if (m_edited != m_stored) return true;
  return isVoiceHub() && m_voiceHubDirty;
}

QCoro::Task<> VoiceAssistantCardController::load() {
  const DeviceCapabilities caps = m_context.capabilities();
  if (!(caps.hasMic || caps.hasCamera) || m_context.deviceId.isEmpty()) co_return;
  QPointer<VoiceAssistantCardController> self(this);
  const QString deviceId = m_context.deviceId;

  VoiceAssistantSwitches loaded;
  // The local choice is only the starting value; an answer that carries the key replaces it below.
  loaded.sendCameraSnapshots = storedSnapshotChoice(deviceId);
  try {
    const ApiResponse response = co_await DeviceControlApi::voiceAssistantConfig(deviceId);
    if (response.data) {
      const QJsonObject& data = *response.data;
      loaded.aiAssistantEnabled = coerceBool(JsonRead::field(data, u"aiAssistantEnabled"));
      // The gate is on by default, so an absent key and a null differ: absent leaves it on, null
      // turns it off.
      const QJsonValue gate = DeviceJson::firstKey(data, {u"wakePhraseGate", u"WakePhraseGate"});
      // Present counts, null included (null reads as off).
      if (!gate.isUndefined()) loaded.wakePhraseGate = coerceBool(gate);
      const QJsonValue snapshots = DeviceJson::firstPresent(data, {u"sendCameraSnapshots", u"SendCameraSnapshots"});
      if (!snapshots.isUndefined()) loaded.sendCameraSnapshots = coerceBool(snapshots);
    }
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("voice_assistant_card_controller.load"));
    // The failure may come after some fields were filled, so everything begins again from the
    // defaults and the local snapshot choice.
    loaded = VoiceAssistantSwitches{};
    loaded.sendCameraSnapshots = storedSnapshotChoice(deviceId);
  }
  if (!self) co_return;
  // Both copies get the same values, so the switches are not dirty after a load.
  m_edited = m_stored = loaded;
  Q_EMIT changed();
  if (isVoiceHub()) co_await loadVoiceHub();
}

// Fetches all hubs of the user and picks this device by id. If the request fails or the hub is not
// listed, the fields and the dirty flag stay as they were and voiceHubLoaded is not emitted.
QCoro::Task<> VoiceAssistantCardController::loadVoiceHub() {
  QPointer<VoiceAssistantCardController> self(this);
  const QString deviceId = m_context.deviceId;
  QList<QJsonObject> hubs;
  try {
    const std::optional<QString> userId = co_await AuthStorage::getUserId();
    hubs = co_await DeviceControlApi::voiceHubs(userId.value_or(QString()));
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("voice_assistant_card_controller.load_voice_hub"));
    co_return;
  }
  if (!self) co_return;
  const auto it = std::find_if(hubs.begin(), hubs.end(), [&](const QJsonObject& hub) {
    return JsonRead::optString(DeviceJson::firstPresent(hub, {u"id", u"Id"})).value_or(QString()) == deviceId;
  });
  if (it == hubs.end()) co_return;
  const QJsonObject& hub = *it;
  m_wakeWord = JsonRead::optString(JsonRead::field(hub, u"wakeWord")).value_or(QStringLiteral("hey halvix"));
  const QString voice = JsonRead::optString(JsonRead::field(hub, u"voice")).value_or(QStringLiteral("default"));
  // "default" is shown as an empty field, and saveVoiceHub() turns an empty field back into
  // "default".
  m_voice = voice == u"default" ? QString() : voice;
  const QJsonValue volume = JsonRead::field(hub, u"volume");
  // Out-of-range numbers are clamped, so 150 becomes 100. Anything but a finite JSON number, such
  // as the string "40", gives the default of 80.
  m_volume = volume.isDouble() && std::isfinite(volume.toDouble()) ? std::clamp(volume.toDouble(), 0.0, 100.0)
                                                                  : defaultVolume;
  // Only a JSON true mutes; 1 or "true" does not.
  m_muted = JsonRead::field(hub, u"muted") == QJsonValue(true);
  m_voiceHubDirty = false;
  Q_EMIT voiceHubLoaded();
  Q_EMIT changed();
}

// The three switches refuse changes while a save runs, because save() has already copied the
// values it will record as stored.
void VoiceAssistantCardController::setAiAssistantEnabled(bool on) {
  if (m_saving) return;
  m_edited.aiAssistantEnabled = on;
  Q_EMIT changed();
}

void VoiceAssistantCardController::setWakePhraseGate(bool on) {
  if (m_saving) return;
  m_edited.wakePhraseGate = on;
  Q_EMIT changed();
}

void VoiceAssistantCardController::setSendCameraSnapshots(bool on) {
  if (m_saving) return;
  m_edited.sendCameraSnapshots = on;
  Q_EMIT changed();
}

// Emits only on the first edit, so typing on does not signal changed for every letter.
void VoiceAssistantCardController::markVoiceHubDirty() {
  const bool was = m_voiceHubDirty;
  m_voiceHubDirty = true;
  if (!was) Q_EMIT changed();
}

void VoiceAssistantCardController::setWakeWord(const QString& text) {
  m_wakeWord = text;
  markVoiceHubDirty();
}

void VoiceAssistantCardController::setVoice(const QString& text) {
  m_voice = text;
  markVoiceHubDirty();
}

// Ignored while muted, so the volume from before the mute is still there afterwards.
void VoiceAssistantCardController::setVolume(double volume) {
  if (m_muted) return;
  m_volume = std::clamp(volume, 0.0, 100.0);
  m_voiceHubDirty = true;
  Q_EMIT changed();
}

void VoiceAssistantCardController::setMuted(bool muted) {
  m_muted = muted;
  m_voiceHubDirty = true;
  Q_EMIT changed();
}

// Errors are not caught here: they reach save(), which reports them as a failed save. The volume
// is sent as a whole number, so 79.6 goes out as 80.
QCoro::Task<> VoiceAssistantCardController::saveVoiceHub() {
  const std::optional<QString> userId = co_await AuthStorage::getUserId();
  const QString wakeWord = m_wakeWord.trimmed();
  const QString voice = m_voice.trimmed().isEmpty() ? QStringLiteral("default") : m_voice.trimmed();
  const int volume = static_cast<int>(std::lround(m_volume));
  co_await DeviceControlApi::setVoiceHubSettings(userId.value_or(QString()), m_context.deviceId, wakeWord, voice, volume, m_muted);
}

QCoro::Task<> VoiceAssistantCardController::save() {
  if (m_context.deviceId.isEmpty()) co_return;
  QPointer<VoiceAssistantCardController> self(this);
  m_saving = true;
  Q_EMIT changed();
  // Holds what is sent in a local copy, so that exactly these values become the stored ones once
  // the request has succeeded.
  const VoiceAssistantSwitches sent = m_edited;
  const bool camera = hasCamera();
  const QString deviceId = m_context.deviceId;
  bool saved = false;
  try {
    OrderedJson body = OrderedJson::object();
    body["aiAssistantEnabled"] = sent.aiAssistantEnabled;
    body["wakePhraseGate"] = sent.wakePhraseGate;
    // The snapshot choice is left out for a device without a camera, both here and in the local
    // store.
    if (camera) body["sendCameraSnapshots"] = sent.sendCameraSnapshots;
    co_await DeviceControlApi::setVoiceAssistantConfig(deviceId, std::move(body));
    // The local copy is a convenience: a store that cannot write is no failure.
    if (camera) (void)Preferences::instance().setBool(snapshotPrefKey(deviceId), sent.sendCameraSnapshots);
    // A failure here fails the whole save, even though the switches were already accepted. The
    // stored copy and the dirty flag then stay, and the next save sends both parts again.
    if (self && isVoiceHub() && m_voiceHubDirty) co_await saveVoiceHub();
    saved = true;
  } catch (const std::exception&) {
    saved = false;
  }
  if (!self) co_return;
  if (saved) {
    m_context.show(AppLocalizations::of(this).text(tx::devicesConfigAiSaved));
    m_stored = sent;
    m_voiceHubDirty = false;
  } else {
    m_context.show(AppLocalizations::of(this).text(tx::devicesConfigAiSaveFailed));
  }
  // Cleared after success and failure alike; otherwise the switches would stay locked and
  // canSave() false.
  m_saving = false;
  Q_EMIT changed();
}
