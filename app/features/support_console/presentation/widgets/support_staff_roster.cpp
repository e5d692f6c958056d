/*
 * Turns each staff member into a painted card and maps clicks and keys back to the buttons on it.
 * A member first becomes a look (texts, tones, buttons), and a geometry function then places that
 * look inside the row's rectangle. Painting and hit testing both run these same two steps, so a
 * button is clickable exactly where it is drawn. The row height is computed separately from the
 * same look and has to follow the same vertical steps. The view sizes itself to the sum of its
 * rows and leaves scrolling to the page, while the model just holds the list and announces resets.
 */
#include "features/support_console/presentation/widgets/support_staff_roster.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "features/support_console/presentation/widgets/support_reveal_row.h"
#include "features/support_console/presentation/widgets/support_team_paint.h"
#include "features/support_console/presentation/controller/support_staff_controller.h"
#include "l10n/keys/support.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

namespace paint = SupportTeamPaint;

// The gap is part of each row's height, below the card, so the view needs no item spacing.
constexpr int kCardGap = 10;
constexpr int kPad = 14;

struct StaffChip {
  QString text;
  HalvixTone tone;
};

struct StaffButton {
  SupportStaffRosterView::Action action;
  QString text;
  HalvixButtonVariant variant;
};

// Everything one card shows, worked out once per paint and hit test.
struct StaffCardLook {
  QString label;
  QString subtitle;
  QString role;
  QList<StaffChip> chips;
  QString reason;
  QString note;
  QList<StaffButton> buttons;
};

// Decides what the card contains. An empty string or list means that part is absent, and both the
// height and the geometry then give it no space. Exactly one of buttons and note is filled,
// depending on canModify.
StaffCardLook staffCardLook(const AppLocalizations& t, const SupportStaffMember& m) {
  StaffCardLook look;
  look.label = m.label();
  look.subtitle = m.subtitle();
  look.role = SupportStaffController::roleName(m.role, t);
  if (m.isSuspended()) look.chips.append({t.text(tx::supportConsoleStaffSuspended), HalvixTone::alert});
  if (m.onCall) look.chips.append({t.text(tx::supportConsoleStaffOnCall), HalvixTone::info});
  if (!m.twoFactorEnrolled) look.chips.append({t.text(tx::supportConsoleStaff2faMissing), HalvixTone::alert});
  // Tests whether a count is present, not its value: a known count of 0 still gets a chip, an
  // absent one gets none.
  if (m.activeSessions) look.chips.append({t.text(tx::supportConsoleStaffSessions, int(*m.activeSessions)), HalvixTone::neutral});
  const QString reason = m.suspendedReason.value_or(QString()).trimmed();
  if (!reason.isEmpty()) look.reason = t.text(tx::supportConsoleStaffSuspendedReason, reason);
  if (m.canModify) {
    using A = SupportStaffRosterView::Action;
    // Restoring and suspending share one action value; only the text and the variant differ.
    // Whoever receives the action has to tell them apart by the member's own suspended state.
    look.buttons.append(m.isSuspended()
                            ? StaffButton{A::suspend, t.text(tx::supportConsoleStaffRestoreAction), HalvixButtonVariant::secondary}
                            : StaffButton{A::suspend, t.text(tx::supportConsoleStaffSuspendAction), HalvixButtonVariant::danger});
    look.buttons.append({A::killSessions, t.text(tx::supportConsoleStaffKillSessions), HalvixButtonVariant::secondary});
    look.buttons.append({A::onCall, m.onCall ? t.text(tx::supportConsoleStaffOffCallAction) : t.text(tx::supportConsoleStaffOnCallAction),
                         HalvixButtonVariant::ghost});
  } else {
    look.note = t.text(tx::supportConsoleStaffReadOnlyRow);
  }
  return look;
}

// Adds up the same steps staffCardGeometry walks down, so a change to a line height or gap belongs
// in both. With a subtitle, chips and buttons but no reason it gives 14+22+18+8+24+10+30+14+10 =
// 150. Nothing wraps, so the height does not depend on the width.
int staffCardHeight(const StaffCardLook& look) {
  int h = kPad + 22;
  if (!look.subtitle.isEmpty()) h += 18;
  if (!look.chips.isEmpty()) h += 8 + paint::kChipHeight;
  if (!look.reason.isEmpty()) h += 6 + 18;
  h += 10 + (look.buttons.isEmpty() ? 18 : paint::kButtonHeight);
  return h + kPad + kCardGap;
}

// Lays `widths` out from the leading edge of `line`, wrapping is not needed
// for the few chips and buttons a card has; those that do not fit are cut.
QList<QRect> staffRowBoxes(const QRect& line, const QList<int>& widths, int height, bool rtl) {
  QList<QRect> out;
  int x = 0;
  for (int w : widths) {
    const int width = std::max(0, std::min(w, line.width() - x));
    // QRect::right() is left + width - 1, so the +1 gives the true edge when measuring from the
    // right.
    const int left = rtl ? line.right() + 1 - x - width : line.left() + x;
    out.append(QRect(left, line.top(), width, height));
    x += w + 8;
  }
  return out;
}

struct StaffCardGeometry {
  QRect card, label, subtitle, role, reason, note;
  QList<QRect> chips;
  QList<QRect> buttons;
};

// Places every part of the card in the coordinates of rowRect. Parts the look lacks keep a null
// rectangle or an empty list. For right-to-left the role chip moves to the left edge and the texts
// and rows start from the right.
StaffCardGeometry staffCardGeometry(const QRect& rowRect, const StaffCardLook& look, bool rtl) {
  StaffCardGeometry g;
  g.card = rowRect.adjusted(0, 0, 0, -kCardGap);
  const QRect inner = g.card.adjusted(kPad, kPad, -kPad, -kPad);
  int y = inner.top();
  // The role takes at most a third of the line so a long one cannot crowd out the name. In a row
  // 320 wide the inner width is 292, the role gets up to 97, and the name keeps at least 292-97-8
  // = 187.
  const int roleWidth = std::min(paint::chipWidth(look.role), inner.width() / 3);
  g.role = QRect(rtl ? inner.left() : inner.right() + 1 - roleWidth, y, roleWidth, paint::kChipHeight);
  const int textWidth = std::max(0, inner.width() - roleWidth - 8);
  g.label = QRect(rtl ? inner.right() + 1 - textWidth : inner.left(), y, textWidth, 22);
  y += 22;
  if (!look.subtitle.isEmpty()) {
    g.subtitle = QRect(g.label.left(), y, textWidth, 18);
    y += 18;
  }
  if (!look.chips.isEmpty()) {
    y += 8;
    QList<int> widths;
    for (const StaffChip& c : look.chips) widths.append(paint::chipWidth(c.text));
    g.chips = staffRowBoxes(QRect(inner.left(), y, inner.width(), paint::kChipHeight), widths, paint::kChipHeight, rtl);
    y += paint::kChipHeight;
  }
  if (!look.reason.isEmpty()) {
    y += 6;
    g.reason = QRect(inner.left(), y, inner.width(), 18);
    y += 18;
  }
  y += 10;
  if (look.buttons.isEmpty()) {
    g.note = QRect(inner.left(), y, inner.width(), 18);
  } else {
    QList<int> widths;
    for (const StaffButton& b : look.buttons) widths.append(paint::buttonWidth(b.text));
    g.buttons = staffRowBoxes(QRect(inner.left(), y, inner.width(), paint::kButtonHeight), widths, paint::kButtonHeight, rtl);
  }
  return g;
}

// Draws one elided line and leaves its font and pen set on the painter, so each later drawing step
// must set its own.
void staffLine(QPainter* p, const QRect& box, const QString& text, const QFont& font, const QColor& color, bool rtl) {
  p->setFont(font);
  p->setPen(color);
  const QFontMetrics fm(font);
  p->drawText(box, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
              fm.elidedText(text, Qt::ElideRight, box.width()));
}

class StaffCardDelegate final : public QStyledItemDelegate {
public:
  explicit StaffCardDelegate(QListView* view) : QStyledItemDelegate(view), m_view(view) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    // The cast is unchecked: the delegate works only on indexes that come straight from the roster
    // model, so a proxy model in between would break it.
    const auto* model = static_cast<const SupportStaffRosterModel*>(index.model());
    const StaffCardLook look = staffCardLook(AppLocalizations::of(m_view), model->members().at(index.row()));
    return {320, staffCardHeight(look)};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* model = static_cast<const SupportStaffRosterModel*>(index.model());
    const StaffCardLook look = staffCardLook(AppLocalizations::of(m_view), model->members().at(index.row()));
    const bool rtl = option.direction == Qt::RightToLeft;
    const StaffCardGeometry g = staffCardGeometry(option.rect, look, rtl);
    const HalvixColors c = hv(m_view);
    paint::card(p, g.card, c);
    staffLine(p, g.label, look.label, paint::titleFont(), c.text, rtl);
    if (!look.subtitle.isEmpty()) staffLine(p, g.subtitle, look.subtitle, paint::smallFont(), c.textMuted, rtl);
    paint::chip(p, g.role, look.role, HalvixTone::primary, c);
    // Boxes and chips are paired by position, which relies on staffRowBoxes returning one box for
    // each width.
    for (int i = 0; i < g.chips.size(); ++i) paint::chip(p, g.chips.at(i), look.chips.at(i).text, look.chips.at(i).tone, c);
    if (!look.reason.isEmpty()) staffLine(p, g.reason, look.reason, paint::smallFont(), c.textMuted, rtl);
    if (!look.note.isEmpty()) staffLine(p, g.note, look.note, paint::smallFont(), c.textMuted, rtl);
    for (int i = 0; i < g.buttons.size(); ++i)
      paint::button(p, g.buttons.at(i), look.buttons.at(i).text, look.buttons.at(i).variant, c);
    // The button chosen from the keyboard.
    const auto* roster = static_cast<const SupportStaffRosterView*>(m_view);
    const int focused = roster->focusedAction();
    // The ring shows only on the current row while the list has keyboard focus. The upper bound
    // guards the index against a row with fewer buttons, such as a read-only one with none.
    if (roster->hasFocus() && roster->currentIndex() == index && focused >= 0 && focused < g.buttons.size()) {
      p->save();
      p->setRenderHint(QPainter::Antialiasing);
      p->setPen(QPen(c.primary, 2));
      // The ring lies 2 pixels outside the button, so its radius is the button's 8 plus 2.
      p->drawPath(HalvixPaint::roundedRect(QRectF(g.buttons.at(focused)).adjusted(-2, -2, 2, 2), 10));
      p->restore();
    }
  }

private:
  QListView* m_view;
};

}  // namespace

// Replaces the whole list inside a model reset, so indexes obtained earlier must not be used
// afterwards.
void SupportStaffRosterModel::setMembers(QList<SupportStaffMember> members) {
  beginResetModel();
  m_members = std::move(members);
  endResetModel();
}

int SupportStaffRosterModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: only the invalid root index has children.
  return parent.isValid() ? 0 : int(m_members.size());
}

QVariant SupportStaffRosterModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_members.size()) return {};
  const SupportStaffMember& m = m_members.at(index.row());
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return m.label();
  if (role == Qt::AccessibleDescriptionRole) return m.role;
  return {};
}

SupportStaffRosterView::SupportStaffRosterView(QWidget* parent)
    : QListView(parent), m_model(new SupportStaffRosterModel(this)) {
  setObjectName(QStringLiteral("support-staff-roster"));
  setModel(m_model);
  setItemDelegate(new StaffCardDelegate(this));
  setFrameShape(QFrame::NoFrame);
  // Rows are never selected, but the current index still moves with the arrow keys, and the
  // keyboard actions rely on it.
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Scroll bars are not needed, since fitToRows makes the view as tall as its content.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setResizeMode(QListView::Adjust);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

// The height is refitted after the model changes, because chips, reasons and buttons make rows
// differ in height.
void SupportStaffRosterView::setMembers(QList<SupportStaffMember> members) {
  m_model->setMembers(std::move(members));
  fitToRows();
}

// Rebuilds the look and geometry from the row's current rectangle instead of caching them, so the
// answer follows resizes and new members. An unknown row, or an action the row lacks, gives an
// empty rectangle.
QRect SupportStaffRosterView::actionRect(int row, Action action) const {
  if (row < 0 || row >= m_model->rowCount()) return {};
  const QRect r = visualRect(m_model->index(row, 0));
  if (!r.isValid()) return {};
  const StaffCardLook look = staffCardLook(AppLocalizations::of(this), m_model->members().at(row));
  const StaffCardGeometry g = staffCardGeometry(r, look, layoutDirection() == Qt::RightToLeft);
  for (int i = 0; i < look.buttons.size(); ++i)
    if (look.buttons.at(i).action == action) return g.buttons.at(i);
  return {};
}

// Reads the same look the delegate paints, in the order name, subtitle, role, chips, reason, note,
// buttons. The texts are complete even where the card elides them.
QStringList SupportStaffRosterView::rowTexts(int row) const {
  if (row < 0 || row >= m_model->rowCount()) return {};
  const StaffCardLook look = staffCardLook(AppLocalizations::of(this), m_model->members().at(row));
  QStringList out{look.label};
  if (!look.subtitle.isEmpty()) out.append(look.subtitle);
  out.append(look.role);
  for (const StaffChip& c : look.chips) out.append(c.text);
  if (!look.reason.isEmpty()) out.append(look.reason);
  if (!look.note.isEmpty()) out.append(look.note);
  for (const StaffButton& b : look.buttons) out.append(b.text);
  return out;
}

void SupportStaffRosterView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  if (event->button() == Qt::LeftButton && index.isValid()) {
    for (Action a : {Action::suspend, Action::killSessions, Action::onCall}) {
      if (actionRect(index.row(), a).contains(at)) {
        // Copied before emitting, because a slot may call setMembers and replace the list the
        // reference would point into.
        const SupportStaffMember member = m_model->members().at(index.row());
        Q_EMIT actionRequested(member, a);
        return;
      }
    }
  }
  QListView::mouseReleaseEvent(event);
}

// Sums the delegate's size hints. Without rows the height becomes 0 and the view takes no room.
void SupportStaffRosterView::fitToRows() {
  int height = 0;
  for (int row = 0; row < m_model->rowCount(); ++row) height += sizeHintForRow(row);
  setFixedHeight(height);
}

// An ignored wheel event passes on to the parent widget, which lets the surrounding page scroll.
void SupportStaffRosterView::wheelEvent(QWheelEvent* event) { event->ignore(); }

// Lists the actions in the order the buttons are laid out, leaving out those cut to zero width.
// Cutting starts at the end of the line, so position i here is also button i on the card, which
// the focus ring depends on.
QList<SupportStaffRosterView::Action> SupportStaffRosterView::actionsOf(int row) const {
  QList<Action> out;
  for (Action a : {Action::suspend, Action::killSessions, Action::onCall})
    if (!actionRect(row, a).isEmpty()) out.append(a);
  return out;
}

void SupportStaffRosterView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  // Each newly current row starts at its first button; a row without visible actions gets -1, so
  // Return and Space fall through to the base class.
  m_focusedAction = current.isValid() && !actionsOf(current.row()).isEmpty() ? 0 : -1;
  supportRevealRow(this, current);
  viewport()->update();
}

void SupportStaffRosterView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex index = currentIndex();
  const QList<Action> actions = index.isValid() ? actionsOf(index.row()) : QList<Action>();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int key = event->key();
  if (!actions.isEmpty() && (key == Qt::Key_Left || key == Qt::Key_Right)) {
    // Right means forward in left-to-right and backward in right-to-left, so the step follows what
    // the user sees. Right in a right-to-left layout gives -1.
    const int step = (key == Qt::Key_Right) != rtl ? 1 : -1;
    // Movement stops at both ends instead of wrapping: with three buttons, Right on index 2 stays
    // on 2. Starting from -1, either key lands on 0.
    m_focusedAction = std::clamp(m_focusedAction + step, 0, int(actions.size()) - 1);
    viewport()->update();
    return;
  }
  if (!actions.isEmpty() && m_focusedAction >= 0 && m_focusedAction < actions.size() &&
      (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
    // A copy for the same reason as in mouseReleaseEvent: the slot may replace the members while
    // the signal is being delivered.
    const SupportStaffMember member = m_model->members().at(index.row());
    Q_EMIT actionRequested(member, actions.at(m_focusedAction));
    return;
  }
  QListView::keyPressEvent(event);
}
