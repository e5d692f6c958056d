/*
 * Edits one device's alert rules in memory and moves them between the local copy, the backend and
 * the rule cards. Selecting a device bumps m_selection and starts the loads; a backend load
 * remembers that counter, waits, and applies its answer while the counter still matches. Edits end
 * in markDirty(), which makes canSave() possible, and save() checks the list, writes the local
 * copy and then uploads. Coroutines that use members after a wait hold a QPointer to the
 * controller and test it first, because the controller may be destroyed during the wait.
 */
#include "features/devices/presentation/controller/alert_rules_controller.h"

#include "core/runtime/async.h"
#include "core/shared/services/api/api_ordered_data.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/json_read.h"
#include "features/devices/data/device_control_api.h"
#include "features/devices/data/device_settings_api.h"
#include "l10n/keys/devices.h"

#include <QJsonArray>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <stdexcept>
#include <string>

using namespace AlertRuleModel;

namespace {

// An empty id stands for "no account". The rule and header loads stop on it, and save() turns it
// into a failure.
QCoro::Task<QString> signedInUserId() {
  const AuthSession session = co_await AuthStorage::read();
  QString id = session.userId.value_or(QString());
  co_return id;
}

// Accepts both spellings of the key. An empty result marks a record without an id, which the
// device list leaves out.
QString recordId(const QJsonObject& record) { return JsonRead::firstPresent(record, {u"id", u"Id"}).value_or(QString()); }

}  // namespace

AlertRulesController::AlertRulesController(Variant variant, AlertRulesPrompts prompts, QObject* parent)
    : QObject(parent), m_variant(variant), m_prompts(std::move(prompts)) {}

// The default treats no metric as yes/no. save() asks through this virtual for its rule check, so
// a subclass with such metrics has to override it.
bool AlertRulesController::isBoolMetric(const QString&) const { return false; }

// The pointer leads into m_rules, so it holds only until the list next changes; look the row up
// again after an edit or a load.
const AlertRulesController::Held* AlertRulesController::rule(quint64 row) const {
  const auto it = std::find_if(m_rules.begin(), m_rules.end(), [row](const Held& h) { return h.row == row; });
  return it == m_rules.end() ? nullptr : &*it;
}

void AlertRulesController::message(const QString& text) {
  if (m_prompts.showMessage) {
    m_prompts.showMessage(text);
  } else {
    MessageService::show(text);
  }
}

// Edits pass through here so that canSave() can become true and the screen redraws. Replacing the
// list from the copy or the backend clears m_dirty instead.
void AlertRulesController::markDirty() {
  m_dirty = true;
  Q_EMIT changed();
}

// Gives each rule a new row key, and m_nextRow never goes back. If the local copy filled rows 1
// and 2, the same two rules from the backend become rows 3 and 4, and a late changeRule() for row
// 1 finds nothing instead of hitting another rule.
AlertRulesController::HeldRules AlertRulesController::held(const QList<OrderedJson>& rules) {
  HeldRules out;
  for (const OrderedJson& r : rules) out.append(Held{m_nextRow++, r});
  return out;
}

AlertRuleModel::IdTaken AlertRulesController::heldIds() const {
  return [this](const QString& id) {
    return std::any_of(m_rules.begin(), m_rules.end(),
                       [&id](const Held& h) { return AlertRuleModel::text(field(h.rule, "id")) == id; });
  };
}

// Both counters move: m_typeEpoch drops a device, contact and socket load still running,
// m_selection drops rule and header loads. Bumping just one would let the other kind of answer
// fill the cleared screen.
void AlertRulesController::resetSelection() {
  ++m_typeEpoch;
  ++m_selection;
  m_backendApplied = false;
  m_deviceId.clear();
  m_selectedName.clear();
  m_rules.clear();
  m_devices.clear();
  m_dirty = false;
  m_error.reset();
  Q_EMIT changed();
}

// The counter, the flag and the id must be set before the loads start, since a QCoro task runs at
// once up to its first real wait and reads them there. The local copy is read without a wait, so
// it is applied before the backend's answer can arrive. With an empty id the three loads return at
// once.
void AlertRulesController::selectDevice(const QString& id) {
  ++m_selection;
  m_backendApplied = false;
  m_deviceId = id;
  m_selectedName.clear();
  Q_EMIT changed();
  fireAndForget(loadFromStorage(), QStringLiteral("alert_rules.local"));
  fireAndForget(loadFromBackend(), QStringLiteral("alert_rules.load"));
  fireAndForget(updateSelectedHeader(), QStringLiteral("alert_rules.header"));
}

// Has no co_await, so it finishes within the call and needs no check of the selection or of the
// controller's life.
QCoro::Task<> AlertRulesController::loadFromStorage() {
  if (m_deviceId.isEmpty()) co_return;
  const std::optional<QString> stored = Preferences::instance().getString(storageKey());
  // The backend's answer is newer than any copy.
  if (m_backendApplied) co_return;
  // No copy for this device means an empty list; otherwise the previous device's rules would stay
  // under the new id. A copy that cannot be parsed, below, leaves the list alone.
  if (!stored) {
    m_rules.clear();
    m_dirty = false;
    Q_EMIT changed();
    co_return;
  }
  const std::optional<RuleSet> set = readLocalCopy(stored->toUtf8(), m_variant);
  if (!set) co_return;
  m_rules = held(set->rules);
  m_enabled = set->enabled;
  m_dirty = false;
  Q_EMIT changed();
}

QCoro::Task<> AlertRulesController::loadFromBackend() {
  QPointer<AlertRulesController> self(this);
  if (m_deviceId.isEmpty()) co_return;
  const quint64 selection = m_selection;
  const QString deviceId = m_deviceId;
  // A count rather than a flag, because loads overlap when devices are picked quickly: with two
  // running, the first to end takes it from 2 to 1 and loading() stays true. The guard lowers it
  // on every way out, exceptions included.
  ++m_loads;
  const auto done = qScopeGuard([self] {
    if (self) --self->m_loads;
  });
  try {
    const QString userId = co_await signedInUserId();
    if (!self || userId.isEmpty()) co_return;
    const RestCall call = loadCall();
    const ApiResponse response = co_await DeviceControlApi::alertRules(call.path, call.idParam, deviceId, userId);
    if (!self || selection != m_selection) co_return;
    if (!applyBackend(apiOrderedData(response))) co_return;
    // storageKey() names the device selected now, so this write relies on the selection check
    // above; without it one device's rules could land under another's key.
    Preferences::instance().setString(storageKey(), QString::fromUtf8(localCopyText(m_rules, m_enabled)));
  } catch (...) {
    // A failed load keeps what is shown and the local copy.
  }
}

// Everything is parsed before a member changes, so a refused answer leaves the old rules whole. On
// success the list is replaced, not merged, and m_backendApplied keeps a later read of the local
// copy from overwriting it.
bool AlertRulesController::applyBackend(const OrderedJson& data) {
  const std::optional<RuleSet> set = readBackend(data, m_variant);
  if (!set) return false;
  m_rules = held(set->rules);
  m_enabled = set->enabled;
  m_dirty = false;
  m_backendApplied = true;
  Q_EMIT changed();
  return true;
}

// Runs in stages: duplicate check, value check, local copy, upload. The first stage that fails
// stops the rest. The local copy is written before the upload, so it keeps the edits even when the
// upload fails, and m_dirty then stays set so that the user can try again.
QCoro::Task<> AlertRulesController::save() {
  QPointer<AlertRulesController> self(this);
  if (m_deviceId.isEmpty() || m_saving) co_return;
  const quint64 selection = m_selection;
  m_saving = true;
  m_error.reset();
  Q_EMIT changed();
  const AppLocalizations& t = AppLocalizations::of(this);

  QSet<QByteArray> signatures;
  bool duplicate = false;
  for (const Held& h : m_rules) {
    const std::string sig = ruleSignature(h.rule, m_variant);
    // Copied with its length, so a zero byte inside the signature would not cut the key short and
    // make two different rules look equal.
    const QByteArray key(sig.data(), qsizetype(sig.size()));
    duplicate = duplicate || signatures.contains(key);
    signatures.insert(key);
  }
  bool failed = false;
  bool refused = false;
  if (duplicate) {
    m_error = t.text(tx::devicesRulesDuplicateNotAllowed);
  } else {
    const IsBoolMetric isBool = [this](const QString& metric) { return isBoolMetric(metric); };
    // A rule the check refuses is not sent; the cards say which values.
    refused = std::any_of(m_rules.begin(), m_rules.end(), [&](const Held& h) {
      return bool(checkRule(h.rule, m_variant, isBool, m_userPhone, m_userEmail));
    });
    if (refused) m_error = t.text(tx::devicesRulesCheckValues);
    // Counting a refusal as a failure skips both the local write and the upload; the separate flag
    // keeps the "check values" text from being replaced further down.
    failed = refused;
    if (!failed) failed = !Preferences::instance().setString(storageKey(), QString::fromUtf8(localCopyText(m_rules, m_enabled)));
    if (!failed) {
      try {
        const QString userId = co_await signedInUserId();
        if (!self) co_return;
        // Without an account nothing reaches the backend, so nothing was saved.
        if (userId.isEmpty()) throw std::runtime_error("no user");
        const RestCall call = saveCall();
        OrderedJson list = OrderedJson::array();
        for (const Held& h : m_rules) list.push_back(uploadRule(h.rule));
        OrderedJson body = OrderedJson::object();
        body[utf8(call.idParam)] = utf8(m_deviceId);
        body["rules"] = std::move(list);
        body["enabled"] = m_enabled;
        // A snapshot for the comparison after the upload, since the cards stay able to change
        // m_rules while the request runs.
        const HeldRules sent = m_rules;
        const bool sentEnabled = m_enabled;
        co_await DeviceControlApi::saveAlertRules(call.path, userId, std::move(body));
        if (!self) co_return;
        message(t.text(tx::devicesRulesSaved));
        // Edits made while the save ran are not in what was sent.
        const bool same = selection == m_selection && sentEnabled == m_enabled && sent.size() == m_rules.size() &&
                          std::equal(sent.begin(), sent.end(), m_rules.begin(), [](const Held& a, const Held& b) {
                            return a.row == b.row && a.rule == b.rule;
                          });
        // Row keys are compared as well as contents. If a rule is edited during the upload, the
        // lists differ and m_dirty stays true, so that edit can still be saved.
        if (same) m_dirty = false;
      } catch (...) {
        // No account, a refused request or a broken session: the error line says the save failed.
        failed = true;
      }
      // An exception can also arrive after the controller is gone, and the lines below write
      // members.
      if (!self) co_return;
    }
  }
  // The error belongs to the device that was being saved, so it is not shown once another one is
  // selected. m_saving is cleared either way, or saving would stay blocked.
  if (failed && !refused && selection == m_selection) m_error = t.text(tx::devicesRulesSaveFailed);
  m_saving = false;
  Q_EMIT changed();
}

void AlertRulesController::setEnabled(bool enabled) {
  m_enabled = enabled;
  markDirty();
}

// Equality is judged by signature, the same measure save() uses for duplicates. Pressing Add twice
// without editing the first new rule therefore adds one rule, and the second press shows the
// message.
bool AlertRulesController::addRule() {
  if (m_deviceId.isEmpty()) return false;
  OrderedJson fresh = newRule(m_variant, AlertRuleModel::freshId(m_rules));
  const std::string sig = ruleSignature(fresh, m_variant);
  const bool held = std::any_of(m_rules.begin(), m_rules.end(),
                                [&](const Held& h) { return ruleSignature(h.rule, m_variant) == sig; });
  if (held) {
    message(AppLocalizations::of(this).text(tx::devicesRulesDuplicateIgnored));
    return false;
  }
  m_rules.append(Held{m_nextRow++, std::move(fresh)});
  markDirty();
  return true;
}

void AlertRulesController::changeRule(quint64 row, const OrderedJson& rule) {
  const auto it = std::find_if(m_rules.begin(), m_rules.end(), [row](const Held& h) { return h.row == row; });
  if (it == m_rules.end()) return;
  it->rule = rule;
  markDirty();
}

void AlertRulesController::removeRule(quint64 row) {
  const auto removed = m_rules.removeIf([row](const Held& h) { return h.row == row; });
  if (removed > 0) markDirty();
}

// Without a prompt set, the answer stays "no" and nothing is deleted. Clearing touches the list in
// memory; the local copy and the backend follow with the next save().
QCoro::Task<> AlertRulesController::deleteAllRules() {
  QPointer<AlertRulesController> self(this);
  bool yes = false;
  if (m_prompts.confirmDeleteAll) {
    QCoro::Task<bool> asked = m_prompts.confirmDeleteAll();
    yes = co_await std::move(asked);
  }
  if (!self || !yes) co_return;
  m_rules.clear();
  markDirty();
}

// The first key that is present and not null decides, even when it says false: isActive false with
// isAlive true gives false. A value that cannot be read as a boolean also counts as inactive.
bool AlertRulesController::stripIsActive(const QJsonObject& strip) {
  for (const char* key : {"isActive", "IsActive", "isAlive", "IsAlive"}) {
    const QJsonValue value = strip.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) continue;
    return JsonRead::optBoolean(value).value_or(false);
  }
  return false;
}

QString AlertRulesController::stripId(const QJsonObject& strip) {
  return JsonRead::firstPresent(strip, {u"deviceId", u"DeviceId", u"id", u"Id"}).value_or(QString());
}

QList<AlertRuleSocket> AlertRulesController::socketsOfStrip(const QJsonObject& strip, const QJsonValue& sockets) {
  QList<AlertRuleSocket> out;
  const QString deviceId = stripId(strip);
  const QString deviceName =
      JsonRead::firstPresent(strip, {u"deviceName", u"DeviceName", u"name", u"Name"}).value_or(QStringLiteral("Device"));
  const QJsonArray list = sockets.toArray();
  // The number comes from the position in the list, not from a count of unnamed sockets: if only
  // the second socket lacks an id and a name, it becomes "2" and "Socket 2".
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QJsonObject socket = list.at(i).toObject();
    const QString n = QString::number(i + 1);
    AlertRuleSocket s;
    s.deviceId = deviceId;
    s.deviceName = deviceName;
    s.socketId = JsonRead::firstPresent(socket, {u"id", u"Id", u"socketId", u"SocketId", u"pinNumber", u"PinNumber"})
                     .value_or(n);
    s.socketName = JsonRead::firstPresent(socket, {u"socketName", u"SocketName", u"name", u"Name"})
                       .value_or(QStringLiteral("Socket ") + n);
    const QString icon = JsonRead::firstPresent(socket, {u"icon", u"Icon"}).value_or(QString());
    s.icon = icon.isEmpty() || icon == u"default" ? QStringLiteral("icon_default") : icon;
    out.append(s);
  }
  return out;
}

QList<AlertRuleSocket> AlertRulesController::socketOptions(const QList<QJsonObject>& strips) {
  QList<AlertRuleSocket> out;
  for (const QJsonObject& strip : strips) {
    if (!stripIsActive(strip) || stripId(strip).isEmpty()) continue;
    const QJsonValue sockets = JsonRead::field(strip, u"sockets");
    out.append(socketsOfStrip(strip, sockets));
  }
  return out;
}

// A failure ends here as an empty list, so the caller can still publish devices and contacts.
QCoro::Task<QList<AlertRuleSocket>> AlertRulesController::fetchSockets(QString userId) const {
  QList<AlertRuleSocket> out;
  try {
    const QList<QJsonObject> strips = co_await DeviceSettingsApi::strips(userId);
    out = socketOptions(strips);
  } catch (...) {
    // No strips: no socket actions to offer.
  }
  co_return out;
}

// Results gather in locals and reach the members together after the last wait, so a dropped answer
// leaves no half-updated lists. The check uses m_typeEpoch, not m_selection: picking another
// device of the same type does not make these lists stale.
QCoro::Task<> AlertRulesController::loadDevicesAndContacts() {
  QPointer<AlertRulesController> self(this);
  const quint64 epoch = m_typeEpoch;
  ++m_listLoads;
  const auto done = qScopeGuard([self] {
    if (self) --self->m_listLoads;
  });
  QString userId;
  QList<QJsonObject> records;
  try {
    userId = co_await signedInUserId();
    if (!self) co_return;
    records = co_await fetchDevices(userId);
    if (!self) co_return;
  } catch (...) {
    // A device list that cannot be read leaves the screen as it was.
    co_return;
  }
  QList<AlertRuleDevice> devices;
  for (const QJsonObject& record : records) {
    const QString id = recordId(record);
    if (!id.isEmpty()) devices.append({id, deviceName(record, id)});
  }
  std::optional<QString> email;
  std::optional<QString> phone;
  if (!userId.isEmpty()) {
    try {
      const ApiResponse response = co_await DeviceControlApi::user(userId);
      if (!self) co_return;
      const QJsonObject data = response.data.value_or(QJsonObject());
      email = JsonRead::firstPresent(data, {u"email", u"Email"});
      phone = JsonRead::firstPresent(data, {u"phoneNumber", u"PhoneNumber", u"phone", u"Phone"});
    } catch (...) {
      // SMS and e-mail actions then fail the save's checks.
    }
  }
  if (!self) co_return;
  const QList<AlertRuleSocket> sockets = co_await fetchSockets(userId);
  if (!self || epoch != m_typeEpoch) co_return;
  m_devices = devices;
  m_userEmail = email;
  m_userPhone = phone;
  m_sockets = sockets;
  // Uses the device selected now, which may have been picked while the lists were loading, and so
  // can fill in the header name without another request.
  if (!m_deviceId.isEmpty()) {
    const auto it = std::find_if(records.begin(), records.end(),
                                 [this](const QJsonObject& r) { return recordId(r) == m_deviceId; });
    if (it != records.end()) m_selectedName = deviceName(*it, m_deviceId);
  }
  Q_EMIT changed();
}

// Looks up the id captured at the start. A missing record or a failed request leaves
// m_selectedName as it was.
QCoro::Task<> AlertRulesController::updateSelectedHeader() {
  QPointer<AlertRulesController> self(this);
  if (m_deviceId.isEmpty()) co_return;
  const quint64 selection = m_selection;
  const QString deviceId = m_deviceId;
  try {
    const QString userId = co_await signedInUserId();
    if (!self || userId.isEmpty()) co_return;
    const QList<QJsonObject> records = co_await fetchDevices(userId);
    if (!self || selection != m_selection) co_return;
    const auto it = std::find_if(records.begin(), records.end(),
                                 [&deviceId](const QJsonObject& r) { return recordId(r) == deviceId; });
    if (it == records.end()) co_return;
    m_selectedName = deviceName(*it, deviceId);
    Q_EMIT changed();
  } catch (...) {
    // The header keeps showing the id.
  }
}
