#include "features/messages/presentation/screens/messages_home_screen.h"

#include "core/app_root/account_session.h"
#include "core/di/layer_port.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_list_keys.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/services/chat_db/chat_local_db.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/utils/clock_text.h"
#include "core/shared/widgets/hv_connection_banner.h"
#include "core/shared/widgets/hv_conversation_header.h"
#include "core/shared/widgets/moderation_actions.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "features/messages/data/chat_organiser.h"
#include "features/messages/presentation/controller/messages_home_handoffs.h"
#include "features/messages/presentation/controller/chat_thread_session.h"
#include "features/messages/presentation/controller/dm_voice_sender.h"
#include "features/messages/presentation/screens/chat_thread_opener.h"
#include "features/messages/presentation/screens/video_note_recorder_screen.h"
#include "features/messages/presentation/screens/voice_note_recorder_screen.h"
#include "features/messages/presentation/widgets/call_surface_view.h"
#include "features/messages/services/inbox_assistant.h"
#include "features/messages/presentation/widgets/calls_tab_view.h"
#include "features/messages/presentation/widgets/conversation_tile_delegate.h"
#include "features/messages/presentation/widgets/inbox_list_model.h"
#include "features/messages/presentation/widgets/inbox_list_view.h"
#include "features/messages/presentation/widgets/messages_home_dialogs.h"
#include "features/messages/presentation/widgets/nearby_peers_section.h"
#include "features/messages/presentation/widgets/new_call_dialog.h"
#include "features/messages/presentation/widgets/new_conversation_dialog.h"
#include "features/messages/services/avatar_loader.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"
#include "l10n/keys/nav.h"
#include "l10n/keys/notif.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLinearGradient>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const AppLocalizations& textsFor(const QWidget* w) { return AppLocalizationScope::instance().current(w); }

// A plain page of the sidebar's sections that are not built into this screen.
class PanelBackground final : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), hv(this).surface);
  }
};

// The sidebar's column in the wide layout: its one free pixel on the inner
// edge is the divider line.
class DividedColumn final : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), hv(this).border);
  }
};

class Scrim final : public QWidget {
public:
  using QWidget::QWidget;
  std::function<void()> onPressed;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor c = hv(this).scrim;
    c.setAlphaF(std::min<qreal>(c.alphaF(), 0.45));
    p.fillRect(rect(), c);
  }
  void mousePressEvent(QMouseEvent*) override {
    if (onPressed) onPressed();
  }
};

// The loading page's rows of placeholders, a picture and two lines each,
// painted by one widget with one shimmer running while it shows.
class InboxSkeleton final : public QWidget {
public:
  explicit InboxSkeleton(QWidget* parent) : QWidget(parent), m_tick(this) {
    m_clock.start();
    // The shimmer keeps running with reduced motion: it carries meaning (loading).
    m_tick.setInterval(16);
    connect(&m_tick, &QTimer::timeout, this, [this] { update(bones()); });
    HalvixContext::onThemeChanged(this, [this] { update(); });
  }
  // Room for every row, as the rows would ask for laid out one by one.
  QSize minimumSizeHint() const override {
    return QSize(2 * margin + picture + 12 + 160, 2 * margin + rows * (picture + rowGap) - rowGap);
  }
  QSize sizeHint() const override { return minimumSizeHint(); }

protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    m_tick.start();
  }
  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    m_tick.stop();
  }
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    const qreal v = std::fmod(m_clock.elapsed() / 1200.0, 1.0);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int row = 0; row < rows; ++row) {
      const int top = margin + row * (picture + rowGap);
      const int linesLeft = margin + picture + 12;
      const int linesWidth = std::max(1, width() - margin - linesLeft);
      bone(p, c, v, QRect(margin, top, picture, picture), picture / 2);
      // The two lines sit in the picture's height with equal room around them.
      bone(p, c, v, QRect(linesLeft, top + 2, linesWidth, 14), 7);
      bone(p, c, v, QRect(linesLeft, top + 2 + 14 + 8 + 2, std::min(160, linesWidth), 12), 6);
    }
  }

private:
  static constexpr int rows = 7;
  static constexpr int margin = 16;
  static constexpr int picture = 40;
  static constexpr int rowGap = 14;

  // A placeholder at its place in the reading order, its shine sweeping across it.
  void bone(QPainter& p, const HalvixColors& c, qreal v, const QRect& logical, qreal radius) const {
    const QRectF r = QStyle::visualRect(layoutDirection(), rect(), logical);
    const auto at = [&r](qreal alignment) { return r.left() + (alignment + 1) / 2 * r.width(); };
    QLinearGradient g(QPointF(at(-1 - 2 * (1 - v)), 0), QPointF(at(2 * v + 1), 0));
    g.setColorAt(0, c.surfaceAlt);
    g.setColorAt(0.5, c.border);
    g.setColorAt(1, c.surfaceAlt);
    p.fillPath(HalvixPaint::roundedRect(r, radius), g);
  }
  QRect bones() const {
    return QRect(margin, margin, width() - 2 * margin, rows * (picture + rowGap) - rowGap);
  }

  QTimer m_tick;  // runs only while shown
  QElapsedTimer m_clock;
};

QLabel* plainLabel(const QString& key, QWidget* parent) {
  auto* label = new HalvixPlainLabel(parent);
  label->setObjectName(key);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

void styleMuted(QLabel* label) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, hv(label).textMuted);
  label->setPalette(pal);
}

}  // namespace

MessagesHomeScreen::MessagesHomeScreen(QVariantMap routeArguments, QWidget* parent, bool startNow) : QWidget(parent) {
  setObjectName(QStringLiteral("messages-home-screen"));
  const bool openAiStudio = routeArguments.value(QStringLiteral("viewMode")).toString() == QLatin1String("ai_chat");
  m_controller = new MessagesHomeController(std::move(routeArguments), this);
  m_avatars = new AvatarLoader(this);
  MessagesHomeController::Ports ports;
  const QPointer<MessagesHomeScreen> self(this);
  ports.replaceRoute = [self](const QString& target) {
    if (!self) return;
    if (Navigator* nav = Navigator::of(self))
      fireAndForget([](QPointer<Navigator> n, QString r) -> QCoro::Task<> {
        if (n) (void)co_await n->pushReplacement(r);
      }(nav, target), QStringLiteral("messages.replace"));
    else
      AppNavigator::goRoot(target);
  };
  m_dialogs = std::make_unique<MessagesHomeDialogs>(this);
  ports.prompt = m_dialogs.get();
  ports.pushScreen = [self](QString screen, QString name, QVariant input) -> QCoro::Task<QVariant> {
    Navigator* nav = self ? Navigator::of(self) : nullptr;
    if (!nav) co_return QVariant();
    // A group's page shows a call placed from it in its own place, as a
    // conversation's page does: when the call ends, the group is still there.
    if (screen == QLatin1String(MessagesHomeScreens::groupChat) && self->m_opener) {
      QVariantMap map = input.toMap();
      map.insert(QStringLiteral("callHost"), QVariant::fromValue(self->m_opener->callHost()));
      input = map;
    }
    RouteTarget target;
    target.screen = screen;
    target.settings = RouteSettings{name, QVariant()};
    if (input.isValid()) target.input = input;
    const QPointer<Navigator> guard(nav);
    const QVariant result = co_await guard->pushRoute(AppRoutes::build(target));
    co_return result;
  };
  ports.showNewMessageDialog = [self] {
    if (self) self->showNewMessageDialog();
  };
  ports.showNewCallDialog = [self] {
    if (self) self->showNewCallDialog();
  };
  // Calls go through the call surface, which logs them and shows them.
  ports.startCall = [self](QString peerId, bool video) {
    if (self && self->m_callSurface)
      fireAndForget(self->m_callSurface->controller().startCall(std::move(peerId), video),
                    QStringLiteral("messages.call.start"));
  };
  ports.pickAndStartGroupCall = [self](QVariantList candidates, bool video) {
    if (self && self->m_callSurface)
      fireAndForget(self->m_callSurface->controller().startGroupCallFromPicker(std::move(candidates), video),
                    QStringLiteral("messages.call.group"));
  };
  m_controller->setPorts(std::move(ports));
  // An opened conversation shows on the thread page.
  m_opener = new ChatThreadOpener(m_controller, this);
  m_opener->setOpenStarred([this] { selectSection(MessagesSidebarSection::starred); });
  connect(m_controller, &MessagesHomeController::chatDismissed, this, [this](const QString& peer) {
    if (m_opener->thread() && m_opener->thread()->peerId() == peer) m_opener->thread()->close();
  });
  connect(m_controller, &MessagesHomeController::lanRowArrived, this, [this](const QVariantMap& row) {
    ChatThreadController* thread = m_opener->thread();
    if (thread && thread->peerId() == row.value(QStringLiteral("from")).toString()) thread->addRow(row);
  });
  connect(m_controller, &MessagesHomeController::scrollToMessageRequested, this,
          &MessagesHomeScreen::scrollToMessageRequested);
  // A group named by the route ("openGroupId") opens on its own page.
  connect(m_controller, &MessagesHomeController::groupOpened, this, [this](const QString&, const QJsonObject& group) {
    fireAndForget(m_controller->openGroup(group), QStringLiteral("messages.openGroup"));
  });

  m_pages = new QStackedLayout(this);
  m_pages->setContentsMargins(0, 0, 0, 0);
  m_pages->addWidget(buildLoadingPage());

  // The normal page.
  m_body = new QWidget;
  m_body->setObjectName(QStringLiteral("messages-body"));
  m_row = new QHBoxLayout(m_body);
  m_row->setContentsMargins(0, 0, 0, 0);
  m_row->setSpacing(0);
  m_titleHost = new QWidget;
  m_titleHost->setObjectName(QStringLiteral("messages-title-host"));
  auto* titleRow = new QHBoxLayout(m_titleHost);
  titleRow->setContentsMargins(0, 0, 0, 0);

  DashboardScaffoldOptions options;
  options.titleWidget = m_titleHost;
  options.currentRoute = QString::fromLatin1(route);
  options.body = m_body;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  options.hideAccountAvatar = true;
  // Named, so it does not read as the page's own assistant beside it.
  auto* studioButton = new QToolButton;
  studioButton->setObjectName(QStringLiteral("messages-ai-studio"));
  studioButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  studioButton->setAutoRaise(true);
  studioButton->setCursor(Qt::PointingHandCursor);
  studioButton->setIconSize(QSize(18, 18));
  studioButton->setFixedHeight(36);
  connect(studioButton, &QToolButton::clicked, this, [self] {
    if (self) self->showAiStudio();
  });
  const auto styleStudioButton = [this, studioButton] {
    const HalvixColors c = hv(this);
    studioButton->setText(textsFor(this).text(tx::msgTitleAiStudio));
    // Named too where it shows its icon alone.
    studioButton->setToolTip(studioButton->text());
    studioButton->setAccessibleName(studioButton->text());
    studioButton->setIcon(NavGlyphs::icon(QStringLiteral("sparkle"), 18, c.accent));
    studioButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-weight: 600; padding: 0 10px; border: 1px solid %2;"
                                               " border-radius: 18px; }")
                                    .arg(c.accent.name(), c.border.name()));
  };
  HalvixContext::onThemeChanged(studioButton, styleStudioButton);
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, studioButton, styleStudioButton);
  m_aiStudioButton = studioButton;
  m_aiHistoryButton = HvConversationHeader::action(QStringLiteral("history"), QStringLiteral("messages-ai-history"), [self] {
    if (self) self->showChatRoomsDialog();
  }, textsFor(this).text(tx::msgChatHistoryTitle));
  options.actions = {HvConversationHeader::trailingActions(QStringLiteral("messages-home"), textsFor(this).text(tx::msgHome),
                                                           [] { AppNavigator::goRoot(QStringLiteral("/dashboard")); },
                                                           {m_aiStudioButton, m_aiHistoryButton})};
  options.onRefresh = [self] {
    if (self) fireAndForget(self->m_controller->loadPreviousChats(true), QStringLiteral("messages.refresh"));
  };
  // The frame is made in the page while its body is still empty, and the
  // body's parts inside it: a tree put into a page is styled again, widget
  // by widget, at each level it is put into.
  m_mainScaffold = new DashboardScaffold(std::move(options), this);
  m_sidebarColumn = new DividedColumn(m_body);
  m_sidebarColumn->setObjectName(QStringLiteral("messages-sidebar-column"));
  m_sidebarColumn->setFixedWidth(MessagesSidebar::columnWidth + 1);
  auto* sidebarColumnLayout = new QHBoxLayout(m_sidebarColumn);
  sidebarColumnLayout->setContentsMargins(0, 0, 1, 0);
  m_sidebar = new MessagesSidebar(m_sidebarColumn);
  sidebarColumnLayout->addWidget(m_sidebar);
  m_row->addWidget(m_sidebarColumn);

  m_content = new QStackedWidget(m_body);
  m_content->setObjectName(QStringLiteral("messages-content"));
  m_inboxColumn = buildInboxColumn();
  m_content->addWidget(m_inboxColumn);
  // The starred list and the calls tab are made when first shown; the call
  // history is read from the start, for the inbox's previews.
  m_callsTab = CallsTabView::inboxController(m_controller, this);
  // The assistant's mode; its hub connects now, whatever mode shows, and its
  // page is made when the mode is first shown.
  m_assistant = LayerPort<InboxAssistants>::current<NoInboxAssistants>().make(this);
  m_row->addWidget(m_content, 1);

  m_scrim = new Scrim(m_body);
  m_scrim->setObjectName(QStringLiteral("messages-drawer-scrim"));
  static_cast<Scrim*>(m_scrim)->onPressed = [this] { closeDrawer(); };
  m_scrim->hide();
  m_drawer = new PanelBackground(m_body);
  m_drawer->setObjectName(QStringLiteral("messages-sidebar-drawer"));
  m_drawer->setLayout(new QVBoxLayout);
  m_drawer->layout()->setContentsMargins(0, 0, 0, 0);
  m_drawer->hide();
  m_body->installEventFilter(this);

  m_pages->addWidget(m_mainScaffold);
  // Calls show over the whole screen, and over an open conversation's page.
  m_callSurface = CallSurfaceView::attach(this, m_controller, m_callsTab, [self](QString peerId, bool video) {
    return [](QPointer<MessagesHomeScreen> screen, QString peer, bool v) -> QCoro::Task<> {
      if (screen) co_await screen->recordNoteFor(std::move(peer), v);
    }(self, std::move(peerId), video);
  });
  m_opener->setCalls(m_callSurface, m_callsTab);

  connect(m_controller, &MessagesHomeController::changed, this, &MessagesHomeScreen::renderState);
  AccountSession::forEachSession(this, [this](AccountSession& session) {
    connect(&session.get<ChatOrganiser>().revision(), &ChangeNotifier::changed, this, &MessagesHomeScreen::renderFolderTabs);
  });
  connect(&AccountSession::events(), &AccountSessionEvents::began, this, &MessagesHomeScreen::renderFolderTabs);
  connect(m_avatars, &AvatarLoader::pictureReady, m_list->viewport(), qOverload<>(&QWidget::update));
  connect(m_sidebar, &MessagesSidebar::searchChanged, m_controller, &MessagesHomeController::setSearchQuery);
  connect(m_sidebar, &MessagesSidebar::sectionSelected, this, &MessagesHomeScreen::selectSection);
  connect(m_sidebar, &MessagesSidebar::accountRequested, this, [this] {
    closeDrawer();
    if (Navigator* nav = Navigator::of(this)) fireAndForget([](QPointer<Navigator> n) -> QCoro::Task<> {
        if (n) (void)co_await n->push(QStringLiteral("/dashboard/account"));
      }(nav), QStringLiteral("messages.account"));
  });
  connect(m_sidebar, &MessagesSidebar::newChatRequested, this, [this] {
    closeDrawer();
    m_controller->handlePlusPressed();
  });
  connect(m_sidebar, &MessagesSidebar::settingsRequested, this, [this] {
    closeDrawer();
    fireAndForget(m_controller->openMessageSettings(), QStringLiteral("messages.settings"));
  });

  m_narrow = width() < wideFrom;
  placeSidebar();
  // Colours that sit in style sheets and palettes follow the theme here.
  HalvixContext::onThemeChanged(this, [this] {
    m_renderedFolders.clear();
    renderState();
    update();
  });
  if (openAiStudio) m_controller->setViewMode(MessagesViewMode::aiChat);
  if (startNow) {
    m_controller->start();
    fireAndForget(m_assistant->start(), QStringLiteral("aiStudio.connect"));
  }
}

MessagesHomeScreen::~MessagesHomeScreen() {
  m_assistant->dispose();
  m_controller->dispose();
}

void MessagesHomeScreen::showAiStudio() {
  closeDrawer();
  m_showStarred = false;
  m_controller->closeChat();
  m_controller->setViewMode(MessagesViewMode::aiChat);
  renderState();
  // The studio opens ready to type into.
  if (m_aiPage)
    if (auto* input = m_aiPage->findChild<QWidget*>(QStringLiteral("ai-studio-input"))) input->setFocus(Qt::OtherFocusReason);
}

void MessagesHomeScreen::showChatRoomsDialog() {
  fireAndForget(m_assistant->showHistories(this), QStringLiteral("messages.aiHistory"));
}

QWidget* MessagesHomeScreen::buildLoadingPage() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  DashboardScaffoldOptions options;
  options.title = textsFor(this).text(tx::navMessages);
  options.currentRoute = QString::fromLatin1(route);
  options.body = body;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  options.hideAccountAvatar = true;
  options.actions = {HvConversationHeader::trailingActions(QStringLiteral("messages-home-loading"),
                                                           textsFor(this).text(tx::msgHome),
                                                           [] { AppNavigator::goRoot(QStringLiteral("/dashboard")); })};
  // Its frame first, as for the main page.
  m_loadingScaffold = new DashboardScaffold(std::move(options), this);
  column->addWidget(new HvConnectionBanner(false, QString(), nullptr, body));
  auto* bones = new InboxSkeleton(body);
  bones->setObjectName(QStringLiteral("messages-loading-skeleton"));
  column->addWidget(bones, 1);

  m_loadingScaffold->setObjectName(QStringLiteral("messages-home-loading-page"));
  return m_loadingScaffold;
}

QWidget* MessagesHomeScreen::buildInboxColumn() {
  auto* column = new QWidget(m_content);
  column->setObjectName(QStringLiteral("messages-inbox"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The slot follows the layout (the banner belongs to the narrow one) and the
  // banner inside it follows the connection: online, neither takes any room.
  m_bannerSlot = new QWidget(column);
  auto* slotLayout = new QVBoxLayout(m_bannerSlot);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  slotLayout->addWidget(new HvConnectionBanner(false, QString(), nullptr, m_bannerSlot));
  layout->addWidget(m_bannerSlot);
  layout->addWidget(new NearbyPeersSection(m_controller, column));

  auto* tabsScroll = new QScrollArea(column);
  tabsScroll->setObjectName(QStringLiteral("chat-folder-tabs"));
  tabsScroll->setFrameShape(QFrame::NoFrame);
  tabsScroll->setWidgetResizable(true);
  tabsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tabsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tabsScroll->setFixedHeight(48);
  tabsScroll->viewport()->setAutoFillBackground(false);
  auto* tabsInner = new QWidget;
  m_folderRow = new QHBoxLayout(tabsInner);
  m_folderRow->setContentsMargins(12, 8, 12, 4);
  m_folderRow->setSpacing(8);
  tabsScroll->setWidget(tabsInner);
  m_folderTabs = tabsScroll;
  layout->addWidget(m_folderTabs);

  m_inboxPages = new QStackedWidget(column);
  auto* spinnerHolder = new QWidget;
  auto* spinnerLayout = new QVBoxLayout(spinnerHolder);
  spinnerLayout->addStretch(1);
  auto* spinner = new HalvixSpinner(28, spinnerHolder);
  spinner->setObjectName(QStringLiteral("messages-first-page-spinner"));
  spinnerLayout->addWidget(spinner, 0, Qt::AlignHCenter);
  spinnerLayout->addStretch(1);
  m_inboxPages->addWidget(spinnerHolder);

  auto* inbox = new InboxListView(ConversationTileDelegate::tileHeight);
  // The list stands on the page's own colour.
  inbox->setBackdrop([inbox] { return hv(inbox).bg; });
  m_list = inbox;
  m_list->setObjectName(QStringLiteral("messages-inbox-list"));
  m_model = new InboxListModel(m_controller, this);
  m_delegate = new ConversationTileDelegate(m_list);
  m_delegate->setPictureSource([this](const QString& url) { return m_avatars->picture(url); });
  m_list->setModel(m_model);
  m_list->setItemDelegate(m_delegate);
  m_model->setSpokenText([this](const QModelIndex& index) { return m_delegate->spokenFor(index); });
  HalvixListKeys::attach(m_list, [this](const QModelIndex& index) { openEntry(index); });
  m_list->setUniformItemSizes(true);
  m_list->setSelectionMode(QAbstractItemView::NoSelection);
  m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setMouseTracking(true);
  m_list->viewport()->setAutoFillBackground(false);
  m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  m_inboxPages->addWidget(m_list);

  m_empty = plainLabel(QStringLiteral("messages-inbox-empty"), column);
  m_inboxPages->addWidget(m_empty);
  layout->addWidget(m_inboxPages, 1);

  m_moreSpinner = new HalvixSpinner(18, column);
  m_moreSpinner->setObjectName(QStringLiteral("messages-next-page-spinner"));
  layout->addWidget(m_moreSpinner, 0, Qt::AlignHCenter);

  connect(m_delegate, &ConversationTileDelegate::tileClicked, this, &MessagesHomeScreen::openEntry);
  connect(m_delegate, &ConversationTileDelegate::menuRequested, this, &MessagesHomeScreen::showTileMenu);
  QScrollBar* bar = m_list->verticalScrollBar();
  const auto scrolled = [this, bar] { m_controller->onListScrolled(bar->value(), bar->maximum()); };
  connect(bar, &QScrollBar::valueChanged, this, scrolled);
  connect(bar, &QScrollBar::rangeChanged, this, scrolled);
  return column;
}

QWidget* MessagesHomeScreen::starredPage() {
  if (m_starredPage) return m_starredPage;
  auto* page = new QWidget(m_content);
  page->setObjectName(QStringLiteral("messages-starred"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  m_starredPages = new QStackedWidget(page);
  auto* spinnerHolder = new QWidget;
  auto* spinnerLayout = new QVBoxLayout(spinnerHolder);
  spinnerLayout->addStretch(1);
  auto* spinner = new HalvixSpinner(28, spinnerHolder);
  spinner->setObjectName(QStringLiteral("messages-starred-spinner"));
  spinnerLayout->addWidget(spinner, 0, Qt::AlignHCenter);
  spinnerLayout->addStretch(1);
  m_starredPages->addWidget(spinnerHolder);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("messages-starred-list"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* rows = new QWidget;
  m_starredRows = new QVBoxLayout(rows);
  m_starredRows->setContentsMargins(16, 12, 16, 12);
  m_starredRows->setSpacing(8);
  m_starredRows->addStretch(1);
  scroll->setWidget(rows);
  m_starredPages->addWidget(scroll);
  m_starredEmpty = plainLabel(QStringLiteral("messages-starred-empty"), page);
  m_starredPages->addWidget(m_starredEmpty);
  layout->addWidget(m_starredPages);
  m_starredPage = page;
  m_content->addWidget(page);
  return page;
}

void MessagesHomeScreen::loadStarred() {
  starredPage();
  m_starredPages->setCurrentIndex(0);
  const QPointer<MessagesHomeScreen> self(this);
  fireAndForget(
      [](QPointer<MessagesHomeScreen> screen, QString uid) -> QCoro::Task<> {
        QVariantList rows;
        bool failed = false;
        try {
          rows = co_await ChatLocalDb::getStarredMessages(uid);
        } catch (const std::exception&) {
          failed = true;
        }
        if (screen) screen->showStarred(rows, failed);
      }(self, m_controller->userId()),
      QStringLiteral("messages.starred"));
}

void MessagesHomeScreen::showStarred(const QVariantList& rows, bool failed) {
  const AppLocalizations& l10n = textsFor(this);
  while (m_starredRows->count() > 1) {
    QLayoutItem* item = m_starredRows->takeAt(0);
    delete item->widget();
    delete item;
  }
  if (failed || rows.isEmpty()) {
    // These two stay in English, as the system words them.
    m_starredEmpty->setText(failed ? QStringLiteral("Could not load starred messages. Pull to refresh or try again.")
                                   : QStringLiteral("No starred messages yet.\nLong-press a message and choose Star."));
    styleMuted(m_starredEmpty);
    m_starredPages->setCurrentIndex(2);
    return;
  }
  int at = 0;
  for (const QVariant& v : rows) {
    const QVariantMap row = v.toMap();
    const QVariantMap snapshot = row.value(QStringLiteral("snapshot")).toMap();
    const QString messageId = row.value(QStringLiteral("messageId")).toString();
    const QString peer = row.value(QStringLiteral("otherUserId")).toString();
    QString text = snapshot.value(QStringLiteral("body")).toString().trimmed();
    if (text.isEmpty()) text = l10n.text(tx::msgMessageFallback);
    auto* tile = new QPushButton;
    tile->setObjectName(QStringLiteral("starred:") + messageId);
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 12px; border: none; "
                                       "border-radius: 10px; color: %1; } QPushButton:hover { background: %2; }")
                            .arg(hv(this).text.name(), hv(this).surfaceAlt.name(QColor::HexArgb)));
    QString line = text;
    const QString who = m_controller->names().resolve(peer, QString(), peer);
    const QVariant starredAt = row.value(QStringLiteral("starredAt"));
    const QDateTime when = starredAt.isValid() && !starredAt.isNull()
                               ? QDateTime::fromMSecsSinceEpoch(starredAt.toLongLong()).toLocalTime()
                               : QDateTime();
    QString meta = who;
    if (when.isValid()) meta += QStringLiteral(" • ") + ClockText::monthDayTime(when, false, QStringLiteral(" • "));
    tile->setText(line + QLatin1Char('\n') + meta);
    const QVariantMap entry{{"userId", peer}};
    connect(tile, &QPushButton::clicked, this, [this, entry, messageId] { openStarred(entry, messageId); });
    m_starredRows->insertWidget(at++, tile);
  }
  m_starredPages->setCurrentIndex(1);
}

void MessagesHomeScreen::openStarred(const QVariantMap& entry, const QString& messageId) {
  m_showStarred = false;
  m_controller->setViewMode(MessagesViewMode::messages);
  m_controller->openChat(entry);
  renderState();
  // The thread needs a moment to lay out its rows before it can scroll.
  const QPointer<MessagesHomeScreen> self(this);
  fireAndForget(
      [](QPointer<MessagesHomeScreen> screen, QString id) -> QCoro::Task<> {
        co_await delay(starredScrollDelay);
        if (screen) Q_EMIT screen->scrollToMessageRequested(id);
      }(self, messageId),
      QStringLiteral("messages.starredScroll"));
}

QString MessagesHomeScreen::title() const {
  const AppLocalizations& l10n = textsFor(this);
  switch (m_controller->viewMode()) {
    case MessagesViewMode::calls:
      return l10n.text(tx::msgTitleCalls);
    case MessagesViewMode::aiChat:
      return l10n.text(tx::msgTitleAiStudio);
    default:
      return m_showStarred ? l10n.text(tx::msgTabStarred) : l10n.text(tx::navMessages);
  }
}

void MessagesHomeScreen::renderTitle() {
  const QString text = title();
  if (m_titleBuilt && text == m_renderedTitle && m_narrow == m_renderedNarrow) return;
  m_titleBuilt = true;
  m_renderedTitle = text;
  m_renderedNarrow = m_narrow;
  QLayout* row = m_titleHost->layout();
  while (QLayoutItem* item = row->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QPointer<MessagesHomeScreen> self(this);
  row->addWidget(HvConversationHeader::titleCluster(
      HvConversationHeaderLeading::sidebarToggle,
      [self] {
        if (self) self->openDrawer();
      },
      m_narrow, QStringLiteral("messages-sidebar-toggle"), textsFor(this).text(tx::msgSidebarToggleTooltip), text));
  if (auto* label = m_titleHost->findChild<QLabel*>(QStringLiteral("conversation-title"))) label->installEventFilter(this);
  fitStudioButton();
}

// Where the page's title would be cut short, the studio's button shows its
// icon alone (its name stays its tooltip), and its name again once both fit.
void MessagesHomeScreen::fitStudioButton() {
  auto* label = m_titleHost->findChild<QLabel*>(QStringLiteral("conversation-title"));
  auto* studio = qobject_cast<QToolButton*>(m_aiStudioButton);
  if (!label || !studio || studio->isHidden()) return;
  const int needed = QFontMetrics(label->font()).horizontalAdvance(m_renderedTitle);
  const bool compact = studio->toolButtonStyle() == Qt::ToolButtonIconOnly;
  const int name = QFontMetrics(studio->font()).horizontalAdvance(studio->text()) + studio->iconSize().width() / 2;
  if (!compact && label->width() < needed)
    studio->setToolButtonStyle(Qt::ToolButtonIconOnly);
  else if (compact && label->width() - name >= needed)
    studio->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void MessagesHomeScreen::renderFolderTabs() {
  // An account that is ending has no folders left to show.
  if (!m_controller->hasAccount()) {
    m_folderTabs->setVisible(false);
    return;
  }
  const QList<ChatFolder> custom = ChatOrganiser::instance().customFolders();
  const bool show = !custom.isEmpty() && !m_showStarred;
  m_folderTabs->setVisible(show);
  if (!show) return;
  QList<ChatFolder> tabs = ChatOrganiser::instance().tabs();
  // The built-in folders keep their stored English names; the tabs read in the user's language.
  const AppLocalizations& t = textsFor(this);
  for (ChatFolder& f : tabs) {
    if (f.id == QLatin1String("all")) f.name = t.text(tx::notifInboxFilterAll);
    else if (f.id == QLatin1String("unread")) f.name = t.text(tx::msgFeatFolderRuleUnread);
    else if (f.id == QLatin1String("groups")) f.name = t.text(tx::msgFeatFolderRuleGroups);
  }
  const QString active = m_controller->activeFolder().id;
  QStringList labels;
  for (const ChatFolder& f : tabs) labels << f.id + QLatin1Char('\x1f') + f.emoji + QLatin1Char('\x1f') + f.name;
  if (labels == m_renderedFolders && active == m_renderedActiveFolder) return;
  m_renderedFolders = labels;
  m_renderedActiveFolder = active;
  while (m_folderRow->count() > 0) {
    QLayoutItem* item = m_folderRow->takeAt(0);
    delete item->widget();
    delete item;
  }
  const HalvixColors c = hv(this);
  for (const ChatFolder& f : tabs) {
    auto* tab = new QPushButton(f.emoji.isEmpty() ? f.name : f.emoji + QLatin1Char(' ') + f.name);
    tab->setObjectName(QStringLiteral("chat-folder-tab:") + f.id);
    tab->setCursor(Qt::PointingHandCursor);
    tab->setFlat(true);
    const bool on = f.id == active;
    tab->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 14px; padding: 6px 14px; "
                                      "background: %1; color: %2; font-weight: %3; }")
                           .arg(on ? c.primarySoft.name(QColor::HexArgb) : QStringLiteral("transparent"),
                                (on ? c.accent : c.text).name(), on ? QStringLiteral("700") : QStringLiteral("500")));
    const QString id = f.id;
    connect(tab, &QPushButton::clicked, this, [this, id] { m_controller->setActiveFolderId(id); });
    m_folderRow->addWidget(tab);
  }
  m_folderRow->addStretch(1);
}

void MessagesHomeScreen::renderState() {
  const AppLocalizations& l10n = textsFor(this);
  // Until the profile step is through, an empty inbox shows the loading page.
  const bool loadingPage = m_controller->isInitialLoad() && m_controller->conversations().isEmpty();
  m_pages->setCurrentWidget(loadingPage ? static_cast<QWidget*>(m_loadingScaffold) : m_mainScaffold);
  // The page that comes to the front stays below a call on screen.
  if (m_callSurface && m_callSurface->isVisible()) m_callSurface->raise();

  renderTitle();
  renderFolderTabs();
  m_bannerSlot->setVisible(m_narrow);
  const bool aiMode = m_controller->viewMode() == MessagesViewMode::aiChat;
  m_aiHistoryButton->setVisible(aiMode);
  m_aiStudioButton->setVisible(!aiMode);

  switch (m_controller->viewMode()) {
    case MessagesViewMode::calls:
      if (!m_callsPage) {
        m_callsPage = new CallsTabView(m_callsTab, m_content);
        m_content->addWidget(m_callsPage);
      }
      m_content->setCurrentWidget(m_callsPage);
      break;
    case MessagesViewMode::aiChat:
      if (!m_aiPage) {
        m_aiPage = m_assistant->page(m_content);
        m_content->addWidget(m_aiPage);
      }
      m_content->setCurrentWidget(m_aiPage);
      break;
    default:
      m_content->setCurrentWidget(m_showStarred ? starredPage() : m_inboxColumn);
  }

  if (m_controller->isLoadingConversations() && m_controller->conversations().isEmpty()) {
    m_inboxPages->setCurrentIndex(0);
  } else if (m_model->rowCount() > 0) {
    m_list->setAccessibleName(l10n.text(tx::navMessages));
    m_inboxPages->setCurrentWidget(m_list);
  } else {
    m_empty->setText(l10n.text(tx::msgNoConversationsYet));
    styleMuted(m_empty);
    m_inboxPages->setCurrentWidget(m_empty);
  }
  m_moreSpinner->setVisible(m_controller->isLoadingMoreConversations());

  MessagesSidebarState state;
  state.section = m_controller->viewMode() == MessagesViewMode::calls ? MessagesSidebarSection::calls
                  : m_showStarred                                       ? MessagesSidebarSection::starred
                                                                        : MessagesSidebarSection::chats;
  state.accountName = (m_controller->firstName() + QLatin1Char(' ') + m_controller->lastName()).trimmed();
  state.accountInitials = MessagesSidebar::initialsFor(m_controller->firstName(), m_controller->lastName());
  state.unreadCount = MessagesHomeController::sidebarTotal(m_controller->unreadTotals());
  m_sidebar->setState(state);
}

void MessagesHomeScreen::placeSidebar() {
  if (m_narrow) {
    m_sidebarColumn->hide();
    if (m_sidebar->parentWidget() != m_drawer) m_drawer->layout()->addWidget(m_sidebar);
  } else {
    closeDrawer();
    if (m_sidebar->parentWidget() != m_sidebarColumn) m_sidebarColumn->layout()->addWidget(m_sidebar);
    m_sidebarColumn->show();
  }
  m_sidebar->show();
  m_bannerSlot->setVisible(m_narrow);
}

bool MessagesHomeScreen::isDrawerOpen() const { return m_drawer->isVisible(); }

void MessagesHomeScreen::openDrawer() {
  if (!m_narrow) return;
  m_scrim->setGeometry(m_body->rect());
  const int w = MessagesSidebar::columnWidth;
  const QRect logical(0, 0, w, m_body->height());
  m_drawer->setGeometry(QStyle::visualRect(layoutDirection(), m_body->rect(), logical));
  m_scrim->show();
  m_scrim->raise();
  m_drawer->show();
  m_drawer->raise();
}

void MessagesHomeScreen::closeDrawer() {
  m_drawer->hide();
  m_scrim->hide();
}

void MessagesHomeScreen::selectSection(MessagesSidebarSection section) {
  closeDrawer();
  switch (section) {
    case MessagesSidebarSection::chats:
      m_showStarred = false;
      m_controller->closeChat();
      m_controller->setViewMode(MessagesViewMode::messages);
      break;
    case MessagesSidebarSection::calls:
      m_showStarred = false;
      m_controller->closeChat();
      m_controller->setViewMode(MessagesViewMode::calls);
      break;
    case MessagesSidebarSection::starred:
      m_showStarred = true;
      m_controller->closeChat();
      m_controller->setViewMode(MessagesViewMode::messages);
      loadStarred();
      break;
    case MessagesSidebarSection::blocked:
      openBlockedUsers();
      return;
  }
  renderState();
}

void MessagesHomeScreen::openBlockedUsers() {
  Navigator* nav = Navigator::of(this);
  if (!nav) return;
  RouteTarget target;
  target.screen = QStringLiteral("BlockedUsersScreen");
  target.settings = RouteSettings{QStringLiteral("/blocked-users"), QVariant()};
  fireAndForget(
      [](QPointer<Navigator> n, QPointer<MessagesHomeScreen> screen, RouteTarget t) -> QCoro::Task<> {
        if (!n) co_return;
        (void)co_await n->pushRoute(AppRoutes::build(t));
        // The blocked users may have changed on that page.
        if (screen) fireAndForget(screen->m_controller->loadBlockedUsers(), QStringLiteral("messages.blocked"));
      }(nav, this, target),
      QStringLiteral("messages.blockedPage"));
}

void MessagesHomeScreen::openEntry(const QModelIndex& index) {
  const QVariantMap entry = index.data(InboxListModel::entryRole).toMap();
  if (entry.value(QStringLiteral("isGroup")).toBool()) {
    const QVariantMap group = entry.value(QStringLiteral("group")).toMap();
    // A group tile without its group does not react.
    if (!group.isEmpty())
      fireAndForget(m_controller->openGroup(QJsonObject::fromVariantMap(group)), QStringLiteral("messages.group"));
    return;
  }
  m_controller->openChat(entry);
}

QList<QAction*> MessagesHomeScreen::tileMenuActions(int row, QObject* owner) {
  QList<QAction*> actions;
  const QModelIndex index = m_model->index(row);
  const QVariantMap entry = index.data(InboxListModel::entryRole).toMap();
  const QString peer = entry.value(QStringLiteral("userId")).toString();
  const QString name = entry.value(QStringLiteral("displayName")).toString();
  const AppLocalizations& l10n = textsFor(this);
  const bool pinned = index.data(InboxListModel::pinnedRole).toBool();
  const QPointer<MessagesHomeScreen> self(this);

  auto* pin = new QAction(pinned ? l10n.text(tx::msgSidebarUnpin) : l10n.text(tx::msgSidebarPin), owner);
  pin->setObjectName(QStringLiteral("pin"));
  connect(pin, &QAction::triggered, this, [this, peer] { m_controller->togglePin(peer); });
  auto* report = new QAction(l10n.text(tx::msgReport), owner);
  report->setObjectName(QStringLiteral("report"));
  connect(report, &QAction::triggered, this, [self, name, peer] {
    if (self) fireAndForget([](QPointer<MessagesHomeScreen> s, QString n, QString p) -> QCoro::Task<> {
        if (s) (void)co_await showReportSheet(s, n, QStringLiteral("user"), p);
      }(self, name, peer), QStringLiteral("messages.report"));
  });
  auto* block = new QAction(l10n.text(tx::msgBlockUser), owner);
  block->setObjectName(QStringLiteral("block"));
  connect(block, &QAction::triggered, this, [self, name, peer] {
    if (self) fireAndForget([](QPointer<MessagesHomeScreen> s, QString n, QString p) -> QCoro::Task<> {
        if (!s) co_return;
        const bool blocked = co_await confirmBlockUser(s, n, p);
        if (blocked && s) fireAndForget(s->m_controller->loadBlockedUsers(), QStringLiteral("messages.blocked"));
      }(self, name, peer), QStringLiteral("messages.block"));
  });
  auto* remove = new QAction(l10n.text(tx::commonDelete), owner);
  remove->setObjectName(QStringLiteral("delete"));
  connect(remove, &QAction::triggered, this, [self, entry] {
    if (self)
      fireAndForget(self->m_controller->confirmConversationDeletion(entry), QStringLiteral("messages.deleteConversation"));
  });
  actions << pin << report << block << remove;
  return actions;
}

void MessagesHomeScreen::showTileMenu(const QModelIndex& index, const QPoint& globalPos) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("messages-tile-menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addActions(tileMenuActions(index.row(), menu));
  menu->popup(globalPos);
}

void MessagesHomeScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool narrow = width() < wideFrom;
  if (narrow != m_narrow) {
    m_narrow = narrow;
    placeSidebar();
    renderState();
  }
}

bool MessagesHomeScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_body && event->type() == QEvent::Resize && m_drawer->isVisible()) openDrawer();
  // The title's room is known once the header has laid it out.
  if (event->type() == QEvent::Resize && watched->objectName() == QLatin1String("conversation-title")) fitStudioButton();
  return QWidget::eventFilter(watched, event);
}

void MessagesHomeScreen::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
    m_titleBuilt = false;
    m_renderedFolders.clear();
    renderState();
  }
  QWidget::changeEvent(event);
}

void MessagesHomeScreen::showNewMessageDialog() {
  const QPointer<MessagesHomeScreen> self(this);
  HalvixOverlayPresenter::Request request;
  request.name = QStringLiteral("new-conversation");
  request.build = [self](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    if (!self) return new QWidget;
    NewConversationDialog::Options options;
    options.title = textsFor(self).text(tx::msgNewMessageTitle);
    options.connections = self->m_controller->connections();
    options.contacts = self->m_controller->contacts();
    options.close = [close] { close(QVariant()); };
    options.onSelect = [self, close](QVariantMap connection) {
      close(QVariant());
      if (self) self->m_controller->startConversationWith(connection);
    };
    return new NewConversationDialog(std::move(options));
  };
  // Answers nothing: the choice is acted on inside.
  fireAndForget(
      [](QPointer<MessagesHomeScreen> s, HalvixOverlayPresenter::Request r) -> QCoro::Task<> {
        if (s) (void)co_await HalvixOverlayPresenter::instance().present(s, std::move(r));
      }(self, std::move(request)),
      QStringLiteral("messages.newConversation"));
}

void MessagesHomeScreen::showNewCallDialog() {
  const QPointer<MessagesHomeScreen> self(this);
  HalvixOverlayPresenter::Request request;
  request.name = QStringLiteral("new-call");
  request.build = [self](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    if (!self) return new QWidget;
    NewCallDialog::Options options;
    options.connections = self->m_controller->connections();
    options.contacts = self->m_controller->contacts();
    // The dialog goes before the call starts.
    options.onCall = [self, close](QVariantMap connection, bool video) {
      close(QVariant());
      if (self) self->m_controller->startCall(connection.value(QStringLiteral("userId")).toString(), video);
    };
    options.onGroupCall = [self, close](bool video) {
      close(QVariant());
      if (self) self->m_controller->startGroupCallFromPicker(video);
    };
    return new NewCallDialog(std::move(options));
  };
  fireAndForget(
      [](QPointer<MessagesHomeScreen> s, HalvixOverlayPresenter::Request r) -> QCoro::Task<> {
        if (s) (void)co_await HalvixOverlayPresenter::instance().present(s, std::move(r));
      }(self, std::move(request)),
      QStringLiteral("messages.newCall"));
}

QCoro::Task<> MessagesHomeScreen::recordNoteFor(QString peerId, bool video) {
  const QPointer<MessagesHomeScreen> self(this);
  const QPointer<Navigator> nav(Navigator::of(this));
  if (!nav) co_return;
  const QVariant take =
      co_await nav->push(video ? VideoNoteRecorderScreen::routeName() : VoiceNoteRecorderScreen::routeName());
  const QString path = take.toString();
  if (path.isEmpty()) co_return;
  ChatThreadSession* session = self ? self->m_opener->session() : nullptr;
  ChatThreadController* thread = self ? self->m_opener->thread() : nullptr;
  // Only into the conversation it was recorded for.
  if (!session || !session->voice() || !thread || thread->peerId() != peerId) {
    QFile::remove(path);
    co_return;
  }
  if (video)
    co_await session->voice()->sendVideoNote(path);
  else
    co_await session->voice()->sendVoiceNote(path, QVariant());
}

void MessagesHomeScreen::registerTab() {
  DashboardShell::setTabBuilder(QString::fromLatin1(route), [](DashboardShell& shell) -> QWidget* {
    return new MessagesHomeScreen(shell.routeArguments().toMap());
  });
}
