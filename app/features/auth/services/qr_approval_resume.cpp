#include "features/auth/services/qr_approval_resume.h"

#include "core/observability/app_errors.h"
#include "core/runtime/service_owner.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/qr_approval_prompt.h"
#include "features/auth/services/qr_login_service.h"

#include <QWidget>

QrApprovalResume& QrApprovalResume::instance() { return AppRoot::current().get<QrApprovalResume>(); }

QCoro::Task<> QrApprovalResume::resume() {
  // One confirmation at a time; a second re-check finds the first one's.
  if (m_resuming) co_return;
  const auto sid = QrLoginService::readPendingApproval();
  if (!sid) co_return;
  m_resuming = true;
  // This may go while the question is open (the app closes): then
  // nothing of it is touched again.
  const AliveToken::Watch alive = m_alive.watch();
  struct Release {
    AliveToken::Watch alive;
    bool& flag;
    ~Release() {
      if (alive) flag = false;
    }
  } release{alive, m_resuming};

  QString userId;
  try {
    const auto stored = co_await AuthStorage::getUserId();
    userId = stored.value_or(QString()).trimmed();
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("app_link.qr_user"));
  }
  if (!alive) co_return;
  if (userId.isEmpty()) {
    QrLoginService::clearPendingApproval();
    co_return;
  }
  const quint64 epoch = AuthStorage::epoch();
  // The account that just signed in is the one the other screen would get,
  // so the user confirms it by name first.
  const auto name = co_await QrLoginService::accountDisplayName(userId);
  auto* context = dynamic_cast<QWidget*>(AppNavigator::key());
  const bool confirmed = co_await QrApprovalPrompt::ask(context, name);
  if (!alive) co_return;
  if (!confirmed || AuthStorage::epoch() != epoch) {
    QrLoginService::clearPendingApproval();
    co_return;
  }
  // The five minutes may have run out while the question was open.
  if (QrLoginService::readPendingApproval() != sid) {
    QrLoginService::clearPendingApproval();
    MessageService::show(QStringLiteral("That sign-in request expired — please scan again."));
    co_return;
  }
  QrLoginService::clearPendingApproval();
  QString message = QStringLiteral("Signed in your other device.");
  try {
    co_await QrLoginService::approve(*sid);
  } catch (const ApiException& e) {
    if (e.status() == 409)
      message = QStringLiteral("That sign-in request was already handled.");
    else if (e.status() == 404)
      message = QStringLiteral("That sign-in request expired — please scan again.");
    else
      message = QStringLiteral("Couldn't approve the other device — please try again.");
  } catch (...) {
    // Any other failure is shown as one the user can retry.
    message = QStringLiteral("Couldn't approve the other device — please try again.");
  }
  MessageService::show(message);
}
