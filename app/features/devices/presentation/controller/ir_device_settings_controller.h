#pragma once

// The remote screen's state and logic: loading the remote, sending keys in
// Use mode, teaching keys in Learn mode over this screen's own device-hub
// connection, the list of caught signals and the hub event log.

#include "core/design_system/widgets/halvix_control_glyphs.h"
#include "core/services/realtime/signalr_service.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;

struct IrCapturedSignal {
  QString protocol;
  QString dataHex;
  int nbits = 0;
  std::optional<qint64> ts;
  bool operator==(const IrCapturedSignal&) const = default;
};

struct IrCandidate {
  QString protocol;
  QString hex;
  int nbits = 0;
  bool operator==(const IrCandidate&) const = default;
};

// One key of the keypad: what it shows (its glyph, else its name in upper
// case) and the key name a tap stands for.
struct IrKeypadKey {
  QString key;
  QString label;
  std::optional<HalvixControlGlyph> glyph;
  bool operator==(const IrKeypadKey&) const = default;
};

struct IRDeviceSettingsPorts {
  std::function<void(const QString& text)> showMessage;
  // Opens the learn sheet; completes when it has closed, by any means.
  std::function<QCoro::Task<>()> openLearnSheet;
  // Closes the learn sheet when it is open (never the screen).
  std::function<void()> closeLearnSheet;
  // The texts in effect; the English catalogue when unset.
  std::function<const AppLocalizations&()> texts;
};

class IRDeviceSettingsController : public QObject {
  Q_OBJECT
public:
  // The list and the log keep their newest entries only.
  static constexpr int kMaxCaptured = 100;
  static constexpr int kMaxLogLines = 500;
  static constexpr int kSaveKeyCount = 6;

  IRDeviceSettingsController(QVariant arguments, IRDeviceSettingsPorts ports, QObject* parent = nullptr);
  ~IRDeviceSettingsController() override;

  static QString irIdFromArguments(const QVariant& arguments);
  // The icon of a key name (any case), none for keys shown by name.
  static std::optional<HalvixControlGlyph> keyGlyph(const QString& key);
  // The first key named "power" or "pwr" (any case).
  static std::optional<QString> findPowerKey(const QStringList& keys);
  // Every key but the power key, in the remote's order.
  static QList<IrKeypadKey> keypad(const QStringList& keys);
  // A key as the reader knows it, in messages and for a key drawn as an
  // icon: what its icon means, else the name its button shows.
  static QString keyName(const QString& key, const AppLocalizations& texts);
  // "0x" and lower-case hex; the empty text stays empty.
  static QString normalizedHex(const QString& dataHex);
  // Whether a caught signal is worth showing.
  static bool isUsableSignal(const QString& protocol, const QString& hex, int nbits);

  // Loads the remote, then connects the hub (whether or not the load worked).
  QCoro::Task<> init();
  QCoro::Task<> load();
  void onKeyTap(const QString& key);
  QCoro::Task<> sendKey(QString key);
  QCoro::Task<> openLearnFor(QString key);
  QCoro::Task<> assignLearned(QString key, IrCandidate candidate);
  QCoro::Task<> saveLearned(int capturedIndex, QString key);
  QCoro::Task<> start();
  QCoro::Task<> stop();
  void setUseMode(bool useMode);
  void setSelectedKey(const QString& key);

  bool loading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  const QString& irId() const { return m_irId; }
  const QString& controllerId() const { return m_controllerId; }
  const QString& label() const { return m_label; }
  const QStringList& keys() const { return m_keys; }
  const QString& selectedKey() const { return m_selectedKey; }
  bool listening() const { return m_listening; }
  const QList<IrCapturedSignal>& captured() const { return m_captured; }
  const QSet<QString>& learnedKeys() const { return m_learnedKeys; }
  bool useMode() const { return m_useMode; }
  const QStringList& log() const { return m_log; }
  const std::optional<QString>& learningKey() const { return m_learningKey; }
  const QList<IrCandidate>& candidates() const { return m_candidates; }
  bool assigning() const { return m_assigning; }
  SignalRService& hub() const { return *m_hub; }

  // The hub's infrared events.
  void handleLearned(const QString& deviceId, const QString& protocol, const QString& dataHex, int nbits,
                     std::optional<qint64> ts);
  void handleAck(const QString& deviceId, bool ok);

Q_SIGNALS:
  void changed();

private:
  const AppLocalizations& texts() const;
  void say(const QString& text) const;
  void addLog(const QString& line);
  void resetLearning();
  QString timeOfDay() const;

  IRDeviceSettingsPorts m_ports;
  std::unique_ptr<SignalRService> m_hub;
  bool m_loading = true;
  std::optional<QString> m_error;
  QString m_irId;
  QString m_controllerId;
  QString m_label;
  QStringList m_keys;
  QString m_selectedKey = QStringLiteral("power");
  bool m_listening = false;
  QList<IrCapturedSignal> m_captured;
  QSet<QString> m_learnedKeys;
  bool m_useMode = true;
  QStringList m_log;
  std::optional<QString> m_learningKey;
  QList<IrCandidate> m_candidates;
  QSet<QString> m_candidateSeen;
  bool m_assigning = false;
};
