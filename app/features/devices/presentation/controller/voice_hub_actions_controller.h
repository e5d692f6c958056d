#pragma once

// One voice hub's assistant settings (wake word, voice, volume, mute), the
// "say" command and its notify-on-error rule, without widgets. The rule is
// saved back inside the hub's whole rule list as it was loaded, so rules
// the screen does not edit come back to the backend unchanged.

#include "core/shared/utils/ordered_json.h"
#include "features/devices/presentation/controller/alert_rules_controller.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>

struct VoiceHubSettings {
  QString name;
  QString wakeWord;
  QString voice;
  double volume = 80;
  bool muted = false;
};

class VoiceHubActionsController : public QObject {
  Q_OBJECT
public:
  // A snack bar; MessageService when unset.
  explicit VoiceHubActionsController(std::function<void(QString)> showMessage = {}, QObject* parent = nullptr);

  // A hub's settings from the list call; `fallbackName` when it has none.
  static VoiceHubSettings readSettings(const QJsonObject& hub, const QString& fallbackName);
  // On when the list holds no rules; else the switch of the last rule
  // watching "errored" (off when none does).
  static bool notifyOnErrorOf(const OrderedJson& rules);
  // The list to send: `loaded` with its "errored" rule replaced (or added at the end).
  static OrderedJson rulesToSave(const OrderedJson& loaded, bool notifyOnError);

  // Starts the hub list's load; the screen calls it when it is created.
  void start();
  // The route arguments, read once after the first frame: "voiceHubId" selects that hub.
  void open(const QVariant& arguments);
  void selectHub(const QString& id);

  QCoro::Task<> loadDevices();
  QCoro::Task<> loadSettings();
  QCoro::Task<> loadRules();
  QCoro::Task<> saveSettings();
  QCoro::Task<> say();
  QCoro::Task<> saveRules();

  void setWakeWord(const QString& text);
  void setVoiceField(const QString& text);
  void setVolume(double volume);
  void setMuted(bool muted);
  void setSayText(const QString& text);
  void setRulesEnabled(bool on);
  void setNotifyOnError(bool on);

  const QString& selectedId() const { return m_selectedId; }
  QString headerText() const { return m_hubName.isEmpty() ? m_selectedId : m_hubName; }
  const QList<AlertRuleDevice>& devices() const { return m_devices; }
  bool loadingSettings() const { return m_loadingSettings; }
  bool savingSettings() const { return m_savingSettings; }
  bool sending() const { return m_sending; }
  bool settingsChanged() const { return m_settingsChanged; }
  const QString& wakeWord() const { return m_wakeWord; }
  const QString& voiceField() const { return m_voiceField; }
  const QString& voice() const { return m_voice; }
  double volume() const { return m_volume; }
  bool muted() const { return m_muted; }
  const QString& sayText() const { return m_sayText; }
  bool rulesEnabled() const { return m_rulesEnabled; }
  bool notifyOnError() const { return m_notifyOnError; }
  bool loadingRules() const { return m_loadingRules; }
  bool savingRules() const { return m_savingRules; }
  bool rulesChanged() const { return m_rulesChanged; }
  bool canSaveSettings() const { return m_settingsChanged && !m_savingSettings; }
  bool canSaveRules() const { return m_rulesChanged && !m_savingRules; }
  bool busy() const { return m_listLoads > 0 || m_loadingSettings || m_loadingRules; }

Q_SIGNALS:
  void changed();

private:
  void message(const QString& text);

  std::function<void(QString)> m_showMessage;
  bool m_started = false;
  bool m_opened = false;
  QString m_selectedId;
  QString m_hubName;
  QList<AlertRuleDevice> m_devices;
  bool m_loadingSettings = false;
  bool m_savingSettings = false;
  bool m_sending = false;
  bool m_settingsChanged = false;
  QString m_wakeWord;
  QString m_voiceField;
  QString m_voice = QStringLiteral("default");
  double m_volume = 80;
  bool m_muted = false;
  QString m_sayText;
  bool m_rulesEnabled = true;
  bool m_notifyOnError = true;
  bool m_loadingRules = false;
  bool m_savingRules = false;
  bool m_rulesChanged = false;
  // The hub's rules as the backend last answered them, kept for the save.
  OrderedJson m_loadedRules = OrderedJson::array();
  int m_listLoads = 0;
};
