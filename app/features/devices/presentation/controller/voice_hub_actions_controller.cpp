/*
 * Lists the user's voice hubs, loads the chosen hub's settings and error rule, and saves each of
 * them or sends a text to speak. Choosing a hub starts loadSettings(), which in turn starts
 * loadRules(), and each action has its own busy flag. Edits stay in members until a save sends
 * them. Every coroutine here that touches the controller holds a QPointer and checks it after each
 * await, since the controller may be gone by then.
 */
#include "features/devices/presentation/controller/voice_hub_actions_controller.h"

#include "core/runtime/async.h"
#include "core/shared/services/api/api_ordered_data.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/json_read.h"
#include "features/devices/data/device_control_api.h"
#include "features/devices/domain/alert_rule_model.h"
#include "l10n/keys/devices.h"

#include <QPointer>
#include <QScopeGuard>
#include <QVariantHash>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// A session without a user gives an empty id, not an error.
QCoro::Task<QString> voiceHubUserId() {
  const AuthSession session = co_await AuthStorage::read();
  QString id = session.userId.value_or(QString());
  co_return id;
}

QString hubId(const QJsonObject& hub) { return JsonRead::firstPresent(hub, {u"id", u"Id"}).value_or(QString()); }

// A rule is recognised by the metric it watches and not by its id, so an error rule saved under
// another id is found too.
bool watchesErrors(const OrderedJson& rule) {
  const OrderedJson* condition = AlertRuleModel::field(rule, "condition");
  return condition && condition->is_object() && AlertRuleModel::text(AlertRuleModel::field(*condition, "metric")) == u"errored";
}

// Builds the whole rule anew with a fixed id. The cooldown of 300 seconds is five minutes.
OrderedJson errorRule(bool enabled) {
  OrderedJson rule = OrderedJson::object();
  rule["id"] = "errored-notify";
  rule["name"] = "Notify on error";
  rule["enabled"] = enabled;
  rule["condition"] = OrderedJson{{"metric", "errored"}, {"operator", "isTrue"}};
  rule["actions"] = OrderedJson{{"notify", true}};
  rule["cooldownSeconds"] = 300;
  return rule;
}

}  // namespace

VoiceHubActionsController::VoiceHubActionsController(std::function<void(QString)> showMessage, QObject* parent)
    : QObject(parent), m_showMessage(std::move(showMessage)) {}

void VoiceHubActionsController::message(const QString& text) {
  if (m_showMessage) {
    m_showMessage(text);
  } else {
    MessageService::show(text);
  }
}

// fallbackName stands in for a record without a name; loadSettings() passes the hub's id. The
// volume is clamped to 0 to 100, and anything but a finite JSON number gives 80.
VoiceHubSettings VoiceHubActionsController::readSettings(const QJsonObject& hub, const QString& fallbackName) {
  VoiceHubSettings s;
  s.name = JsonRead::firstPresent(hub, {u"voiceHubName", u"VoiceHubName"}).value_or(fallbackName);
  s.wakeWord = JsonRead::firstPresent(hub, {u"wakeWord", u"WakeWord"}).value_or(QStringLiteral("hey halvix"));
  s.voice = JsonRead::firstPresent(hub, {u"voice", u"Voice"}).value_or(QStringLiteral("default"));
  const QJsonValue volume = JsonRead::field(hub, u"volume");
  s.volume = volume.isDouble() && std::isfinite(volume.toDouble()) ? std::clamp(volume.toDouble(), 0.0, 100.0) : 80.0;
  const QJsonValue muted = JsonRead::field(hub, u"muted");
  s.muted = JsonRead::optBoolean(muted).value_or(false);
  return s;
}

// No rules at all count as on, but a list of rules without an error rule counts as off. With
// several error rules the last one decides, as each overwrites the result.
bool VoiceHubActionsController::notifyOnErrorOf(const OrderedJson& rules) {
  if (!rules.is_array() || rules.empty()) return true;
  bool on = false;
  for (const OrderedJson& rule : rules) {
    if (rule.is_object() && watchesErrors(rule)) on = AlertRuleModel::flag(AlertRuleModel::field(rule, "enabled"), true);
  }
  return on;
}

// Keeps the other rules in their order and leaves exactly one error rule: [A, error, B, error]
// becomes [A, error, B]. If there was none, it goes to the end, and a value that is not a list
// gives a list of that one rule.
OrderedJson VoiceHubActionsController::rulesToSave(const OrderedJson& loaded, bool notifyOnError) {
  OrderedJson out = OrderedJson::array();
  bool placed = false;
  if (loaded.is_array()) {
    for (const OrderedJson& rule : loaded) {
      if (!(rule.is_object() && watchesErrors(rule))) {
        out.push_back(rule);
      } else if (!placed) {
        // One error rule stands where the first one stood.
        out.push_back(errorRule(notifyOnError));
        placed = true;
      }
    }
  }
  if (!placed) out.push_back(errorRule(notifyOnError));
  return out;
}

// Later calls return before a second load begins. The load runs by itself, so the hubs are not
// there yet when this returns.
void VoiceHubActionsController::start() {
  if (m_started) return;
  m_started = true;
  fireAndForget(loadDevices(), QStringLiteral("voice_hub.devices"));
}

void VoiceHubActionsController::open(const QVariant& arguments) {
  if (m_opened) return;
  m_opened = true;
  QVariant id;
  if (arguments.typeId() == QMetaType::QVariantMap) id = arguments.toMap().value(QStringLiteral("voiceHubId"));
  if (arguments.typeId() == QMetaType::QVariantHash) id = arguments.toHash().value(QStringLiteral("voiceHubId"));
  // A missing or null id selects nothing, whereas a list or map given as the id selects the empty
  // string below.
  if (!id.isValid() || id.isNull()) return;
  const bool scalar = id.typeId() != QMetaType::QVariantList && id.typeId() != QMetaType::QVariantMap &&
                      id.typeId() != QMetaType::QStringList && id.canConvert<QString>();
  selectHub(scalar ? id.toString() : QString());
}

// An empty id clears the selection, and loadSettings() then returns without a request.
void VoiceHubActionsController::selectHub(const QString& id) {
  m_selectedId = id;
  Q_EMIT changed();
  fireAndForget(loadSettings(), QStringLiteral("voice_hub.settings"));
}

QCoro::Task<> VoiceHubActionsController::loadDevices() {
  QPointer<VoiceHubActionsController> self(this);
  // A count and not a flag, so that one load's end does not hide another still running. The guard
  // lowers it on every way out, early returns and exceptions included, and goes through the
  // QPointer because the controller may be gone.
  ++m_listLoads;
  const auto done = qScopeGuard([self] {
    if (self) --self->m_listLoads;
  });
  try {
    const QString userId = co_await voiceHubUserId();
    if (!self) co_return;
    const QList<QJsonObject> hubs = co_await DeviceControlApi::voiceHubs(userId);
    if (!self) co_return;
    QList<AlertRuleDevice> devices;
    for (const QJsonObject& hub : hubs) {
      const QString id = hubId(hub);
      // A hub without an id could not be selected, so it is not offered.
      if (id.isEmpty()) continue;
      // The id comes last among the names, so an unnamed hub still shows something.
      devices.append({id, JsonRead::firstPresent(hub, {u"voiceHubName", u"VoiceHubName", u"deviceName", u"DeviceName", u"id"})
                              .value_or(QString())});
    }
    m_devices = devices;
    Q_EMIT changed();
    // A hub may have been chosen before the list arrived; its settings are then loaded again.
    if (!m_selectedId.isEmpty()) fireAndForget(loadSettings(), QStringLiteral("voice_hub.settings"));
  } catch (...) {
    // The picker stays empty.
  }
}

// Reads the settings out of the full hub list, looking for the id that was selected when the load
// began. A hub that is not listed leaves the fields and the changed flag as they were, without a
// message.
QCoro::Task<> VoiceHubActionsController::loadSettings() {
  QPointer<VoiceHubActionsController> self(this);
  if (m_selectedId.isEmpty()) co_return;
  const QString selected = m_selectedId;
  m_loadingSettings = true;
  Q_EMIT changed();
  try {
    const QString userId = co_await voiceHubUserId();
    if (!self) co_return;
    const QList<QJsonObject> hubs = co_await DeviceControlApi::voiceHubs(userId);
    if (!self) co_return;
    const auto it = std::find_if(hubs.begin(), hubs.end(), [&selected](const QJsonObject& h) { return hubId(h) == selected; });
    if (it != hubs.end()) {
      const VoiceHubSettings s = readSettings(*it, selected);
      m_hubName = s.name;
      m_wakeWord = s.wakeWord;
      m_voice = s.voice.isEmpty() ? QStringLiteral("default") : s.voice;
      // The text field shows "default" as empty; saveSettings() turns an empty field back into
      // "default".
      m_voiceField = m_voice == u"default" ? QString() : m_voice;
      m_volume = s.volume;
      m_muted = s.muted;
      m_settingsChanged = false;
    }
  } catch (...) {
    // The snack bar tells the user; the request's own failure was reported where it was sent.
    if (self) message(AppLocalizations::of(this).text(tx::devicesVoiceHubLoadFailed));
  }
  // Checked once more because the code after the catch also runs when the request threw, and the
  // controller may have gone meanwhile.
  if (!self) co_return;
  m_loadingSettings = false;
  Q_EMIT changed();
  // The rules are loaded even when the settings failed, since they come from a request of their
  // own.
  fireAndForget(loadRules(), QStringLiteral("voice_hub.rules"));
}

QCoro::Task<> VoiceHubActionsController::loadRules() {
  QPointer<VoiceHubActionsController> self(this);
  if (m_selectedId.isEmpty()) co_return;
  m_loadingRules = true;
  Q_EMIT changed();
  try {
    const QString userId = co_await voiceHubUserId();
    if (!self) co_return;
    const ApiResponse response = co_await DeviceControlApi::voiceHubRules(userId, m_selectedId);
    if (!self) co_return;
    const OrderedJson data = apiOrderedData(response);
    const OrderedJson* rules = AlertRuleModel::field(data, "rules");
    // A missing list means no rules. A value of another type is refused before any member is
    // changed, so the switches keep their state.
    if (rules && !rules->is_array()) throw std::runtime_error("rules is not a list");
    // The whole list is kept, not just the error rule: saveRules() sends the other rules back
    // unchanged.
    m_loadedRules = rules ? *rules : OrderedJson::array();
    m_rulesEnabled = AlertRuleModel::flag(AlertRuleModel::field(data, "enabled"), true);
    m_notifyOnError = notifyOnErrorOf(m_loadedRules);
    m_rulesChanged = false;
  } catch (...) {
    // The switches stay as they were.
  }
  if (!self) co_return;
  m_loadingRules = false;
  Q_EMIT changed();
}

// Does nothing while a save is running, so a second press sends no second request. The changed
// flag is cleared only after success, which leaves the edits marked when the request fails.
QCoro::Task<> VoiceHubActionsController::saveSettings() {
  QPointer<VoiceHubActionsController> self(this);
  if (m_selectedId.isEmpty() || m_savingSettings) co_return;
  m_savingSettings = true;
  Q_EMIT changed();
  try {
    const QString userId = co_await voiceHubUserId();
    if (!self) co_return;
    // The text field is what counts here, not m_voice: "  " is sent as "default". The volume goes
    // out rounded, 79.6 as 80.
    const QString voice = m_voiceField.trimmed().isEmpty() ? QStringLiteral("default") : m_voiceField.trimmed();
    co_await DeviceControlApi::setVoiceHubSettings(userId, m_selectedId, m_wakeWord.trimmed(), voice,
                                                   int(std::lround(m_volume)), m_muted);
    if (!self) co_return;
    message(AppLocalizations::of(this).text(tx::devicesVoiceHubSettingsSaved));
    m_settingsChanged = false;
  } catch (...) {
    // The snack bar tells the user; the request's own failure was reported where it was sent.
    if (self) message(AppLocalizations::of(this).text(tx::devicesVoiceHubSettingsSaveFailed));
  }
  if (!self) co_return;
  m_savingSettings = false;
  Q_EMIT changed();
}

// Text of spaces alone is not sent. The field is cleared only after success, so a failed text is
// still there to send again.
QCoro::Task<> VoiceHubActionsController::say() {
  QPointer<VoiceHubActionsController> self(this);
  const QString text = m_sayText.trimmed();
  if (m_selectedId.isEmpty() || text.isEmpty() || m_sending) co_return;
  m_sending = true;
  Q_EMIT changed();
  try {
    const QString userId = co_await voiceHubUserId();
    if (!self) co_return;
    QJsonObject payload;
    payload.insert(QStringLiteral("text"), text);
    co_await DeviceControlApi::sendVoiceHubCommand(userId, m_selectedId, payload);
    if (!self) co_return;
    message(AppLocalizations::of(this).text(tx::devicesVoiceHubSent));
    m_sayText.clear();
  } catch (...) {
    // The snack bar tells the user; the request's own failure was reported where it was sent.
    if (self) message(AppLocalizations::of(this).text(tx::devicesVoiceHubSayFailed));
  }
  if (!self) co_return;
  m_sending = false;
  Q_EMIT changed();
}

QCoro::Task<> VoiceHubActionsController::saveRules() {
  QPointer<VoiceHubActionsController> self(this);
  if (m_selectedId.isEmpty() || m_savingRules) co_return;
  m_savingRules = true;
  Q_EMIT changed();
  try {
    const QString userId = co_await voiceHubUserId();
    if (!self) co_return;
    OrderedJson rules = rulesToSave(m_loadedRules, m_notifyOnError);
    // The list is moved into the request, so a copy is taken first to become the loaded rules
    // afterwards.
    const OrderedJson sent = rules;
    co_await DeviceControlApi::saveVoiceHubRules(userId, m_selectedId, std::move(rules), m_rulesEnabled);
    if (!self) co_return;
    // The next save starts from what was just sent, with its single error rule already in place.
    m_loadedRules = sent;
    message(AppLocalizations::of(this).text(tx::devicesVoiceHubRulesSaved));
    m_rulesChanged = false;
  } catch (...) {
    // The snack bar tells the user; the request's own failure was reported where it was sent.
    if (self) message(AppLocalizations::of(this).text(tx::devicesVoiceHubRulesSaveFailed));
  }
  if (!self) co_return;
  m_savingRules = false;
  Q_EMIT changed();
}

// The settings setters only change the members and mark them; nothing is sent until
// saveSettings().
void VoiceHubActionsController::setWakeWord(const QString& text) {
  m_wakeWord = text;
  m_settingsChanged = true;
  Q_EMIT changed();
}

void VoiceHubActionsController::setVoiceField(const QString& text) {
  m_voiceField = text;
  m_settingsChanged = true;
  Q_EMIT changed();
}

void VoiceHubActionsController::setVolume(double volume) {
  m_volume = std::clamp(volume, 0.0, 100.0);
  m_settingsChanged = true;
  Q_EMIT changed();
}

void VoiceHubActionsController::setMuted(bool muted) {
  m_muted = muted;
  m_settingsChanged = true;
  Q_EMIT changed();
}

// The text to speak is no setting, so the changed flag is left alone.
void VoiceHubActionsController::setSayText(const QString& text) {
  m_sayText = text;
  Q_EMIT changed();
}

// The rules have a changed flag of their own because saveRules() sends them apart from the
// settings.
void VoiceHubActionsController::setRulesEnabled(bool on) {
  m_rulesEnabled = on;
  m_rulesChanged = true;
  Q_EMIT changed();
}

// Only the switch is changed here; the rule itself is rebuilt by rulesToSave() when the rules are
// saved.
void VoiceHubActionsController::setNotifyOnError(bool on) {
  m_notifyOnError = on;
  m_rulesChanged = true;
  Q_EMIT changed();
}
