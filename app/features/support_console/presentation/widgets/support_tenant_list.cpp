/*
 * Shows tenants as painted cards and reports the id of the one the user opens by click or key. The
 * model holds the summaries, and the delegate derives a look from a summary whenever it measures
 * or paints a row. The height function and the paint routine walk down the card in the same steps
 * and have to be changed together. Setting tenants resets the model and then fixes the view's
 * height to the sum of its rows, so the surrounding page does the scrolling.
 */
#include "features/support_console/presentation/widgets/support_tenant_list.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/support_console/presentation/widgets/support_reveal_row.h"
#include "features/support_console/presentation/widgets/support_team_paint.h"
#include "l10n/keys/support.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

namespace paint = SupportTeamPaint;

// Counted in every row's height and taken off again in paint, which leaves the space between
// cards.
constexpr int kTenantGap = 10;
constexpr int kTenantPad = 14;

struct TenantChip {
  QString text;
  HalvixTone tone;
};

struct TenantCardLook {
  QString title;
  TenantChip status;
  QString owner;
  QList<TenantChip> chips;
};

// Collects the texts and tones for one card. The status and the three count chips are always
// there; only the owner line can be missing, when the name is absent or blank after trimming.
TenantCardLook tenantCardLook(const AppLocalizations& t, const SupportTenantSummary& s) {
  TenantCardLook look;
  look.title = s.title();
  look.status = s.isActive ? TenantChip{t.text(tx::supportConsoleCompanyActive), HalvixTone::success}
                           : TenantChip{t.text(tx::supportConsoleCompanySuspended), HalvixTone::alert};
  const QString owner = s.ownerName.value_or(QString()).trimmed();
  if (!owner.isEmpty()) look.owner = t.text(tx::supportConsoleCompanyOwner, owner);
  look.chips = {{t.text(tx::supportConsoleCompanySpaces, int(s.spaceCount)), HalvixTone::neutral},
                {t.text(tx::supportConsoleCompanyMembers, int(s.memberCount)), HalvixTone::neutral},
                {t.text(tx::supportConsoleCompanyEffectiveMembers, int(s.effectiveMemberCount)),
                 s.effectiveMemberCount == 0 ? HalvixTone::warning : HalvixTone::neutral}};
  return look;
}

// Gives 14+24+8+24+14+10 = 94 without an owner and 112 with one. The chips stay on one line, so
// the height does not depend on the width.
int tenantCardHeight(const TenantCardLook& look) {
  return kTenantPad + 24 + (look.owner.isEmpty() ? 0 : 18) + 8 + paint::kChipHeight + kTenantPad + kTenantGap;
}

class TenantCardDelegate final : public QStyledItemDelegate {
public:
  explicit TenantCardDelegate(QListView* view) : QStyledItemDelegate(view), m_view(view) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    // An unchecked cast: the index must come directly from SupportTenantListModel, not from a
    // proxy.
    const auto* model = static_cast<const SupportTenantListModel*>(index.model());
    return {320, tenantCardHeight(tenantCardLook(AppLocalizations::of(m_view), model->tenants().at(index.row())))};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* model = static_cast<const SupportTenantListModel*>(index.model());
    const SupportTenantSummary& s = model->tenants().at(index.row());
    const TenantCardLook look = tenantCardLook(AppLocalizations::of(m_view), s);
    const bool rtl = option.direction == Qt::RightToLeft;
    const HalvixColors c = hv(m_view);
    const QRect card = option.rect.adjusted(0, 0, 0, -kTenantGap);
    paint::card(p, card, c);
    const QRect inner = card.adjusted(kTenantPad, kTenantPad, -kTenantPad, -kTenantPad);
    int y = inner.top();
    // The icon is 22 pixels in a 24 pixel line, hence the 1 pixel offset. In right-to-left it ends
    // on the inner right edge, because right() is already the last pixel.
    const QRect icon(rtl ? inner.right() - 21 : inner.left(), y + 1, 22, 22);
    p->drawPixmap(icon.topLeft(), NavGlyphs::pixmap(s.isCompany() ? QStringLiteral("business") : QStringLiteral("person"),
                                                    22, s.isActive ? c.accent : c.alert, m_view->devicePixelRatioF()));
    // Capped at a third of the inner width so that the title keeps room. In a row 320 wide the
    // inner width is 292, the status gets up to 97, and the title at least 292-30-97-8 = 157.
    const int statusWidth = std::min(paint::chipWidth(look.status.text), inner.width() / 3);
    const QRect status(rtl ? inner.left() : inner.right() + 1 - statusWidth, y, statusWidth, paint::kChipHeight);
    paint::chip(p, status, look.status.text, look.status.tone, c);
    // The 30 is the icon's 22 pixels plus a gap of 8, and the last 8 separates the title from the
    // status chip.
    const int textWidth = std::max(0, inner.width() - 30 - statusWidth - 8);
    const QRect title(rtl ? icon.left() - 8 - textWidth : icon.right() + 9, y, textWidth, 24);
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    p->setFont(paint::titleFont());
    p->setPen(c.text);
    p->drawText(title, align, QFontMetrics(paint::titleFont()).elidedText(look.title, Qt::ElideRight, textWidth));
    y += 24;
    if (!look.owner.isEmpty()) {
      p->setFont(paint::smallFont());
      p->setPen(c.textMuted);
      // The owner line reuses the title's left edge and width, so it lines up under the title and
      // stays clear of the icon in both directions.
      p->drawText(QRect(title.left(), y, textWidth, 18), align,
                  QFontMetrics(paint::smallFont()).elidedText(look.owner, Qt::ElideRight, textWidth));
      y += 18;
    }
    y += 8;
    int x = 0;
    for (const TenantChip& chip : look.chips) {
      // A chip that would cross the edge is narrowed to what is left, and one starting beyond it
      // gets width 0. In an inner width of 292, a chip of 110 starting at 220 is cut to 72.
      const int w = std::min(paint::chipWidth(chip.text), std::max(0, inner.width() - x));
      // Offsets count from the leading edge, so in right-to-left the first chip sits at the far
      // right.
      const int left = rtl ? inner.right() + 1 - x - w : inner.left() + x;
      paint::chip(p, QRect(left, y, w, paint::kChipHeight), chip.text, chip.tone, c);
      x += w + 8;
    }
  }

private:
  QListView* m_view;
};

}  // namespace

// Swaps the list inside a model reset; indexes and references taken from the old list are no
// longer valid afterwards.
void SupportTenantListModel::setTenants(QList<SupportTenantSummary> tenants) {
  beginResetModel();
  m_tenants = std::move(tenants);
  endResetModel();
}

int SupportTenantListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_tenants.size());
}

QVariant SupportTenantListModel::data(const QModelIndex& index, int role) const {
  // The row is checked against the current list, so an index beyond its end yields an empty
  // variant instead of an out-of-range read.
  if (!index.isValid() || index.row() >= m_tenants.size()) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return m_tenants.at(index.row()).title();
  return {};
}

SupportTenantListView::SupportTenantListView(QWidget* parent)
    : QListView(parent), m_model(new SupportTenantListModel(this)) {
  setObjectName(QStringLiteral("support-company-list"));
  setModel(m_model);
  setItemDelegate(new TenantCardDelegate(this));
  setFrameShape(QFrame::NoFrame);
  // The selection has no look of its own: the delegate never paints it and the style sheet below
  // makes its background transparent.
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setResizeMode(QListView::Adjust);
  setCursor(Qt::PointingHandCursor);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QListView { background: transparent; } QListView::item:selected { background: transparent; }"));
}

// The model must be filled first, because fitToRows measures the rows it holds.
void SupportTenantListView::setTenants(QList<SupportTenantSummary> tenants) {
  m_model->setTenants(std::move(tenants));
  fitToRows();
}

// Built from the same look as the painted card, but with unelided texts. A row out of range gives
// an empty list.
QStringList SupportTenantListView::rowTexts(int row) const {
  if (row < 0 || row >= m_model->rowCount()) return {};
  const TenantCardLook look = tenantCardLook(AppLocalizations::of(this), m_model->tenants().at(row));
  QStringList out{look.title, look.status.text};
  if (!look.owner.isEmpty()) out.append(look.owner);
  for (const TenantChip& c : look.chips) out.append(c.text);
  return out;
}

void SupportTenantListView::mouseReleaseEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid()) {
    // The id is copied out first, since a slot may call setTenants and replace the summary it came
    // from.
    const QString id = m_model->tenants().at(index.row()).tenantRootId;
    Q_EMIT tenantActivated(id);
    // Returning here keeps an activating click from the base class; other buttons and clicks
    // outside the rows still reach it.
    return;
  }
  QListView::mouseReleaseEvent(event);
}

void SupportTenantListView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex index = currentIndex();
  // Acts on the current row, so the arrow keys, which the base class handles, choose what these
  // keys open.
  if (index.isValid() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
    const QString id = m_model->tenants().at(index.row()).tenantRootId;
    Q_EMIT tenantActivated(id);
    return;
  }
  QListView::keyPressEvent(event);
}

// Must run after every change to the rows, since the fixed height does not follow the model by
// itself. An empty list gets height 0.
void SupportTenantListView::fitToRows() {
  int height = 0;
  for (int row = 0; row < m_model->rowCount(); ++row) height += sizeHintForRow(row);
  setFixedHeight(height);
}

// Left unaccepted so that the event travels up to the page that scrolls.
void SupportTenantListView::wheelEvent(QWheelEvent* event) { event->ignore(); }

void SupportTenantListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  // The list has no scrolling of its own, so the enclosing scroll area is moved to keep the
  // current row visible. An invalid index, as when the current row is cleared, does nothing.
  supportRevealRow(this, current);
}
