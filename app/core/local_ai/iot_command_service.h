#pragma once

// The device commands in plain English, without any model: a short sentence
// ("turn on the living room lamp", "is the heater on", "what can I control")
// becomes a socket command or a spoken status, matched word by word against
// the names of the account's sockets and devices. Switching one socket,
// every socket of a device, or every socket of the account each answers a
// sentence fit to show or say. Holds the signed-in user's device list for a
// minute at a time, and a device-hub connection of its own that counts as a
// cloud path while the device hub is enabled. Belongs to the account's
// session, so the account switch closes that connection with it.

#include "core/app_root/account_session.h"
#include "core/services/lan/device_control.h"
#include "core/shared/models/extension_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class SignalRService;

struct IotCommandResult {
  bool ok = false;
  QString spoken;
  bool operator==(const IotCommandResult&) const = default;
};

// One socket command as the device control takes it.
struct IotToggleRequest {
  bool cloudConnected = false;
  DeviceControl::CloudSender cloud;
  bool on = false;
  bool deviceAlive = false;
  QString deviceId;
  std::optional<QString> hubLanIp;
  std::optional<QString> deviceLanIp;
  QString socketId;
};

class IotCommandService : public QObject {
public:
  // Routes one command; throws when it failed. The device control by default.
  using SocketToggler = std::function<QCoro::Task<ToggleOutcome>(IotToggleRequest)>;

  explicit IotCommandService(AccountSession::Key);
  ~IotCommandService() override;
  static IotCommandService& instance();
  static constexpr qint64 devicesMaxAgeMs = 60000;
  // Words of a sentence past this many are not read.
  static constexpr int maxTokens = 64;

  // The whole interpretation of one spoken or typed sentence.
  QCoro::Task<IotCommandResult> handleUtterance(QString sentence);
  // Whether the sentence reads as a device request; loads nothing.
  bool looksLikeDeviceIntent(const QString& sentence) const;
  // What can be switched, from the list held now.
  QString describeDevices() const;
  QCoro::Task<IotCommandResult> statusByName(QString text);

  // Reloads when forced, never loaded, a minute old or empty. Never throws:
  // a failed reload keeps the previous list.
  QCoro::Task<> loadDevices(bool force = false);
  const QList<ExtensionModel>& devices() const { return m_devices; }

  QCoro::Task<IotCommandResult> executeOnSocket(ExtensionModel device, SocketModel socket, bool on);
  QCoro::Task<IotCommandResult> executeOnExtension(ExtensionModel device, bool on);
  // On the list held now, without reloading it.
  QCoro::Task<IotCommandResult> executeOnAll(bool on);
  // Switches the socket or device whose name the text names best, or every
  // device for "all", "everything" and the like.
  QCoro::Task<IotCommandResult> controlByName(QString name, bool on);

  // A socket switched while offline: the state it will take once the queue
  // is sent, none when nothing waits for it.
  std::optional<bool> pendingState(const QString& deviceId, const QString& socketId) const;
  void setToggler(SocketToggler toggler) { m_toggler = std::move(toggler); }
  // Brings up the cloud paths before a command (the broker link and the own
  // hub connection by default).
  void setConnector(std::function<QCoro::Task<>()> connector) { m_connector = std::move(connector); }
  SignalRService& hub() const { return *m_hub; }

  // The matching steps, pure, for whoever needs the same reading.
  // Lower-case a to z and digits; every other character parts words; at
  // most `limit` tokens.
  static QStringList tokens(const QString& text, int limit = maxTokens);
  static QString canonical(const QString& token);
  static qsizetype lev(QStringView a, QStringView b);
  static double sim(QStringView a, QStringView b);
  // How much of `name` the canonical utterance tokens cover, from 0 to 1.
  static double coverage(const QString& name, const QStringList& canonicalTokens);
  // On or off as the sentence asks, none when it asks neither.
  static std::optional<bool> desiredState(const QString& loweredSentence);
  static bool isStatusQuery(const QString& loweredSentence);
  static bool isAll(const QString& loweredSentence);

private:
  enum class Outcome { failed, sent, queued };
  struct SocketHit {
    ExtensionModel device;
    SocketModel socket;
  };

  std::optional<SocketHit> matchSocket(const QStringList& canonicalTokens);
  std::optional<ExtensionModel> matchExtension(const QStringList& canonicalTokens);
  // The best match of each name token for one sentence: the names of a
  // large account share most of their words.
  using MatchMemo = QHash<QString, double>;
  double cachedCoverage(const QString& name, const QStringList& canonicalTokens, MatchMemo& memo);
  IotCommandResult reportStatus(const QStringList& canonicalTokens);
  QCoro::Task<> ensureConnected();
  QCoro::Task<Outcome> routeToggle(ExtensionModel device, SocketModel socket, bool on);
  void remember(const QString& deviceId, const QString& socketId, bool on);
  void markPending(const QString& deviceId, const QString& socketId, bool on);
  void queueSent();

  QList<ExtensionModel> m_devices;
  std::optional<qint64> m_loadedAtMs;
  quint64 m_loadRun = 0;
  // Name tokens without stop words, canonical, per name of the list held.
  QHash<QString, QStringList> m_nameTokens;
  QHash<QString, bool> m_pending;
  AccountSession* m_session;  // the owner, which outlives this
  SocketToggler m_toggler;
  std::function<QCoro::Task<>()> m_connector;
  SignalRService* m_hub = nullptr;
};
