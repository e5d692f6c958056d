#pragma once

// One power strip's sockets, read and switched over the local network by
// talking to the strip itself: GET "/socket" lists them, POST "/status"
// switches one. The strip's protocol takes no signature, so the commands go
// unsigned; they carry no cookies or credentials, follow no redirect and
// only go to a private, link-local or loopback host[:port]. Each exchange
// is bounded by 5 s on the app clock.
//
// Toggles are numbered per socket: only the newest one's outcome sets or
// puts back its switch, so a late failure of an earlier toggle never undoes
// a later one that succeeded.

#include "core/runtime/clock.h"
#include "features/extension/domain/strip_socket.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

class ExtensionDetailController final : public QObject {
  Q_OBJECT
public:
  static constexpr Millis exchangeLimit{5000};
  static constexpr qsizetype maxAnswerBytes = 256 * 1024;

  // Route arguments: "deviceId", "localIP" and "deviceName" (each optional).
  explicit ExtensionDetailController(const QVariant& arguments = {}, QObject* parent = nullptr);

  const QString& deviceId() const { return m_deviceId; }
  const QString& localIP() const { return m_localIP; }
  const QString& displayName() const { return m_name; }
  bool loading() const { return m_loading; }
  // Why the sockets could not be read; what the strip's own side said goes to the log.
  enum class Failure { noAddress, notLocal, unreachable };
  const std::optional<Failure>& error() const { return m_error; }
  const QList<StripSocket>& sockets() const { return m_sockets; }

  // "http://host[:port]" + `path` for an address the private-host rule
  // accepts and that holds nothing but a host and a port; none otherwise.
  static std::optional<QUrl> stripUrl(const QString& localIP, const QString& path);

  // Fills in what the route left out from the device records, then loads.
  QCoro::Task<> init();
  QCoro::Task<> load();
  // Shows `wanted` at once; puts the switch back when this newest toggle fails.
  QCoro::Task<> toggle(int index, bool wanted);

Q_SIGNALS:
  void changed();

private:
  QCoro::Task<> readRecords();

  QString m_deviceId;
  QString m_localIP;
  QString m_name;
  bool m_loading = true;
  std::optional<Failure> m_error;
  QList<StripSocket> m_sockets;
  QHash<QString, quint64> m_toggleNumbers;  // by socket id
};
