/*
 * Builds the page of one open conversation and keeps it in step with its thread controller. Bursts
 * of change signals collapse into one queued renderThread(), which combines messages and calls
 * into the list model, decides where the list stands and ends in renderChrome() for the bars, the
 * banner and the empty text. Pointer events pass through a filter on the list's viewport, where a
 * sideways drag becomes a reply and other presses go on to the click and menu handlers. What a tap
 * does beyond the page is left to optional callbacks in m_host. A call page can take the thread's
 * place in the outer stack while the thread page stays alive beneath it.
 */
#include "features/messages/presentation/screens/chat_thread_screen.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_list_keys.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/shared/navigation/app_layer.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "features/messages/data/dm_message_merge.h"
#include "features/messages/data/dm_message_rows.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_kind.h"
#include "features/messages/data/message_row.h"
#include "features/messages/data/message_text_markup.h"
#include "features/messages/data/chat_attachment.h"
#include "features/messages/domain/message_kind_words.h"
#include "features/messages/presentation/widgets/bubble_entrance.h"
#include "features/messages/presentation/widgets/swipe_to_reply.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/runtime/clock.h"
#include "features/messages/presentation/widgets/chat_attachment_bubble.h"
#include "features/messages/presentation/widgets/chat_image_album.h"
#include "features/messages/presentation/widgets/chat_scroll_fab.h"
#include "features/messages/presentation/widgets/chat_thread_header.h"
#include "features/messages/presentation/widgets/message_text.h"
#include "features/messages/presentation/widgets/thread_header_bar.h"
#include "features/messages/presentation/widgets/thread_list_model.h"
#include "features/messages/presentation/widgets/thread_row_delegate.h"
#include "features/messages/presentation/widgets/thread_row_widgets.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"
#include "l10n/keys/nav.h"

#include <QApplication>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QEvent>
#include <QShowEvent>
#include <QMouseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const AppLocalizations& texts(const QWidget* w) { return AppLocalizations::of(w); }

QPushButton* barButton(const QString& name, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// The one-line text of a row, as the pinned banner shows it.
QString previewText(const QVariantMap& row, const AppLocalizations& t) {
  // The first source that yields words wins: the body without its markup, the attachment's file
  // name or a general label, the words for the message kind, the voice label, then a general
  // fallback. A body of blanks alone trims to nothing, so a photo sent with " " as its caption
  // reads as its file name. The result is never taken from an empty body.
  const QString body = stripMessageMarkup(DmRow::text(row.value(QStringLiteral("body")))).trimmed();
  if (!body.isEmpty()) return body;
  if (const auto attachment = MessageRow::attachmentRecord(row)) {
    const QString name = DmRow::text(attachment->value(QStringLiteral("fileName"))).trimmed();
    return name.isEmpty() ? t.text(tx::msgAttachmentLabel) : name;
  }
  if (auto words = messageKindWords(MessageRow::kind(row), t)) return *words;
  if (DmRow::isPresent(row.value(QStringLiteral("audio")))) return t.text(tx::msgVoiceMessage);
  return t.text(tx::msgMessageFallback);
}

// The message list, whose rows stand at its bottom edge while they are
// fewer than fill it, newest next to the composer.
class ThreadListView : public QListView {
public:
  using QListView::QListView;
  int topMargin() const { return viewportMargins().top(); }
  // The margin shrinks the viewport from above rather than adding an item, so row indexes and
  // scroll values know nothing of the gap. standRowsAtBottom() works out its size.
  void setTopMargin(int px) { setViewportMargins(0, px, 0, 0); }
};

}  // namespace

// The host is moved into m_host first, and everything below reads it from there. The order of the
// body matters: the model comes before the delegate, both before the row widgets, and the first
// retranslate(), renderThread() and followCall() come last because they touch nearly every widget
// made here.
ChatThreadScreen::ChatThreadScreen(ChatThreadHost host, QWidget* parent) : QWidget(parent), m_host(std::move(host)) {
  setObjectName(QStringLiteral("chat-thread-screen"));
  m_pages = new QStackedLayout(this);
  m_pages->setContentsMargins(0, 0, 0, 0);
  m_threadPage = new QWidget(this);
  m_pages->addWidget(m_threadPage);
  auto* column = new QVBoxLayout(m_threadPage);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* top = new QWidget(m_threadPage);
  m_top = new QStackedLayout(top);
  ThreadHeaderPeer peer;
  // Asked at each use rather than copied, so the header follows the thread's current peer. A page
  // without a thread answers with an empty id.
  peer.userId = [this] { return m_host.thread ? m_host.thread->peerId() : QString(); };
  peer.subtitle = m_host.subtitle;
  peer.online = m_host.peerOnline;
  peer.onTitleTap = [this] {
    if (m_host.onOpenProfile) m_host.onOpenProfile();
  };
  m_header = new ThreadHeaderBar(std::move(peer), top);
  m_top->addWidget(m_header);
  m_selectionBar = new QWidget(top);
  m_selectionBar->setObjectName(QStringLiteral("thread-selection-bar"));
  m_selectionBar->setFixedHeight(56);
  auto* bar = new QHBoxLayout(m_selectionBar);
  bar->setContentsMargins(8, 0, 8, 0);
  m_selectionCancel = new QToolButton(m_selectionBar);
  m_selectionCancel->setObjectName(QStringLiteral("thread-selection-cancel"));
  m_selectionCancel->setAutoRaise(true);
  m_selectionCount = new QLabel(m_selectionBar);
  m_selectionCount->setObjectName(QStringLiteral("thread-selection-count"));
  m_selectionCount->setTextFormat(Qt::PlainText);
  m_copy = barButton(QStringLiteral("thread-selection-copy"), m_selectionBar);
  m_forward = barButton(QStringLiteral("thread-selection-forward"), m_selectionBar);
  m_star = barButton(QStringLiteral("thread-selection-star"), m_selectionBar);
  m_delete = barButton(QStringLiteral("thread-selection-delete"), m_selectionBar);
  bar->addWidget(m_selectionCancel);
  bar->addWidget(m_selectionCount, 1);
  for (QPushButton* b : {m_copy, m_forward, m_star, m_delete}) bar->addWidget(b);
  m_top->addWidget(m_selectionBar);
  column->addWidget(top);

  // Both handlers read m_pinnedId and m_pinnedRow when tapped, not when the banner is made, since
  // renderThread() replaces them whenever the thread changes.
  m_pinned = new PinnedMessageBanner(
      QString(), [this] { scrollToMessage(m_pinnedId); },
      [this] {
        if (m_host.onUnpin && !m_pinnedRow.isEmpty()) m_host.onUnpin(m_pinnedRow);
      },
      m_threadPage);
  m_pinned->hide();
  column->addWidget(m_pinned);

  m_olderSpinner = new HalvixSpinner(20, m_threadPage);
  m_olderSpinner->setObjectName(QStringLiteral("thread-older-spinner"));
  m_olderSpinner->hide();
  column->addWidget(m_olderSpinner, 0, Qt::AlignHCenter);

  auto* listBox = new QWidget(m_threadPage);
  // The empty text lies over the list, in the same cell.
  auto* listStack = new QGridLayout(listBox);
  listStack->setContentsMargins(0, 0, 0, 0);
  m_list = new ThreadListView(listBox);
  m_list->setObjectName(QStringLiteral("thread-message-list"));
  m_list->setAccessibleName(texts(this).text(tx::navMessages));
  m_list->setFrameShape(QFrame::NoFrame);
  // Scroll values are pixels in this mode. The sums that mix the bar's value with row rectangles
  // and viewport heights, in renderThread(), standRowsAtBottom() and scrollToMessage(), depend on
  // it.
  m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_list->verticalScrollBar()->setSingleStep(24);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->setSelectionMode(QAbstractItemView::NoSelection);
  m_list->setMouseTracking(false);
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  m_list->setUniformItemSizes(false);
  // Neither the viewport nor the list fills itself, so the background that paintEvent() draws
  // shows through behind the rows and in the gap above them.
  m_list->viewport()->setAutoFillBackground(false);
  m_list->setAutoFillBackground(false);
  m_model = new ThreadListModel(this);
  m_delegate = new ThreadRowDelegate(m_model, m_list, m_host.myUserId);
  // Knows only the peer of this conversation; an id that is not the peer's gets an empty name, as
  // does the peer while the host gives no displayName.
  m_delegate->setNameOf([this](const QString& userId) {
    if (m_host.thread && userId == m_host.thread->peerId() && m_host.displayName) return m_host.displayName();
    return QString();
  });
  m_list->setModel(m_model);
  m_list->setItemDelegate(m_delegate);
  // A row is read as who wrote what; a call record as the call it was.
  m_model->setSpokenText([this](const MessageArea::Row& row) {
    const AppLocalizations& t = texts(this);
    if (row.kind == MessageArea::Row::Kind::call)
      return row.data.value(QStringLiteral("isVideo")).toBool() ? t.text(tx::msgVideoCall) : t.text(tx::msgVoiceCall);
    // An empty myUserId makes no row count as own. Without that test, a row lacking a sender would
    // match the empty id and be read as the user's. The same guard stands wherever this class
    // decides whose a row is.
    const bool mine = !m_host.myUserId.isEmpty() && DmRow::text(row.data.value(QStringLiteral("from"))) == m_host.myUserId;
    const QString who = mine ? t.text(tx::msgSenderYou) : m_host.displayName ? m_host.displayName() : QString();
    const QString text = previewText(row.data.toMap(), t);
    return who.isEmpty() ? text : t.text(tx::a11yMessageFrom, who, text);
  });
  // The keyboard reads the conversation from its newest message.
  HalvixListKeys::attach(m_list, [this](const QModelIndex& index) { onListClicked(index); },
                         HalvixListKeys::Start::lastShown);
  m_empty = new QLabel(listBox);
  m_empty->setObjectName(QStringLiteral("thread-empty"));
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setTextFormat(Qt::PlainText);
  // The label covers the whole list cell, so without this it would take the clicks and wheel turns
  // meant for the list.
  m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
  listStack->addWidget(m_list, 0, 0);
  listStack->addWidget(m_empty, 0, 0);
  column->addWidget(listBox, 1);

  m_bottom = new QVBoxLayout;
  m_bottom->setContentsMargins(0, 0, 0, 0);
  column->addLayout(m_bottom);

  m_fabState = new ChatScrollFabController(this);
  m_fab = new ChatScrollToBottomFab(m_fabState, [this] { scrollToBottom(true); }, m_threadPage);
  m_fab->resize(m_fab->sizeHint());

  // The scheduler gets three ports: one that defers work to the next turn of the event loop, when
  // new rows can have been laid out, one that tells whether the newest row is being followed, and
  // one that scrolls. A page without a thread counts as following.
  m_autoScroll = std::make_unique<MessageArea::AutoScroll>(
      [this](std::function<void()> f) { QTimer::singleShot(0, this, std::move(f)); },
      [this] { return !m_host.thread || m_host.thread->stickToBottom(); },
      [this](bool animated) { scrollToBottom(animated); });

  connect(m_header, &ThreadHeaderBar::backRequested, this, &ChatThreadScreen::back);
  connect(m_header, &ThreadHeaderBar::voiceCallRequested, this, [this] {
    if (m_host.onVoiceCall) m_host.onVoiceCall();
  });
  connect(m_header, &ThreadHeaderBar::videoCallRequested, this, [this] {
    if (m_host.onVideoCall) m_host.onVideoCall();
  });
  m_header->setMenuEntries(m_host.menuActions);
  connect(m_selectionCancel, &QToolButton::clicked, this, [this] { setSelectionMode(false); });
  // Captures the address of the callback inside m_host, not a copy, so the callback is looked up
  // at the click and may be empty. The address holds because m_host is a member and lives as long
  // as the screen that is the connection's context.
  const auto act = [this](std::function<void(QVariantList)>* action) {
    return [this, action] {
      if (*action) (*action)(selectedRows());
    };
  };
  connect(m_copy, &QPushButton::clicked, this, act(&m_host.onCopySelected));
  connect(m_forward, &QPushButton::clicked, this, act(&m_host.onForwardSelected));
  connect(m_star, &QPushButton::clicked, this, act(&m_host.onStarSelected));
  connect(m_delete, &QPushButton::clicked, this, act(&m_host.onDeleteSelected));
  connect(m_model, &ThreadListModel::selectionChanged, this, &ChatThreadScreen::renderChrome);
  // A scroll area's mouse events go to its viewport, so a filter on m_list itself would miss the
  // presses and drags that eventFilter() needs.
  m_list->viewport()->installEventFilter(this);
  connect(m_list, &QListView::clicked, this, &ChatThreadScreen::onListClicked);
  connect(m_list, &QListView::customContextMenuRequested, this, &ChatThreadScreen::onContextMenu);
  connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatThreadScreen::onScroll);
  // A list that follows the newest row keeps following it when its rows are laid
  // out again; read at the old position, a fresh opening looked scrolled to the
  // oldest row and asked for an older page at once.
  connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
    // The gap above the rows is settled before the position, because changing it resizes the
    // viewport and with it the scroll range.
    standRowsAtBottom();
    if (!m_host.thread || m_host.thread->stickToBottom()) {
      // With the bar's signals held back, this move does not reach onScroll() through
      // valueChanged; the call below reports the position once, after it is set.
      const QSignalBlocker quiet(m_list->verticalScrollBar());
      m_list->verticalScrollBar()->setValue(maximum);
    }
    onScroll();
  });

  if (ChatThreadController* thread = m_host.thread) {
    // Changes in a burst (a hub catching up, many messages at once) are shown
    // together once the burst is through.
    connect(thread, &ChatThreadController::changed, this, [this] {
      if (m_renderQueued) return;
      m_renderQueued = true;
      QTimer::singleShot(0, this, [this] {
        // Cleared before rendering, so a change raised while renderThread() runs queues another
        // pass instead of being lost.
        m_renderQueued = false;
        renderThread();
      });
    });
    connect(thread, &ChatThreadController::autoScrollRequested, this,
            [this](bool animated) { m_autoScroll->schedule(animated); });
    // Reactions go straight into the model for the one row with this key. The combining of
    // messages and calls, the arrival check and the scrolling of a full render are not run for
    // them.
    connect(thread, &ChatThreadController::rowReactionsChanged, this, [this](const QString& key) {
      if (!m_host.thread) return;
      for (const ThreadRow& v : m_host.thread->rows())
        if (v.key() == key) m_model->setReactions(key, v.value(QStringLiteral("reactions")).toList());
    });
  }
  HalvixContext::onThemeChanged(this, [this] {
    const HalvixColors c = hv(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c.bg);
    pal.setColor(QPalette::WindowText, c.text);
    pal.setColor(QPalette::ButtonText, c.text);
    pal.setColor(QPalette::Base, c.bg);
    setPalette(pal);
    QPalette muted = m_empty->palette();
    muted.setColor(QPalette::WindowText, c.textMuted);
    m_empty->setPalette(muted);
    m_list->viewport()->update();
    update();
  });
  if (m_host.isVoicePlaying) m_delegate->setVoicePlaying(m_host.isVoicePlaying);
  // Live row bodies come from two functions: makeRowBody() builds one, and refitRowBody() tells
  // whether an existing body can serve the row's new data, updating it in place where needed.
  m_rowWidgets = new ThreadRowWidgets(
      m_list, m_model, m_delegate, [this](const MessageArea::Row& row, QWidget* parent) { return makeRowBody(row, parent); },
      [this](QWidget* body, const MessageArea::Row& row) { return refitRowBody(body, row); });
  // The host learns of the screen before it is asked for the composer, so makeComposer can already
  // rely on the attached screen.
  if (m_host.attachScreen) m_host.attachScreen(this);
  if (m_host.makeComposer) setComposer(m_host.makeComposer(m_threadPage));
  if (m_host.callChanged) connect(m_host.callChanged, &ChangeNotifier::changed, this, &ChatThreadScreen::followCall);
  retranslate();
  renderThread();
  followCall();
}

void ChatThreadScreen::followCall() {
  // Acts only when the wanted state and the shown one differ: a call that holds the thread without
  // a page gets one, and a page without such a call is taken down. Further signals during the same
  // call change nothing, so the page is not rebuilt under the user. If makeCallPage returns null
  // the thread stays, and the next signal tries again.
  const bool holds = m_host.callHoldsThread && m_host.callHoldsThread();
  if (holds && !m_callPage && m_host.makeCallPage) {
    if (QWidget* page = m_host.makeCallPage()) setCallPage(page, m_host.onMinimizeCall);
  } else if (!holds && m_callPage) {
    setCallPage(nullptr, {});
  }
}

ChatThreadScreen::~ChatThreadScreen() = default;

void ChatThreadScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("ChatThreadScreen"), [](const RouteTarget& target, Route&) -> QWidget* {
    // The route's input goes before its settings' arguments. The host may lie in a map under
    // "host" or be the argument itself. With neither, the page is built on an empty host, which is
    // why each use of the thread or a callback here tests it first.
    const QVariant arg = target.input ? *target.input : target.settings.arguments;
    auto host = arg.toMap().value(QStringLiteral("host")).value<std::shared_ptr<ChatThreadHost>>();
    if (!host) host = arg.value<std::shared_ptr<ChatThreadHost>>();
    return new ChatThreadScreen(host ? *host : ChatThreadHost{});
  });
}

void ChatThreadScreen::retranslate() {
  const AppLocalizations& t = texts(this);
  m_selectionCancel->setText(t.text(tx::commonCancel));
  m_copy->setText(t.text(tx::msgActionCopy));
  m_forward->setText(t.text(tx::msgActionForward));
  m_star->setText(t.text(tx::msgActionStar));
  m_delete->setText(t.text(tx::commonDelete));
  // The loading text is for a thread with nothing to show yet; once any row is there, a history
  // still loading no longer counts as an empty page. renderThread() sets the same label by the
  // same rule.
  m_empty->setText(m_host.thread && m_host.thread->isLoadingHistory() && m_host.thread->rows().isEmpty()
                       ? t.text(tx::msgThreadLoading)
                       : t.text(tx::msgEmptyChat));
  renderChrome();
}

void ChatThreadScreen::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) retranslate();
  QWidget::changeEvent(event);
}

void ChatThreadScreen::setComposer(QWidget* composer) {
  if (m_composer == composer) return;
  // Deleted later rather than at once, because the replacement may be asked for from a handler of
  // the old composer that is still running. The new one is parented to the thread page, which then
  // owns it.
  if (m_composer) m_composer->deleteLater();
  m_composer = composer;
  if (composer) {
    composer->setParent(m_threadPage);
    m_bottom->addWidget(composer);
  }
}

// Takes over `page` through the stack. Passing the page already shown keeps it and only replaces
// `minimise`; passing null brings the thread page back. An earlier, different page is removed and
// deleted later, since the request can come from one of its own buttons.
void ChatThreadScreen::setCallPage(QWidget* page, std::function<void()> minimise) {
  if (m_callPage && m_callPage != page) {
    m_pages->removeWidget(m_callPage);
    m_callPage->deleteLater();
  }
  m_callPage = page;
  m_minimiseCall = std::move(minimise);
  if (page) {
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
  } else {
    m_pages->setCurrentWidget(m_threadPage);
  }
}

void ChatThreadScreen::back() {
  // Back undoes one layer at a time: a shown call page is minimised, then a selection is ended,
  // and only then is the conversation closed. The early returns keep one press from doing two of
  // these, so Escape during a call never closes the conversation beneath it, even when no minimise
  // action is set.
  if (m_callPage && m_pages->currentWidget() == m_callPage) {
    if (m_minimiseCall) m_minimiseCall();
    return;
  }
  if (selectionMode()) {
    setSelectionMode(false);
    return;
  }
  // The page does not remove itself. It only closes the conversation in the controller, and the
  // page is popped by whoever follows that controller.
  if (m_host.thread) m_host.thread->close();
}

void ChatThreadScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    back();
    return;
  }
  QWidget::keyPressEvent(event);
}

QList<QWidget*> ChatThreadScreen::focusOrder() const {
  // While a call page covers the thread, only its controls take part; the thread's widgets still
  // exist and must not receive the focus unseen.
  QWidget* shown = m_pages->currentWidget();
  if (shown != m_threadPage) return HalvixFocus::inTabOrder(shown);
  QList<QWidget*> order = HalvixFocus::controlsIn(m_top->parentWidget());
  order += HalvixFocus::controlsIn(m_pinned);
  order << m_list;
  // A row's live parts are made as it scrolls into view: by where they show, not when.
  QList<QWidget*> rows = HalvixFocus::controlsIn(m_list->viewport());
  const auto at = [this](const QWidget* w) { return w->mapTo(m_list->viewport(), QPoint(0, 0)); };
  // Compares positions in viewport coordinates, top first and then left: controls at (10, 40),
  // (200, 40) and (0, 90) keep that order even if the last was created first. The stable sort
  // leaves controls at the same point in their found order.
  std::stable_sort(rows.begin(), rows.end(), [&](const QWidget* a, const QWidget* b) {
    const QPoint pa = at(a), pb = at(b);
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
  });
  order += rows;
  if (m_fab->focusPolicy() & Qt::TabFocus) order << m_fab;
  order += HalvixFocus::controlsIn(m_fab);
  if (m_composer) order += HalvixFocus::inTabOrder(m_composer);
  return order;
}

bool ChatThreadScreen::focusNextPrevChild(bool next) {
  QList<QWidget*> order = focusOrder();
  // The app layer's own stops follow the page's, so Tab leaves the conversation after the composer
  // and comes round again. Qt's own order is used only if cycling finds no place to go.
  order += AppLayer::tabStops();
  return HalvixFocus::cycleAmong(order, next) || QWidget::focusNextPrevChild(next);
}

void ChatThreadScreen::setSelectionMode(bool on) { m_model->setSelectionMode(on); }

void ChatThreadScreen::enterSelection(const QVariantMap& row) {
  const QString key = dmMessageKey(row);
  // A row without a key could not be marked, and the bar would open with nothing selected, so the
  // mode is not entered at all.
  if (key.isEmpty()) return;
  m_model->setSelectionMode(true);
  // Clearing first makes the toggle below certain to select. If the row had been marked already,
  // the toggle alone would have unmarked it.
  m_model->clearSelection();
  m_model->toggleSelected(key);
}

void ChatThreadScreen::repaintRows() { m_list->viewport()->update(); }

namespace {

// What an attachment's bubble is given for its message's row.
ChatAttachmentBubble::Options attachmentOptions(ChatThreadScreen* screen, const ChatThreadHost& host,
                                                const QVariantMap& data, bool mine) {
  // The closure holds copies of the callback and the row, not references, because the bubble calls
  // it long after this function's `host` and `data` arguments may be gone.
  const auto call = [](const std::function<void(QVariantMap)>& f, const QVariantMap& r) {
    return [f, r] {
      if (f) f(r);
    };
  };
  const QString status = DmRow::text(data.value(QStringLiteral("sendStatus")));
  ChatAttachmentBubble::Options options;
  options.isMine = mine;
  options.isUploading = status == QLatin1String("sending");
  options.uploadFailed = status == QLatin1String("failed");
  // Left unset when the row carries no progress, so a row without a figure stays distinct from an
  // upload that stands at 0.
  if (DmRow::isPresent(data.value(QStringLiteral("uploadProgress"))))
    options.uploadProgress = data.value(QStringLiteral("uploadProgress")).toDouble();
  options.onRetryUpload = call(host.onRetry, data);
  options.onCancelUpload = call(host.onCancelUpload, data);
  const auto localPath = host.onLocalPath;
  options.onLocalPath = [localPath, data](const QString& path) {
    if (localPath) localPath(data, path);
  };
  ChatMediaActions actions;
  const QString id = dmResolveMessageIdentifier(data);
  // The bubble's media actions can be kept by a viewer that outlasts this page; the guarded
  // pointer turns "show in chat" into nothing once the screen is gone.
  const QPointer<ChatThreadScreen> self(screen);
  actions.onShowInChat = [self, id] {
    if (self) self->scrollToMessage(id);
  };
  actions.onReply = call(host.onReply, data);
  actions.onDelete = call(host.onDeleteNow, data);
  options.mediaActions = actions;
  return options;
}

}  // namespace

// Builds the real widget for rows that need one. Null means that the row has no live part, or that
// its data holds no readable attachment. The new widget belongs to `parent`.
QWidget* ChatThreadScreen::makeRowBody(const MessageArea::Row& row, QWidget* parent) {
  const QVariantMap data = row.data.toMap();
  const bool mine = !m_host.myUserId.isEmpty() && DmRow::text(data.value(QStringLiteral("from"))) == m_host.myUserId;
  switch (ThreadRowDelegate::liveOf(row)) {
    case ThreadRowDelegate::Live::none: return nullptr;
    case ThreadRowDelegate::Live::text: {
      auto* text = new MessageText(DmRow::text(data.value(QStringLiteral("body"))), mine, parent);
      QFont font = m_list->font();
      HalvixTextScale::apply(font, ThreadRowDelegate::textPx);
      // White is forced on own messages; for the others no colour is given and the widget keeps
      // its own choice.
      text->setBaseStyle(font, mine ? std::optional<QColor>(QColor(Qt::white)) : std::nullopt);
      return text;
    }
    case ThreadRowDelegate::Live::attachment: {
      const auto attachment = MessageRow::attachment(data);
      if (!attachment) return nullptr;
      return new ChatAttachmentBubble(*attachment, attachmentOptions(this, m_host, data, mine), parent);
    }
    case ThreadRowDelegate::Live::album: {
      const QVariantList members = data.value(QStringLiteral("albumMessages")).toList();
      QList<ChatAttachment> attachments;
      // Filled in step with `attachments`, so the index the album reports finds its message. If
      // the second of three members has no attachment, index 1 means the third member in both
      // lists; indexing `members` instead would store the path on the wrong message.
      QVariantList rows;
      for (const QVariant& v : members) {
        const QVariantMap member = v.toMap();
        if (const auto a = MessageRow::attachment(member)) {
          attachments.append(*a);
          rows.append(member);
        }
      }
      if (attachments.isEmpty()) return nullptr;
      const auto localPath = m_host.onLocalPath;
      return new ChatImageAlbum(attachments, [localPath, rows](int index, const QString& path) {
        if (localPath && index >= 0 && index < rows.size()) localPath(rows.at(index).toMap(), path);
      }, parent);
    }
  }
  return nullptr;
}

bool ChatThreadScreen::refitRowBody(QWidget* body, const MessageArea::Row& row) {
  const ThreadRowDelegate::Live live = ThreadRowDelegate::liveOf(row);
  if (live == ThreadRowDelegate::Live::text) {
    // A text's body is its text alone: a receipt, a status or the server's
    // id leave it as it is.
    const auto* text = dynamic_cast<MessageText*>(body);
    const bool mine = !m_host.myUserId.isEmpty() && DmRow::text(row.data.value(QStringLiteral("from"))) == m_host.myUserId;
    // False asks for a new body, as when the text was edited or the row changed sides, since own
    // and other messages differ in colour.
    return text && text->text() == DmRow::text(row.data.value(QStringLiteral("body"))) && text->isMine() == mine;
  }
  // Albums are never refitted, as any of their members may have changed.
  if (live != ThreadRowDelegate::Live::attachment) return false;
  auto* bubble = dynamic_cast<ChatAttachmentBubble*>(body);
  const auto attachment = MessageRow::attachment(row.data);
  // The URLs are compared by their stable media key rather than as raw strings, so an address that
  // changes without changing the key keeps the bubble and whatever it has already loaded. A
  // different key means another file and a new bubble.
  if (!bubble || !attachment || stableMediaKey(attachment->url) != stableMediaKey(bubble->attachment().url)) return false;
  const bool mine = !m_host.myUserId.isEmpty() && DmRow::text(row.data.value(QStringLiteral("from"))) == m_host.myUserId;
  bubble->setOptions(attachmentOptions(this, m_host, row.data.toMap(), mine));
  bubble->setAttachment(*attachment);
  return true;
}

bool ChatThreadScreen::eventFilter(QObject* watched, QEvent* event) {
  // Only the pointer is followed here; other events come while the list is
  // being taken down too, when it may no longer be asked for its viewport.
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return QWidget::eventFilter(watched, event);
  if (watched != m_list->viewport()) return QWidget::eventFilter(watched, event);
  // Where the pointer was let go: a click on a row acts on the part under it.
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)
    m_lastPointer = static_cast<QMouseEvent*>(event)->position().toPoint();
  if ((type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) &&
      followSwipe(static_cast<QMouseEvent*>(event)))
    return true;
  return QWidget::eventFilter(watched, event);
}

// Follows one drag from press to release and returns true for events the list must not see. A
// press is always passed on, since it may still become a click. Once a move is claimed as a swipe,
// the later moves and the release are withheld, so no click follows.
bool ChatThreadScreen::followSwipe(QMouseEvent* event) {
  const QPointF at = event->position();
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      // A press starts afresh: a drag whose release never arrived must not lend its row to this
      // one.
      m_swipe.reset();
      if (event->button() != Qt::LeftButton || m_model->selectionMode() || m_callPage) return false;
      const QModelIndex index = m_list->indexAt(at.toPoint());
      if (!index.isValid() || m_model->rowAt(index.row()).kind != MessageArea::Row::Kind::message) return false;
      const ThreadRow& data = m_model->rowAt(index.row()).data;
      if (data.flag(QStringLiteral("isDeleted"))) return false;
      if (m_delegate->hitTest(m_list->visualRect(index), index, at.toPoint()).part == ThreadRowDelegate::Part::none)
        return false;
      Swipe swipe;
      // The row and key are copied, not the index, because messages arriving during the drag can
      // replace the model's rows and shift their positions.
      swipe.row = data.toMap();
      swipe.key = dmMessageKey(data);
      swipe.mine = !m_host.myUserId.isEmpty() && DmRow::text(data.value(QStringLiteral("from"))) == m_host.myUserId;
      swipe.pressAt = swipe.lastAt = at;
      m_swipe = std::move(swipe);
      return false;
    }
    case QEvent::MouseMove: {
      if (!m_swipe || !(event->buttons() & Qt::LeftButton)) return false;
      const QPointF moved = at - m_swipe->pressAt;
      if (!m_swipe->claimed) {
        // Only a sideways drag is the swipe's; anything else stays a press, a hold or a scroll.
        if (std::abs(moved.x()) < SwipeToReply::kSlop || std::abs(moved.x()) <= std::abs(moved.y())) return false;
        m_swipe->claimed = true;
      }
      if (m_swipe->track.update(at.x() - m_swipe->lastAt.x(), m_swipe->mine)) {
        // The track's offset gets its direction here: 40 becomes -40 for an own message, which
        // moves left, and stays 40 for the other side's, which moves right.
        m_delegate->setSwipe(m_swipe->key, (m_swipe->mine ? -1 : 1) * m_swipe->track.offset(), m_swipe->track.armed());
        m_list->viewport()->update();
        m_rowWidgets->schedule();
      }
      // Moved on only for claimed drags, so the first claimed step carries the whole way from the
      // press. With a press at x 100 and the claim at x 130, the track's first step is 30, however
      // many small moves came before.
      m_swipe->lastAt = at;
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!m_swipe) return false;
      const bool claimed = m_swipe->claimed;
      const bool reply = m_swipe->track.end();
      // Taken out before the reset destroys the swipe. The reset comes before onReply, so whatever
      // the reply opens finds no drag in progress.
      const QVariantMap row = m_swipe->row;
      m_swipe.reset();
      if (!claimed) return false;
      // The empty key with offset 0 lets the dragged row go back to its place; without it the row
      // would stay drawn at its last offset.
      m_delegate->setSwipe(QString(), 0, false);
      m_list->viewport()->update();
      m_rowWidgets->schedule();
      if (reply && m_host.onReply) m_host.onReply(row);
      return true;  // a swipe is no click
    }
    default:
      return false;
  }
}

void ChatThreadScreen::startEntrances(const QStringList& keys) {
  if (keys.isEmpty() || HalvixMotion::reduced()) return;
  const qint64 now = Clock::instance().monotonicMs();
  for (const QString& key : keys) {
    m_entranceStart.insert(key, now);
    // Set at once rather than at the first tick, so a new row is not painted in full for one frame
    // before its entrance begins.
    m_delegate->setEntering(key, 0.0);
  }
  // One timer serves all entering rows. Rows that arrive while it runs join it with their own
  // start time and end on their own.
  if (!m_entranceTicks.isActive()) m_entranceTicks = Clock::instance().startTimer(Millis(16), true, this, [this] { stepEntrances(); });
}

void ChatThreadScreen::stepEntrances() {
  const qint64 now = Clock::instance().monotonicMs();
  for (auto it = m_entranceStart.begin(); it != m_entranceStart.end();) {
    // The elapsed time is made a qreal before dividing, as whole numbers would give 0 until the
    // end. Half the duration gives 0.5, and a late tick may give more than 1. That last value
    // still reaches the delegate before the entry is erased, so a row does not stop just short of
    // its place.
    const qreal progress = qreal(now - it.value()) / BubbleEntrance::kDuration.count();
    m_delegate->setEntering(it.key(), progress);
    it = progress >= 1 ? m_entranceStart.erase(it) : std::next(it);
  }
  if (m_entranceStart.isEmpty()) m_entranceTicks.cancel();
  m_list->viewport()->update();
  m_rowWidgets->schedule();
}
bool ChatThreadScreen::selectionMode() const { return m_model->selectionMode(); }

QVariantList ChatThreadScreen::selectedRows() const {
  QVariantList out;
  // Walks the model rather than the set of keys, so the result follows the list's order and not
  // the order of tapping. Call records and other rows that are not messages are left out.
  for (int i = 0; i < m_model->count(); ++i) {
    const MessageArea::Row& row = m_model->rowAt(i);
    if (row.kind == MessageArea::Row::Kind::message && m_model->isSelected(dmMessageKey(row.data))) out.append(row.data.toMap());
  }
  return out;
}

void ChatThreadScreen::renderThread() {
  ChatThreadController* thread = m_host.thread;
  if (!thread) return;
  // The revision makes repeated calls cheap: a queued render whose changes were already shown
  // returns here. The generation below tells a new opening from a change within the same one.
  if (thread->revision() == m_renderedRevision) return;
  const bool newOpening = thread->generation() != m_renderedGeneration;
  m_renderedRevision = thread->revision();
  m_renderedGeneration = thread->generation();
  // A first opening shows that it loads until its history is in, rather than
  // the calls alone and then a jump.
  const bool loading = thread->isLoadingHistory() && thread->rows().isEmpty();
  // Must be read before the next line overwrites the flag. Arrivals count only if the previous
  // render of this same opening already had its history; otherwise the whole first page would
  // animate in and be read aloud.
  const bool wasLoaded = !newOpening && m_renderedLoaded;
  m_renderedLoaded = !thread->isLoadingHistory();
  QScrollBar* bar = m_list->verticalScrollBar();
  // Measured before the model gets its new rows. The distance from the bottom is what survives
  // when an older page is added above.
  const int fromBottom = bar->maximum() - bar->value();
  const QString name = m_host.displayName ? m_host.displayName() : thread->displayName();
  m_header->setTitle(name);
  // A thread not yet told whose it is still reads as the messages it holds.
  m_list->setAccessibleName(name.isEmpty() ? texts(this).text(tx::navMessages) : name);
  const MessageArea::Identity who = MessageArea::Identity::of(
      QVariantMap{{QStringLiteral("userId"), thread->peerId()}}, name);
  QList<QVariantMap> calls = !loading && m_host.callLogs ? m_host.callLogs() : QList<QVariantMap>{};
  // Calls before the oldest message loaded wait for that message's page while
  // older pages remain, so a page that comes in does not land between them.
  if (thread->hasOlderMessages() && thread->oldestLoadedAt()) {
    const QDateTime oldest = *thread->oldestLoadedAt();
    // With the oldest loaded message at 10:00, a call at 9:30 is held back and one at exactly
    // 10:00 is shown. Once no older messages remain, the filter is skipped and the early calls
    // appear.
    calls.removeIf([&oldest](const QVariantMap& call) { return MessageArea::callTime(call) < oldest; });
  }
  m_model->setRows(m_combiner.combine(thread->rows(), calls, who, thread->keyAliases()));
  // Rows newer than the newest one shown before came in while the thread is
  // open: they make their entrance, and what others wrote counts on the
  // button while the reader is further up. A row keeps its key across its
  // echo, so a send confirmed is not an arrival.
  const QString newest = thread->rows().isEmpty() ? QString() : thread->viewKey(thread->rows().constFirst());
  QStringList arrived;
  int arrivedFromOthers = 0;
  bool ownSend = false;
  if (wasLoaded && !newest.isEmpty() && newest != m_newestKey) {
    // Rows run from newest to oldest, so the walk stops at the newest key shown before: with C
    // known and the rows E, D, C, the arrivals are E and D. The cap of 20 bounds how many rows one
    // render animates, announces and counts.
    for (const ThreadRow& row : thread->rows()) {
      const QString key = thread->viewKey(row);
      if (key == m_newestKey || arrived.size() >= 20) break;
      arrived << key;
      const bool mine = !m_host.myUserId.isEmpty() && row.text(QStringLiteral("from")) == m_host.myUserId;
      if (!mine) {
        ++arrivedFromOthers;
        // What the other side wrote is read out as it arrives.
        HalvixAccessibility::announce(this, texts(this).text(tx::a11yMessageFrom, name, previewText(row.toMap(), texts(this))));
      }
      // Sent from here: the reader goes with it to the bottom.
      if (mine && !row.text(QStringLiteral("localId")).isEmpty()) ownSend = true;
    }
  }
  // Asked before the scrolling below, which could bring the list to the bottom and hide that the
  // reader had been further up.
  const bool away = !isNearBottom();
  // Comes before stickToBottom() is read, so that the own send has its say in where the list goes.
  if (ownSend) thread->followNewest();
  // Rows that came in at the top (an older page) keep what is on screen in place.
  if (newOpening || thread->stickToBottom()) {
    m_list->scrollToBottom();
  } else {
    // Forces the layout now, so that the maximum already includes the new rows. At value 400 of
    // 1000 the distance is 600; an older page of 500 makes the maximum 1500 and the value 900,
    // which keeps the same rows under the reader's eyes.
    m_list->doItemsLayout();
    bar->setValue(bar->maximum() - fromBottom);
  }
  // The newest pinned row.
  m_pinnedId.clear();
  m_pinnedRow.clear();
  for (const ThreadRow& row : thread->rows()) {
    if (!row.flag(QStringLiteral("isPinned")) || row.flag(QStringLiteral("isDeleted"))) continue;
    m_pinnedId = dmResolveMessageIdentifier(row);
    m_pinnedRow = row.toMap();
    m_pinned->setText(previewText(m_pinnedRow, texts(this)));
    break;
  }
  startEntrances(arrived);
  if (away && !ownSend)
    for (int i = 0; i < arrivedFromOthers; ++i) m_fabState->onNewMessageWhileAway();
  // Stored after the comparison above and on every render, a first opening included, so the next
  // change is measured against what is shown now.
  m_newestKey = newest;
  m_empty->setText(loading ? texts(this).text(tx::msgThreadLoading) : texts(this).text(tx::msgEmptyChat));
  renderChrome();
}

// Derives the state of the bars, the banner, the spinner and the empty text anew from the model
// and the thread, keeping nothing of its own. It may therefore be called at any time once the
// constructor has made the widgets, as it is after selection, language and thread changes.
void ChatThreadScreen::renderChrome() {
  const bool selecting = m_model->selectionMode();
  m_top->setCurrentWidget(selecting ? m_selectionBar : static_cast<QWidget*>(m_header));
  const int n = int(m_model->selectedKeys().size());
  m_selectionCount->setText(texts(this).text(tx::msgSelectedCount, n));
  for (QPushButton* b : {m_copy, m_forward, m_star, m_delete}) b->setEnabled(n > 0);
  m_pinned->setVisible(!m_pinnedId.isEmpty());
  const bool loadingOlder = m_host.thread && m_host.thread->isLoadingOlder();
  m_olderSpinner->setVisible(loadingOlder);
  m_empty->setVisible(m_model->count() == 0);
  placeFab();
}

void ChatThreadScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), hv(this).bg);
}

void ChatThreadScreen::refreshHeader() { m_header->refresh(); }

void ChatThreadScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // An opened conversation is ready to type into: a key pressed at once goes
  // to the composer, not to the back button of the app bar, which Qt gives
  // the focus when the tile that had it goes out of sight (Return there
  // would close the conversation again). A field of this page the user is
  // typing in keeps it.
  if (event->spontaneous()) return;
  QTimer::singleShot(0, this, [this] {
    // Tested when the deferred call runs, as the composer may have been replaced or covered by a
    // call page since the page was shown.
    if (!m_composer || !m_composer->isVisible()) return;
    QWidget* focused = QApplication::focusWidget();
    const bool typing = focused && isAncestorOf(focused) &&
                        (qobject_cast<QLineEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused) ||
                         qobject_cast<QTextEdit*>(focused));
    if (!typing) m_composer->setFocus(Qt::OtherFocusReason);
  });
}

void ChatThreadScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  standRowsAtBottom();
  placeFab();
}

void ChatThreadScreen::standRowsAtBottom() {
  // The constructor always makes m_list a ThreadListView, which the cast depends on.
  auto* list = static_cast<ThreadListView*>(m_list);
  const int count = m_model->rowCount();
  int content = 0;
  if (count > 0) {
    const QScrollBar* bar = list->verticalScrollBar();
    // Taller than the viewport: the range tells the height; otherwise every row is laid out.
    content = bar->maximum() > 0 ? bar->maximum() + list->viewport()->height()
                                 : list->visualRect(m_model->index(count - 1)).bottom() + 1 + bar->value();
  }
  // Taken from the list's full height, not the viewport's, which the present margin has already
  // shortened. Rows of 150 in a list of 600 get a margin of 450, and rows of 1000 get none.
  const int margin = count > 0 ? std::max(0, list->height() - content) : 0;
  // Setting the margin resizes the viewport and can raise rangeChanged, which calls back into this
  // method. Leaving an equal margin alone ends that circle.
  if (margin != list->topMargin()) list->setTopMargin(margin);
}

void ChatThreadScreen::placeFab() {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The button is in no layout, so it is placed by hand at each resize, scroll and render. On a
  // page 400 wide with a button of 40 and, say, a fabRightPx of 16, x is 344, or 16 in
  // right-to-left layouts. Raising it keeps it above widgets added to the page later.
  const int x = rtl ? fabRightPx : m_threadPage->width() - fabRightPx - m_fab->width();
  m_fab->move(x, m_threadPage->height() - fabBottomPx - m_fab->height());
  m_fab->raise();
}

bool ChatThreadScreen::isNearBottom() const {
  const QScrollBar* bar = m_list->verticalScrollBar();
  // The second argument tells whether there is anything to scroll, as a distance of 0 alone does
  // not set a short list apart from one scrolled to its end.
  return MessageArea::isNearBottom(bar->maximum() - bar->value(), bar->maximum() > 0);
}

void ChatThreadScreen::onScroll() {
  QScrollBar* bar = m_list->verticalScrollBar();
  const int fromBottom = bar->maximum() - bar->value();
  // The thread hears both distances in pixels: from the newest row at the bottom and from the
  // oldest loaded one at the top. This call can start the loading of an older page, so the spinner
  // is read after it.
  if (m_host.thread) m_host.thread->onScrolled(fromBottom, bar->value());
  m_fabState->updateScroll(fromBottom, m_list->viewport()->height());
  placeFab();
  if (m_host.thread) m_olderSpinner->setVisible(m_host.thread->isLoadingOlder());
}

void ChatThreadScreen::scrollToBottom(bool animated) {
  QScrollBar* bar = m_list->verticalScrollBar();
  if (!animated) {
    m_list->scrollToBottom();
    return;
  }
  auto* anim = new QPropertyAnimation(bar, "value", this);
  anim->setDuration(MessageArea::toBottomMs);
  anim->setEasingCurve(QEasingCurve::OutCubic);
  anim->setStartValue(bar->value());
  // The target is the maximum at the start of the animation. Rows laid out while it runs are
  // followed by the rangeChanged handler if the thread sticks to the bottom.
  anim->setEndValue(bar->maximum());
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// The search for the message lives in MessageArea; the ports lend it this list's geometry and
// movements. Keys that the model does not hold count as not built and are not revealed.
void ChatThreadScreen::scrollToMessage(const QString& id) {
  if (!m_host.thread) return;
  MessageArea::ScrollPorts ports;
  // Built: the row is among those laid out on screen or just beyond.
  ports.isBuilt = [this](const QString& key) {
    const int i = m_model->indexOfKey(key);
    if (i < 0) return false;
    const QRect r = m_list->visualRect(m_model->index(i));
    const int margin = m_list->viewport()->height();
    // Rows up to one viewport above or below still count. With a viewport of 600, a row passes if
    // its bottom is at -600 or lower down and its top at 1200 or higher up.
    return r.isValid() && r.bottom() >= -margin && r.top() <= m_list->viewport()->height() + margin;
  };
  ports.reveal = [this](const QString& key) {
    const int i = m_model->indexOfKey(key);
    if (i < 0) return;
    QScrollBar* bar = m_list->verticalScrollBar();
    const QRect r = m_list->visualRect(m_model->index(i));
    // 0 puts the row at the bottom edge, 1 at the top.
    const int viewport = m_list->viewport()->height();
    // Take value 1000, a viewport of 600 and a row 100 high whose top is at 700. An alignment of 1
    // gives 1700, which puts the row at the top; 0 gives 1700 - 500 = 1200, which leaves its top
    // at 500 and its bottom on the edge.
    const int target = bar->value() + r.top() - int((1.0 - MessageArea::revealAlignment) * (viewport - r.height()));
    auto* anim = new QPropertyAnimation(bar, "value", this);
    anim->setDuration(MessageArea::revealMs);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    // No start value is set, so the animation begins wherever the bar stands. The clamp matters
    // for rows near either end, which cannot reach the wanted height.
    anim->setEndValue(std::clamp(target, bar->minimum(), bar->maximum()));
    anim->start(QAbstractAnimation::DeleteWhenStopped);
  };
  ports.jumpTo = [this](int offset, std::function<void()> done) {
    QScrollBar* bar = m_list->verticalScrollBar();
    auto* anim = new QPropertyAnimation(bar, "value", this);
    anim->setDuration(MessageArea::estimateMs);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    // The offset counts upward from the newest row: with a maximum of 2000, an offset of 500 goes
    // to 1500.
    anim->setEndValue(std::clamp(bar->maximum() - offset, bar->minimum(), bar->maximum()));
    // `done` continues the search only after the list has arrived and its rows can be measured
    // there. With the screen as context, it does not run once the screen is gone.
    connect(anim, &QPropertyAnimation::finished, this, std::move(done));
    anim->start(QAbstractAnimation::DeleteWhenStopped);
  };
  ports.maxOffset = [this] { return m_list->verticalScrollBar()->maximum(); };
  MessageArea::scrollToMessage(m_host.thread->rows(), id, ports);
}

void ChatThreadScreen::onListClicked(const QModelIndex& index) {
  if (!index.isValid()) return;
  const MessageArea::Row& row = m_model->rowAt(index.row());
  if (row.kind == MessageArea::Row::Kind::call) {
    // A call's row is wider than its bubble, so a click beside the bubble does nothing. While
    // selecting, call records do not react at all, as they cannot be selected.
    if (!m_model->selectionMode() && m_host.onCallRecord &&
        m_delegate->bubbleRect(m_list->visualRect(index), index).contains(m_lastPointer))
      m_host.onCallRecord(row.data.toMap());
    return;
  }
  if (row.kind != MessageArea::Row::Kind::message) return;
  // In selection mode the whole row is the target, and the part under the pointer is not looked
  // up, so a tap on a play button or a quote only marks the message.
  if (m_model->selectionMode()) {
    m_model->toggleSelected(dmMessageKey(row.data));
    return;
  }
  const QPoint at = m_lastPointer;
  const ThreadRowDelegate::Hit hit = m_delegate->hitTest(m_list->visualRect(index), index, at);
  // The handlers get a copy, since `row` refers into the model, whose rows can be replaced by what
  // a handler sets off.
  const QVariantMap data = row.data.toMap();
  switch (hit.part) {
    case ThreadRowDelegate::Part::voicePlay:
      if (m_host.onVoicePlay) m_host.onVoicePlay(data);
      break;
    case ThreadRowDelegate::Part::quote: {
      const QString id = DmRow::text(data.value(QStringLiteral("reply")).toMap().value(QStringLiteral("id"))).trimmed();
      // A reply that does not name the message it answers leaves the list where it is.
      if (!id.isEmpty()) scrollToMessage(id);
      break;
    }
    case ThreadRowDelegate::Part::chip:
      if (m_host.onReact) m_host.onReact(data, hit.emoji);
      break;
    case ThreadRowDelegate::Part::failed:
      if (m_host.onRetry) m_host.onRetry(data);
      break;
    case ThreadRowDelegate::Part::bubble:
    case ThreadRowDelegate::Part::none:
      break;
  }
}

void ChatThreadScreen::onContextMenu(const QPoint& pos) {
  // The list reports `pos` in its viewport's coordinates, so it can be compared with row
  // rectangles directly and is mapped to the screen from the viewport, not from the list, whose
  // top margin would shift the menu.
  const QModelIndex index = m_list->indexAt(pos);
  if (!index.isValid()) return;
  const MessageArea::Row& row = m_model->rowAt(index.row());
  if (row.kind == MessageArea::Row::Kind::call) {
    if (m_host.onCallRecordMenu && m_delegate->bubbleRect(m_list->visualRect(index), index).contains(pos))
      m_host.onCallRecordMenu(row.data.toMap(), m_list->viewport()->mapToGlobal(pos));
    return;
  }
  if (row.kind != MessageArea::Row::Kind::message) return;
  // Checked before the deleted test below, so during a selection a deleted message can still be
  // marked or unmarked this way although it has no menu.
  if (m_model->selectionMode()) {
    m_model->toggleSelected(dmMessageKey(row.data));
    return;
  }
  // No menu on a deleted row.
  if (row.data.value(QStringLiteral("isDeleted")).toBool()) return;
  if (m_host.onMessageMenu) m_host.onMessageMenu(row.data.toMap(), m_list->viewport()->mapToGlobal(pos));
}
