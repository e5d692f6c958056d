/*
 * Holds one alert rule as JSON and answers what its card shows: field texts, problems, recipients
 * and a summary sentence. Reads go through lookup helpers that substitute defaults for missing
 * values without writing them into the rule. Edits end in patch(), which replaces top-level keys
 * and hands the whole rule to onChanged; patchCond() and patchAct() first copy the nested object
 * so that its other keys survive. Text typed into number fields is kept beside the rule, so the
 * field can show it unchanged. While the rule is locked, edits to its condition and actions are
 * ignored, but its name and its enabled switch can still be changed.
 */
#include "features/devices/presentation/controller/alert_rule_card_controller.h"

#include "core/phone/phone_number.h"
#include "core/shared/utils/email_check.h"
#include "core/shared/utils/number_text.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/devices.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

using namespace AlertRuleModel;

namespace {

// One shared object, so that sub() can return a reference even when there is nothing to refer to.
const OrderedJson& emptyObject() {
  static const OrderedJson empty = OrderedJson::object();
  return empty;
}

// The stored value under a key exactly as written; nullptr when absent.
const OrderedJson* stored(const OrderedJson& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The default applies only to a missing key. A value that is present but not a boolean, such as
// null or "true", reads as false.
bool isTrueAt(const OrderedJson& object, const char* key, bool absent) {
  const OrderedJson* v = stored(object, key);
  if (!v) return absent;
  return v->is_boolean() && v->get<bool>();
}

// A number's text for the summary, in the language's signs: "?" for none.
QString summaryNumber(const OrderedJson& condition, const char* key, const QString& localeName) {
  const OrderedJson* v = stored(condition, key);
  return v && v->is_number() ? NumberText::written(localeName, text(v)) : QStringLiteral("?");
}

}  // namespace

// Anything but an object becomes an empty one, here and in setRule(), so patch() can assign keys
// without checking.
AlertRuleCardController::AlertRuleCardController(OrderedJson rule, AlertRuleCardInputs inputs)
    : m_rule(rule.is_object() ? std::move(rule) : OrderedJson::object()), m_inputs(std::move(inputs)) {}

void AlertRuleCardController::setRule(const OrderedJson& rule) {
  // When the owner passes back the rule it got from onChanged, the two compare equal and
  // half-typed number text is kept.
  const OrderedJson next = rule.is_object() ? rule : OrderedJson::object();
  // Another rule, or this one changed elsewhere: its fields show what it holds.
  if (next != m_rule) m_typed.clear();
  m_rule = next;
}

void AlertRuleCardController::setInputs(AlertRuleCardInputs inputs) { m_inputs = std::move(inputs); }

// The reference points into the given object or to the shared empty one. One taken from m_rule
// must not be used after patch(), which replaces the rule's contents.
const OrderedJson& AlertRuleCardController::sub(const OrderedJson& object, const char* key) const {
  const OrderedJson* v = stored(object, key);
  return v && v->is_object() ? *v : emptyObject();
}

void AlertRuleCardController::patch(const OrderedJson& changes) {
  // The change is made on a copy and moved in before onChanged runs, so a listener reading this
  // controller already sees the new values.
  OrderedJson next = m_rule;
  for (auto it = changes.begin(); it != changes.end(); ++it) next[it.key()] = it.value();
  m_rule = std::move(next);
  if (onChanged) onChanged(m_rule);
}

void AlertRuleCardController::patchCond(const OrderedJson& changes) {
  // patch() replaces "condition" as a whole, so the changes are laid over a copy: {"value": 5}
  // over {"metric": "humidity", "value": 3} keeps the metric. A missing condition starts out
  // empty.
  OrderedJson condition = sub(m_rule, "condition");
  for (auto it = changes.begin(); it != changes.end(); ++it) condition[it.key()] = it.value();
  patch(OrderedJson{{"condition", std::move(condition)}});
}

void AlertRuleCardController::patchAct(const OrderedJson& changes) {
  OrderedJson actions = sub(m_rule, "actions");
  for (auto it = changes.begin(); it != changes.end(); ++it) actions[it.key()] = it.value();
  patch(OrderedJson{{"actions", std::move(actions)}});
}

bool AlertRuleCardController::isOn() const { return isTrueAt(m_rule, "enabled", true); }

bool AlertRuleCardController::locked() const {
  const OrderedJson* enabled = stored(m_rule, "enabled");
  // Only an explicit false locks the rule; a missing "enabled" counts as on.
  const bool off = enabled && enabled->is_boolean() && !enabled->get<bool>();
  return off || !m_inputs.rulesEnabled;
}

QString AlertRuleCardController::name() const { return text(stored(m_rule, "name")); }

QString AlertRuleCardController::metric() const {
  const OrderedJson* v = stored(sub(m_rule, "condition"), "metric");
  return v ? text(v) : isDetector() ? QStringLiteral("alarm") : QStringLiteral("temperature");
}

QString AlertRuleCardController::op() const {
  const OrderedJson* v = stored(sub(m_rule, "condition"), "operator");
  return v ? text(v) : isDetector() ? QStringLiteral("isTrue") : QStringLiteral("above");
}

bool AlertRuleCardController::boolMetric() const {
  // Without a detector, or with no isBoolMetric callback set, every metric is treated as numeric.
  return isDetector() && m_inputs.isBoolMetric && m_inputs.isBoolMetric(metric());
}

QString AlertRuleCardController::numberField(const char* key, const QString& localeName) const {
  // Typed text wins over the stored number, so the field is not reformatted while the user is
  // still typing.
  if (const auto typed = m_typed.constFind(QByteArray(key)); typed != m_typed.constEnd()) return *typed;
  return NumberText::written(localeName, numberText(stored(sub(m_rule, "condition"), key)));
}

std::optional<QString> AlertRuleCardController::numberProblem(const AppLocalizations& t, const char* key) const {
  // Compared as a QByteArray because == on two char pointers would compare addresses, not text.
  const bool duration = QByteArray(key) == "durationMin";
  const QString locale = t.localeName();
  const OrderedJson* value = stored(sub(m_rule, "condition"), key);
  const auto typed = m_typed.constFind(QByteArray(key));
  // Text was typed but the rule holds no number for it, so it could not be read. An emptied field
  // is not reported.
  if (typed != m_typed.constEnd() && !typed->trimmed().isEmpty() && !(value && value->is_number()))
    return t.text(tx::devicesRulesNumberInvalid,
                  NumberText::written(locale, duration ? QStringLiteral("5") : QStringLiteral("22.5")));
  if (duration && value && value->is_number()) {
    const double minutes = value->get<double>();
    // The range is tested in negated form so that NaN, which fails both comparisons, is reported
    // as well. Both ends are allowed: 0 passes and -1 does not.
    if (!(minutes >= 0 && minutes <= kMaxDurationMin))
      return t.text(tx::devicesRulesSustainRange, NumberText::written(locale, QStringLiteral("0")),
                    NumberText::written(locale, QString::number(kMaxDurationMin)));
  }
  // A humidity is a share of saturation: none below 0 % or above 100 %.
  if (!duration && !isDetector() && metric() == u"humidity" && value && value->is_number()) {
    const double percent = value->get<double>();
    if (!(percent >= 0 && percent <= 100))
      return t.text(tx::devicesRulesHumidityRange, NumberText::written(locale, QStringLiteral("0")),
                    NumberText::written(locale, QStringLiteral("100")));
  }
  return std::nullopt;
}

bool AlertRuleCardController::action(const char* key) const {
  // "notify" is on when the rule does not mention it; the other actions are off.
  return isTrueAt(sub(m_rule, "actions"), key, QByteArray(key) == "notify");
}

QStringList AlertRuleCardController::recipients(const char* list) const {
  QStringList out;
  const OrderedJson* v = stored(sub(m_rule, "actions"), list);
  if (!v || !v->is_array()) return out;
  // One text per stored entry, in stored order, so a position shown on the card can be given to
  // removeRecipient().
  for (const OrderedJson& e : *v) out.append(text(&e));
  return out;
}

const OrderedJson& AlertRuleCardController::deviceAction() const { return sub(sub(m_rule, "actions"), "deviceAction"); }

bool AlertRuleCardController::deviceActionEnabled() const { return isTrueAt(deviceAction(), "enabled", false); }

QString AlertRuleCardController::deviceActionKey() const { return text(stored(deviceAction(), "key")); }

QString AlertRuleCardController::deviceActionOnOff() const {
  // The pointer below refers into this copy, which therefore has to live until the text has been
  // read.
  const OrderedJson device = deviceAction();
  const OrderedJson* v = stored(device, "action");
  return v ? text(v) : QStringLiteral("on");
}

int AlertRuleCardController::selectedSocket() const {
  const QString key = deviceActionKey();
  // Without this check an empty key could match a socket whose own key is empty.
  if (key.isEmpty()) return -1;
  for (int i = 0; i < m_inputs.sockets.size(); ++i) {
    if (socketKey(m_inputs.sockets.at(i)) == key) return i;
  }
  return -1;
}

bool AlertRuleCardController::contactWarning() const {
  const bool phone = action("sms") && !HalvixPhone::isValidE164(m_inputs.userPhone.value_or(QString()));
  // A channel is checked only when its action is on. The e-mail test asks for no more than an "@",
  // unlike the full check in addRecipient().
  const bool email = action("email") && !m_inputs.userEmail.value_or(QString()).contains(u'@');
  return phone || email;
}

QString AlertRuleCardController::metricLabel(const AppLocalizations& l10n, const QString& key) const {
  const auto& options = m_inputs.metricOptions;
  const auto it =
      std::find_if(options.begin(), options.end(), [&key](const DetectorMetricOption& o) { return o.key == key; });
  // A metric missing from the options still gets a label, from an option made up with the key as
  // its text.
  return detectorMetricOptionLabel(l10n, it != options.end() ? *it : DetectorMetricOption{key, key, false});
}

// The sentence is built in a fixed order: the name and a colon, the comparison, the duration, then
// a dash and the actions joined by commas. Parts the rule does not have are left out, except a
// missing threshold, which appears as "?".
QString AlertRuleCardController::summary(const AppLocalizations& t) const {
  QString out;
  const QString trimmed = name().trimmed();
  if (!trimmed.isEmpty()) out += trimmed + QStringLiteral(": ");
  const OrderedJson& condition = sub(m_rule, "condition");
  // An operator other than "below" is worded as above; "outside" and the true or false states are
  // handled in their own branches.
  const QString comparison = op() == u"below" ? t.text(tx::devicesRulesSummaryBelow) : t.text(tx::devicesRulesSummaryAbove);
  if (isDetector()) {
    if (boolMetric()) {
      out += t.text(tx::devicesDetectorSummaryState, 
          metricLabel(t, metric()), op() == u"isFalse" ? t.text(tx::devicesRulesSummaryIsFalse) : t.text(tx::devicesRulesSummaryIsTrue));
    } else {
      out += t.text(tx::devicesDetectorSummaryValue, metricLabel(t, metric()), comparison, summaryNumber(condition, "value", t.localeName()));
    }
  } else {
    const bool humidity = metric() == u"humidity";
    const QString label = humidity ? t.text(tx::devicesMetricHumidity) : t.text(tx::devicesMetricTemperature);
    const QString unit = humidity ? QStringLiteral("%") : QStringLiteral("°C");
    if (op() == u"outside") {
      out += t.text(tx::devicesTempSummaryOutside, label, summaryNumber(condition, "min", t.localeName()),
                 summaryNumber(condition, "max", t.localeName()), unit);
    } else {
      out += t.text(tx::devicesTempSummaryCompare, label, comparison, summaryNumber(condition, "value", t.localeName()), unit);
    }
  }
  const OrderedJson* duration = stored(condition, "durationMin");
  if (duration && duration->is_number()) out += u' ' + t.text(tx::devicesRulesSummaryDuration, NumberText::written(t.localeName(), text(duration)));

  QStringList actions;
  if (action("alarm")) actions << t.text(tx::devicesRulesSummaryDeviceAlarm);
  if (action("notify")) actions << t.text(tx::devicesRulesSummaryNotify);
  if (action("sms")) actions << t.text(tx::devicesRulesSummarySms);
  if (action("email")) actions << t.text(tx::devicesRulesSummaryEmail);
  if (deviceActionEnabled()) {
    const int i = selectedSocket();
    const AlertRuleSocket* socket = i >= 0 ? &m_inputs.sockets.at(i) : nullptr;
    // The device and socket are named only when the chosen key matches a known socket with a
    // device id; otherwise the general wording is used.
    if (socket && !socket->deviceId.isEmpty()) {
      actions << t.text(tx::devicesRulesSummaryDeviceActionDetail, 
          deviceActionOnOff() == u"off" ? t.text(tx::devicesRulesOffUpper) : t.text(tx::devicesRulesOnUpper), socket->deviceName,
          socket->socketName);
    } else {
      actions << t.text(tx::devicesRulesSummaryDeviceAction);
    }
  }
  if (!actions.isEmpty()) out += QStringLiteral(" — ") + actions.join(QStringLiteral(", "));
  return out;
}

// There is no locked() check here: switching a rule off locks it, so with the check it could not
// be switched on again.
void AlertRuleCardController::setActive(bool on) { patch(OrderedJson{{"enabled", on}}); }

void AlertRuleCardController::setName(const QString& value) { patch(OrderedJson{{"name", utf8(value)}}); }

void AlertRuleCardController::chooseMetric(const QString& key) {
  if (locked()) return;
  if (!isDetector()) {
    // Without a detector only the metric changes; the operator and the numbers stay.
    patchCond(OrderedJson{{"metric", utf8(key.isEmpty() ? QStringLiteral("temperature") : key)}});
    return;
  }
  const QString chosen = key.isEmpty() ? QStringLiteral("alarm") : key;
  const bool isBool = m_inputs.isBoolMetric && m_inputs.isBoolMetric(chosen);
  OrderedJson changes = OrderedJson::object();
  changes["metric"] = utf8(chosen);
  // The old operator may not suit the new metric, so it is reset each time: "isFalse" means
  // nothing for a numeric metric, nor "above" for a boolean one.
  changes["operator"] = isBool ? "isTrue" : "above";
  // A boolean metric has no threshold. The typed text goes along with the value, since
  // numberProblem() would otherwise report leftover text with no number behind it.
  if (isBool) {
    changes["value"] = nullptr;
    m_typed.remove("value");
  }
  patchCond(changes);
}

void AlertRuleCardController::chooseOperator(const QString& value) {
  if (locked()) return;
  const QString fallback = boolMetric() ? QStringLiteral("isTrue") : QStringLiteral("above");
  patchCond(OrderedJson{{"operator", utf8(value.isEmpty() ? fallback : value)}});
}

void AlertRuleCardController::setNumber(const char* key, const QString& typed, const QString& localeName) {
  if (locked()) return;
  // Stored before patchCond(), which calls onChanged: a listener that reads numberField() at that
  // point must get the new text.
  m_typed.insert(QByteArray(key), typed);
  OrderedJson changes = OrderedJson::object();
  changes[key] = readNumber(typed, localeName);
  patchCond(changes);
}

void AlertRuleCardController::setAction(const char* key, bool on) {
  if (locked()) return;
  OrderedJson changes = OrderedJson::object();
  changes[key] = on;
  patchAct(changes);
}

void AlertRuleCardController::setDeviceActionEnabled(bool on) {
  if (locked()) return;
  // The whole object is copied, so switching the action off and on again keeps its socket and its
  // on or off choice.
  OrderedJson copy = deviceAction();
  copy["enabled"] = on;
  patchAct(OrderedJson{{"deviceAction", std::move(copy)}});
}

void AlertRuleCardController::chooseSocket(const QString& key) {
  if (locked()) return;
  OrderedJson copy = deviceAction();
  const auto& sockets = m_inputs.sockets;
  const auto it = std::find_if(sockets.begin(), sockets.end(),
                               [&key](const AlertRuleSocket& s) { return socketKey(s) == key; });
  copy["key"] = utf8(key);
  // A key that matches no socket clears both ids, so those of the previously chosen socket do not
  // stay behind under the new key.
  copy["deviceId"] = utf8(it != sockets.end() ? it->deviceId : QString());
  copy["socketId"] = utf8(it != sockets.end() ? it->socketId : QString());
  patchAct(OrderedJson{{"deviceAction", std::move(copy)}});
}

void AlertRuleCardController::chooseOnOff(const QString& onOff) {
  if (locked()) return;
  OrderedJson copy = deviceAction();
  copy["action"] = utf8(onOff.isEmpty() ? QStringLiteral("on") : onOff);
  patchAct(OrderedJson{{"deviceAction", std::move(copy)}});
}

AlertRuleCardController::RecipientProblem AlertRuleCardController::addRecipient(const char* list, const QString& typed) {
  const QString value = typed.trimmed();
  if (value.isEmpty()) return RecipientProblem::blank;
  // A locked rule reports no problem, although nothing is added.
  if (locked()) return RecipientProblem::none;
  const QByteArray which(list);
  if (which == "smsTo") {
    if (!HalvixPhone::isValidE164(value)) return RecipientProblem::notPhone;
  } else if (!SharingEmail::isValid(value)) {
    // Someone to notify may also be named by their account's id.
    static const QRegularExpression accountId(QStringLiteral("^[0-9a-fA-F\\-]{16,}$"));
    // Only "notifyUsers" accepts an id: at least 16 characters, all hexadecimal digits or hyphens,
    // so a 36-character UUID passes. In the other e-mail lists the same text is refused.
    if (which != "notifyUsers" || !accountId.match(value).hasMatch()) return RecipientProblem::notEmail;
  }
  OrderedJson next = OrderedJson::array();
  // The array is rebuilt from the texts read, so a list that was missing or not an array starts
  // anew with just this value.
  for (const QString& s : recipients(list)) next.push_back(utf8(s));
  next.push_back(utf8(value));
  OrderedJson changes = OrderedJson::object();
  changes[list] = std::move(next);
  patchAct(changes);
  return RecipientProblem::none;
}

void AlertRuleCardController::removeRecipient(const char* list, int index) {
  const QStringList current = recipients(list);
  // An index that no longer fits the list is ignored.
  if (locked() || index < 0 || index >= current.size()) return;
  OrderedJson next = OrderedJson::array();
  for (int i = 0; i < current.size(); ++i) {
    // Removal goes by position, not by text: from a, b, a, index 2 leaves a, b.
    if (i != index) next.push_back(utf8(current.at(i)));
  }
  OrderedJson changes = OrderedJson::object();
  changes[list] = std::move(next);
  patchAct(changes);
}
