/*
 * Builds and renders one open group conversation: app bar, pinned banner, message list, mention
 * suggestions and composer, all drawn from the state a GroupChatController holds. User actions go
 * to the controller, mostly as coroutines started with fireAndForget; its signals come back and
 * lead to renderChrome for the surroundings or to queueRows for the list. queueRows folds a burst
 * of signals into one renderRows pass, which keeps row widgets whose signature is unchanged and
 * has buildBubble make the other message rows. The chat is one page of a stack, and followCall
 * puts a call's page in front of it while the call host holds the thread. The constructor connects
 * the signals before it starts the controller, and the destructor closes it.
 */
#include "features/messages/presentation/screens/group_chat_screen.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_tokens.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/utils/clock_text.h"
#include "core/shared/utils/name_initial.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/messages/data/dm_reactions.h"
#include "features/messages/presentation/screens/create_group_screen.h"
#include "features/messages/presentation/screens/group_chat_controller.h"
#include "features/messages/presentation/screens/group_info_screen.h"
#include "features/messages/presentation/screens/groups_list_screen.h"
#include "features/messages/presentation/widgets/chat_attachment_bubble.h"
#include "features/messages/presentation/widgets/chat_thread_header.h"
#include "features/messages/presentation/widgets/group_mention_suggestions.h"
#include "features/messages/presentation/widgets/group_reply_quote.h"
#include "features/messages/presentation/widgets/message_context_menu.h"
#include "features/messages/presentation/widgets/message_reaction_chips.h"
#include "features/messages/presentation/widgets/send_state_mark.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "features/messages/presentation/widgets/message_text.h"
#include "features/messages/presentation/widgets/swipe_to_reply.h"
#include "features/messages/presentation/widgets/typing_dots.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/common.h"
#include "l10n/keys/group.h"
#include "l10n/keys/msg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const AppLocalizations& groupChatTexts(const QWidget* w) { return AppLocalizations::of(w); }

// Plain text keeps names and messages literal: a group called "<b>Ann</b>" shows its tags, where
// QLabel's default format would detect markup and draw bold type. The key becomes the object name,
// so style sheets and lookups can find the label.
QLabel* groupChatLabel(const QString& key, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(key);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QToolButton* groupChatBarButton(const QString& key, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(key);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setIconSize(QSize(20, 20));
  b->setFixedSize(36, 36);
  return b;
}

QIcon groupChatIcon(const QString& name, int size, const QColor& color) {
  return QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/%1.svg").arg(name), size, color, 2.0));
}

QString groupInitial(const QString& name) { return nameInitial(name, QStringLiteral("G")); }

// The message's bubble, which opens the menu on a secondary click or a hold.
// A reader reads it as a direct message's row: who wrote what, then when.
class GroupBubbleFrame : public QWidget, public HalvixAccessibleControl {
public:
  // The three flags stay fixed for the widget's life. A row whose highlight or text changes gets a
  // new bubble through renderRows instead of an update of this one.
  GroupBubbleFrame(bool mine, bool highlighted, bool mentionsMe, QWidget* parent)
      : QWidget(parent), m_mine(mine), m_highlighted(highlighted), m_mentionsMe(mentionsMe) {
    setAttribute(Qt::WA_StyledBackground, false);
    HalvixAccessibility::install();
  }
  // Takes a global position. It stays empty for a deleted message, so both callers below test it
  // before they call.
  std::function<void(QPoint)> onMenu;
  void setSpoken(QString name, QString description) {
    m_spoken = std::move(name);
    m_spokenDetail = std::move(description);
  }
  HalvixAccessibleState accessibleState() const override {
    HalvixAccessibleState s;
    s.role = QAccessible::Grouping;
    s.name = m_spoken;
    s.description = m_spokenDetail;
    return s;
  }
  void accessibleActivate() override {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const HalvixColors c = hv(this);
    // The inset of 1 px leaves room for the outline: a pen is centred on the edge, so the 2.0 px
    // highlight pen reaches 1 px outwards and would be cut off at the widget's border without it.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_mine) {
      QLinearGradient g(box.topLeft(), box.bottomRight());
      g.setColorAt(0, c.brandStart);
      g.setColorAt(1, c.brandEnd);
      p.setBrush(g);
    } else {
      p.setBrush(c.surface);
    }
    QPen pen(Qt::NoPen);
    // The highlight wins over the mention, so a message that mentions the user still shows the
    // thicker outline while it is jumped to, and goes back to the 1.2 px one afterwards.
    if (m_highlighted) pen = QPen(c.accent, 2.0);
    else if (m_mentionsMe) pen = QPen(c.accent, 1.2);
    p.setPen(pen);
    p.drawRoundedRect(box, 14, 14);
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (onMenu) onMenu(event->globalPos());
  }
  // Starts timing a possible hold and remembers where it began. The base handler leaves the event
  // unaccepted, so the press also travels on to the parent widget.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      m_pressAt = event->globalPosition().toPoint();
      m_hold.start();
    }
    QWidget::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The hold is judged on release, not by a timer: 620 ms opens the menu at the place of the
    // press, 300 ms does nothing. isValid() comes first because elapsed() has no meaning on a
    // timer that was not started, as when a release arrives without its press.
    if (event->button() == Qt::LeftButton && m_hold.isValid() && m_hold.elapsed() >= 500 && onMenu)
      onMenu(m_pressAt);
    m_hold.invalidate();
    QWidget::mouseReleaseEvent(event);
  }

private:
  bool m_mine, m_highlighted, m_mentionsMe;
  QString m_spoken, m_spokenDetail;
  QElapsedTimer m_hold;
  QPoint m_pressAt;
};

}  // namespace

// The controller is a child of the screen and is made first, since the callbacks set up below
// capture it. With startNow false the screen is fully wired, but start() is left to the caller.
GroupChatScreen::GroupChatScreen(GroupChat group, QWidget* parent, bool startNow) : QWidget(parent) {
  setObjectName(QStringLiteral("group-chat-screen"));
  m_controller = new GroupChatController(std::move(group), this);
  m_controller->setContext(this);

  // App bar title: avatar, name, typing line or member count.
  auto* titleHost = new QWidget;
  titleHost->setObjectName(QStringLiteral("group-title"));
  titleHost->setCursor(Qt::PointingHandCursor);
  // A plain QWidget has no clicked signal, so eventFilter watches the title for a mouse release
  // and opens the group info from there.
  titleHost->installEventFilter(this);
  auto* titleRow = new QHBoxLayout(titleHost);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->setSpacing(8);
  m_avatar = groupChatLabel(QStringLiteral("group-avatar"), titleHost);
  m_avatar->setFixedSize(32, 32);
  m_avatar->setAlignment(Qt::AlignCenter);
  titleRow->addWidget(m_avatar);
  auto* titleColumn = new QVBoxLayout;
  titleColumn->setSpacing(0);
  m_title = groupChatLabel(QStringLiteral("group-name"), titleHost);
  m_subtitle = groupChatLabel(QStringLiteral("group-typing-line"), titleHost);
  titleColumn->addWidget(m_title, 0, Qt::AlignLeading);
  auto* subtitleRow = new QHBoxLayout;
  subtitleRow->setSpacing(4);
  m_typingDots = new TypingDots(hv(this).accent, 4, titleHost);
  m_typingDots->setObjectName(QStringLiteral("group-typing-dots"));
  m_typingDots->hide();
  subtitleRow->addWidget(m_typingDots);
  subtitleRow->addWidget(m_subtitle);
  subtitleRow->addStretch(1);
  titleColumn->addLayout(subtitleRow);
  titleRow->addLayout(titleColumn, 1);

  m_audio = groupChatBarButton(QStringLiteral("group-header-call-audio"), this);
  m_video = groupChatBarButton(QStringLiteral("group-header-call-video"), this);
  m_info = groupChatBarButton(QStringLiteral("group-info-button"), this);
  // Callbacks handed to child widgets hold this guarded pointer, which turns null when the
  // controller is destroyed. A callback that fires during or after teardown then does nothing
  // instead of touching a dead object.
  const QPointer<GroupChatController> ctl(m_controller);
  connect(m_audio, &QToolButton::clicked, this, [ctl] {
    if (ctl) fireAndForget(ctl->startGroupCall(false), QStringLiteral("group_chat.call"));
  });
  connect(m_video, &QToolButton::clicked, this, [ctl] {
    if (ctl) fireAndForget(ctl->startGroupCall(true), QStringLiteral("group_chat.call"));
  });
  connect(m_info, &QToolButton::clicked, this, [ctl] {
    if (ctl) fireAndForget(ctl->openInfo(), QStringLiteral("group_chat.info"));
  });

  // Body.
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("group-chat-body"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Both callbacks work from m_pinnedId, which renderChrome refreshes, so the banner acts on the
  // message it currently shows. Unpinning looks the row up again to pass its present state, and
  // does nothing if the row has gone.
  m_pinned = new PinnedMessageBanner(
      QString(),
      [this] {
        if (!m_pinnedId.isEmpty()) m_controller->jumpTo(m_pinnedId);
      },
      [this, ctl] {
        const auto row = ctl ? ctl->rowById(m_pinnedId) : std::nullopt;
        if (row) fireAndForget(ctl->setPinned(*row, false), QStringLiteral("group_chat.unpin"));
      },
      body);
  m_pinned->setObjectName(QStringLiteral("group-pinned-banner"));
  m_pinned->hide();
  column->addWidget(m_pinned);

  auto* areaHost = new QWidget(body);
  // Shows one of three widgets at a time: the loading text, the empty text or the list.
  // renderChrome picks which.
  m_area = new QStackedLayout(areaHost);
  m_loading = groupChatLabel(QStringLiteral("group-loading"), areaHost);
  m_loading->setAlignment(Qt::AlignCenter);
  m_loading->setText(QStringLiteral("…"));
  m_empty = groupChatLabel(QStringLiteral("group-empty"), areaHost);
  m_empty->setAlignment(Qt::AlignCenter);
  m_scroll = new QScrollArea(areaHost);
  m_scroll->setObjectName(QStringLiteral("group-messages"));
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_rowsHost = new QWidget;
  m_rowsHost->setObjectName(QStringLiteral("group-rows"));
  m_rows = new QVBoxLayout(m_rowsHost);
  m_rows->setContentsMargins(12, 12, 12, 12);
  m_rows->setSpacing(6);
  m_scroll->setWidget(m_rowsHost);
  // The range grows when the layout of new rows has run, later than the request to scroll. While
  // m_stickToBottom is set, each growth pulls the bar to the new end; otherwise the reader's
  // position is left alone.
  connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
    if (m_stickToBottom) m_scroll->verticalScrollBar()->setValue(max);
  });
  m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  m_area->addWidget(m_loading);
  m_area->addWidget(m_empty);
  m_area->addWidget(m_scroll);
  column->addWidget(areaHost, 1);

  m_suggestions = new GroupMentionSuggestions({}, [ctl](const GroupMentionCandidate& c) {
    if (ctl) ctl->pickMention(c);
  }, 4, body);
  column->addWidget(m_suggestions);

  // Composer area: the banner, then the note button, the field and send.
  auto* composerArea = new QWidget(body);
  composerArea->setObjectName(QStringLiteral("group-composer-area"));
  auto* composerColumn = new QVBoxLayout(composerArea);
  composerColumn->setContentsMargins(10, 8, 10, 10);
  composerColumn->setSpacing(6);
  m_banner = new QWidget(composerArea);
  auto* bannerRow = new QHBoxLayout(m_banner);
  bannerRow->setContentsMargins(10, 6, 6, 6);
  auto* bannerText = new QVBoxLayout;
  m_bannerTitle = groupChatLabel(QStringLiteral("group-banner-title"), m_banner);
  m_bannerPreview = groupChatLabel(QStringLiteral("group-banner-preview"), m_banner);
  bannerText->addWidget(m_bannerTitle);
  bannerText->addWidget(m_bannerPreview);
  bannerRow->addLayout(bannerText, 1);
  m_bannerCancel = groupChatBarButton(QStringLiteral("group-composer-banner-cancel"), m_banner);
  m_bannerCancel->setText(QStringLiteral("✕"));
  // The reply is tested before the edit, the same order renderChrome uses to fill the banner, so
  // the button cancels what the banner shows. A change here needs the same change there.
  connect(m_bannerCancel, &QToolButton::clicked, this, [ctl] {
    if (!ctl) return;
    if (ctl->replyTarget())
      ctl->cancelReply();
    else
      ctl->cancelEdit();
  });
  bannerRow->addWidget(m_bannerCancel);
  m_banner->hide();
  composerColumn->addWidget(m_banner);
  auto* inputRow = new QHBoxLayout;
  inputRow->setSpacing(8);
  m_videoNote = groupChatBarButton(QStringLiteral("group-video-note"), composerArea);
  connect(m_videoNote, &QToolButton::clicked, this, [ctl] {
    if (ctl) fireAndForget(ctl->recordAndSendVideoNote(), QStringLiteral("group_chat.video_note"));
  });
  m_composer = new QPlainTextEdit(composerArea);
  m_composer->setObjectName(QStringLiteral("group-composer"));
  m_composer->setFixedHeight(44);
  m_composer->installEventFilter(this);
  connect(m_composer, &QPlainTextEdit::textChanged, this, [this] {
    // Text set by the controller also fires textChanged. Without this guard it would be reported
    // back as if the user had typed it, and the controller would react to its own change.
    if (m_settingText) return;
    const QTextCursor cursor = m_composer->textCursor();
    m_controller->composerChanged(m_composer->toPlainText(), cursor.anchor());
  });
  m_send = groupChatBarButton(QStringLiteral("group-send"), composerArea);
  connect(m_send, &QToolButton::clicked, this, [ctl] {
    // isSending() is true while an edit is on its way, so a second press cannot commit it twice.
    // Ordinary texts do not set it: they queue in the controller and can follow each other
    // quickly.
    if (ctl && !ctl->isSending()) fireAndForget(ctl->send(), QStringLiteral("group_chat.send"));
  });
  inputRow->addWidget(m_videoNote);
  inputRow->addWidget(m_composer, 1);
  inputRow->addWidget(m_send);
  composerColumn->addLayout(inputRow);
  column->addWidget(composerArea);

  DashboardScaffoldOptions options;
  options.titleWidget = titleHost;
  options.currentRoute = QString::fromLatin1(route);
  options.body = body;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  options.hideAccountAvatar = true;
  options.actions = {m_audio, m_video, m_info};
  // The chat stays in this stack while a call's page is in front, so its rows, scroll position and
  // half-typed text are still there when the call page goes.
  m_pages = new QStackedWidget(this);
  m_pages->setObjectName(QStringLiteral("group-chat-pages"));
  auto* frame = new DashboardScaffold(std::move(options), m_pages);
  m_chatPage = frame;
  m_pages->addWidget(frame);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_pages);

  connect(m_controller, &GroupChatController::changed, this, &GroupChatScreen::renderChrome);
  connect(m_controller, &GroupChatController::rowsChanged, this, &GroupChatScreen::queueRows);
  connect(m_controller, &GroupChatController::scrollToBottomRequested, this, &GroupChatScreen::scrollToBottom);
  connect(m_controller, &GroupChatController::scrollToMessageRequested, this, &GroupChatScreen::scrollTo);
  // Puts the controller's text into the field with the flag raised around it, so textChanged does
  // not echo it. The caret is capped at the text's length because QTextCursor refuses a position
  // past the end: caret 12 with a text of 5 characters becomes 5.
  connect(m_controller, &GroupChatController::composerTextSet, this, [this](const QString& text, int caret) {
    m_settingText = true;
    m_composer->setPlainText(text);
    QTextCursor cursor = m_composer->textCursor();
    cursor.setPosition(std::min<int>(caret, int(text.size())));
    m_composer->setTextCursor(cursor);
    m_settingText = false;
  });
  connect(m_controller, &GroupChatController::focusComposerRequested, this, [this] { m_composer->setFocus(); });
  connect(m_controller, &GroupChatController::closeRequested, this, &GroupChatScreen::closePage);

  // Colours are baked into style sheets and icons when they are rendered, so a new theme has to
  // render both parts again. The rows notice the change through m_rowsLook.
  HalvixContext::onThemeChanged(this, [this] {
    renderChrome();
    queueRows();
  });
  // Comes last because the coroutine runs at once up to its first suspension. Signals it emits on
  // the way would be lost if the connections above were not in place yet.
  if (startNow) fireAndForget(m_controller->start(), QStringLiteral("group_chat.start"));
}

// The controller is still alive here: as a child object it is deleted after this body, by the base
// class. Closing it now takes its hub handlers off before the widgets it signals to are torn down.
GroupChatScreen::~GroupChatScreen() { m_controller->close(); }

void GroupChatScreen::registerRoutes() {
  AppRoutes::setScreenBuilder(QStringLiteral("GroupChatScreen"), [](const RouteTarget& target, Route&) -> QWidget* {
    // The route's input wins over its settings' arguments. The map is either the group itself or a
    // wrapper with the group under "group", and the second form is unwrapped before it is parsed.
    const QVariant arg = target.input ? *target.input : target.settings.arguments;
    QVariantMap map = arg.toMap();
    if (map.contains(QStringLiteral("group"))) map = map.value(QStringLiteral("group")).toMap();
    // Read from the original argument, not from map, since map may by now be the inner group,
    // which would not carry the host. Without a host the value is a null pointer and the screen
    // works as a plain chat.
    const auto callHost = arg.toMap().value(QStringLiteral("callHost")).value<std::shared_ptr<ThreadCallHost>>();
    auto* screen = new GroupChatScreen(GroupChat::fromMap(QJsonObject::fromVariantMap(map)));
    if (callHost) screen->setCallHost(callHost);
    return screen;
  });
  GroupInfoScreen::registerRoute();
  CreateGroupScreen::registerRoute();
  GroupsListScreen::registerRoute();
}

// The old host's notifier is disconnected first, or it would keep driving this screen after the
// swap. followCall runs at once because the new host may already hold the thread and would not
// announce that again. A null host is allowed and takes down a call page that is still showing.
void GroupChatScreen::setCallHost(std::shared_ptr<ThreadCallHost> host) {
  if (m_callHost && m_callHost->changed) disconnect(m_callHost->changed, nullptr, this, nullptr);
  m_callHost = std::move(host);
  if (m_callHost && m_callHost->changed)
    connect(m_callHost->changed, &ChangeNotifier::changed, this, &GroupChatScreen::followCall);
  followCall();
}

// Brings the page stack in line with the host and can be called at any time: if the page is
// already up while the host holds the thread, or absent while it does not, nothing happens. Each
// of the host's functions may be unset, so each is tested before its call.
void GroupChatScreen::followCall() {
  const bool holds = m_callHost && m_callHost->holdsThread && m_callHost->holdsThread();
  if (holds && !m_callPage && m_callHost->makePage) {
    // A host may return no page. The chat then stays in front, and the next change notice tries
    // again because m_callPage is still unset.
    if (QWidget* page = m_callHost->makePage()) {
      m_callPage = page;
      m_pages->addWidget(page);
      m_pages->setCurrentWidget(page);
    }
  } else if (!holds && m_callPage) {
    // The member is cleared and the chat brought forward before the page leaves the stack, so the
    // stack does not have to choose another page itself. deleteLater lets a handler of that page
    // finish if it is what led here.
    QWidget* page = m_callPage;
    m_callPage = nullptr;
    m_pages->setCurrentWidget(m_chatPage);
    m_pages->removeWidget(page);
    page->deleteLater();
  }
}

void GroupChatScreen::keyPressEvent(QKeyEvent* event) {
  // Back on the call's page leaves the call running, minimised.
  if (event->key() == Qt::Key_Escape && m_callPage && m_pages->currentWidget() == m_callPage) {
    // The page is not removed here; that is left to followCall, once the host reports that it no
    // longer holds the thread. Accepting the key keeps Escape from also reaching the parent
    // widgets.
    if (m_callHost && m_callHost->minimize) m_callHost->minimize();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Pops nothing unless this screen's route is on top, since pop() would otherwise take away
// whatever page was opened above it.
void GroupChatScreen::closePage() {
  if (Route* r = Route::of(this); r && r->isCurrent())
    if (Navigator* nav = r->navigator()) nav->pop();
}

// Watches two objects, the composer and the title, both registered in the constructor. Returning
// true ends the event there; the rest goes to the base class.
bool GroupChatScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_composer && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter sends and Shift+Enter falls through to the editor as a line break. The key is
    // swallowed even while an edit is on its way, so an impatient second Enter does not add an
    // empty line to the text.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
      if (!m_controller->isSending()) fireAndForget(m_controller->send(), QStringLiteral("group_chat.send"));
      return true;
    }
  }
  if (watched != m_composer && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QWidget*>(watched)->objectName() == QLatin1String("group-title")) {
    fireAndForget(m_controller->openInfo(), QStringLiteral("group_chat.info"));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Translated texts and the layout direction are resolved when rendering, so both events need a
// fresh pass over the chrome and the rows.
void GroupChatScreen::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
    renderChrome();
    queueRows();
  }
  QWidget::changeEvent(event);
}

void GroupChatScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // An opened group is ready to type into, as a conversation is: a key
  // pressed at once goes to the composer, not to the first button of the
  // app bar, which Qt would give the focus. A field of this page the user
  // is typing in keeps it.
  if (event->spontaneous()) return;
  // Waits one turn of the event loop so that Qt's own choice of focus is made first and can be
  // overridden. By then the composer may be hidden behind a call's page, hence the visibility
  // test.
  QTimer::singleShot(0, this, [this] {
    if (!m_composer || !m_composer->isVisible()) return;
    QWidget* focused = QApplication::focusWidget();
    const bool typing = focused && isAncestorOf(focused) &&
                        (qobject_cast<QLineEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused));
    if (!typing) m_composer->setFocus(Qt::OtherFocusReason);
  });
}

// Sets everything around the rows from the controller's current state and keeps no history of what
// changed, so it can run after any signal, in any order, and more than once.
void GroupChatScreen::renderChrome() {
  const AppLocalizations& t = groupChatTexts(this);
  const HalvixColors c = hv(this);
  const GroupChat& g = m_controller->group();
  m_avatar->setText(groupInitial(g.name));
  m_avatar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 16px; font-weight: 700; }")
                              .arg(c.primarySoft.name(), c.primary.name()));
  m_title->setText(g.name);
  HalvixPaint::styleLabel(m_title, HalvixPaint::font(QStringLiteral("Inter"), 600, 15), c.text);
  const QString typing = m_controller->typingLine();
  // The typing line takes the place of the member count while someone types. Its text, its colour
  // and the dots all depend on the same string being non-empty, so they switch together.
  m_subtitle->setText(typing.isEmpty() ? t.text(tx::msgGroupMembersCount, int(g.members.size())) : typing);
  HalvixPaint::styleLabel(m_subtitle, HalvixPaint::font(QStringLiteral("Inter"), 400, 11),
                          typing.isEmpty() ? c.textMuted : c.accent);
  m_typingDots->setColor(c.accent);
  m_typingDots->setVisible(!typing.isEmpty());
  m_audio->setIcon(groupChatIcon(QStringLiteral("call"), 20, c.text));
  m_audio->setToolTip(t.text(tx::msgAudioCall));
  m_video->setIcon(groupChatIcon(QStringLiteral("video"), 20, c.text));
  m_video->setToolTip(t.text(tx::msgVideoCall));
  m_info->setIcon(groupChatIcon(QStringLiteral("info"), 20, c.text));
  m_info->setToolTip(t.text(tx::msgGroupInfoTitle));

  const std::optional<GroupMessage> pinned = m_controller->pinnedMessage();
  // Kept for the banner's callbacks, which run long after this pass. It is emptied when nothing is
  // pinned, and a tap then has no target.
  m_pinnedId = pinned ? pinned->id : QString();
  m_pinned->setVisible(pinned.has_value());
  if (pinned) m_pinned->setText(m_controller->previewOf(*pinned));

  m_loading->setText(t.text(tx::msgThreadLoading));
  m_empty->setText(t.text(tx::msgThreadNoMessagesYet));
  HalvixPaint::styleLabel(m_empty, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), c.textMuted);
  // Loading is tested first, because an empty list before the history arrives does not yet mean an
  // empty group. Roster lines count as content too: a group with no messages but one join line
  // shows the list.
  if (m_controller->isLoading())
    m_area->setCurrentWidget(m_loading);
  else if (m_controller->rows().isEmpty() && m_controller->systemEvents().isEmpty())
    m_area->setCurrentWidget(m_empty);
  else
    m_area->setCurrentWidget(m_scroll);

  if (m_suggestions->candidates().size() != m_controller->mentionSuggestions().size() ||
      (!m_suggestions->candidates().isEmpty() &&
       m_suggestions->candidates().first().userId != m_controller->mentionSuggestions().first().userId))
    m_suggestions->setCandidates(m_controller->mentionSuggestions());

  const auto& reply = m_controller->replyTarget();
  const auto& edit = m_controller->editTarget();
  m_banner->setVisible(reply || edit);
  if (reply || edit) {
    // The object name follows the mode, and the style sheet set further down selects by that name.
    // The name must therefore be set first, or the background would be written for the other
    // mode's name and not apply.
    m_banner->setObjectName(reply ? QStringLiteral("group-reply-banner") : QStringLiteral("group-edit-banner"));
    m_bannerTitle->setText(reply ? t.text(tx::msgReplyingTo, m_controller->memberLabel(reply->from)) : t.text(tx::groupChatEditingTitle));
    m_bannerPreview->setText(m_controller->previewOf(reply ? *reply : *edit));
    m_bannerCancel->setToolTip(reply ? t.text(tx::msgCancelReply) : t.text(tx::msgCancelEdit));
    QColor ink = c.text;
    ink.setAlphaF(0.78);
    HalvixPaint::styleLabel(m_bannerTitle, HalvixPaint::font(QStringLiteral("Inter"), 600, 13), ink);
    HalvixPaint::styleLabel(m_bannerPreview, HalvixPaint::font(QStringLiteral("Inter"), 400, 12), ink);
    m_banner->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-radius: 10px; }")
                                .arg(m_banner->objectName(), c.surface.name()));
  }
  m_composer->setPlaceholderText(t.text(tx::msgComposerMessageHint, g.name));
  m_composer->setAccessibleName(m_composer->placeholderText());
  m_videoNote->setEnabled(!m_controller->isVideoNoteBusy());
  m_videoNote->setToolTip(t.text(tx::msgComposerVideoMessage));
  m_videoNote->setIcon(groupChatIcon(QStringLiteral("video"), 20, c.accent));
  m_send->setIcon(groupChatIcon(edit ? QStringLiteral("check") : QStringLiteral("send"), 20, c.primary));
  m_send->setToolTip(edit ? t.text(tx::commonSave) : t.text(tx::msgSendButton));
  m_send->setEnabled(!m_controller->isSending());
}

// The first call schedules a pass and later calls return until it has run: five signals in one
// turn of the event loop cost one renderRows, which then reads the latest state.
void GroupChatScreen::queueRows() {
  if (m_rowsQueued) return;
  m_rowsQueued = true;
  QTimer::singleShot(0, this, [this] {
    m_rowsQueued = false;
    renderRows();
  });
}

// What a message row shows: a row is made again only when this changes.
QString GroupChatScreen::rowSignature(const GroupMessage& m) const {
  // Covers the message and the outside state its bubble is drawn from, such as stars, highlight
  // and send state. Anything new that buildBubble reads belongs here as well, or a reused row goes
  // on showing the old value.
  QStringList parts{m.id,
                    m.text,
                    m.from,
                    m.fromName,
                    QString::number(m.createdDate.toMSecsSinceEpoch()),
                    m.isEdited ? "e" : "",
                    m.isDeleted ? "d" : "",
                    m.isPinned ? "p" : "",
                    m_controller->starredIds().contains(m.id) ? "s" : "",
                    m_controller->highlightedId() == m.id ? "h" : "",
                    m_controller->pendingIds().contains(m.id) ? "u" : "",
                    QString::number(int(m_controller->sendStateOf(m))),
                    m_controller->myUserId(),
                    QString::number(width() / 40)};
  if (m.reply) parts << m.reply->id << m.reply->senderUserId << m.reply->text;
  if (m.attachment) parts << m.attachment->url << m.attachment->fileName;
  for (const QVariant& r : m.reactions) {
    const QVariantMap e = r.toMap();
    parts << e.value(QStringLiteral("userId")).toString() + QLatin1Char(':') + e.value(QStringLiteral("emoji")).toString();
  }
  // The separator is a control character that is not expected in typed text, so neighbouring
  // fields do not run together: "ab" and "c" differ from "a" and "bc".
  return parts.join(QChar(0x1f));
}

void GroupChatScreen::renderRows() {
  m_rowsQueued = false;
  const AppLocalizations& t = groupChatTexts(this);
  const HalvixColors c = hv(this);
  // Stands for theme, language and direction in one string: two colours, one translated phrase and
  // the layout direction. A row's signature holds none of these, so without this check old colours
  // and wording would survive a switch.
  const QString look = c.text.name() + c.surface.name() + t.text(tx::groupChatSystemJoined, QString()) +
                       QString::number(int(layoutDirection()));
  if (look != m_rowsLook) {
    // Another theme or language: every row is made again.
    for (const RowEntry& e : std::as_const(m_rowCache)) e.widget->deleteLater();
    m_rowCache.clear();
    m_rowsLook = look;
  }
  while (m_rows->count() > 0) delete m_rows->takeAt(0);
  QHash<QString, RowEntry> kept;
  m_rowWidgets.clear();
  for (const GroupTimelineEntry& entry : m_controller->timeline()) {
    // The prefixes keep the two kinds apart, so an event and a message with the same id do not
    // take each other's cached widget.
    const QString key = entry.event ? QStringLiteral("sys:") + entry.event->id : QStringLiteral("msg:") + entry.message->id;
    const QString signature = entry.event ? entry.event->name : rowSignature(*entry.message);
    QWidget* row = nullptr;
    // A hit moves the widget out of the old cache. What is still in m_rowCache after the loop is
    // therefore exactly what was not reused: rows that left the timeline and old versions of rows
    // that changed.
    if (const auto it = m_rowCache.constFind(key); it != m_rowCache.cend() && it->signature == signature) {
      row = it->widget;
      m_rowCache.erase(it);
    } else if (entry.event) {
      auto* line = groupChatLabel(QStringLiteral("group-system-") + entry.event->id, m_rowsHost);
      line->setText(groupSystemEventText(t, *entry.event));
      line->setAlignment(Qt::AlignCenter);
      HalvixPaint::styleLabel(line, HalvixPaint::font(QStringLiteral("Inter"), 500, 12), c.textMuted);
      row = line;
    } else {
      row = buildBubble(*entry.message, m_rowsHost);
    }
    kept.insert(key, RowEntry{signature, row});
    // Lets scrollTo find a row by message id. Roster lines are left out, since jumps go to
    // messages.
    if (entry.message) m_rowWidgets.insert(entry.message->id, row);
    m_rows->addWidget(row);
    row->show();
  }
  // Takes up the spare height, so a short conversation keeps its rows at the top at their natural
  // size instead of spreading them out.
  m_rows->addStretch(1);
  // Rows no longer in the timeline, or changed, go.
  for (const RowEntry& e : std::as_const(m_rowCache)) {
    // Hidden at once because deleteLater runs on a later turn of the event loop, and until then
    // the old row would still be painted over the new ones.
    e.widget->hide();
    e.widget->deleteLater();
  }
  m_rowCache = std::move(kept);
  // The choice between empty text and list, and the pinned banner, depend on the rows, so they are
  // brought up to date in the same pass.
  renderChrome();
}

// Makes the whole row for one message: reply quote, attachment, text and footer inside a bubble,
// the bubble inside the swipe wrapper, and the reaction chips below. Callbacks capture a copy or
// the id, not the reference, because the message belongs to a temporary timeline list that is gone
// when they run.
QWidget* GroupChatScreen::buildBubble(const GroupMessage& message, QWidget* parent) {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = groupChatTexts(this);
  const bool mine = m_controller->isMine(message);
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("group-message-") + message.id);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);

  auto* bubble = new GroupBubbleFrame(mine, m_controller->highlightedId() == message.id, m_controller->mentionsMe(message),
                                      nullptr);
  bubble->setObjectName(QStringLiteral("group-bubble-") + message.id);
  // Three quarters of the screen, but at least 240 px: a width of 1000 gives 750, while a width of
  // 300 would give 225 and is raised to 240.
  bubble->setMaximumWidth(std::max(240, int(width() * 0.75)));
  auto* inner = new QVBoxLayout(bubble);
  inner->setContentsMargins(12, 8, 12, 6);
  inner->setSpacing(3);
  const QColor ink = mine ? QColor(Qt::white) : c.text;
  // Own messages carry no name, and a name of nothing but spaces counts as none, so no blank line
  // appears above the text.
  if (!mine && !message.fromName.trimmed().isEmpty()) {
    QLabel* sender = groupChatLabel(QStringLiteral("group-sender"), bubble);
    sender->setText(message.fromName.trimmed());
    HalvixPaint::styleLabel(sender, HalvixPaint::font(QStringLiteral("Inter"), 600, 12), c.accent);
    inner->addWidget(sender);
  }
  const QPointer<GroupChatController> ctl(m_controller);
  // A reply without an id has nothing to jump to, so no quote is drawn for it.
  if (message.reply && !message.reply->id.isEmpty()) {
    const QString replyId = message.reply->id;
    auto* quote = new GroupReplyQuote(m_controller->memberLabel(message.reply->senderUserId), message.reply->text.trimmed(),
                                      mine, [ctl, replyId] {
                                        if (ctl) ctl->jumpTo(replyId);
                                      },
                                      bubble);
    inner->addWidget(quote);
  }
  if (message.attachment) {
    ChatAttachmentBubble::Options options;
    options.isMine = mine;
    options.isUploading = m_controller->pendingIds().contains(message.id);
    // Deleting from the attachment is offered for the user's own messages once they are no longer
    // pending, and it deletes for everyone. While the row is pending, the bubble shows the upload
    // instead.
    if (mine && !options.isUploading) {
      ChatMediaActions actions;
      const GroupMessage copy = message;
      actions.onDelete = [ctl, copy] {
        if (ctl) fireAndForget(ctl->deleteMessage(copy, true), QStringLiteral("group_chat.media_delete"));
      };
      options.mediaActions = actions;
    }
    inner->addWidget(new ChatAttachmentBubble(*message.attachment, std::move(options), bubble));
  }
  // A message with just an attachment gets no text widget, which would leave an empty line in the
  // bubble.
  if (!message.text.trimmed().isEmpty()) {
    // Drawn as a direct message's body is: its markup, spoilers and the
    // forwarder's line, with the members' mentions marked.
    auto* text = new MessageText(message.text, mine, bubble);
    text->setBaseStyle(HalvixPaint::font(QStringLiteral("Inter"), 400, 14), ink);
    text->setMentions(m_controller->mentionCandidates(), m_controller->myUserId());
    text->setObjectName(QStringLiteral("group-text"));
    inner->addWidget(text);
  }
  // Joined with spaces in a fixed order, for example the edited mark, 14:05, the star and the pin.
  // The same string is reused as the spoken description, so readers hear what the footer shows.
  QStringList footer;
  if (message.isEdited) footer << t.text(tx::msgEdited);
  footer << ClockText::time(message.createdDate.toLocalTime().time());
  if (m_controller->starredIds().contains(message.id)) footer << QStringLiteral("★");
  if (message.isPinned) footer << QStringLiteral("📌");
  QLabel* meta = groupChatLabel(QStringLiteral("group-footer"), bubble);
  meta->setText(footer.join(QLatin1Char(' ')));
  {
    // Tries the user's own label, then the name the message carries, then the roster's label for
    // the sender. If all that gives an empty name, the preview is spoken alone rather than as a
    // message from nobody.
    const QString who = mine ? t.text(tx::msgSenderYou)
                             : !message.fromName.trimmed().isEmpty() ? message.fromName.trimmed()
                                                                     : m_controller->memberLabel(message.from);
    const QString what = m_controller->previewOf(message);
    bubble->setSpoken(who.isEmpty() ? what : t.text(tx::a11yMessageFrom, who, what), footer.join(QLatin1Char(' ')));
  }
  QColor metaInk = mine ? QColor(Qt::white) : c.textMuted;
  if (mine) metaInk.setAlphaF(0.7);
  HalvixPaint::styleLabel(meta, HalvixPaint::font(QStringLiteral("Inter"), 400, 9), metaInk);
  meta->setAlignment(Qt::AlignRight);
  const GroupChatController::SendState state = m_controller->sendStateOf(message);
  // Messages of others have no send state and get the bare footer. For own messages the footer
  // shares a line with the mark, which takes the same ink and follows the state through the
  // signature, as a change of state makes a new row.
  if (state == GroupChatController::SendState::none) {
    inner->addWidget(meta);
  } else {
    auto* footerLine = new QHBoxLayout;
    footerLine->setContentsMargins(0, 0, 0, 0);
    footerLine->setSpacing(4);
    footerLine->addStretch(1);
    footerLine->addWidget(meta);
    auto* mark = new SendStateMark(state == GroupChatController::SendState::sending ? MessageArea::StatusMark::queued
                                                                                    : MessageArea::StatusMark::sent,
                                   metaInk, bubble);
    mark->setObjectName(state == GroupChatController::SendState::sending ? QStringLiteral("group-send-state-sending")
                                                                          : QStringLiteral("group-send-state-sent"));
    footerLine->addWidget(mark);
    inner->addLayout(footerLine);
  }

  const QString id = message.id;
  // A deleted message keeps its row but gets no menu, as its bubble's callback stays unset.
  if (!message.isDeleted)
    bubble->onMenu = [this, id](QPoint global) { openMenuFor(id, global); };

  const GroupMessage copy = message;
  auto* swipe = new SwipeToReply(bubble, mine, [ctl, copy] {
    if (ctl) ctl->startReply(copy);
  });
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  column->addWidget(swipe);
  if (!message.reactions.isEmpty()) {
    // The message is looked up when a chip is tapped, so the toggle works on its current reactions
    // and not on those from when the row was made. A row that has gone in the meantime ignores the
    // tap.
    auto* chips = new MessageReactionChips(dmGroupReactions(message.reactions, m_controller->myUserId()), mine,
                                           [ctl, id](const QString& emoji) {
                                             if (!ctl) return;
                                             if (const auto m = ctl->rowById(id))
                                               fireAndForget(ctl->toggleReaction(*m, emoji), QStringLiteral("group_chat.react"));
                                           });
    chips->setObjectName(QStringLiteral("group-reactions-") + id);
    column->addWidget(chips);
  }
  // The stretch pushes own messages to the trailing side and the others to the leading side. The
  // layout mirrors both in a right-to-left language.
  if (mine) line->addStretch(1);
  line->addLayout(column);
  if (!mine) line->addStretch(1);
  return row;
}

// Looks the message up afresh, since it may have been deleted or have left the rows after its
// bubble was made. A message with no actions opens no menu at all, not even for its reactions.
void GroupChatScreen::openMenuFor(const QString& messageId, QPoint globalPos) {
  const std::optional<GroupMessage> message = m_controller->rowById(messageId);
  if (!message || message->isDeleted) return;
  MessageContextMenuOptions options;
  options.actions = m_controller->menuActionsFor(*message);
  if (options.actions.isEmpty()) return;
  options.showReactions = GroupChatController::offersReactions(*message);
  // Collects the emojis this user has already given, so the menu can mark them. The entries hold
  // one user and one emoji each, and the set drops repeats.
  for (const QVariant& r : message->reactions) {
    const QVariantMap entry = r.toMap();
    if (entry.value(QStringLiteral("userId")).toString() == m_controller->myUserId())
      options.myReactions.insert(entry.value(QStringLiteral("emoji")).toString());
  }
  const QPointer<GroupChatController> ctl(m_controller);
  // The menu can stay open while the rows change, so its callbacks carry their own copy of the
  // message and the guarded controller.
  const GroupMessage copy = *message;
  options.onSelected = [ctl, copy](MessageMenuAction action) {
    if (ctl) fireAndForget(ctl->handleMenuAction(copy, action), QStringLiteral("group_chat.menu"));
  };
  options.onReact = [ctl, copy](const QString& emoji) {
    if (ctl) fireAndForget(ctl->toggleReaction(copy, emoji), QStringLiteral("group_chat.react"));
  };
  options.onMoreReactions = [ctl, copy] {
    if (ctl) fireAndForget(ctl->pickMoreReactions(copy), QStringLiteral("group_chat.react"));
  };
  MessageContextMenuLayer::open(this, QPointF(globalPos), std::move(options));
}

void GroupChatScreen::scrollToBottom() {
  // The new rows grow the list only once their layout ran: the bar follows
  // its range until then.
  m_stickToBottom = true;
  // Covers the case where the range does not change, as when the list is already laid out but
  // scrolled up: rangeChanged would not fire then, and the bar would stay where it is.
  QTimer::singleShot(0, this, [this] {
    if (QScrollBar* bar = m_scroll->verticalScrollBar()) bar->setValue(bar->maximum());
  });
  // Following ends after 400 ms, so that rows changing size later do not drag a reader who has
  // scrolled up back to the end.
  QTimer::singleShot(400, this, [this] { m_stickToBottom = false; });
}

void GroupChatScreen::scrollTo(const QString& messageId) {
  // Deferred by one turn so that a row pass queued before this call runs first and m_rowWidgets
  // holds the new widgets. An id without a row gives null and nothing moves.
  QTimer::singleShot(0, this, [this, messageId] {
    // The vertical margin is 35 percent of the view's height, 210 px for a view of 600, so the
    // message lands well inside the view with some context around it instead of against an edge.
    if (QWidget* row = m_rowWidgets.value(messageId)) m_scroll->ensureWidgetVisible(row, 0, m_scroll->height() * 35 / 100);
  });
}
