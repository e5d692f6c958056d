/*
 * Lists the user's AI chat rooms as cards that can be opened or deleted, with a button for a new
 * chat. The rooms, titles, loading flag and error live in the controller; its change signal leads
 * to one render method that shows the loading state, an error with retry, or a freshly built set
 * of cards. Theme and language changes run the same method, so cards are replaced and never
 * updated in place. Opening a card pushes the room's route and loads the list again on return. The
 * destructor disposes the controller, and work that can outlast the screen holds guarded pointers.
 */
#include "features/ai_studio/presentation/screens/ai_chat_rooms_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_page_state.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/ai_studio/presentation/controller/ai_chat_rooms_controller.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/common.h"
#include "l10n/keys/core.h"
#include "l10n/keys/msg.h"
#include "l10n/keys/settings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QResizeEvent>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* roomsLabel(const char* key, QWidget* parent, qreal px, int weight, const QColor& color) {
  auto* label = new HalvixTextLabel(parent);
  label->setObjectName(QString::fromLatin1(key));
  label->setWordWrap(true);
  HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, px), color);
  return label;
}

// At most two lines of plain text, the second ending in an ellipsis, refitted to its width.
class RoomPreviewLabel final : public QLabel {
public:
  explicit RoomPreviewLabel(QWidget* parent) : QLabel(parent) {
    // Message text can contain markup, which plain text format shows as typed. Wrapping is off
    // because refit() places the one line break itself.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    alignToStart();
    // An ignored width hint lets the layout alone decide the width, so a long message can't widen
    // its card.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  void setFullText(const QString& text) {
    // Line breaks and runs of spaces become single spaces: "Hi\n\n there" turns into "Hi there".
    // The full text is kept, because each refit must start from it and not from the shortened one.
    m_full = QString(text).replace(u'\n', u' ').simplified();
    refit();
  }
  // Always two lines high, whatever the text, so the hint doesn't change when a refit does.
  QSize sizeHint() const override { return {40, 2 * fontMetrics().lineSpacing() + 2}; }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    refit();
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::LayoutDirectionChange) alignToStart();
    QLabel::changeEvent(event);
  }

private:
  // At the card's reading side as its title is, whichever way the text reads.
  void alignToStart() {
    // Without AlignAbsolute Qt would mirror left and right for right-to-left text, and the side
    // chosen here could be flipped again.
    setAlignment(Qt::AlignAbsolute | Qt::AlignTop | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
  }
  void refit() {
    // Before the first layout the width can be zero or tiny; 40 px keeps the line breaking
    // meaningful until the resize brings the real width.
    const int width = std::max(40, contentsRect().width());
    QTextLayout layout(m_full, font());
    QTextOption option;
    // A long word without spaces, such as a link, may be broken anywhere, so it can't run past the
    // first line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) first.setLineWidth(width);
    layout.endLayout();
    // Empty text gives no valid line, and a text that fits on one line needs no break; both are
    // shown as they are.
    if (!first.isValid() || first.textLength() >= m_full.size()) {
      setText(m_full);
      return;
    }
    // With 60 characters of which 35 fit on the first line, the other 25 become the second,
    // shortened with an ellipsis only if they are too wide. Trimming drops the space at the break.
    const QString head = m_full.left(first.textLength()).trimmed();
    const QString tail = m_full.mid(first.textLength()).trimmed();
    setText(head + u'\n' + fontMetrics().elidedText(tail, Qt::ElideRight, width));
  }

  QString m_full;
};

}  // namespace

void AiChatRoomsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("AiChatRoomsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AiChatRoomsScreen(); });
  // Until the AI hub is built, its page lists this screen.
  PlaceholderScreen::addEntry(QStringLiteral("/dashboard/ai"),
                              ComingSoonEntry::route(QStringLiteral("ai-chat"), QStringLiteral("sparkle"),
                                                     [](const AppLocalizations& t) { return t.text(tx::coreNavAiChat); },
                                                     QStringLiteral("/dashboard/ai-rooms")));
}

AiChatRoomsScreen::AiChatRoomsScreen(QWidget* parent, bool startNow) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-chat-rooms-screen"));
  m_controller = new AiChatRoomsController(this);
  const AppLocalizations& t = AppLocalizations::of(this);

  m_list = new QScrollArea;
  m_list->setObjectName(QStringLiteral("ai-rooms-list"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setWidgetResizable(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->viewport()->setAutoFillBackground(false);
  m_cards = new QWidget;
  m_cards->setObjectName(QStringLiteral("ai-rooms-cards"));
  m_cardsLayout = new QVBoxLayout(m_cards);
  m_cardsLayout->setContentsMargins(16, 16, 16, 96);
  m_cardsLayout->setSpacing(10);
  // The stretch keeps the cards at the top and must stay the last item: renderState() clears
  // everything before it and inserts in front of it.
  m_cardsLayout->addStretch(1);
  m_list->setWidget(m_cards);
  m_list->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  m_page = new HalvixPageState(QStringLiteral("ai-rooms"), m_list);

  auto* fab = new QToolButton;
  fab->setObjectName(QStringLiteral("ai-rooms-new-chat"));
  fab->setFixedSize(56, 56);
  fab->setIconSize(QSize(24, 24));
  fab->setCursor(Qt::PointingHandCursor);
  fab->setToolTip(t.text(tx::settingsAiChatSidebarNewChat));
  connect(fab, &QToolButton::clicked, this, [this] { startNewChat(); });

  DashboardScaffoldOptions options;
  options.titleText = tx::msgChatHistoryTitle;
  options.currentRoute = QString::fromLatin1(routeName);
  options.body = m_page;
  options.floatingActionButton = fab;
  const QPointer<AiChatRoomsScreen> self(this);
  // The scaffold keeps this callback, so it holds a guarded pointer and does nothing once the
  // screen is gone.
  options.onRefresh = [self] {
    if (self) fireAndForget(self->m_controller->load(), QStringLiteral("aiRooms.refresh"));
  };
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  HalvixContext::onThemeChanged(this, [this, fab] {
    const HalvixColors c = hv(this);
    fab->setIcon(NavGlyphs::icon(QStringLiteral("add"), 24, c.onPrimary));
    fab->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 28px; }").arg(c.primary.name()));
    // Cards take their colours when they are built, so a new theme needs them built again.
    renderState();
  });
  connect(m_controller, &AiChatRoomsController::changed, this, &AiChatRoomsScreen::renderState);
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, &AiChatRoomsScreen::applyTexts);
  renderState();
  if (startNow) fireAndForget(m_controller->load(), QStringLiteral("aiRooms.load"));
}

// The controller is a child object, and Qt deletes children after this body has run, so the
// pointer is still valid here.
AiChatRoomsScreen::~AiChatRoomsScreen() { m_controller->dispose(); }

void AiChatRoomsScreen::renderState() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_controller->isLoading()) {
    m_page->showLoading();
    return;
  }
  // Loading and error return early and leave the old cards in the hidden list; they are replaced
  // at the next successful render.
  if (m_controller->errorKind()) {
    m_page->showError(AiChatRoomsController::errorMessage(t, m_controller->errorKind()), t.text(tx::msgRetry),
                      [this] { fireAndForget(m_controller->load(), QStringLiteral("aiRooms.retry")); });
    return;
  }
  while (m_cardsLayout->count() > 1) {
    QLayoutItem* item = m_cardsLayout->takeAt(0);
    if (QWidget* w = item->widget()) {
      w->hide();
      // A render can be set off from a click inside one of these cards, so the card is hidden now
      // and deleted once control is back in the event loop. Deleting it at once could destroy the
      // button whose signal is still running.
      w->deleteLater();
    }
    // takeAt() hands the item over to the caller, and deleting it doesn't delete its widget.
    delete item;
  }
  int at = 0;
  for (const ChatRoom& room : m_controller->rooms()) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* title = roomsLabel("ai-room-title", content, 15, 600, c.text);
    title->setText(AiChatRoomsController::roomTitle(t, room, m_controller->titles().value(room.id)));
    texts->addWidget(title);
    const QString preview = AiChatRoomsController::previewText(t, AiChatRoomsController::lastText(room));
    auto* sub = new RoomPreviewLabel(content);
    sub->setObjectName(QStringLiteral("ai-room-preview"));
    HalvixPaint::styleLabel(sub, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
    // Set after the styling, because the fitting measures with the label's font.
    sub->setFullText(preview);
    // A hidden label takes no room in the layout, so a card without a preview shows its title
    // alone.
    sub->setVisible(!preview.isEmpty());
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto* remove = new QToolButton(content);
    remove->setObjectName(QStringLiteral("ai-room-delete"));
    remove->setAutoRaise(true);
    remove->setFixedSize(36, 36);
    remove->setIconSize(QSize(20, 20));
    remove->setIcon(NavGlyphs::icon(QStringLiteral("close"), 20, c.textMuted));
    remove->setToolTip(t.text(tx::commonDelete));
    // Includes the room's title, so a screen reader can tell the delete buttons of the cards
    // apart.
    remove->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::commonDelete), title->text()));
    // The handlers run long after this loop, when the room reference may no longer be valid, so
    // they capture a copy of the id.
    const QString id = room.id;
    // At once, without asking.
    connect(remove, &QToolButton::clicked, this,
            [this, id] { fireAndForget(m_controller->deleteRoom(id), QStringLiteral("aiRooms.delete")); });
    row->addWidget(remove, 0, Qt::AlignVCenter);
    auto* card = new HvSurface(content);
    card->setObjectName(QStringLiteral("ai-room-card:") + room.id);
    card->setPadding(QMargins(16, 12, 8, 12));
    card->setOnTap([this, id] { openRoom(id); });
    // Counting up from 0 keeps the controller's order and the stretch last: three rooms take
    // places 0 to 2 and the stretch moves to 3.
    m_cardsLayout->insertWidget(at++, card);
  }
  m_page->showContent();
}

void AiChatRoomsScreen::openRoom(const QString& roomId) {
  Navigator* nav = Navigator::of(this);
  // Outside a navigator the application-wide one is used, if there is one. That path doesn't wait
  // for the room to close, so it doesn't reload the list.
  if (!nav) {
    if (AppNavigator* key = AppNavigator::key()) key->pushNamed(QStringLiteral("/dashboard/ai-room"), {{"roomId", roomId}});
    return;
  }
  // Coming back reloads the list.
  fireAndForget(
      [](QPointer<Navigator> n, QPointer<AiChatRoomsScreen> screen, QString id) -> QCoro::Task<> {
        // The values come in as parameters because those are copied into the coroutine. Captures
        // would live in the temporary lambda, which is gone once the call statement ends.
        if (!n) co_return;
        const QVariantMap arguments{{"roomId", id}};
        (void)co_await n->push(QStringLiteral("/dashboard/ai-room"), arguments);
        // The screen may have been destroyed while the room was open.
        if (screen) co_await screen->m_controller->load();
      }(nav, this, roomId),
      QStringLiteral("aiRooms.open"));
}

void AiChatRoomsScreen::startNewChat() {
  // The chat room becomes the only route.
  if (AppNavigator* key = AppNavigator::key())
    key->pushNamedAndRemoveAll(QStringLiteral("/dashboard/ai-room"), QVariantMap{{"newChat", true}});
}

void AiChatRoomsScreen::applyTexts() {
  // The texts follow the language in place.
  const AppLocalizations& t = AppLocalizations::of(this);
  m_scaffold->setTitle(t.text(tx::msgChatHistoryTitle));
  // The button isn't kept in a member, so it is found by its object name, which must stay the same
  // as in the constructor.
  if (auto* fab = findChild<QToolButton*>(QStringLiteral("ai-rooms-new-chat"))) fab->setToolTip(t.text(tx::settingsAiChatSidebarNewChat));
  // Titles, previews and tooltips are put into the cards when they are built, so building them
  // again brings them into the new language.
  renderState();
}
