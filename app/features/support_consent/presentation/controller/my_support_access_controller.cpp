/*
 * Keeps the member's pending requests and live sessions, and closes either kind after a
 * confirmation. start() sets the repaint timer and the first load; load() reads the two lists one
 * after the other; close() asks, calls the gateway, reports the outcome and loads again. After a
 * suspension, members are touched only once the controller is known to be alive.
 */
#include "features/support_consent/presentation/controller/my_support_access_controller.h"

#include "core/runtime/async.h"
#include "l10n/keys/my.h"

#include <QPointer>

MySupportAccessController::MySupportAccessController(SupportAccessPrompts prompts, QObject* parent)
    : ChangeNotifier(parent), m_prompts(std::move(prompts)) {}

MySupportAccessController::~MySupportAccessController() = default;

QString MySupportAccessController::minutesSeconds(qint64 seconds) {
  const qint64 s = seconds < 0 ? 0 : seconds;
  // The remainder is padded to two digits: 65 gives "1:05", 3600 gives "60:00".
  return QString::number(s / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> MySupportAccessController::secondsUntil(const MySupportAccessSession& session) {
  if (!session.sessionExpiresUtc) return std::nullopt;
  // Division truncates toward zero: 1999 ms left gives 1, 500 ms past the end gives 0, and later
  // the value turns negative, which minutesSeconds() shows as "0:00".
  return Clock::instance().nowUtc().msecsTo(*session.sessionExpiresUtc) / 1000;
}

void MySupportAccessController::start() {
  m_repaint = Clock::instance().startTimer(repaintInterval, true, this, [this] { Q_EMIT repaint(); });
  fireAndForget(load(), QStringLiteral("supportAccess.load"));
}

QCoro::Task<> MySupportAccessController::load() {
  QPointer<MySupportAccessController> self(this);
  const LatestRead::Ticket ticket = m_reads.start();
  m_loading = true;
  notifyListeners();
  // Unset means the read failed, a set but empty list means there is nothing; the two must stay
  // apart for m_unreadable.
  std::optional<QList<MySupportAccessRequest>> pending;
  std::optional<QList<MySupportAccessSession>> live;
  try {
    pending = co_await m_gateway.pendingRequests();
  } catch (const std::exception& e) {
    // An unread list is shown as unreadable, not as a message.
    qInfo("[supportAccess.pending] %s", e.what());
  }
  if (!self) co_return;
  try {
    live = co_await m_gateway.activeSessions();
  } catch (const std::exception& e) {
    qInfo("[supportAccess.live] %s", e.what());
  }
  if (!self || !m_reads.isLatest(ticket)) co_return;
  m_loading = false;
  m_unreadable = !pending || !live;
  // A list that could not be read keeps its earlier content.
  if (pending) m_pending = *pending;
  if (live) m_live = *live;
  notifyListeners();
}

QCoro::Task<> MySupportAccessController::close(QString grantId, bool deny) {
  QPointer<MySupportAccessController> self(this);
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString title = deny ? t.text(tx::mySupportAccessDenyTitle) : t.text(tx::mySupportAccessEndTitle);
  const QString body = deny ? t.text(tx::mySupportAccessDenyBody) : t.text(tx::mySupportAccessEndBody);
  const QString label = deny ? t.text(tx::mySupportAccessDeny) : t.text(tx::mySupportAccessEnd);
  // Without a confirmation prompt the answer counts as no, and nothing is closed.
  const bool confirmed = m_prompts.confirmDanger ? co_await m_prompts.confirmDanger(title, body, label) : false;
  if (!self || !confirmed) co_return;
  m_closing = grantId;
  notifyListeners();
  std::optional<QString> failure;
  try {
    co_await m_gateway.close(grantId);
  } catch (const std::exception& e) {
    failure = MySupportAccessGateway::failureText(e);
  }
  if (!self) co_return;
  if (m_prompts.snack) {
    const AppLocalizations& tt = AppLocalizations::of(nullptr);
    if (failure) m_prompts.snack(*failure, HalvixTone::alert);
    else m_prompts.snack(deny ? tt.text(tx::mySupportAccessDenied) : tt.text(tx::mySupportAccessEnded), HalvixTone::success);
  }
  // A later close took the mark over; its own end clears it.
  if (m_closing == grantId) m_closing.reset();
  notifyListeners();
  // Reloads after a failed close as well.
  co_await load();
}
