#include "features/devices/domain/alert_rule_model.h"

#include "core/phone/phone_number.h"
#include "core/shared/utils/number_text.h"
#include "features/devices/domain/socket_schedule.h"

#include <QByteArray>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace AlertRuleModel {

namespace {

const OrderedJson kNull = OrderedJson();

std::string pascal(const char* key) {
  std::string s(key);
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  return s;
}

const OrderedJson* lookup(const OrderedJson& object, const std::string& key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// The object under a key, or an empty object.
OrderedJson objectAt(const OrderedJson& object, const char* key) {
  const OrderedJson* v = field(object, key);
  return v && v->is_object() ? *v : OrderedJson::object();
}

// The texts of a list's scalar elements; an empty list for anything else.
OrderedJson texts(const OrderedJson* value) {
  OrderedJson out = OrderedJson::array();
  if (!value || !value->is_array()) return out;
  for (const OrderedJson& e : *value) {
    if (e.is_null() || e.is_object() || e.is_array()) continue;
    out.push_back(utf8(text(&e)));
  }
  return out;
}

bool isList(const OrderedJson* value) { return value && value->is_array(); }

// One of `words` when the text is it in any case; nullopt otherwise.
std::optional<QString> word(const OrderedJson* value, std::initializer_list<const char*> words) {
  const QString t = text(value).trimmed();
  for (const char* w : words) {
    if (t.compare(QLatin1String(w), Qt::CaseInsensitive) == 0) return QString::fromLatin1(w);
  }
  return std::nullopt;
}

bool isTrue(const OrderedJson& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

OrderedJson numberOrNull(const OrderedJson& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number() ? *it : kNull;
}

OrderedJson sortedTexts(const OrderedJson& object, const char* key) {
  QStringList list;
  const auto it = object.find(key);
  if (it != object.end() && it->is_array()) {
    for (const OrderedJson& e : *it) list.append(text(&e));
  }
  std::sort(list.begin(), list.end());  // by UTF-16 code unit
  OrderedJson out = OrderedJson::array();
  for (const QString& s : list) out.push_back(utf8(s));
  return out;
}

QString storedText(const OrderedJson& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? QString() : text(&*it);
}

const OrderedJson* storedNumber(const OrderedJson& object, const char* key, bool* presentNotNumber) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  if (!it->is_number()) {
    *presentNotNumber = true;
    return nullptr;
  }
  return &*it;
}

double asDouble(const OrderedJson& n) { return n.get<double>(); }

std::optional<RuleSet> readRules(const OrderedJson* list, bool enabled, Variant variant, const IdTaken& taken) {
  if (list && !list->is_array()) return std::nullopt;
  RuleSet set;
  set.enabled = enabled;
  if (!list) return set;
  for (const OrderedJson& r : *list) {
    if (!r.is_object()) continue;
    // Ids drawn here stay apart from each other as well as from those held.
    set.rules.append(migrateRule(r, variant, [&set, &taken](const QString& id) {
      if (taken && taken(id)) return true;
      return std::any_of(set.rules.begin(), set.rules.end(),
                         [&id](const OrderedJson& held) { return storedText(held, "id") == id; });
    }));
  }
  return set;
}

}  // namespace

std::string utf8(const QString& s) { return s.toStdString(); }

const OrderedJson* field(const OrderedJson& object, const char* key) {
  if (!object.is_object()) return nullptr;
  if (const OrderedJson* v = lookup(object, key)) return v;
  return lookup(object, pascal(key));
}

QString text(const OrderedJson* value) {
  if (!value || value->is_null() || value->is_object() || value->is_array()) return {};
  if (value->is_string()) return QString::fromStdString(value->get<std::string>());
  return QString::fromStdString(value->dump());
}

bool flag(const OrderedJson* value, bool absent) {
  if (!value || value->is_null()) return absent;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return asDouble(*value) != 0;
  if (value->is_string()) return text(value).trimmed().compare(u"true", Qt::CaseInsensitive) == 0;
  return false;
}

OrderedJson number(const OrderedJson* value) {
  if (!value || value->is_null()) return kNull;
  if (value->is_number()) return *value;
  if (!value->is_string()) return kNull;
  const QString t = text(value).trimmed();
  bool ok = false;
  const double d = QLocale::c().toDouble(t, &ok);
  return ok && std::isfinite(d) ? OrderedJson(d) : kNull;
}

QString numberText(const OrderedJson* value) {
  if (!value || value->is_null()) return {};
  if (!value->is_number()) return QStringLiteral("?");
  return text(value);
}

OrderedJson readNumber(const QString& value, const QString& localeName) {
  const NumberText::Reading reading = NumberText::read(localeName, value);
  if (reading.ok()) {
    const double d = reading.value();
    return std::isfinite(d) ? OrderedJson(d) : kNull;
  }
  if (reading.error != NumberText::ReadError::exponent) return kNull;
  static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  const QString t = value.trimmed();
  if (!decimal.match(t).hasMatch()) return kNull;
  bool ok = false;
  const double d = QLocale::c().toDouble(t, &ok);
  return ok && std::isfinite(d) ? OrderedJson(d) : kNull;
}

QString freshId(const HeldRules& rules) {
  return SocketSchedule::freshId([&rules](const QString& id) {
    return std::any_of(rules.begin(), rules.end(), [&id](const Held& h) { return storedText(h.rule, "id") == id; });
  });
}

OrderedJson newRule(Variant variant, const QString& id) {
  const bool detector = variant == Variant::detector;
  OrderedJson rule = OrderedJson::object();
  rule["id"] = utf8(id);
  rule["name"] = "";
  rule["enabled"] = true;
  OrderedJson condition = OrderedJson::object();
  if (detector) {
    condition["metric"] = "alarm";
    condition["operator"] = "isTrue";
  } else {
    condition["metric"] = "temperature";
    condition["operator"] = "above";
    condition["value"] = 30;
  }
  rule["condition"] = std::move(condition);
  OrderedJson actions = OrderedJson::object();
  actions["notify"] = true;
  actions["sms"] = false;
  actions["email"] = false;
  actions["alarm"] = detector;
  actions["deviceAction"] = OrderedJson{{"enabled", false}};
  rule["actions"] = std::move(actions);
  return rule;
}

OrderedJson migrateRule(const OrderedJson& incoming, Variant variant, const IdTaken& taken) {
  if (!incoming.is_object()) return newRule(variant, SocketSchedule::freshId(taken));
  OrderedJson rule = incoming;
  const OrderedJson* id = field(incoming, "id");
  const QString idText = text(id);
  rule["id"] = utf8(id ? idText : SocketSchedule::freshId(taken));
  rule["name"] = utf8(text(field(incoming, "name")));
  rule["enabled"] = flag(field(incoming, "enabled"), true);

  const OrderedJson in = objectAt(incoming, "condition");
  OrderedJson condition = OrderedJson::object();
  if (variant == Variant::detector) {
    const OrderedJson* metric = field(in, "metric");
    condition["metric"] = metric ? utf8(text(metric)) : std::string("alarm");
    const OrderedJson* op = field(in, "operator");
    const std::optional<QString> known = word(op, {"isTrue", "isFalse", "above", "below"});
    condition["operator"] = utf8(known ? *known : op ? text(op) : QStringLiteral("isTrue"));
    condition["value"] = number(field(in, "value"));
  } else {
    condition["metric"] = word(field(in, "metric"), {"humidity"}) ? "humidity" : "temperature";
    condition["operator"] = utf8(word(field(in, "operator"), {"above", "below", "outside"}).value_or("above"));
    condition["value"] = number(field(in, "value"));
    condition["min"] = number(field(in, "min"));
    condition["max"] = number(field(in, "max"));
  }
  condition["durationMin"] = number(field(in, "durationMin"));
  rule["condition"] = std::move(condition);

  const OrderedJson acts = objectAt(incoming, "actions");
  const OrderedJson device = objectAt(acts, "deviceAction");
  OrderedJson actions = OrderedJson::object();
  actions["notify"] = flag(field(acts, "notify"), true);
  actions["sms"] = flag(field(acts, "sms"), false);
  actions["email"] = flag(field(acts, "email"), false);
  actions["alarm"] = flag(field(acts, "alarm"), false);
  actions["smsTo"] = texts(field(acts, "smsTo"));
  actions["emailTo"] = texts(field(acts, "emailTo"));
  const OrderedJson* ids = field(acts, "notifyUserIds");
  const OrderedJson* emails = field(acts, "notifyEmails");
  if (isList(ids) || isList(emails)) {
    OrderedJson users = texts(ids);
    for (const OrderedJson& e : texts(emails)) users.push_back(e);
    actions["notifyUsers"] = std::move(users);
  } else {
    actions["notifyUsers"] = texts(field(acts, "notifyUsers"));
  }
  OrderedJson deviceAction = OrderedJson::object();
  const QString deviceId = text(field(device, "deviceId"));
  const QString socketId = text(field(device, "socketId"));
  deviceAction["enabled"] = flag(field(device, "enabled"), false);
  deviceAction["deviceId"] = utf8(deviceId);
  deviceAction["socketId"] = utf8(socketId);
  const OrderedJson* action = field(device, "action");
  deviceAction["action"] = utf8(action ? SocketSchedule::readAction(OrderedJsonIo::toQJson(*action)) : QStringLiteral("on"));
  if (!deviceId.isEmpty() && !socketId.isEmpty()) deviceAction["key"] = utf8(deviceId + u':' + socketId);
  actions["deviceAction"] = std::move(deviceAction);
  rule["actions"] = std::move(actions);
  return rule;
}

std::string ruleSignature(const OrderedJson& rule, Variant variant) {
  const OrderedJson empty = OrderedJson::object();
  const auto sub = [&empty](const OrderedJson& o, const char* key) -> const OrderedJson& {
    if (!o.is_object()) return empty;
    const auto it = o.find(key);
    return it != o.end() && it->is_object() ? *it : empty;
  };
  const OrderedJson& in = sub(rule, "condition");
  const OrderedJson& acts = sub(rule, "actions");
  const OrderedJson& device = sub(acts, "deviceAction");

  OrderedJson sig = OrderedJson::object();
  const auto enabled = rule.is_object() ? rule.find("enabled") : rule.end();
  sig["enabled"] = !rule.is_object() || enabled == rule.end() || (enabled->is_boolean() && enabled->get<bool>());
  OrderedJson condition = OrderedJson::object();
  condition["metric"] = utf8(storedText(in, "metric"));
  condition["operator"] = utf8(storedText(in, "operator"));
  condition["value"] = numberOrNull(in, "value");
  if (variant == Variant::temperature) {
    condition["min"] = numberOrNull(in, "min");
    condition["max"] = numberOrNull(in, "max");
  }
  condition["durationMin"] = numberOrNull(in, "durationMin");
  sig["condition"] = std::move(condition);
  OrderedJson actions = OrderedJson::object();
  for (const char* key : {"notify", "sms", "email", "alarm"}) actions[key] = isTrue(acts, key);
  for (const char* key : {"smsTo", "emailTo", "notifyUsers"}) actions[key] = sortedTexts(acts, key);
  OrderedJson deviceAction = OrderedJson::object();
  if (isTrue(device, "enabled")) {
    deviceAction["enabled"] = true;
    for (const char* key : {"deviceId", "socketId", "action"}) deviceAction[key] = utf8(storedText(device, key));
  } else {
    deviceAction["enabled"] = false;
  }
  actions["deviceAction"] = std::move(deviceAction);
  sig["actions"] = std::move(actions);
  return sig.dump();
}

std::optional<CheckFailure> checkRule(const OrderedJson& rule, Variant variant, const IsBoolMetric& isBoolMetric,
                                      const std::optional<QString>& userPhone,
                                      const std::optional<QString>& userEmail) {
  const OrderedJson in = objectAt(rule, "condition");
  const OrderedJson acts = objectAt(rule, "actions");
  bool notNumber = false;
  const auto failure = [&notNumber](const char* reason) {
    return CheckFailure{notNumber ? QString() : QString::fromUtf8(reason)};
  };
  if (variant == Variant::detector) {
    const QString metric = in.contains("metric") ? storedText(in, "metric") : QStringLiteral("alarm");
    if (!(isBoolMetric && isBoolMetric(metric)) && !storedNumber(in, "value", &notNumber))
      return failure("Enter a threshold value");
  } else {
    const QString op = in.contains("operator") ? storedText(in, "operator") : QStringLiteral("above");
    const bool humidity = storedText(in, "metric") == u"humidity";
    if (op == u"outside") {
      const OrderedJson* min = storedNumber(in, "min", &notNumber);
      const OrderedJson* max = storedNumber(in, "max", &notNumber);
      if (!min || !max || !(asDouble(*max) > asDouble(*min))) return failure("Check min/max for outside range");
      if (humidity && (asDouble(*min) < 0 || asDouble(*max) > 100)) return failure("Humidity range must be 0-100%");
    } else {
      const OrderedJson* value = storedNumber(in, "value", &notNumber);
      if (!value) return failure("Enter a threshold value");
      if (humidity && (asDouble(*value) < 0 || asDouble(*value) > 100)) return failure("Humidity must be 0-100%");
    }
  }
  if (const auto duration = in.find("durationMin"); duration != in.end() && duration->is_number()) {
    const double minutes = asDouble(*duration);
    if (!(minutes >= 0 && minutes <= kMaxDurationMin)) return CheckFailure{QStringLiteral("Sustain must be 0-1440 min")};
  }
  const bool phoneOk = !isTrue(acts, "sms") || HalvixPhone::isValidE164(userPhone.value_or(QString()));
  const bool emailOk = !isTrue(acts, "email") || userEmail.value_or(QString()).contains(u'@');
  if (!phoneOk || !emailOk) return CheckFailure{QStringLiteral("Add valid phone/email in account to use SMS/Email")};
  const OrderedJson device = objectAt(acts, "deviceAction");
  if (isTrue(device, "enabled")) {
    for (const char* key : {"deviceId", "socketId", "action"}) {
      if (storedText(device, key).isEmpty()) return CheckFailure{QStringLiteral("Pick a socket and action")};
    }
  }
  return std::nullopt;
}

OrderedJson uploadRule(const OrderedJson& rule) {
  static const QRegularExpression userId(QStringLiteral("^[0-9a-fA-F\\-]{16,}$"));
  static const QRegularExpression email(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
  OrderedJson out = rule;
  OrderedJson actions = objectAt(rule, "actions");
  OrderedJson ids = OrderedJson::array();
  OrderedJson emails = OrderedJson::array();
  const auto users = actions.find("notifyUsers");
  if (users != actions.end() && users->is_array()) {
    for (const OrderedJson& e : *users) {
      const QString t = text(&e).trimmed();
      if (t.isEmpty()) continue;
      if (userId.match(t).hasMatch()) {
        ids.push_back(utf8(t));
      } else if (email.match(t).hasMatch()) {
        emails.push_back(utf8(t));
      }
    }
  }
  actions["notifyUserIds"] = std::move(ids);
  actions["notifyEmails"] = std::move(emails);
  out["actions"] = std::move(actions);
  return out;
}

std::optional<RuleSet> readLocalCopy(const QByteArray& bytes, Variant variant, const IdTaken& taken) {
  const std::optional<OrderedJson> parsed = OrderedJsonIo::parse(bytes);
  if (!parsed) return std::nullopt;
  if (parsed->is_array()) return readRules(&*parsed, true, variant, taken);
  if (!parsed->is_object()) return std::nullopt;
  return readRules(lookup(*parsed, "rules"), flag(lookup(*parsed, "enabled"), true), variant, taken);
}

std::optional<RuleSet> readBackend(const OrderedJson& data, Variant variant, const IdTaken& taken) {
  if (!data.is_object()) return RuleSet{};
  return readRules(field(data, "rules"), flag(field(data, "enabled"), true), variant, taken);
}

QByteArray localCopyText(const HeldRules& rules, bool enabled) {
  OrderedJson list = OrderedJson::array();
  for (const Held& h : rules) list.push_back(h.rule);
  OrderedJson copy = OrderedJson::object();
  copy["rules"] = std::move(list);
  copy["enabled"] = enabled;
  return OrderedJsonIo::toBytes(copy);
}

}  // namespace AlertRuleModel
