/*
 * Reads a customer's AI set-up and calls and requests a supervisor seat, each following the same
 * course. A method takes a ticket and a sequence number, empties its old result, notifies, and
 * waits with the outcome held in locals. Afterwards the sequence decides whether the running flag
 * goes down and the ticket whether the outcome is stored. Clearing makes tickets stale but leaves
 * sequences and running flags to the requests still under way.
 */
#include "features/support_console/presentation/controller/support_customer_controller.h"

#include <QPointer>

SupportCustomerController::SupportCustomerController(const SupportConsoleGateway& gateway, QObject* parent)
    : ChangeNotifier(parent), m_gateway(gateway) {}

QCoro::Task<> SupportCustomerController::loadAi(QString grantId) {
  QPointer<SupportCustomerController> self(this);
  const LatestRead::Ticket ticket = m_reads.start(Kind::ai);
  const quint64 sequence = ++m_newest[size_t(Kind::ai)];
  m_aiLoading = true;
  m_aiFailure.reset();
  // The old set-up goes before the read starts, so nothing from an earlier grant is visible while
  // waiting or after a failure.
  m_ai.reset();
  m_aiLoaded = false;
  notifyListeners();
  std::optional<SupportCustomerAi> answer;
  std::optional<SupportConsoleFailure> failed;
  try {
    answer = co_await m_gateway.customerAi(grantId);
  } catch (const SupportConsoleFailure& f) {
    failed = f;
  } catch (const std::exception& e) {
    failed.emplace(QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  // Of two overlapping reads numbered 1 and 2, the first finds 1 != 2 and leaves the flag up for
  // the second. After a clear with no new read, the numbers still match, so the flag goes down
  // although the ticket is stale.
  if (sequence == m_newest[size_t(Kind::ai)]) m_aiLoading = false;
  if (m_reads.isLatest(ticket)) {
    // On failure the answer is empty, so these assignments leave no set-up, a false loaded flag
    // and the failure; on success the failure is the empty one.
    m_ai = answer;
    m_aiLoaded = answer.has_value();
    m_aiFailure = failed;
  }
  notifyListeners();
}

QCoro::Task<> SupportCustomerController::loadCalls(QString grantId, QString userId) {
  QPointer<SupportCustomerController> self(this);
  const LatestRead::Ticket ticket = m_reads.start(Kind::calls);
  const quint64 sequence = ++m_newest[size_t(Kind::calls)];
  m_callsLoading = true;
  m_callsFailure.reset();
  m_calls.clear();
  m_callsLoaded = false;
  notifyListeners();
  std::optional<QList<support_console::SupportCall>> answer;
  std::optional<SupportConsoleFailure> failed;
  try {
    answer = co_await m_gateway.customerCalls(grantId, userId);
  } catch (const SupportConsoleFailure& f) {
    failed = f;
  } catch (const std::exception& e) {
    failed.emplace(QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  if (sequence == m_newest[size_t(Kind::calls)]) m_callsLoading = false;
  if (m_reads.isLatest(ticket)) {
    // The list has no empty state of its own, so m_callsLoaded tells a customer without calls from
    // a read that failed or has not ended.
    if (answer) {
      m_calls = std::move(*answer);
      m_callsLoaded = true;
    }
    m_callsFailure = failed;
  }
  notifyListeners();
}

// Gives the seat both to the caller and to supervisorSession. An empty result can mean a failed
// request, a newer request, a clear or a destroyed controller; superviseFailure is set here for
// the first of these only.
QCoro::Task<std::optional<SupportSupervisorSession>> SupportCustomerController::supervise(QString callId, QString grantId,
                                                                                         QString userId) {
  QPointer<SupportCustomerController> self(this);
  const LatestRead::Ticket ticket = m_reads.start(Kind::supervise);
  const quint64 sequence = ++m_newest[size_t(Kind::supervise)];
  m_supervising = true;
  m_superviseFailure.reset();
  m_supervisorSession.reset();
  notifyListeners();
  std::optional<SupportSupervisorSession> seat;
  std::optional<SupportConsoleFailure> failed;
  try {
    seat = co_await m_gateway.superviseCall(callId, grantId, userId);
  } catch (const SupportConsoleFailure& f) {
    failed = f;
  } catch (const std::exception& e) {
    failed.emplace(QString::fromUtf8(e.what()));
  }
  if (!self) co_return std::nullopt;
  if (sequence == m_newest[size_t(Kind::supervise)]) m_supervising = false;
  // A seat asked for before the grant changed is not shown under the new one.
  if (!m_reads.isLatest(ticket)) {
    // Needed although nothing is stored, because m_supervising may have been lowered just above.
    notifyListeners();
    co_return std::nullopt;
  }
  m_supervisorSession = seat;
  m_superviseFailure = failed;
  notifyListeners();
  co_return seat;
}

void SupportCustomerController::dismissSupervisorSession() {
  if (!m_supervisorSession) return;
  m_supervisorSession.reset();
  notifyListeners();
}

void SupportCustomerController::clear() {
  // Without this, a read begun under the previous grant could refill the fields emptied below. The
  // running flags are not touched, as each belongs to the newest request of its kind.
  m_reads.clear();
  m_calls.clear();
  m_callsLoaded = false;
  m_aiLoaded = false;
  m_callsFailure.reset();
  m_supervisorSession.reset();
  m_superviseFailure.reset();
  m_ai.reset();
  m_aiFailure.reset();
  notifyListeners();
}
