#pragma once

// The outside apps the user authorised, with one revocation at a time.
// The confirmation and the snack bars go through the ports.

#include "features/settings/data/oauth_grants_api.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct ConnectedAppsPorts {
  std::function<QCoro::Task<bool>(ConnectedApp)> confirmRevoke;
  std::function<void(const QString& text)> showMessage;
};

class ConnectedAppsController : public QObject {
  Q_OBJECT
public:
  explicit ConnectedAppsController(ConnectedAppsPorts ports, QObject* parent = nullptr);

  bool loading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  const QList<ConnectedApp>& apps() const { return m_apps; }
  const std::optional<QString>& revoking() const { return m_revoking; }

  QCoro::Task<> load();
  QCoro::Task<> revoke(ConnectedApp app);

  // The reader's date and time; a text that does not parse comes back as it is.
  static QString friendlyDate(const QString& iso);

Q_SIGNALS:
  void changed();

private:
  ConnectedAppsPorts m_ports;
  bool m_loading = true;
  std::optional<QString> m_error;
  QList<ConnectedApp> m_apps;
  std::optional<QString> m_revoking;
  quint64 m_generation = 0;
};
