#include "features/messages/presentation/screens/chat_thread_opener.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "features/calls/services/call_history_store.h"
#include "core/services/realtime/unread_service.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/message_service.h"
#include "features/messages/data/chat_notification_prefs.h"
#include "features/messages/data/chat_organiser.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_text_markup.h"
#include "features/messages/presentation/controller/call_surface_controller.h"
#include "features/messages/presentation/controller/calls_tab_controller.h"
#include "features/messages/presentation/controller/chat_thread_session.h"
#include "features/messages/presentation/controller/dm_live_events.h"
#include "features/messages/presentation/controller/messages_home_controller.h"
#include "features/messages/presentation/screens/chat_search_screen.h"
#include "features/messages/presentation/screens/chat_shared_media_screen.h"
#include "features/messages/presentation/screens/chat_organisation_routes.h"
#include "features/messages/presentation/screens/chat_thread_screen.h"
#include "features/messages/presentation/screens/messages_home_screen.h"
#include "features/messages/presentation/widgets/call_surface_view.h"
#include "features/messages/presentation/widgets/chat_thread_header.h"
#include "features/messages/presentation/widgets/people_dialog_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QStringList>

#include <memory>

ChatThreadOpener::ChatThreadOpener(MessagesHomeController* inbox, QWidget* screen)
    : QObject(screen),
      m_inbox(inbox),
      m_screen(screen),
      m_thread(new ChatThreadController(this)),
      m_session(new ChatThreadSession(inbox, m_thread, screen)),
      m_callChanged(new ChangeNotifier(this)) {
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
  // A message found by a search or chosen among the starred comes into view.
  const auto scrollTo = [this](const QString& id) {
    if (m_page && !id.isEmpty()) m_page->scrollToMessage(id);
  };
  if (auto* home = qobject_cast<MessagesHomeScreen*>(screen))
    connect(home, &MessagesHomeScreen::scrollToMessageRequested, this, scrollTo);
  else
    connect(inbox, &MessagesHomeController::scrollToMessageRequested, this, scrollTo);
}

void ChatThreadOpener::show(const QString& text) const { MessageService::show(text); }

void ChatThreadOpener::setCalls(CallSurfaceView* surface, CallsTabController* callsTab) {
  m_callSurface = surface;
  m_callsTab = callsTab;
  if (surface)
    connect(&surface->controller(), &CallSurfaceController::changed, m_callChanged, &ChangeNotifier::notifyListeners);
  m_callChanged->notifyListeners();
}

std::shared_ptr<ThreadCallHost> ChatThreadOpener::callHost() const {
  auto host = std::make_shared<ThreadCallHost>();
  const QPointer<CallSurfaceView> surface(m_callSurface);
  host->changed = m_callChanged;
  host->holdsThread = [surface] {
    if (!surface) return false;
    const CallSurfaceController& calls = surface->controller();
    return calls.showsLiveCall() || calls.shouldShowInAppIncoming();
  };
  host->makePage = [surface]() -> QWidget* { return surface ? new CallSurfaceView(&surface->controller(), nullptr) : nullptr; };
  host->minimize = [surface] {
    if (surface) surface->controller().minimizeCall();
  };
  return host;
}

void ChatThreadOpener::openPlaceholder(const QString& route, std::function<void()> then) const {
  const QPointer<const ChatThreadOpener> self(this);
  if (Navigator* nav = m_screen ? Navigator::of(m_screen) : nullptr)
    fireAndForget([](QPointer<Navigator> n, QString r, QPointer<const ChatThreadOpener> o, std::function<void()> after) -> QCoro::Task<> {
      if (!n) co_return;
      (void)co_await n->push(r);
      if (o && after) after();
    }(nav, route, self, std::move(then)), QStringLiteral("thread.menu"));
}

void ChatThreadOpener::openSearch() const {
  Navigator* nav = m_screen ? Navigator::of(m_screen) : nullptr;
  if (!nav || !m_thread || !m_thread->isOpen()) return;
  auto handoff = std::make_shared<ChatSearchHandoff>();
  handoff->userId = m_inbox ? m_inbox->userId() : QString();
  const QPointer<ChatThreadController> thread(m_thread);
  const QString peer = m_thread->peerId();
  handoff->resolveName = [thread, peer](QString id) {
    if (thread && id == peer && !thread->displayName().isEmpty()) return thread->displayName();
    return id;
  };
  handoff->chatId = peer;
  handoff->title = m_thread->displayName();
  RouteTarget target;
  target.screen = QString::fromLatin1(ChatSearchScreen::screenName);
  target.settings = RouteSettings{QStringLiteral("/dashboard/messages/search"), QVariant()};
  target.input = QVariant::fromValue(handoff);
  const QPointer<const ChatThreadOpener> self(this);
  fireAndForget(
      [](QPointer<Navigator> n, std::unique_ptr<Route> route, QPointer<const ChatThreadOpener> o) -> QCoro::Task<> {
        if (!n) co_return;
        const QVariant answer = co_await n->pushRoute(std::move(route));
        if (!o || !answer.canConvert<ChatSearchResult>()) co_return;
        const QString id = answer.value<ChatSearchResult>().messageId;
        if (!id.isEmpty() && o->m_page) o->m_page->scrollToMessage(id);
      }(nav, AppRoutes::build(target), self),
      QStringLiteral("thread.search"));
}

void ChatThreadOpener::openSharedMedia() const {
  Navigator* nav = m_screen ? Navigator::of(m_screen) : nullptr;
  if (!nav || !m_thread || !m_thread->isOpen()) return;
  RouteTarget target;
  target.screen = QString::fromLatin1(ChatSharedMediaScreen::screenName);
  target.settings = RouteSettings{QStringLiteral("/dashboard/messages/media"), QVariant()};
  target.input = QVariantMap{{QStringLiteral("myUserId"), m_inbox ? m_inbox->userId() : QString()},
                             {QStringLiteral("peerUserId"), m_thread->peerId()},
                             {QStringLiteral("peerName"), m_thread->displayName()}};
  const QPointer<const ChatThreadOpener> self(this);
  fireAndForget(
      [](QPointer<Navigator> n, std::unique_ptr<Route> route, QPointer<const ChatThreadOpener> o) -> QCoro::Task<> {
        if (!n) co_return;
        const QVariant answer = co_await n->pushRoute(std::move(route));
        const QString id = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
        if (o && !id.isEmpty() && o->m_page) o->m_page->scrollToMessage(id);
      }(nav, AppRoutes::build(target), self),
      QStringLiteral("thread.media"));
}

void ChatThreadOpener::openPage(const QString& screen, const QString& route, const QVariant& input,
                                std::function<void()> then) const {
  const QPointer<const ChatThreadOpener> self(this);
  Navigator* nav = m_screen ? Navigator::of(m_screen) : nullptr;
  if (!nav) return;
  RouteTarget target;
  target.screen = screen;
  target.settings = RouteSettings{route, QVariant()};
  target.input = input;
  const QPointer<Navigator> guard(nav);
  fireAndForget([](QPointer<Navigator> n, RouteTarget t, QPointer<const ChatThreadOpener> o, std::function<void()> after) -> QCoro::Task<> {
    if (!n) co_return;
    std::unique_ptr<Route> page = AppRoutes::build(t);
    (void)co_await n->pushRoute(std::move(page));
    if (o && after) after();
  }(guard, target, self, then), QStringLiteral("thread.menu"));
}

void ChatThreadOpener::showProfile() const {
  if (!m_thread || !m_thread->isOpen() || !m_screen) return;
  const QVariantMap entry = m_thread->entry();
  const QString name = m_thread->displayName().isEmpty() ? AppLocalizations::of(nullptr).text(tx::msgUserFallback) : m_thread->displayName();
  const QString email = DmRow::text(entry.value(QStringLiteral("email"))).trimmed();
  std::optional<DmPresence> presence;
  if (m_session && m_session->live()) presence = m_session->live()->presenceOf(m_thread->peerId());
  const ChatThreadSubtitle line = chatThreadSubtitle(presence, false, Clock::instance().nowUtc());
  const QString status = line.kind == ChatThreadSubtitleKind::presence ? line.text : QString();
  auto sheet = HalvixBottomSheet::show<QVariant>(
      m_screen,
      [name, email, status](const HalvixOverlayPresenter::Close&) -> QWidget* {
        const HalvixColors c = hv(nullptr);
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("thread-profile-sheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 16);
        column->setSpacing(6);
        column->addWidget(new PeopleAvatar(name, 80, box), 0, Qt::AlignHCenter);
        const auto add = [box, column](const char* key, const QString& text, const QColor& color, bool bold) {
          auto* label = new QLabel(text, box);
          label->setObjectName(QLatin1String(key));
          label->setTextFormat(Qt::PlainText);
          label->setAlignment(Qt::AlignHCenter);
          QFont f = label->font();
          HalvixTextScale::apply(f, bold ? 18 : 14);
          f.setBold(bold);
          label->setFont(f);
          label->setStyleSheet(QStringLiteral("color: %1").arg(color.name()));
          column->addWidget(label);
        };
        add("thread-profile-name", name, c.text, true);
        if (!email.isEmpty()) add("thread-profile-email", email, c.textMuted, false);
        if (!status.isEmpty())
          add("thread-profile-presence", status, status == HalvixTexts::current().text(tx::msgPresenceOnline) ? c.online : c.textMuted, false);
        return box;
      },
      QString());
  fireAndForget([](QCoro::Task<std::optional<QVariant>> shown) -> QCoro::Task<> { (void)co_await std::move(shown); }(std::move(sheet)),
                QStringLiteral("thread.profile"));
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
    return name.isEmpty() ? AppLocalizations::of(nullptr).text(tx::msgUserFallback) : name;
  };
  // Through the Messages screen, which logs the call and shows it.
  const QPointer<MessagesHomeController> inbox(m_inbox);
  const auto call = [thread, inbox](bool video) {
    if (thread && inbox && !thread->peerId().isEmpty()) inbox->startCall(thread->peerId(), video);
  };
  h.onVoiceCall = [call] { call(false); };
  h.onVideoCall = [call] { call(true); };
  h.callLogs = [] { return CallHistoryLog::toMaps(CallHistoryStore::instance().logs().value()); };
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
    const bool archived = !peer.isEmpty() && ChatOrganiser::instance().isArchived(peer);
    const bool muted = !peer.isEmpty() && ChatNotificationPrefs::instance().isMuted(peer);
    using Icon = ThreadMenuIcon;
    return {
        {QStringLiteral("thread-menu-profile"), t.text(tx::msgMenuViewProfile), false,
         [self] {
           if (self) self->showProfile();
         },
         Icon::profile},
        {QStringLiteral("thread-menu-starred"), t.text(tx::msgMenuViewStarred), false,
         [self] {
           // Back in the inbox, which shows the starred messages.
           if (self && self->m_openStarred) self->m_openStarred();
         },
         Icon::starred},
        {QStringLiteral("thread-menu-search"), t.text(tx::msgFeatMenuSearchInChat), false,
         [self] {
           if (self) self->openSearch();
         },
         Icon::search},
        {QStringLiteral("thread-menu-media"), t.text(tx::msgFeatMenuSharedMedia), false,
         [self] {
           if (self) self->openSharedMedia();
         },
         Icon::media},
        {muted ? QStringLiteral("thread-menu-notifications-muted") : QStringLiteral("thread-menu-notifications"),
         t.text(tx::msgFeatMenuNotifications), false,
         [self] {
           if (!self) return;
           // A chat muted or unmuted there counts in the app's total, or no longer.
           const QVariantMap input{{QStringLiteral("conversationId"), self->m_thread ? self->m_thread->peerId() : QString()},
                                   {QStringLiteral("displayName"), self->m_thread ? self->m_thread->displayName() : QString()},
                                   {QStringLiteral("isGroup"), self->m_thread && self->m_thread->entry().value(QStringLiteral("isGroup")).toBool()}};
           self->openPage(QString::fromLatin1(ChatOrganisationRoutes::notificationsScreen),
                          QString::fromLatin1(ChatOrganisationRoutes::notificationsRoute), input, [self] {
             if (self && self->m_inbox)
               UnreadService::instance().setDmCount(ChatNotificationPrefs::instance().badgeTotal(self->m_inbox->unreadCounts()));
           });
         },
         muted ? Icon::bellOff : Icon::bell},
        {QStringLiteral("thread-menu-disappearing"), t.text(tx::msgFeatMenuDisappearing), false,
         [self, thread] {
           if (!self) return;
           // Rows already past a shortened timer go once the settings close.
           const QVariantMap input{{QStringLiteral("userId"), self->m_inbox ? self->m_inbox->userId() : QString()},
                                   {QStringLiteral("conversationId"), thread ? thread->peerId() : QString()},
                                   {QStringLiteral("displayName"), thread ? thread->displayName() : QString()},
                                   {QStringLiteral("defaultMode"), false}};
           self->openPage(QString::fromLatin1(ChatOrganisationRoutes::disappearingScreen),
                          QString::fromLatin1(ChatOrganisationRoutes::disappearingRoute), input, [thread] {
             if (thread) fireAndForget(thread->applyDisappearingTimer(), QStringLiteral("thread.disappearing"));
           });
         },
         Icon::timer},
        {QStringLiteral("thread-menu-archive"), archived ? t.text(tx::msgFeatMenuUnarchive) : t.text(tx::msgFeatMenuArchive), false,
         [self, thread, peer, archived, session = SessionGuard()] {
           // A menu drawn for another account changes nothing of this one's.
           if (!self || peer.isEmpty() || !session) return;
           const AppLocalizations& texts = AppLocalizations::of(nullptr);
           if (archived) {
             ChatOrganiser::instance().unarchive(peer);
             self->show(texts.text(tx::msgFeatArchiveRestoredToast));
             return;
           }
           ChatOrganiser::instance().archive(peer);
           self->show(texts.text(tx::msgFeatArchivedToast));
           if (thread) thread->close();
         },
         archived ? Icon::unarchive : Icon::archive},
        {QStringLiteral("thread-menu-delete"), t.text(tx::msgMenuDeleteChat), true,
         [self, thread, peer] {
           if (!self || !self->m_inbox || peer.isEmpty()) return;
           QVariantMap entry{{QStringLiteral("userId"), peer},
                             {QStringLiteral("displayName"), thread ? thread->displayName() : QString()}};
           for (const QVariant& v : self->m_inbox->conversations())
             if (DmRow::text(v.toMap().value(QStringLiteral("userId"))) == peer) entry = v.toMap();
           fireAndForget(self->m_inbox->confirmConversationDeletion(entry), QStringLiteral("thread.deleteChat"));
         },
         Icon::bin},
    };
  };
  h.onOpenProfile = [self] {
    if (self) self->showProfile();
  };
  const QPointer<CallSurfaceView> surface(m_callSurface);
  const QPointer<CallsTabController> callsTab(m_callsTab);
  h.callChanged = m_callChanged;
  h.callHoldsThread = [surface] {
    if (!surface) return false;
    const CallSurfaceController& calls = surface->controller();
    return calls.showsLiveCall() || calls.shouldShowInAppIncoming();
  };
  h.makeCallPage = [surface]() -> QWidget* { return surface ? new CallSurfaceView(&surface->controller(), nullptr) : nullptr; };
  h.onMinimizeCall = [surface] {
    if (surface) surface->controller().minimizeCall();
  };
  h.onCallRecord = [surface](QVariantMap call) {
    if (surface)
      surface->showCallTypeDialog(DmRow::text(call.value(QStringLiteral("peerId"))),
                                  DmRow::text(call.value(QStringLiteral("peerLabel"))));
  };
  h.onCallRecordMenu = [callsTab](QVariantMap call, QPoint globalPos) {
    if (!callsTab) return;
    const QString id = DmRow::text(call.value(QStringLiteral("id")));
    std::optional<CallHistoryLog> log;
    for (const CallHistoryLog& l : CallHistoryStore::instance().logs().value())
      if (l.id == id) log = l;
    if (!log) return;
    auto* menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("thread-call-menu"));
    QAction* remove = menu->addAction(AppLocalizations::of(nullptr).text(tx::commonDelete));
    remove->setObjectName(QStringLiteral("thread-call-delete"));
    QObject::connect(remove, &QAction::triggered, menu, [callsTab, log] {
      if (callsTab) fireAndForget(callsTab->deleteCallLogGroup(*log), QStringLiteral("thread.callDelete"));
    });
    menu->popup(globalPos);
  };
  if (m_session) m_session->fillHost(h);
  // The page the thread shows on, which a search's hit scrolls.
  h.attachScreen = [self, attach = std::move(h.attachScreen)](ChatThreadScreen* page) {
    if (attach) attach(page);
    if (self) self->m_page = page;
  };
  return h;
}
