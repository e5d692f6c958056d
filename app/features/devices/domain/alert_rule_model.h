#pragma once

// Alert rules of one device as the backend keeps them: {"id", "name",
// "enabled", "condition", "actions"} records, for detectors and sensors and
// for temperature sensors. Records stay ordered JSON, so keys the rule came
// with keep their places and the integer 30 stays apart from 30.0. Values are
// read leniently (Pascal keys, numbers and booleans as text, words in any
// case) and written canonically, so a rule read and saved back is the same
// rule.

#include "core/shared/utils/ordered_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

namespace AlertRuleModel {

enum class Variant { detector, temperature };

// Whether an id is already held; a fresh id is drawn again while it says so.
using IdTaken = std::function<bool(const QString&)>;
// Whether a detector metric key tests true or false rather than a threshold.
using IsBoolMetric = std::function<bool(const QString&)>;

// A rule as a screen holds it: with a row key of its own, so an edit or a
// removal reaches this one rule even when two rules carry the same id.
struct Held {
  quint64 row = 0;
  OrderedJson rule;
};
using HeldRules = QList<Held>;

// "[#" + five lower-case hex digits + "]", not taken by any held rule.
QString freshId(const HeldRules& rules);
// A new rule of the variant, keys in the order id, name, enabled, condition, actions.
OrderedJson newRule(Variant variant, const QString& id);

// The rule in its current shape; keys it came with stay where they were.
OrderedJson migrateRule(const OrderedJson& rule, Variant variant, const IdTaken& taken = {});
// Compact JSON of what the rule does: ids, names and list order left out.
std::string ruleSignature(const OrderedJson& rule, Variant variant);

// The first failing check of one rule: empty reason for a value that is
// present but not a number.
struct CheckFailure {
  QString reason;
};
std::optional<CheckFailure> checkRule(const OrderedJson& rule, Variant variant, const IsBoolMetric& isBoolMetric,
                                      const std::optional<QString>& userPhone,
                                      const std::optional<QString>& userEmail);

// A copy for the upsert: its actions gain "notifyUserIds" and "notifyEmails"
// split out of "notifyUsers", which stays.
OrderedJson uploadRule(const OrderedJson& rule);

// What one device holds: its rules and its switch.
struct RuleSet {
  QList<OrderedJson> rules;
  bool enabled = true;
};
// The local copy's text, {"rules": […], "enabled": b}; a bare list is an
// older form with the switch on. Nullopt when it is not JSON or "rules" is
// not a list.
std::optional<RuleSet> readLocalCopy(const QByteArray& text, Variant variant, const IdTaken& taken = {});
// A rules answer's data (camel or Pascal keys); nullopt when "rules" is
// there but not a list. Elements that are not objects are skipped.
std::optional<RuleSet> readBackend(const OrderedJson& data, Variant variant, const IdTaken& taken = {});
QByteArray localCopyText(const HeldRules& rules, bool enabled);

// Reading helpers shared with the card: the value under a key or its
// Pascal twin (nullptr when both are absent or null), a scalar's text, a
// lenient flag and a number or null.
const OrderedJson* field(const OrderedJson& object, const char* key);
QString text(const OrderedJson* value);
bool flag(const OrderedJson* value, bool absent);
OrderedJson number(const OrderedJson* value);
// A field's text as a decimal number, as a reader of `localeName` writes
// it ("12,5" in German; empty is English), or with an exponent ("1e2"):
// always floating-point ("30" gives 30.0), null for blank text or text that
// is not a number.
OrderedJson readNumber(const QString& text, const QString& localeName = {});
// The longest a condition may have to last before its rule fires: a day.
inline constexpr double kMaxDurationMin = 1440;
// A number in its shortest form, as stored: 30 as "30", 30.0 as "30.0",
// 12.5 as "12.5"; "?" for a value that is not a number, empty for none.
QString numberText(const OrderedJson* value);

std::string utf8(const QString& s);

}  // namespace AlertRuleModel
