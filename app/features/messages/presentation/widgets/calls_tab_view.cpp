/*
 * Turns the controller's call logs into hand-painted list rows, and turns raw mouse and wheel
 * events back into controller calls. The controller's change signal runs render(), which formats
 * the logs into model rows and keeps the same logs in m_shown, so one row number names the same
 * call in the model, the delegate and the event handling. eventFilter() watches the list's
 * viewport and tells pull, tap, long press and swipe apart through the shared press state, which a
 * release or a long press clears. Deleting goes through deleteRow() from both the swipe and the
 * row menu, and the list changes when the controller reports back.
 */
#include "features/messages/presentation/widgets/calls_tab_view.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/di/layer_port.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/clock_text.h"
#include "core/shared/utils/name_initial.h"
#include "core/voice_assist/ai_call_history_part.h"
#include "features/messages/presentation/controller/messages_home_controller.h"
#include "features/messages/presentation/widgets/messages_glyphs.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const AppLocalizations& callsTabTexts(const QWidget* w) { return AppLocalizationScope::instance().current(w); }

// Mirrors a rectangle laid out left to right inside the row when the direction is right to left,
// so paint() can compute each position once. The mirroring is about option.rect, so that must be
// the rectangle the logical one was measured in.
QRect callRowRect(const QStyleOptionViewItem& option, const QRect& logical) {
  return QStyle::visualRect(option.direction, option.rect, logical);
}

// The font comes in by value, so the caller's option font stays as it was. The size goes through
// the text scale, which means px is the design size and not always the size drawn.
QFont callRowFont(QFont font, int px, QFont::Weight weight = QFont::Normal) {
  HalvixTextScale::apply(font, px);
  font.setWeight(weight);
  return font;
}

// An arrow leaving the box's corner for a made call, entering it for a received one.
void drawCallDirection(QPainter& p, const QRectF& box, bool outgoing, const QColor& color, bool rtl) {
  QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Inset by 3 so the round pen ends stay inside the box. The 16 px box of a list row leaves 10 by
  // 10 for the arrow.
  const QRectF b = box.adjusted(3, 3, -3, -3);
  QPointF from = rtl ? b.topRight() : b.bottomLeft();
  QPointF to = rtl ? b.bottomLeft() : b.topRight();
  if (rtl) std::swap(from, to);
  if (!outgoing) std::swap(from, to);
  p.drawLine(from, to);
  // A vector from the tip back along the shaft, 0.55 of the box width long; its x and y parts
  // become the two strokes of the head. With a 10 px box and the tip at the top right, from - to
  // is (-10, 10), its length 14.14, and d about (-3.9, 3.9), so one stroke runs left and one down.
  const QPointF d = (from - to) / std::hypot(from.x() - to.x(), from.y() - to.y()) * (b.width() * 0.55);
  p.drawLine(to, to + QPointF(d.x(), 0));
  p.drawLine(to, to + QPointF(0, d.y()));
}

void drawCallCamera(QPainter& p, const QRectF& box, const QColor& color) {
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  // Proportions of the box, so the mark scales with it: in the row's 22 px button the body is
  // about 12.8 wide and 9.7 high, which leaves room on the right for the lens.
  const QRectF body(box.left() + box.width() * 0.08, box.top() + box.height() * 0.28, box.width() * 0.58,
                    box.height() * 0.44);
  p.drawRoundedRect(body, 2.5, 2.5);
  QPainterPath lens;
  lens.moveTo(body.right() + 1, box.center().y());
  lens.lineTo(box.right() - box.width() * 0.06, body.top() + 1);
  lens.lineTo(box.right() - box.width() * 0.06, body.bottom() - 1);
  lens.closeSubpath();
  p.drawPath(lens);
}

// The red mark of the row menu's Delete.
QPixmap callDeleteMark(const QColor& color, qreal dpr) {
  // The pixmap holds device pixels and the painter works in 18 by 18 logical units: at a ratio of
  // 2 it is 36 by 36. The ratio has to be set before the painter is opened, or the strokes would
  // cover only a corner of it.
  QPixmap pixmap(QSize(18, 18) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(3, 4.5), QPointF(15, 4.5));
  p.drawLine(QPointF(7, 4.5), QPointF(7.5, 2.5));
  p.drawLine(QPointF(7.5, 2.5), QPointF(10.5, 2.5));
  p.drawLine(QPointF(10.5, 2.5), QPointF(11, 4.5));
  p.drawRoundedRect(QRectF(4.5, 4.5, 9, 11), 1.5, 1.5);
  p.drawLine(QPointF(7.5, 7.5), QPointF(7.5, 12.5));
  p.drawLine(QPointF(10.5, 7.5), QPointF(10.5, 12.5));
  return pixmap;
}

}  // namespace

// Replaces everything inside a model reset, so the view drops its old indexes and asks again.
// Changing m_rows outside the begin and end calls would leave the view with stale row numbers.
void CallLogListModel::setRows(QList<Row> rows) {
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
}

// A flat list: a valid parent is a row, and rows have no children.
int CallLogListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant CallLogListModel::data(const QModelIndex& index, int role) const {
  // An invalid index or a row past the end gives an empty value, which the delegate's toString()
  // and toBool() read as empty text and false.
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const Row& r = m_rows.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case nameRole: return r.name;
    case Qt::AccessibleTextRole: return r.name + r.subtitle;
    case subtitleRole: return r.subtitle;
    case outgoingRole: return r.outgoing;
    case videoRole: return r.video;
    case answeredRole: return r.answered;
    case pictureRole: return r.picture;
    default: return {};
  }
}

CallLogRowDelegate::CallLogRowDelegate(QListView* view) : QStyledItemDelegate(view), m_view(view) {}

// The height is the same for every row, which the list relies on by treating its item sizes as
// uniform. Rows of differing heights would need that setting turned off.
QSize CallLogRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), rowHeight};
}

// Row -1 with distance 0 ends a swipe, since no index has row -1. A negative distance, a drag
// towards the end, counts as no swipe. The whole viewport is repainted because the row swiped
// before may be a different one.
void CallLogRowDelegate::setSwipe(int row, int distance) {
  m_swipeRow = row;
  m_swipeDistance = std::max(0, distance);
  m_view->viewport()->update();
}

void CallLogRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const HalvixColors c = hv(m_view);
  const bool rtl = option.direction == Qt::RightToLeft;
  // The area being painted, which moves with a swipe while option.rect stays where the row
  // belongs.
  QRect r = option.rect;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (index.row() == m_swipeRow && m_swipeDistance > 0) {
    // What the swipe uncovers: red with the delete mark at the row's end.
    p->fillRect(r, c.alert);
    const int mark = 18;
    // Placed in the resting row, not the moved one, so the mark stays still while the row slides
    // off it.
    const QRect bin = callRowRect(option, QRect(r.right() - 18 - mark, r.top() + (r.height() - mark) / 2, mark, mark));
    p->drawPixmap(bin, callDeleteMark(c.onPrimary, m_view->devicePixelRatioF()));
    // Towards the start: left in left-to-right layouts, right in the others. The moved area is
    // then filled with the background, otherwise the red would show through behind the name.
    r.translate(rtl ? m_swipeDistance : -m_swipeDistance, 0);
    p->fillRect(r, c.bg);
  }
  if (option.state & QStyle::State_MouseOver) {
    p->setPen(Qt::NoPen);
    p->setBrush(c.surfaceAlt);
    p->drawRoundedRect(QRectF(r.adjusted(4, 2, -4, -2)), 8, 8);
  }
  QStyleOptionViewItem o = option;
  // A copy of the option with the moved rectangle, so that callRowRect() mirrors inside the row
  // where it now is. With option.rect, a swiped right-to-left row would get its parts in the wrong
  // place.
  o.rect = r;
  const bool answered = index.data(CallLogListModel::answeredRole).toBool();
  // One colour for both the arrow and the trailing button, so an unanswered call shows in the
  // alert colour at either end of the row.
  const QColor summary = answered ? c.success : c.alert;
  const QString name = index.data(CallLogListModel::nameRole).toString();

  const int pad = 16;
  const int avatar = 36;
  const QRect face = callRowRect(o, QRect(r.left() + pad, r.top() + (r.height() - avatar) / 2, avatar, avatar));
  p->setPen(Qt::NoPen);
  p->setBrush(c.primarySoft);
  p->drawEllipse(face);
  p->setPen(c.primary);
  p->setFont(callRowFont(option.font, 15, QFont::DemiBold));
  p->drawText(face, Qt::AlignCenter, nameInitial(name));

  const int trailing = 22;
  const QRect button = callRowRect(o, QRect(r.right() - pad - trailing, r.top() + (r.height() - trailing) / 2, trailing, trailing));
  if (index.data(CallLogListModel::videoRole).toBool())
    drawCallCamera(*p, QRectF(button), summary);
  else
    drawMessagesGlyph(*p, MessagesGlyph::call, QRectF(button), summary);

  // The text runs between the avatar and the button with a gap of 12 at each side. In a row 400
  // wide, textLeft is 16 + 36 + 12 = 64 and textRight is 399 - 16 - 22 - 12 = 349. The title
  // starts 22 further in, past the 16 px arrow.
  const int textLeft = r.left() + pad + avatar + 12;
  const int textRight = r.right() - pad - trailing - 12;
  const QRect arrow = callRowRect(o, QRect(textLeft, r.top() + 11, 16, 16));
  drawCallDirection(*p, QRectF(arrow), index.data(CallLogListModel::outgoingRole).toBool(), summary, rtl);
  const QFont titleFont = callRowFont(option.font, 14, QFont::DemiBold);
  p->setFont(titleFont);
  p->setPen(c.text);
  // The width is held at zero or more, so a very narrow row gets an empty title and not a
  // rectangle of negative width.
  const QRect title = callRowRect(o, QRect(textLeft + 22, r.top() + 8, std::max(0, textRight - textLeft - 22), 22));
  // Leading: the painter mirrors it in right-to-left rows.
  const Qt::Alignment lead = Qt::AlignLeft | Qt::AlignVCenter;
  p->drawText(title, lead, QFontMetrics(titleFont).elidedText(name, Qt::ElideRight, title.width()));
  const QFont subFont = callRowFont(option.font, 12);
  p->setFont(subFont);
  p->setPen(c.textMuted);
  const QRect sub = callRowRect(o, QRect(textLeft, r.top() + 32, std::max(0, textRight - textLeft), 18));
  p->drawText(sub, lead, QFontMetrics(subFont).elidedText(index.data(CallLogListModel::subtitleRole).toString(),
                                                         Qt::ElideRight, sub.width()));
  p->setPen(c.border);
  p->drawLine(r.left() + pad, r.bottom(), r.right() - pad, r.bottom());
  p->restore();
}

CallsTabView::CallsTabView(CallsTabController* controller, QWidget* parent) : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("messages-calls"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  m_pages = new QStackedWidget(this);
  root->addWidget(m_pages);

  // No history: the AI block, which shows the empty text while it has no calls either.
  auto* emptyPage = new QWidget;
  auto* emptyColumn = new QVBoxLayout(emptyPage);
  auto* emptyContent = new QWidget;
  auto* emptyContentColumn = new QVBoxLayout(emptyContent);
  emptyContentColumn->setContentsMargins(16, 0, 16, 0);
  emptyContentColumn->addSpacing(16);
  // A plain-text label: the page texts are shown as they are and never read as markup.
  m_empty = new HalvixPlainLabel(emptyContent);
  m_empty->setObjectName(QStringLiteral("calls-empty"));
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setWordWrap(true);
  m_empty->setTextFormat(Qt::PlainText);
  emptyContentColumn->addWidget(m_empty);
  AiCallHistoryPart& aiCalls = LayerPort<AiCallHistoryPart>::current<NoAiCallHistoryPart>();
  // The AI part gets the empty text to hold and may return no widget at all; then the text is put
  // on the page directly. The same part is asked again below for the list page, without an empty
  // text, as calls are listed there anyway.
  QWidget* emptySection = aiCalls.make(aiCallLimit, emptyContent, emptyPage);
  emptyColumn->addWidget(emptySection ? emptySection : emptyContent);
  emptyColumn->addStretch(1);
  m_pages->addWidget(emptyPage);

  auto* listPage = new QWidget;
  auto* listColumn = new QVBoxLayout(listPage);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(0);
  if (QWidget* recentAiCalls = aiCalls.make(aiCallLimit, nullptr, listPage)) listColumn->addWidget(recentAiCalls);
  listColumn->addSpacing(8);
  m_search = new HalvixSearchField(QString(), listPage);
  m_search->setObjectName(QStringLiteral("calls-search"));
  // Hidden until render() finds that the controller both allows and has revealed the search.
  m_search->setVisible(false);
  m_search->setOnChanged([this](const QString& text) {
    if (m_controller) m_controller->setFilterText(text);
  });
  auto* searchRow = new QVBoxLayout;
  searchRow->setContentsMargins(12, 0, 12, 8);
  searchRow->addWidget(m_search);
  listColumn->addLayout(searchRow);
  m_listPages = new QStackedWidget(listPage);
  m_list = new QListView(m_listPages);
  m_list->setObjectName(QStringLiteral("calls-list"));
  m_list->setFrameShape(QFrame::NoFrame);
  // Without tracking, the viewport would get move events only while a button is down, so rows
  // would not follow the pointer with their hover state.
  m_list->setMouseTracking(true);
  m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_list->setUniformItemSizes(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_model = new CallLogListModel(m_list);
  m_delegate = new CallLogRowDelegate(m_list);
  m_list->setModel(m_model);
  m_list->setItemDelegate(m_delegate);
  // Mouse and wheel events of a scroll area reach its viewport and not the list widget, so the
  // filter has to sit there.
  m_list->viewport()->installEventFilter(this);
  m_listPages->addWidget(m_list);
  m_noMatch = new QLabel(m_listPages);
  m_noMatch->setObjectName(QStringLiteral("calls-no-match"));
  m_noMatch->setAlignment(Qt::AlignCenter);
  m_noMatch->setTextFormat(Qt::PlainText);
  m_listPages->addWidget(m_noMatch);
  listColumn->addWidget(m_listPages, 1);
  m_pages->addWidget(listPage);

  // Connected before the first render() below, and render() reads the controller's present state,
  // so a controller that was started earlier has its calls shown as well.
  if (m_controller) connect(m_controller, &CallsTabController::changed, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  render();
}

CallsTabController* CallsTabView::inboxController(MessagesHomeController* inbox, QObject* owner) {
  auto* controller = new CallsTabController(owner);
  CallsTabController::Ports ports;
  // The ports live in the controller, which can outlast the inbox. Each one holds this guarded
  // pointer and does nothing, or returns an empty map, once the inbox is gone.
  const QPointer<MessagesHomeController> home(inbox);
  ports.showMessage = [](const QString& text) { MessageService::show(text); };
  ports.profileFor = [home](const QString& peerId) -> QVariantMap {
    // An empty id must be turned away here: a person without a "userId" key reads as an empty
    // string below and would match it.
    if (!home || peerId.isEmpty()) return {};
    for (const QVariant& person : home->connections()) {
      const QVariantMap map = person.toMap();
      if (map.value(QStringLiteral("userId")).toString() == peerId || map.value(QStringLiteral("id")).toString() == peerId)
        return map;
    }
    return {};
  };
  ports.notePreviews = [home](const QList<CallLogRules::InboxPreview>& previews) {
    if (home) home->notePreviews(previews);
  };
  // A person's preview after their call records went: their newest stored
  // message; a conversation this device holds no message of stays.
  ports.refreshConversation = [home](const QString& peerId) {
    if (home && !peerId.isEmpty())
      fireAndForget(home->refreshConversation(peerId, std::nullopt, true), QStringLiteral("messages.calls.preview"));
  };
  // The ports go in before start(), so whatever the start brings in can already be named,
  // previewed and reported.
  controller->setPorts(std::move(ports));
  controller->start();
  return controller;
}

CallsTabView* CallsTabView::forInbox(MessagesHomeController* inbox, QWidget* parent) {
  // Created without an owner, because the view that will own it takes it as a constructor
  // argument. The view becomes the parent right after, so both go together.
  CallsTabController* controller = inboxController(inbox, nullptr);
  auto* view = new CallsTabView(controller, parent);
  controller->setParent(view);
  return view;
}

void CallsTabView::restyle() {
  const HalvixColors c = hv(this);
  const QString muted = QStringLiteral("color: %1; font-size: 14px;").arg(c.textMuted.name());
  m_empty->setStyleSheet(muted);
  m_noMatch->setStyleSheet(muted);
  // Only the Base role changes, which is the colour the list paints behind its rows; the swiped
  // row fills itself with the same colour.
  QPalette palette = m_list->palette();
  palette.setColor(QPalette::Base, c.bg);
  m_list->setPalette(palette);
  m_list->viewport()->update();
}

void CallsTabView::render() {
  const AppLocalizations& t = callsTabTexts(this);
  m_empty->setText(t.text(tx::msgNoCallHistory));
  m_noMatch->setText(t.text(tx::msgNoMatchingCalls));
  m_search->editor()->setPlaceholderText(t.text(tx::msgSearchCalls));
  m_search->editor()->setAccessibleName(t.text(tx::msgSearchCalls));
  m_list->setAccessibleName(t.text(tx::msgTitleCalls));
  // No controller and an empty history look the same: the first page. m_shown and the model are
  // emptied together, so a late tap or menu choice finds no row.
  if (!m_controller || m_controller->callLogs().isEmpty()) {
    m_shown.clear();
    m_model->setRows({});
    m_pages->setCurrentIndex(0);
    return;
  }
  // The list page is made current before the search field is looked at: on a hidden page
  // isVisibleTo() below would be false for a field already shown, and it would fade in again.
  m_pages->setCurrentIndex(1);
  const bool searchShown = m_controller->isSearchable() && m_controller->isSearchRevealed();
  // True only on the change from hidden to shown, which is why it is tested before setVisible(). A
  // view that is itself not visible shows the field at once, without the fade.
  if (searchShown && isVisible() && !m_search->isVisibleTo(this)) {
    // The bar fades in as the pull reveals it.
    auto* fade = new QGraphicsOpacityEffect(m_search);
    fade->setOpacity(0.0);
    m_search->setGraphicsEffect(fade);
    auto* in = new QPropertyAnimation(fade, "opacity", fade);
    in->setDuration(searchFadeMs);
    in->setEasingCurve(QEasingCurve::InOutCubic);
    // Only the end is given; the animation starts from the opacity the effect has now, which is 0.
    in->setEndValue(1.0);
    const QPointer<HalvixSearchField> field(m_search);
    // The effect is taken off at the end, as a field with an effect is drawn through an extra
    // buffer on every paint. Taking it off also deletes it.
    connect(in, &QPropertyAnimation::finished, m_search, [field] {
      if (field) field->setGraphicsEffect(nullptr);
    });
    in->start(QAbstractAnimation::DeleteWhenStopped);
  }
  m_search->setVisible(searchShown);
  // Row i of the model is built from m_shown[i], so both must be filled in the same pass and the
  // same order.
  m_shown = m_controller->rows();
  QList<CallLogListModel::Row> rows;
  rows.reserve(m_shown.size());
  for (const CallHistoryLog& log : m_shown) {
    CallLogListModel::Row row;
    row.name = m_controller->personName(log);
    row.picture = m_controller->pictureUrl(log);
    const QDateTime started = log.startedAt.toLocalTime();
    const QString note = CallLogRules::busyNote(log, t);
    // A row without a note reads "date • time" plus the duration suffix; with one, the note and a
    // dot come first. The date and the time come from the local form of the start, so a call near
    // midnight falls on the user's own day.
    row.subtitle = (note.isEmpty() ? QString() : note + QStringLiteral(" • ")) + ClockText::monthDay(started.date()) +
                   QStringLiteral(" • ") + ClockText::time(started.time()) + CallLogRules::durationSuffix(log.duration, t);
    row.outgoing = log.outgoing;
    row.video = log.isVideo;
    row.answered = CallLogRules::isAnswered(log);
    rows.append(row);
  }
  m_model->setRows(std::move(rows));
  // The history has calls here, so an empty result means that the filter matched none of them.
  m_listPages->setCurrentWidget(m_shown.isEmpty() ? static_cast<QWidget*>(m_noMatch) : m_list);
}

void CallsTabView::pull(int px) {
  if (m_controller) m_controller->onPull(px);
}

bool CallsTabView::eventFilter(QObject* watched, QEvent* event) {
  // Other objects go to the base class. For the viewport the events are mostly only observed: the
  // base returns false, so the list still scrolls and hovers as usual.
  if (watched != m_list->viewport()) return QWidget::eventFilter(watched, event);
  const bool atTop = m_list->verticalScrollBar()->value() == m_list->verticalScrollBar()->minimum();
  switch (event->type()) {
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      // Touchpads give pixels; a plain wheel gives eighths of a degree. One notch of 120 counts as
      // 40 px, so two notches at the top make a pull of 80.
      const int dy = wheel->pixelDelta().isNull() ? wheel->angleDelta().y() / 3 : wheel->pixelDelta().y();
      if (atTop && dy > 0) {
        m_wheelPull += dy;
        pull(m_wheelPull);
        // A pause in the wheel ends the pull.
        m_wheelIdle = Clock::instance().startTimer(Millis(250), false, this, [this] {
          m_wheelIdle = ClockTimer();
          m_wheelPull = 0;
        });
      }
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
      if (mouse->button() == Qt::LeftButton) {
        m_pressAt = mouse->position().toPoint();
        // -1 marks a press on the empty area below the rows: it can still pull, but not swipe,
        // open or hold.
        m_pressRow = index.isValid() ? index.row() : -1;
        m_dragged = false;
        // Held still on a row: its menu opens where it is held.
        if (m_pressRow >= 0) {
          const QPoint global = mouse->globalPosition().toPoint();
          m_longPress = Clock::instance().startTimer(longPressDelay, false, this, [this, global] {
            m_longPress = ClockTimer();
            if (!m_pressAt || m_dragged || m_pressRow < 0) return;
            const int row = m_pressRow;
            // Clearing the press makes the release that follows stop at its own check, so letting
            // go after the menu has opened does not also start a call.
            m_pressAt.reset();
            m_pressRow = -1;
            showRowMenu(row, global);
          });
        }
      }
      break;
    }
    case QEvent::MouseMove: {
      // With tracking on, moves arrive without a button pressed too; those have no press point and
      // are left alone.
      if (!m_pressAt) break;
      const QPoint delta = static_cast<QMouseEvent*>(event)->position().toPoint() - *m_pressAt;
      const bool rtl = layoutDirection() == Qt::RightToLeft;
      const int towardsStart = rtl ? delta.x() : -delta.x();
      // Up to 6 px in either direction still counts as a still finger. Past that the press is a
      // drag, which ends the long press and rules out a tap.
      if (std::abs(delta.y()) > 6 || std::abs(delta.x()) > 6) {
        m_dragged = true;
        m_longPress.cancel();
      }
      // The direction decides: more down than sideways at the top is a pull, more towards the
      // start than up or down is a swipe. A move of (-40, 10) left to right swipes by 40 and pulls
      // nothing.
      if (atTop && delta.y() > std::abs(delta.x())) pull(delta.y());
      if (m_pressRow >= 0 && towardsStart > std::abs(delta.y())) m_delegate->setSwipe(m_pressRow, towardsStart);
      break;
    }
    case QEvent::MouseButtonRelease: {
      m_longPress.cancel();
      if (!m_pressAt) break;
      const QPoint delta = static_cast<QMouseEvent*>(event)->position().toPoint() - *m_pressAt;
      const bool rtl = layoutDirection() == Qt::RightToLeft;
      const int towardsStart = rtl ? delta.x() : -delta.x();
      // Copied before the state is cleared, because the code below may open or delete and needs
      // the press as it was.
      const int row = m_pressRow;
      const bool dragged = m_dragged;
      m_pressAt.reset();
      m_pressRow = -1;
      m_delegate->setSwipe(-1, 0);
      if (row < 0) break;
      // In a viewport 400 wide the swipe has to reach 140 px. A shorter one slides the row back
      // and does nothing more, since it counted as a drag.
      if (towardsStart >= m_list->viewport()->width() * swipeShare)
        deleteRow(row);
      else if (!dragged && row < m_shown.size() && m_controller)
        m_controller->openCallType(m_shown.at(row));
      break;
    }
    case QEvent::ContextMenu: {
      auto* menu = static_cast<QContextMenuEvent*>(event);
      const QModelIndex index = m_list->indexAt(menu->pos());
      if (index.isValid()) showRowMenu(index.row(), menu->globalPos());
      // Consumed in either case, so a right click below the rows opens nothing.
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

QList<QAction*> CallsTabView::rowMenuActions(int row, QObject* owner) {
  // The owner gets the action, so a menu passed as owner takes it along when it closes.
  auto* remove = new QAction(callsTabTexts(this).text(tx::commonDelete), owner);
  remove->setIcon(QIcon(callDeleteMark(hv(this).alert, devicePixelRatioF())));
  remove->setObjectName(QStringLiteral("calls-row-delete"));
  remove->setData(QStringLiteral("delete"));
  const QPointer<CallsTabView> self(this);
  connect(remove, &QAction::triggered, this, [self, row] {
    if (self) self->deleteRow(row);
  });
  return {remove};
}

void CallsTabView::showRowMenu(int row, const QPoint& globalPos) {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setStyleSheet(QStringLiteral("QMenu::item { color: %1; min-height: 48px; padding: 0 16px; }").arg(hv(this).alert.name()));
  menu->addActions(rowMenuActions(row, menu));
  // Returns at once; the menu deletes itself on closing, together with the action it owns.
  menu->popup(globalPos);
}

void CallsTabView::deleteRow(int row) {
  // Row numbers come from presses and menus that may be older than the present list, so a number
  // outside the rows now shown is ignored.
  if (!m_controller || row < 0 || row >= m_shown.size()) return;
  fireAndForget(m_controller->deleteCallLogGroup(m_shown.at(row)), QStringLiteral("messages.calls.delete"));
}

void CallsTabView::changeEvent(QEvent* event) {
  // Row texts are finished strings with dates and notes in the old language, so a repaint is not
  // enough and they are built again.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) render();
  QWidget::changeEvent(event);
}
