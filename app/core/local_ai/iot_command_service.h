#pragma once

// The device commands that speak their outcome: switching one socket, every
// socket of a device, or every socket of the account, each answering a
// sentence fit to show or say. Holds the signed-in user's device list for a
// minute at a time.

#include "core/app_root/account_session.h"
#include "core/shared/models/extension_model.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct IotCommandResult {
  bool ok = false;
  QString spoken;
};

class IotCommandService : public QObject {
public:
  explicit IotCommandService(AccountSession::Key);
  static IotCommandService& instance();
  static constexpr qint64 devicesMaxAgeMs = 60000;

  // Reloads when forced, never loaded, older than a minute or empty. Never
  // throws: a failed reload keeps the previous list.
  QCoro::Task<> loadDevices(bool force = false);
  const QList<ExtensionModel>& devices() const { return m_devices; }

  QCoro::Task<IotCommandResult> executeOnSocket(ExtensionModel device, SocketModel socket, bool on);
  QCoro::Task<IotCommandResult> executeOnExtension(ExtensionModel device, bool on);
  // On the list held now, without reloading it.
  QCoro::Task<IotCommandResult> executeOnAll(bool on);
  // Switches the socket or device whose name the text names best, or every
  // device for "all", "everything" and the like.
  QCoro::Task<IotCommandResult> controlByName(QString name, bool on);

private:
  enum class Outcome { failed, sent, queued };
  QCoro::Task<Outcome> switchSocket(ExtensionModel device, SocketModel socket, bool on);
  QCoro::Task<> ensureCloud();
  void remember(const QString& deviceId, const QString& socketId, bool on);

  QList<ExtensionModel> m_devices;
  std::optional<qint64> m_loadedAtMs;
  quint64 m_loadRun = 0;
};
