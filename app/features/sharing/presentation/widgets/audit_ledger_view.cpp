/*
 * Holds the access ledger's entries and paints each as a rounded card, with no widget per row.
 * setEntries swaps the model's list, the view asks for the rows it shows, and the delegate takes
 * the whole entry through entryRole and draws it from there. The text roles join the same facts
 * into one string, and both paths use actionLine and localStamp so the wording stays alike. Every
 * row has one fixed height, which the painting offsets are fitted to.
 */
#include "features/sharing/presentation/widgets/audit_ledger_view.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "features/sharing/presentation/widgets/access_page_parts.h"
#include "l10n/keys/comm.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

// Lets an entry travel whole inside a QVariant, so the delegate reads one role instead of one per
// field.
Q_DECLARE_METATYPE(AuditEntry)

namespace {

// Stateless apart from the view, which is its parent and also the widget that colours and
// translations are looked up from at each paint.
class AuditLedgerDelegate final : public QStyledItemDelegate {
public:
  explicit AuditLedgerDelegate(QWidget* view) : QStyledItemDelegate(view), m_view(view) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // The reason line ends 12 + 56 + 16 = 84 pixels down and the card's edge lies at 92 - 4 = 88,
    // so another line or a larger font needs a larger rowHeight.
    return {option.rect.width(), AuditLedgerView::rowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const AuditEntry e = index.data(AuditLedgerModel::entryRole).value<AuditEntry>();
    const HalvixColors c = hv(m_view);
    const AppLocalizations& t = AppLocalizations::of(m_view);
    const bool rtl = option.direction == Qt::RightToLeft;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Four pixels off the top and bottom of each row leave a gap of eight between neighbouring
    // cards.
    const QRectF card = QRectF(option.rect).adjusted(0, 4, 0, -4);
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    p->fillPath(path, c.surface);
    p->setPen(QPen(c.border, 1));
    p->drawPath(path);
    const QRect inner = option.rect.adjusted(14, 12, -14, -10);
    const Qt::Alignment lead = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;

    // The effect pill at the line's end.
    const QString low = e.effect.isEmpty() ? QStringLiteral("notapplicable") : e.effect.toLower();
    // The muted N/A look is the starting point: an empty effect, or one that is neither allow nor
    // deny in any letter case, keeps it.
    QColor tone = c.textMuted;
    QString pill = t.text(tx::commShareAdminEffectNa);
    if (low == QLatin1String("allow")) {
      tone = QColor(0x30, 0xA4, 0x6C);
      pill = t.text(tx::commShareAdminEffectAllow);
    } else if (low == QLatin1String("deny")) {
      tone = c.alert;
      pill = t.text(tx::commShareAdminEffectDeny);
    }
    const QFont pillFont = HalvixFonts::withArabicScript(HalvixPaint::font(QStringLiteral("Inter"), 700, 12));
    // The translated label sets the width, with 8 pixels of padding on each side. It is measured
    // before the subject line, which only gets the room left over.
    const int pillWidth = QFontMetrics(pillFont).horizontalAdvance(pill) + 16;
    QRect pillRect(rtl ? inner.left() : inner.right() - pillWidth, inner.top(), pillWidth, 20);
    QColor tint = tone;
    tint.setAlphaF(0.14);
    QPainterPath pillPath;
    pillPath.addRoundedRect(QRectF(pillRect), 10, 10);
    p->fillPath(pillPath, tint);
    p->setFont(pillFont);
    p->setPen(tone);
    p->drawText(pillRect, Qt::AlignCenter, pill);

    QRect line(inner.left(), inner.top(), inner.width() - pillWidth - 8, 20);
    // Right to left the pill sits at the left, so the line moves past it and keeps its width: with
    // an inner width of 300 and a pill of 60, it is 232 wide and starts 68 in.
    if (rtl) line.moveLeft(inner.left() + pillWidth + 8);
    p->setFont(HalvixFonts::withArabicScript(HalvixPaint::font(QStringLiteral("Inter"), 700, 14)));
    p->setPen(c.text);
    p->drawText(line, lead, QFontMetrics(p->font()).elidedText(e.subject.isEmpty() ? QStringLiteral("—") : e.subject,
                                                                Qt::ElideRight, line.width()));
    p->setFont(HalvixFonts::withArabicScript(HalvixPaint::font(QStringLiteral("Inter"), 400, 13)));
    p->setPen(c.textMuted);
    QRect second(inner.left(), inner.top() + 22, inner.width(), 18);
    p->drawText(second, lead, QFontMetrics(p->font()).elidedText(AuditLedgerView::actionLine(e), Qt::ElideRight, second.width()));
    p->setFont(HalvixFonts::withArabicScript(HalvixPaint::font(QStringLiteral("Inter"), 400, 12)));
    QRect third(inner.left(), inner.top() + 40, inner.width(), 16);
    p->drawText(third, lead, e.at ? AccessParts::localStamp(*e.at, false) : QStringLiteral("—"));
    if (!e.reason.isEmpty()) {
      p->setPen(c.text);
      QRect fourth(inner.left(), inner.top() + 56, inner.width(), 16);
      p->drawText(fourth, lead, QFontMetrics(p->font()).elidedText(e.reason, Qt::ElideRight, fourth.width()));
    }
    p->restore();
  }

private:
  QWidget* m_view;
};

}  // namespace

// A full reset, so model indexes taken before the call are no longer valid after it.
void AuditLedgerModel::setEntries(const QList<AuditEntry>& entries) {
  beginResetModel();
  m_entries = entries;
  endResetModel();
}

QVariant AuditLedgerModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_entries.size()) return {};
  const AuditEntry& e = m_entries.at(index.row());
  if (role == entryRole) return QVariant::fromValue(e);
  // A painted row has no text of its own for assistive tools, so this string stands in for it;
  // time and reason are left out when the entry has none.
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    QStringList parts{e.subject.isEmpty() ? QStringLiteral("—") : e.subject, e.effect, AuditLedgerView::actionLine(e)};
    if (e.at) parts << AccessParts::localStamp(*e.at, false);
    if (!e.reason.isEmpty()) parts << e.reason;
    return parts.join(QStringLiteral(", "));
  }
  return {};
}

QString AuditLedgerView::actionLine(const AuditEntry& entry) {
  QString line = entry.action.isEmpty() ? QStringLiteral("—") : entry.action;
  if (!entry.resourceLabel().isEmpty()) line += QStringLiteral("  ·  ") + entry.resourceLabel();
  return line;
}

AuditLedgerView::AuditLedgerView(QWidget* parent) : QListView(parent), m_model(new AuditLedgerModel(this)) {
  setObjectName(QStringLiteral("audit-entries"));
  setModel(m_model);
  setItemDelegate(new AuditLedgerDelegate(this));
  // The view measures one row and takes that size for all. This holds only while sizeHint gives
  // every row the same height.
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // With neither the list nor its viewport filled, the page behind shows between the cards.
  setAttribute(Qt::WA_TranslucentBackground);
  viewport()->setAutoFillBackground(false);
}
