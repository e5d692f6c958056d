#include "features/messages/presentation/screens/chat_thread_opener.h"

#include "core/runtime/async.h"
#include "core/services/calls/call_history_store.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/message_service.h"
#include "features/messages/data/chat_notification_prefs.h"
#include "features/messages/data/chat_organiser.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_text_markup.h"
#include "features/messages/presentation/controller/chat_thread_session.h"
#include "features/messages/presentation/controller/messages_home_controller.h"
#include "features/messages/presentation/screens/chat_thread_screen.h"
#include "l10n/app_localizations.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

#include <memory>

ChatThreadOpener::ChatThreadOpener(MessagesHomeController* inbox, QWidget* screen)
    : QObject(screen),
      m_inbox(inbox),
      m_screen(screen),
      m_thread(new ChatThreadController(this)),
      m_session(new ChatThreadSession(inbox, m_thread, screen)) {
  ChatThreadController::Ports ports;
  ports.pushThreadRoute = [this] { pushPage(); };
  ports.dismissThreadRoute = [this] { dismissPage(); };
  m_thread->setPorts(std::move(ports));
  connect(inbox, &MessagesHomeController::chatOpened, this, [this](const QVariantMap& entry) {
    fireAndForget(m_thread->open(entry), QStringLiteral("thread.open"));
  });
  connect(inbox, &MessagesHomeController::threadSyncRequested, this,
          [this] { fireAndForget(m_thread->catchUp(), QStringLiteral("thread.catchUp")); });
  connect(m_thread, &ChatThreadController::closed, this, [this] {
    if (m_inbox) m_inbox->closeChat();
  });
}

void ChatThreadOpener::show(const QString& text) const { MessageService::show(text); }

void ChatThreadOpener::openPlaceholder(const QString& route) const {
  if (Navigator* nav = m_screen ? Navigator::of(m_screen) : nullptr)
    fireAndForget([](QPointer<Navigator> n, QString r) -> QCoro::Task<> {
      if (n) (void)co_await n->push(r);
    }(nav, route), QStringLiteral("thread.menu"));
}

void ChatThreadOpener::pushPage() {
  Navigator* nav = m_screen ? Navigator::of(m_screen) : nullptr;
  if (!nav) return;  // a screen outside the window (tests) shows no page
  const QVariantMap args{{QStringLiteral("host"), QVariant::fromValue(std::make_shared<ChatThreadHost>(host()))}};
  fireAndForget(
      [](QPointer<Navigator> n, QVariantMap a, QPointer<ChatThreadController> t) -> QCoro::Task<> {
        if (!n) co_return;
        (void)co_await n->push(QString::fromLatin1(ChatThreadScreen::route), a);
        if (t) t->threadRouteCompleted();
      }(nav, args, m_thread),
      QStringLiteral("thread.page"));
}

void ChatThreadOpener::dismissPage() {
  Navigator* nav = m_screen ? Navigator::of(m_screen) : nullptr;
  if (!nav) return;
  // Only the thread page goes: a dialog above it stops the pops.
  while (nav->currentRoute() && nav->currentRoute()->name() == QLatin1String(ChatThreadScreen::route))
    if (!nav->pop()) break;
}

QString ChatThreadOpener::copyText(const QVariantList& rows) {
  QStringList lines;
  for (const QVariant& v : rows) {
    const QString body = stripMessageMarkup(DmRow::text(v.toMap().value(QStringLiteral("body")))).trimmed();
    if (!body.isEmpty()) lines << body;
  }
  return lines.join(QLatin1Char('\n'));
}

ChatThreadHost ChatThreadOpener::host() const {
  ChatThreadHost h;
  h.thread = m_thread;
  h.myUserId = m_inbox ? m_inbox->userId() : QString();
  const QPointer<ChatThreadController> thread(m_thread);
  const QPointer<const ChatThreadOpener> self(this);
  h.displayName = [thread] {
    const QString name = thread ? thread->displayName() : QString();
    return name.isEmpty() ? AppLocalizations::of(nullptr).msgUserFallback() : name;
  };
  // Through the Messages screen, which logs the call and shows it.
  const QPointer<MessagesHomeController> inbox(m_inbox);
  const auto call = [thread, inbox](bool video) {
    if (thread && inbox && !thread->peerId().isEmpty()) inbox->startCall(thread->peerId(), video);
  };
  h.onVoiceCall = [call] { call(false); };
  h.onVideoCall = [call] { call(true); };
  h.callLogs = [] { return CallHistoryLog::toMaps(CallHistoryStore::instance().logs().value()); };
  h.onCallRecord = [thread, inbox] {
    if (thread && inbox && !thread->peerId().isEmpty()) inbox->offerCallBack(thread->peerId(), thread->displayName());
  };
  h.onCopySelected = [](QVariantList rows) {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(copyText(rows));
  };
  h.menuActions = [self, thread]() -> QList<ThreadMenuEntry> {
    const AppLocalizations& t = AppLocalizations::of(nullptr);
    const QString peer = thread ? thread->peerId() : QString();
    const auto open = [self](const char* route) {
      return [self, route] {
        if (self) self->openPlaceholder(QString::fromLatin1(route));
      };
    };
    const bool archived = !peer.isEmpty() && ChatOrganiser::isArchived(peer);
    return {
        {QStringLiteral("thread-menu-profile"), t.msgMenuViewProfile(), false, open("/dashboard/messages/profile")},
        {QStringLiteral("thread-menu-starred"), t.msgMenuViewStarred(), false, open("/dashboard/messages/starred")},
        {QStringLiteral("thread-menu-search"), t.msgFeatMenuSearchInChat(), false, open("/dashboard/messages/search")},
        {QStringLiteral("thread-menu-media"), t.msgFeatMenuSharedMedia(), false, open("/dashboard/messages/media")},
        {ChatNotificationPrefs::isMuted(peer) ? QStringLiteral("thread-menu-notifications-muted")
                                              : QStringLiteral("thread-menu-notifications"),
         t.msgFeatMenuNotifications(), false, open("/dashboard/messages/notifications")},
        {QStringLiteral("thread-menu-disappearing"), t.msgFeatMenuDisappearing(), false,
         open("/dashboard/messages/disappearing")},
        {QStringLiteral("thread-menu-archive"), archived ? t.msgFeatMenuUnarchive() : t.msgFeatMenuArchive(), false,
         [self, thread, peer, archived] {
           if (!self || peer.isEmpty()) return;
           const AppLocalizations& texts = AppLocalizations::of(nullptr);
           if (archived) {
             ChatOrganiser::unarchive(peer);
             self->show(texts.msgFeatArchiveRestoredToast());
             return;
           }
           ChatOrganiser::archive(peer);
           self->show(texts.msgFeatArchivedToast());
           if (thread) thread->close();
         }},
        {QStringLiteral("thread-menu-delete"), t.msgMenuDeleteChat(), true,
         [self, thread, peer] {
           if (!self || !self->m_inbox || peer.isEmpty()) return;
           QVariantMap entry{{QStringLiteral("userId"), peer},
                             {QStringLiteral("displayName"), thread ? thread->displayName() : QString()}};
           for (const QVariant& v : self->m_inbox->conversations())
             if (DmRow::text(v.toMap().value(QStringLiteral("userId"))) == peer) entry = v.toMap();
           fireAndForget(self->m_inbox->confirmConversationDeletion(entry), QStringLiteral("thread.deleteChat"));
         }},
    };
  };
  if (m_session) m_session->fillHost(h);
  return h;
}
