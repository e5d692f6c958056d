#pragma once

// State and logic of the QR sign-in panel: asks for a QR sign-in session,
// polls it every 2 s until another device approves, declines or lets it
// expire, and hands the approved session's tokens on once.

#include "core/runtime/clock.h"
#include "features/auth/services/qr_login_service.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// What the status line says.
enum class QrPanelStatus { none, preparing, startFailed, scanPrompt, expired, approved, declined };

class QrLoginPanelController : public QObject {
  Q_OBJECT
public:
  static constexpr Millis pollInterval{2000};

  // `isOnScreen` tells whether the panel is still shown; nothing changes
  // after it went. `onApproved` gets the tokens of an approved session.
  QrLoginPanelController(QString surface, std::function<bool()> isOnScreen,
                         std::function<void(SessionTokens)> onApproved, QObject* parent = nullptr);
  ~QrLoginPanelController() override;

  bool isOpen() const { return m_open; }
  bool isLoading() const { return m_loading; }
  bool isExpired() const { return m_expired; }
  bool isDone() const { return m_done; }
  const std::optional<QrLoginSession>& session() const { return m_session; }
  QrPanelStatus status() const { return m_status; }

  // Opens the panel with a fresh code (also "Show a new code").
  QCoro::Task<> start();
  // The close button: stops both timers and closes the panel. An answer
  // already on its way still counts while the panel is on screen.
  void close();

Q_SIGNALS:
  void changed();

private:
  QCoro::Task<> pollOnce(QString sessionId);
  bool onScreen() const { return !m_isOnScreen || m_isOnScreen(); }
  void cancelTimers();
  void finish(QrPanelStatus status);

  QString m_surface;
  std::function<bool()> m_isOnScreen;
  std::function<void(SessionTokens)> m_onApproved;
  bool m_open = false;
  bool m_loading = false;
  bool m_expired = false;
  bool m_done = false;
  std::optional<QrLoginSession> m_session;
  QrPanelStatus m_status = QrPanelStatus::none;
  ClockTimer m_pollTimer;
  ClockTimer m_expiryTimer;
};
