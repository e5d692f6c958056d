#include "features/messages/services/inbox_unread_total.h"

#include "core/app_root/account_session.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/services/realtime/unread_service.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/messages/data/chat_notification_prefs.h"

#include <QPointer>

#include <exception>

namespace {

// Enough for any inbox a person keeps; a server that pages forever stops here.
constexpr int kMaxPages = 50;

}  // namespace

QCoro::Task<InboxUnreadTotal::Counts> InboxUnreadTotal::stored(QString userId) {
  Counts counts;
  if (userId.isEmpty()) co_return counts;
  try {
    counts = co_await ChatLocalDb::getUnreadCounts(userId);
  } catch (const std::exception&) {
    // No stored counts: the server's follow.
  }
  co_return counts;
}

QCoro::Task<std::optional<InboxList::Inbox>> InboxUnreadTotal::server(QString userId) {
  std::optional<InboxList::Inbox> read;
  if (userId.isEmpty()) co_return read;
  InboxList::Inbox inbox;
  try {
    for (int page = 0; page < kMaxPages && inbox.hasMore; ++page) {
      ApiRequestOptions options;
      options.query = {{QStringLiteral("userId"), userId},
                       {QStringLiteral("from"), QString::number(inbox.offset)},
                       {QStringLiteral("to"), QString::number(inbox.offset + InboxList::pageSize - 1)}};
      options.reportFailures = false;
      const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/DirectMessage/conversations"), std::move(options));
      const InboxList::Page one = InboxList::parsePage(answer.data);
      const int before = inbox.offset;
      (void)InboxList::applyPage(inbox, one, page == 0, userId);
      if (inbox.offset == before) break;
    }
    read = std::move(inbox);
  } catch (const std::exception&) {
    // The badge keeps what it has; the messages page reads again when opened.
  }
  co_return read;
}

InboxUnreadTotal::Counts InboxUnreadTotal::overlay(Counts counts, const Counts& over) {
  for (auto it = over.cbegin(); it != over.cend(); ++it) counts.insert(it.key(), it.value());
  return counts;
}

QCoro::Task<std::optional<int>> InboxUnreadTotal::fetch(QString userId) {
  std::optional<int> total;
  const Counts kept = co_await stored(userId);
  const std::optional<InboxList::Inbox> fresh = co_await server(userId);
  if (fresh) total = ChatNotificationPrefs::instance().badgeTotal(overlay(kept, fresh->unreadCounts));
  co_return total;
}

QCoro::Task<> InboxUnreadTotal::publish() {
  const QPointer<AccountSession> session(AccountSession::currentIfAny());
  const AuthSession auth = co_await AuthStorage::read();
  if (!session) co_return;
  const QString userId = auth.userId.value_or(QString());
  // Another account's answer counts for nobody.
  const auto stillOurs = [&session] { return session && session == AccountSession::currentIfAny(); };
  const Counts kept = co_await stored(userId);
  if (!stillOurs()) co_return;
  UnreadService& unread = UnreadService::instance();
  if (!kept.isEmpty()) unread.setDmCount(ChatNotificationPrefs::instance().badgeTotal(kept));
  const quint64 totals = unread.dmTotalsSet();
  const std::optional<InboxList::Inbox> fresh = co_await server(userId);
  if (!stillOurs() || !fresh) co_return;
  // The messages page counted meanwhile, from the same sources and newer. A
  // message heard live meanwhile is no such count: the server's is the badge's.
  if (UnreadService::instance().dmTotalsSet() != totals) co_return;
  UnreadService::instance().setDmCount(ChatNotificationPrefs::instance().badgeTotal(overlay(kept, fresh->unreadCounts)));
}
