/*
 * Shows the controller's chat rooms as painted cards and passes clicks on them back to the
 * controller. renderState() runs at construction and on historyChanged, and picks one of three
 * stacked pages: spinner, empty text or card list. Card geometry comes from two helper functions
 * that painting, tooltips and hit tests share, so what is drawn and what can be clicked stay in
 * step. Clicks reach press() through an event filter on the list's viewport. The controller is
 * held weakly, so its uses here are guarded against its having gone.
 */
#include "features/ai_studio/presentation/widgets/ai_chat_histories_dialog.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/ai_studio/presentation/controller/ai_studio_controller.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QStackedWidget>
#include <QTextOption>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <functional>

namespace {

QFont historyFont(qreal px, int weight = 400) { return HalvixPaint::font(QStringLiteral("Inter"), weight, px); }

// A row carries its room's id beside the title, so a click can be matched to a room by id and not
// by position.
enum HistoryRole { historyIdRole = Qt::UserRole + 1, historySubtitleRole };

// A card keeps 62 - 16 = 46 px for text, enough for a 24 px title line and a 20 px subtitle line.
constexpr int kHistoryCardHeight = 62;
constexpr int kHistoryGap = 8;

// Where a card and its delete button lie in a row.
QRect historyCardRect(const QRect& row) { return row.adjusted(0, 0, -4, -kHistoryGap); }
// A 34 px square, 6 px in from the card's trailing edge and vertically centred. For a row 400 wide
// and 70 high at the origin the card is 396 by 62, so its right() is 395 and the square starts at
// x = 395 - 6 - 34 + 1 = 356, y = 13. The +1 is there because QRect::right() is the last column
// inside the rectangle. Right to left, the square starts at x = 6.
QRect historyDeleteRect(const QRect& row, Qt::LayoutDirection direction) {
  const QRect card = historyCardRect(row);
  const QRect end(card.right() - 6 - 34 + 1, card.center().y() - 17, 34, 34);
  return direction == Qt::RightToLeft ? QRect(card.left() + 6, end.top(), 34, 34) : end;
}

// A rounded box with a one-pixel edge, as two fills: a stroked outline costs
// the raster engine several times as much, once per card on every paint.
void framedCard(QPainter& p, const QRect& box, qreal radius, const QColor& edge, const QColor& fill) {
  // The two radii differ by the one-pixel inset, which keeps the corners concentric: for 12 they
  // are 12.5 outside and 11.5 inside. The edge colour fills the whole box first, so a translucent
  // fill would let it show through.
  QPainterPath outer;
  outer.addRoundedRect(QRectF(box), radius + 0.5, radius + 0.5);
  p.fillPath(outer, edge);
  QPainterPath inner;
  inner.addRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), radius - 0.5, radius - 0.5);
  p.fillPath(inner, fill);
}

// A card: title on one line, the local creation time below, delete at the end.
class HistoryCardDelegate final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The gap below a card is part of its row: 62 + 8 = 70. The height must stay the same for all
  // rows, because the list is set to uniform item sizes.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), kHistoryCardHeight + kHistoryGap};
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const HalvixColors c = hv();
    const QRect card = historyCardRect(option.rect);
    const bool rtl = option.direction == Qt::RightToLeft;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    framedCard(*painter, card, 12, c.border, (option.state & QStyle::State_MouseOver) ? c.surfaceAlt : c.bgAlt);
    const QRect remove = historyDeleteRect(option.rect, option.direction);
    // Text keeps 14 px from the reading edge and 6 px from the delete button. With the 396 px card
    // above, left to right gives x = 14 and width 356 - 6 - 14 = 336; right to left gives x = 45
    // and the same width.
    const QRect texts = rtl ? QRect(remove.right() + 6, card.top() + 8, card.right() - 14 - remove.right() - 6, card.height() - 16)
                            : QRect(card.left() + 14, card.top() + 8, remove.left() - 6 - card.left() - 14, card.height() - 16);
    // Each line reads in its own direction (a Latin title keeps its full
    // stop at its end) and stands at the card's reading side.
    const auto line = [&](const QRect& box, const QString& text) {
      // AlignAbsolute stops Qt from swapping left and right for right-to-left text, so the side
      // follows the layout while the direction follows the text.
      QTextOption option(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft));
      option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
      option.setWrapMode(QTextOption::NoWrap);
      painter->drawText(QRectF(box), text, option);
    };
    painter->setPen(c.text);
    // Set before the title is elided: fontMetrics() measures with the painter's current font.
    painter->setFont(historyFont(14, 600));
    line(QRect(texts.left(), texts.top(), texts.width(), 24),
         painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, texts.width()));
    painter->setPen(c.textMuted);
    painter->setFont(historyFont(12));
    line(QRect(texts.left(), texts.top() + 24, texts.width(), 20), index.data(historySubtitleRole).toString());
    const QIcon close = NavGlyphs::icon(QStringLiteral("close"), 18, c.textMuted);
    // Insetting the 34 px button by 8 on each side leaves 18 px, the size the icon was made for.
    close.paint(painter, remove.adjusted(8, 8, -8, -8));
    painter->restore();
  }
};

}  // namespace


AiChatHistoriesDialog::AiChatHistoriesDialog(AiStudioController* controller, std::function<void()> close,
                                             QWidget* parent)
    : QFrame(parent), m_controller(controller), m_close(std::move(close)) {
  setObjectName(QStringLiteral("ai-chat-histories"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  setMinimumWidth(440);
  setMaximumWidth(520);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 12);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  m_title = new HalvixTextLabel(this);
  m_title->setObjectName(QStringLiteral("ai-chat-histories-title"));
  HalvixPaint::styleLabel(m_title, historyFont(18, 700), c.text);
  m_title->setText(t.text(tx::msgChatHistoriesTitle));
  header->addWidget(m_title, 1);
  m_refresh = new QToolButton(this);
  m_refresh->setObjectName(QStringLiteral("ai-chat-histories-refresh"));
  m_refresh->setAutoRaise(true);
  m_refresh->setFixedSize(36, 36);
  m_refresh->setIconSize(QSize(20, 20));
  m_refresh->setIcon(NavGlyphs::icon(QStringLiteral("refresh"), 20, c.text));
  m_refresh->setToolTip(t.text(tx::msgRefreshFromCloud));
  connect(m_refresh, &QToolButton::clicked, this, [this] {
    // Differs from the request sent after the first paint in the last argument alone.
    if (m_controller) fireAndForget(m_controller->loadChatRooms(true, false, true), QStringLiteral("aiStudio.historyCloud"));
  });
  header->addWidget(m_refresh);
  column->addLayout(header);

  m_pages = new QStackedWidget(this);
  // A fixed height keeps the dialog from jumping in size when the page changes between spinner,
  // empty text and list.
  m_pages->setFixedHeight(contentHeight);
  auto* loading = new QWidget;
  auto* loadingColumn = new QVBoxLayout(loading);
  loadingColumn->addStretch(1);
  auto* spinner = new HalvixSpinner(24, loading);
  spinner->setObjectName(QStringLiteral("ai-chat-histories-spinner"));
  loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
  loadingColumn->addStretch(1);
  // Must stay the first page added: renderState() selects the spinner by index 0.
  m_pages->addWidget(loading);
  m_empty = new HalvixTextLabel(m_pages);
  m_empty->setObjectName(QStringLiteral("ai-chat-histories-empty"));
  m_empty->setAlignment(Qt::AlignCenter);
  HalvixPaint::styleLabel(m_empty, historyFont(14), c.textMuted);
  m_empty->setText(t.text(tx::msgNoChatHistoryYet));
  m_pages->addWidget(m_empty);
  m_model = new QStandardItemModel(this);
  m_list = new QListView;
  m_list->setObjectName(QStringLiteral("ai-chat-histories-list"));
  m_list->setModel(m_model);
  m_list->setItemDelegate(new HistoryCardDelegate(m_list));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setUniformItemSizes(true);
  m_list->setSelectionMode(QAbstractItemView::NoSelection);
  m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tracking and the hover attribute let the row under the pointer repaint with State_MouseOver,
  // which the delegate uses for its highlight.
  m_list->setMouseTracking(true);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->viewport()->setAutoFillBackground(false);
  m_list->viewport()->setAttribute(Qt::WA_Hover);
  // Mouse and tooltip events go to the viewport, not to the list itself, so the filter has to sit
  // there.
  m_list->viewport()->installEventFilter(this);
  m_pages->addWidget(m_list);
  column->addWidget(m_pages);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* closeButton = new QPushButton(t.text(tx::msgClose), this);
  closeButton->setObjectName(QStringLiteral("ai-chat-histories-close"));
  closeButton->setFlat(true);
  closeButton->setCursor(Qt::PointingHandCursor);
  closeButton->setFont(historyFont(14, 600));
  closeButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 12px; }").arg(c.accent.name()));
  connect(closeButton, &QPushButton::clicked, this, [this] {
    // An empty callback is allowed; calling an empty std::function would throw.
    if (m_close) m_close();
  });
  actions->addWidget(closeButton);
  column->addLayout(actions);

  if (m_controller) connect(m_controller, &AiStudioController::historyChanged, this, &AiChatHistoriesDialog::renderState);
  // The signal reports later changes only, so rooms the controller already holds need this first
  // call.
  renderState();
}

QStringList AiChatHistoriesDialog::titles() const {
  QStringList out;
  // The model keeps its old rows while the spinner or the empty text shows, so the page decides
  // whether there are titles to report.
  if (m_pages->currentWidget() != m_list) return out;
  for (int row = 0; row < m_model->rowCount(); ++row) out << m_model->item(row)->text();
  return out;
}

QRect AiChatHistoriesDialog::deleteRect(int row) const {
  // visualRect() follows the scroll position, so the result holds until the list scrolls or is
  // laid out again.
  return historyDeleteRect(m_list->visualRect(m_model->index(row, 0)), m_list->layoutDirection());
}

// Rows out of range are ignored. A card is resolved through its id against the controller's
// present list; if that room is no longer there, nothing opens and the dialog stays.
void AiChatHistoriesDialog::press(int row, bool onDelete) {
  if (!m_controller || row < 0 || row >= m_model->rowCount()) return;
  const QString id = m_model->item(row)->data(historyIdRole).toString();
  if (onDelete) {
    // By id, whatever the list holds by the time the server answers.
    fireAndForget(m_controller->deleteHistoryRoom(id), QStringLiteral("aiStudio.historyDelete"));
    return;
  }
  for (const ChatRoom& room : m_controller->historyRooms()) {
    if (room.id != id) continue;
    // Copied, with the controller pointer, before closing: m_close may destroy this dialog, and
    // the controller's list may change. From the callback on, only these locals are used.
    const ChatRoom chosen = room;
    QPointer<AiStudioController> controller = m_controller;
    if (m_close) m_close();
    if (controller) fireAndForget(controller->openHistoryRoom(chosen), QStringLiteral("aiStudio.historyOpen"));
    return;
  }
}

bool AiChatHistoriesDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_list->viewport() && event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = m_list->indexAt(help->pos());
    if (index.isValid() && deleteRect(index.row()).contains(help->pos()))
      QToolTip::showText(help->globalPos(), AppLocalizations::of(this).text(tx::commonDelete), m_list->viewport());
    else
      QToolTip::hideText();
    // Handled in both cases, so the list does not go on to show a tooltip of its own.
    return true;
  }
  if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = m_list->indexAt(at);
    // indexAt() also matches the gap under a card and the 4 px strip at its right, which belong to
    // the row, so the card rectangle is tested too.
    if (mouse->button() == Qt::LeftButton && index.isValid() &&
        historyCardRect(m_list->visualRect(index)).contains(at)) {
      press(index.row(), deleteRect(index.row()).contains(at));
      // press() may have closed the dialog, so nothing after it touches a member.
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

// Loading wins over everything else: the spinner shows even when rooms are held. The list page is
// raised after its rows are rebuilt.
void AiChatHistoriesDialog::renderState() {
  if (!m_controller) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_controller->historyLoading()) {
    m_pages->setCurrentIndex(0);
    return;
  }
  const QList<ChatRoom>& rooms = m_controller->historyRooms();
  if (rooms.isEmpty()) {
    m_pages->setCurrentWidget(m_empty);
    return;
  }
  m_model->clear();
  for (const ChatRoom& room : rooms) {
    // simplified() turns line breaks and runs of spaces into single spaces, so "Trip\n  plan"
    // becomes "Trip plan" and fits the one-line title. The model takes ownership of the item when
    // the row is appended.
    auto* item = new QStandardItem(AiStudioController::historyTitle(t, room).simplified());
    item->setData(room.id, historyIdRole);
    item->setData(AiStudioController::historySubtitle(room), historySubtitleRole);
    m_model->appendRow(item);
  }
  m_pages->setCurrentWidget(m_list);
}

void AiChatHistoriesDialog::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  framedCard(p, rect(), 18, c.border, c.surface);
  if (m_refreshAsked) return;
  // The server's list is asked for once the cached one is drawn, so that its
  // request does not hold the first frame back.
  m_refreshAsked = true;
  // Queued, so it runs from the event loop after this paint has returned. The flag is already set,
  // so a repaint in between cannot queue a second request. With this dialog as context, the call
  // is dropped if the dialog is destroyed first.
  QMetaObject::invokeMethod(this, [this] {
    if (m_controller) fireAndForget(m_controller->loadChatRooms(true, false, false), QStringLiteral("aiStudio.historyRefresh"));
  }, Qt::QueuedConnection);
}
