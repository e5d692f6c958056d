/*
 * Runs one QR sign-in at a time. start() requests a session and sets two timers: a repeating one
 * that calls pollOnce(), and a single one that ends the wait when the code runs out. An answer
 * from pollOnce() either leaves the polling running or ends it, through finish() or by handing the
 * tokens to m_onApproved. m_done and the session id keep late or overlapping answers from acting.
 */
#include "features/auth/presentation/controller/qr_login_panel_controller.h"

#include "core/runtime/async.h"

#include <QPointer>

QrLoginPanelController::QrLoginPanelController(QString surface, std::function<bool()> isOnScreen,
                                               std::function<void(SessionTokens)> onApproved, QObject* parent)
    : QObject(parent), m_surface(std::move(surface)), m_isOnScreen(std::move(isOnScreen)),
      m_onApproved(std::move(onApproved)) {}

QrLoginPanelController::~QrLoginPanelController() { cancelTimers(); }

void QrLoginPanelController::cancelTimers() {
  m_pollTimer.cancel();
  m_expiryTimer.cancel();
}

QCoro::Task<> QrLoginPanelController::start() {
  QPointer<QrLoginPanelController> self(this);
  // Stops the timers of the previous code first, so they cannot poll for it or mark the new one as
  // expired.
  cancelTimers();
  m_open = true;
  m_loading = true;
  m_expired = false;
  m_done = false;
  m_session.reset();
  m_status = QrPanelStatus::preparing;
  Q_EMIT changed();
  try {
    const QrLoginSession session = co_await QrLoginService::createSession(m_surface);
    if (!self || !onScreen()) co_return;
    m_loading = false;
    if (!session.isValid()) {
      m_status = QrPanelStatus::startFailed;
      Q_EMIT changed();
      co_return;
    }
    m_session = session;
    m_status = QrPanelStatus::scanPrompt;
    const QString sid = session.sessionId;
    // Ticks overlap when an answer is slow; the done flag keeps the
    // approval to one.
    m_pollTimer = Clock::instance().startTimer(pollInterval, true, this, [this, sid] {
      fireAndForget(pollOnce(sid), QStringLiteral("qr_panel.poll"));
    });
    // The cast makes the multiplication 64-bit, so a long lifetime does not overflow. A session of
    // 120 seconds gives 120000 ms.
    m_expiryTimer = Clock::instance().startTimer(Millis(qint64(session.expiresInSeconds) * 1000), false, this, [this] {
      if (!onScreen()) return;
      m_pollTimer.cancel();
      m_expired = true;
      m_status = QrPanelStatus::expired;
      Q_EMIT changed();
    });
    Q_EMIT changed();
  } catch (...) {
    // Offline or refused: the panel shows that the QR sign-in could not start.
    if (self && onScreen()) {
      m_loading = false;
      m_status = QrPanelStatus::startFailed;
      Q_EMIT changed();
    }
  }
}

void QrLoginPanelController::close() {
  cancelTimers();
  m_open = false;
  Q_EMIT changed();
}

void QrLoginPanelController::finish(QrPanelStatus status) {
  cancelTimers();
  // Set for a declined code as well as an expired one: in both cases the code is spent, and only
  // m_status tells them apart.
  m_expired = true;
  m_status = status;
  Q_EMIT changed();
}

QCoro::Task<> QrLoginPanelController::pollOnce(QString sessionId) {
  if (m_done) co_return;
  QPointer<QrLoginPanelController> self(this);
  const QrPollResult result = co_await QrLoginService::poll(sessionId);
  // An answer about an earlier code says nothing about the one shown now.
  if (!self || !onScreen() || m_done || !m_session || m_session->sessionId != sessionId) co_return;
  switch (result.status) {
    case QrPollStatus::approved:
      // An approval without a token cannot sign anyone in, so it is passed over and the polling
      // continues.
      if (!result.tokens || result.tokens->token.isEmpty()) co_return;
      // Marked done and stopped before the handler runs, so another poll still under way finds
      // m_done set and cannot deliver the tokens twice.
      m_done = true;
      cancelTimers();
      m_status = QrPanelStatus::approved;
      Q_EMIT changed();
      if (m_onApproved) m_onApproved(*result.tokens);
      co_return;
    case QrPollStatus::expired:
    case QrPollStatus::consumed:
      finish(QrPanelStatus::expired);
      co_return;
    case QrPollStatus::rejected:
      finish(QrPanelStatus::declined);
      co_return;
    // An error is treated like pending: the next tick asks again, until the expiry timer ends the
    // wait.
    case QrPollStatus::pending:
    case QrPollStatus::error:
      co_return;
  }
}
