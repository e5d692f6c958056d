/*
 * Loads five lists side by side and runs card actions one at a time. Each read catches its own
 * failure, so one broken list does not stop the others, and the results are put in place together
 * after all five have ended. A generation counter lets only the newest load write its results. A
 * successful action loads everything again before the busy flag is cleared.
 */
#include "features/sharing/presentation/controller/access_requests_controller.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/message_service.h"
#include "features/sharing/access/advanced_access_api.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <exception>

namespace {

// A read that fails gives an empty list and marks its list as failed.
template <typename T>
QCoro::Task<QList<T>> accessSafe(QCoro::Task<QList<T>> read, AccessList which, QList<AccessList>* failed,
                                 QString site) {
  // Awaiting the task rethrows its failure here. The other arguments live by value in this
  // coroutine's frame, but `failed` is only pointed to and must outlive the read.
  try {
    QList<T> out = co_await std::move(read);
    co_return out;
  } catch (...) {
    AppErrors::reportCaught(site);
    failed->append(which);
  }
  co_return QList<T>{};
}

// Rethrows the stored exception so that its type picks the text. The pointer must not be null,
// which holds for std::current_exception() inside a handler.
QString accessFailureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Request failed");
  }
}

}  // namespace

AccessRequestsController::AccessRequestsController(QObject* parent) : QObject(parent) {}

void AccessRequestsController::setTab(const QString& tab) {
  if (m_tab == tab) return;
  m_tab = tab;
  emit changed();
}

// Counted from the lists at each call. Two pending requests, one settled request and one pending
// transfer give 3; a list that failed to load adds 0.
int AccessRequestsController::inboxCount() const {
  int n = 0;
  for (const AccessRequest& r : m_incomingRequests) n += r.isPending() ? 1 : 0;
  for (const OwnershipTransfer& t : m_incomingTransfers) n += t.isPending() ? 1 : 0;
  return n;
}

QCoro::Task<> AccessRequestsController::load() {
  QPointer<AccessRequestsController> self(this);
  // If a second load starts during the first, the first holds 1 and the counter is 2. The first
  // then leaves without writing and lets the second clear the loading flag.
  const int generation = ++m_generation;
  m_loading = true;
  m_error.reset();
  emit changed();
  QList<AccessList> failed;
  try {
    auto inRequests = accessSafe(AdvancedAccessApi::incomingRequests(), AccessList::incomingRequests, &failed,
                                 QStringLiteral("access_requests.incoming"));
    auto outRequests = accessSafe(AdvancedAccessApi::outgoingRequests(), AccessList::outgoingRequests, &failed,
                                  QStringLiteral("access_requests.outgoing"));
    auto inTransfers = accessSafe(AdvancedAccessApi::incomingTransfers(), AccessList::incomingTransfers, &failed,
                                  QStringLiteral("access_requests.transfers_in"));
    auto outTransfers = accessSafe(AdvancedAccessApi::outgoingTransfers(), AccessList::outgoingTransfers, &failed,
                                   QStringLiteral("access_requests.transfers_out"));
    auto emergency = accessSafe(AdvancedAccessApi::activeEmergency(), AccessList::emergency, &failed,
                                QStringLiteral("access_requests.emergency"));
    // The five run at once: each was started above and is only collected here.
    QList<AccessRequest> a = co_await std::move(inRequests);
    QList<AccessRequest> b = co_await std::move(outRequests);
    QList<OwnershipTransfer> c = co_await std::move(inTransfers);
    QList<OwnershipTransfer> d = co_await std::move(outTransfers);
    QList<EmergencyGrant> e = co_await std::move(emergency);
    // `self` is tested first, because m_generation is itself a field of an object that may be
    // gone.
    if (!self || generation != m_generation) co_return;
    m_incomingRequests = a;
    m_outgoingRequests = b;
    m_incomingTransfers = c;
    m_outgoingTransfers = d;
    m_emergency = e;
    // Failures are noted in the order they happen; sorting gives the enum's order whichever read
    // ended first.
    std::sort(failed.begin(), failed.end());
    m_failed = failed;
  } catch (...) {
    if (!self) co_return;
    AppErrors::reportCaught(QStringLiteral("access_requests.load"));
    m_error = accessFailureText(std::current_exception());
  }
  if (!self || generation != m_generation) co_return;
  m_loading = false;
  emit changed();
}

QCoro::Task<> AccessRequestsController::run(std::function<QCoro::Task<>()> action, QString success, QString site) {
  // A second action is dropped, not queued, also while the reload after the first is still
  // running.
  if (m_busy) co_return;
  QPointer<AccessRequestsController> self(this);
  m_busy = true;
  emit changed();
  bool ok = false;
  try {
    // `action` is this coroutine's own copy, so what it captured stays alive until the wait ends.
    co_await action();
    ok = true;
  } catch (...) {
    AppErrors::reportCaught(site);
    MessageService::show(accessFailureText(std::current_exception()));
  }
  if (ok) {
    // The message needs no controller and is shown even when the page has gone; only the reload
    // needs `self`.
    MessageService::show(success);
    if (self) co_await load();
  }
  if (!self) co_return;
  m_busy = false;
  emit changed();
}
