#pragma once

// The alert rules of one device or sensor: the rule list being edited, its
// device-level switch, the local copy per device, loads from the copy and
// the backend, and the save with its checks. The device, account and socket
// lists the rule cards need are loaded here too. Two screens use it, for
// detectors and sensors and for temperature sensors; what differs is asked
// of the subclass. Every answer carries the selection it was asked for and
// is dropped when the user has picked another type or device since.

#include "features/devices/domain/alert_rule_model.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct AlertRulesPrompts {
  // "Delete all rules?": true only on Delete.
  std::function<QCoro::Task<bool>()> confirmDeleteAll;
  // A snack bar; MessageService when unset.
  std::function<void(QString text)> showMessage;
};

struct AlertRuleDevice {
  QString id;
  QString name;
  bool operator==(const AlertRuleDevice&) const = default;
};

// One socket of an active power strip that a rule may switch.
struct AlertRuleSocket {
  QString deviceId;
  QString deviceName;
  QString socketId;
  QString socketName;
  QString icon;
  bool operator==(const AlertRuleSocket&) const = default;
};

class AlertRulesController : public QObject {
  Q_OBJECT
public:
  using Variant = AlertRuleModel::Variant;
  using Held = AlertRuleModel::Held;
  using HeldRules = AlertRuleModel::HeldRules;

  AlertRulesController(Variant variant, AlertRulesPrompts prompts, QObject* parent = nullptr);

  Variant variant() const { return m_variant; }
  // The local copy's preference key for the selected device.
  virtual QString storageKey() const = 0;
  virtual bool isBoolMetric(const QString& metric) const;

  // Picks the device (empty for none) and starts its three loads side by side.
  void selectDevice(const QString& id);
  QCoro::Task<> loadFromStorage();
  QCoro::Task<> loadFromBackend();
  QCoro::Task<> updateSelectedHeader();
  QCoro::Task<> loadDevicesAndContacts();
  QCoro::Task<> save();
  // Takes a rules answer's data: false (and nothing changes) when its rule
  // list is not a list.
  bool applyBackend(const OrderedJson& data);

  void setEnabled(bool enabled);
  // False when an equal rule is held (a snack bar says it was ignored).
  bool addRule();
  // By the held rule's row key; an unknown row changes nothing.
  void changeRule(quint64 row, const OrderedJson& rule);
  void removeRule(quint64 row);
  QCoro::Task<> deleteAllRules();

  // The strips' sockets, in strip and socket order: only active strips
  // (isActive, else isAlive) with an id; sockets without id or name are
  // numbered from 1.
  static QList<AlertRuleSocket> socketOptions(const QList<QJsonObject>& strips);
  static QList<AlertRuleSocket> socketsOfStrip(const QJsonObject& strip, const QJsonValue& sockets);
  static bool stripIsActive(const QJsonObject& strip);
  static QString stripId(const QJsonObject& strip);

  const QString& deviceId() const { return m_deviceId; }
  bool enabled() const { return m_enabled; }
  bool saving() const { return m_saving; }
  bool dirty() const { return m_dirty; }
  const std::optional<QString>& error() const { return m_error; }
  const QList<AlertRuleDevice>& devices() const { return m_devices; }
  const std::optional<QString>& userEmail() const { return m_userEmail; }
  const std::optional<QString>& userPhone() const { return m_userPhone; }
  const QList<AlertRuleSocket>& sockets() const { return m_sockets; }
  const QString& selectedName() const { return m_selectedName; }
  // The header: the device's name, else its id.
  QString headerText() const { return m_selectedName.isEmpty() ? m_deviceId : m_selectedName; }
  const HeldRules& rules() const { return m_rules; }
  const Held* rule(quint64 row) const;
  bool canSave() const { return !m_saving && !m_deviceId.isEmpty() && m_dirty; }
  bool canAdd() const { return !m_deviceId.isEmpty(); }
  // Backend loads under way.
  bool loading() const { return m_loads > 0; }
  bool listsLoading() const { return m_listLoads > 0; }

Q_SIGNALS:
  void changed();

protected:
  struct RestCall {
    QString path;
    QString idParam;
  };
  virtual RestCall loadCall() const = 0;
  virtual RestCall saveCall() const = 0;
  // The user's devices of the selected kind; failures reach the caller.
  virtual QCoro::Task<QList<QJsonObject>> fetchDevices(QString userId) const = 0;
  virtual QString deviceName(const QJsonObject& record, const QString& fallback) const = 0;
  // The power strips' socket options; the temperature screen has fallbacks.
  virtual QCoro::Task<QList<AlertRuleSocket>> fetchSockets(QString userId) const;

  // A new type: clears the device, its rules and the lists, and drops every
  // answer still on its way.
  void resetSelection();
  void notify() { Q_EMIT changed(); }
  void message(const QString& text);

private:
  void markDirty();
  HeldRules held(const QList<OrderedJson>& rules);
  AlertRuleModel::IdTaken heldIds() const;

  Variant m_variant;
  AlertRulesPrompts m_prompts;
  QString m_deviceId;
  bool m_enabled = true;
  bool m_saving = false;
  bool m_dirty = false;
  std::optional<QString> m_error;
  QList<AlertRuleDevice> m_devices;
  std::optional<QString> m_userEmail;
  std::optional<QString> m_userPhone;
  QList<AlertRuleSocket> m_sockets;
  QString m_selectedName;
  HeldRules m_rules;
  quint64 m_nextRow = 1;
  // Bumped by every type change (lists) and every selection (rules, header).
  quint64 m_typeEpoch = 0;
  quint64 m_selection = 0;
  bool m_backendApplied = false;
  int m_loads = 0;
  int m_listLoads = 0;
};
