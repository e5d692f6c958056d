#pragma once

// The layer of the user whose computer a call's peer asks to control: the
// consent dialog when a request arrives (one per request, opened after the
// frame on the app's navigator), and while the peer controls, a red banner
// at the top with the peer's name and "Stop". It fills the app's
// "remote-control-overlay" layer and follows the service of every account
// session in turn.

#include "core/runtime/async.h"
#include "core/services/remote_control/remote_control_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLayer;
class QLabel;
class QPushButton;

class RemoteControlOverlayController : public QObject {
  Q_OBJECT
public:
  struct Ports {
    // The name of a user id, when known.
    std::function<QCoro::Task<std::optional<QString>>(QString userId)> resolveName;
    // Runs after the current frame.
    std::function<void(std::function<void()>)> afterFrame;
    // The consent dialog with the peer's label: true for Allow; false or
    // none (back, Deny) declines.
    std::function<QCoro::Task<std::optional<bool>>(QString label)> askConsent;
    // A short message to the user (why an Allow did not start control).
    std::function<void(QString text)> tell;
  };

  explicit RemoteControlOverlayController(QObject* parent = nullptr);
  void setPorts(Ports ports) { m_ports = std::move(ports); }
  // Follows `service` from now on (and none when null).
  void bind(RemoteControlService* service);

  // The resolved name, else the peer's id; empty when neither is known (the
  // texts then speak of "someone" in the user's language).
  QString peerLabel() const;
  bool isDialogOpen() const { return m_dialogOpen; }
  bool showsBanner() const;
  QString bannerText() const;
  // Why Allow could not start control here, in the user's language.
  static QString unavailableText();
  void stop();

Q_SIGNALS:
  void changed();

private:
  void onChange();
  QCoro::Task<> resolve(QString userId, quint64 request);
  QCoro::Task<> showConsentDialog();

  Ports m_ports;
  QPointer<RemoteControlService> m_service;
  QMetaObject::Connection m_watch;
  bool m_dialogOpen = false;
  std::optional<QString> m_name;
  quint64 m_request = 0;
};

class RemoteControlOverlay : public QWidget {
  Q_OBJECT
public:
  // Over `host` (the layer's overlay), following every account session.
  explicit RemoteControlOverlay(QWidget* host);
  static RemoteControlOverlay* attach();
  RemoteControlOverlayController& controller() { return *m_controller; }
  // Null until the banner first shows.
  QWidget* banner() const { return m_banner; }

  // The consent dialog's content: the 32 px mouse, the title, the body
  // with `label` (or about someone, when it is empty), and Deny and Allow,
  // each closing with its answer.
  static QWidget* buildConsentPanel(const QString& label, const std::function<void(bool)>& close);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ensureBanner();
  void render();
  void place();

  QPointer<QWidget> m_host;
  RemoteControlOverlayController* m_controller;
  QWidget* m_banner = nullptr;
  QLabel* m_text = nullptr;
  QPushButton* m_stop = nullptr;
};
