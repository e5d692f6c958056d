#pragma once

// One alert rule's card without its widgets: a working copy of the rule that
// every control changes by merging (condition and actions merged key by key,
// the socket action replaced whole), whether the card is locked, the number
// fields, the recipient lists, the socket choice, the contact warning and the
// summary line. After every change the whole new rule goes to `onChanged`.

#include "features/devices/domain/alert_rule_model.h"
#include "features/devices/presentation/controller/alert_rules_controller.h"

#include "core/shared/models/device_kinds/detector_metric.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AppLocalizations;

struct AlertRuleCardInputs {
  AlertRuleModel::Variant variant = AlertRuleModel::Variant::detector;
  // Detector cards only.
  QList<DetectorMetricOption> metricOptions;
  AlertRuleModel::IsBoolMetric isBoolMetric;
  std::optional<QString> userEmail;
  std::optional<QString> userPhone;
  QList<AlertRuleSocket> sockets;
  bool rulesEnabled = true;
};

class AlertRuleCardController {
public:
  AlertRuleCardController(OrderedJson rule, AlertRuleCardInputs inputs);

  std::function<void(const OrderedJson& rule)> onChanged;

  // The screen's current rule and lists; the working copy starts over from them.
  void setRule(const OrderedJson& rule);
  void setInputs(AlertRuleCardInputs inputs);
  const OrderedJson& rule() const { return m_rule; }
  const AlertRuleCardInputs& inputs() const { return m_inputs; }

  // Merges: top-level keys, condition keys, action keys.
  void patch(const OrderedJson& changes);
  void patchCond(const OrderedJson& changes);
  void patchAct(const OrderedJson& changes);

  bool isDetector() const { return m_inputs.variant == AlertRuleModel::Variant::detector; }
  bool isOn() const;
  bool locked() const;
  QString name() const;
  QString metric() const;
  QString op() const;
  bool boolMetric() const;
  // The text a number field shows: what was typed into it, else the stored
  // number in the signs of `localeName` ("12,5" in German); empty for none.
  QString numberField(const char* key, const QString& localeName = {}) const;
  // Why the field's number cannot be kept, in the user's words: text that is
  // not a number, a duration below zero or over a day, a humidity outside
  // 0-100 %. None when it is fine.
  std::optional<QString> numberProblem(const AppLocalizations& l10n, const char* key) const;
  bool action(const char* key) const;
  QStringList recipients(const char* list) const;
  bool deviceActionEnabled() const;
  QString deviceActionKey() const;
  QString deviceActionOnOff() const;
  // The socket option whose "deviceId:socketId" is the action's key; -1 when none.
  int selectedSocket() const;
  bool contactWarning() const;
  QString summary(const AppLocalizations& l10n) const;
  QString metricLabel(const AppLocalizations& l10n, const QString& key) const;

  // What the controls write.
  void setActive(bool on);
  void setName(const QString& name);
  void chooseMetric(const QString& key);
  void chooseOperator(const QString& op);
  // The typed text read as `localeName` writes numbers; kept as typed for
  // the field while the card shows this rule.
  void setNumber(const char* key, const QString& typed, const QString& localeName = {});
  void setAction(const char* key, bool on);
  void setDeviceActionEnabled(bool on);
  void chooseSocket(const QString& key);
  void chooseOnOff(const QString& onOff);
  enum class RecipientProblem { none, blank, notEmail, notPhone };
  // Trimmed and appended when it is what the list holds: an e-mail address
  // (or an account's id for "notifyUsers"), a phone number in international
  // form for "smsTo". Anything else changes nothing and says why.
  RecipientProblem addRecipient(const char* list, const QString& typed);
  void removeRecipient(const char* list, int index);

  static QString socketKey(const AlertRuleSocket& socket) { return socket.deviceId + u':' + socket.socketId; }

private:
  const OrderedJson& sub(const OrderedJson& object, const char* key) const;
  const OrderedJson& deviceAction() const;

  OrderedJson m_rule;
  AlertRuleCardInputs m_inputs;
  // What the user typed into each number field of this rule.
  QHash<QByteArray, QString> m_typed;
};
