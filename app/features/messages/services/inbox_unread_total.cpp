#include "features/messages/services/inbox_unread_total.h"

#include "core/app_root/account_session.h"
#include "core/services/realtime/unread_service.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/messages/data/chat_notification_prefs.h"
#include "features/messages/domain/inbox_list.h"

#include <QPointer>

#include <exception>

QCoro::Task<std::optional<int>> InboxUnreadTotal::fetch(QString userId) {
  std::optional<int> total;
  if (userId.isEmpty()) co_return total;
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), userId},
                   {QStringLiteral("from"), QStringLiteral("0")},
                   {QStringLiteral("to"), QString::number(InboxList::pageSize - 1)}};
  options.reportFailures = false;
  try {
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/DirectMessage/conversations"), std::move(options));
    InboxList::Inbox inbox;
    (void)InboxList::applyPage(inbox, InboxList::parsePage(answer.data), true, userId);
    total = ChatNotificationPrefs::instance().badgeTotal(inbox.unreadCounts);
  } catch (const std::exception&) {
    // The badge keeps what it has; the messages page reads again when opened.
  }
  co_return total;
}

QCoro::Task<> InboxUnreadTotal::publish() {
  const QPointer<AccountSession> session(AccountSession::currentIfAny());
  const AuthSession stored = co_await AuthStorage::read();
  if (!session) co_return;
  const std::optional<int> total = co_await fetch(stored.userId.value_or(QString()));
  // Another account's answer counts for nobody.
  if (!session || session != AccountSession::currentIfAny() || !total) co_return;
  UnreadService::instance().setDmCount(*total);
}
