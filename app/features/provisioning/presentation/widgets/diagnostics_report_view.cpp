/*
 * Draws the health report as a list and turns clicks and keys on device rows into calls to the
 * screen. Headings, devices and dividers are painted by a delegate from the model's roles, while
 * an open device's details are a real widget laid over its own row. setReport() has to run in
 * order: reset the model, put the widgets in, then lay out again, because the height of a details
 * row comes from its widget.
 */
#include "features/provisioning/presentation/widgets/diagnostics_report_view.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_glyphs.h"

#include <QFont>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTransform>

#include <algorithm>
#include <utility>

namespace {

using Kind = DiagnosticsReportModel::Kind;

constexpr int kSide = 16;     // the list's margin on both sides
constexpr int kHeading = 40;
// An odd height, so the one-pixel line has 8 pixels free above and below it.
constexpr int kDivider = 17;
constexpr int kGap = 10;      // between an icon and its texts

Kind kindOf(const QModelIndex& index) {
  return static_cast<Kind>(index.data(DiagnosticsReportModel::KindRole).toInt());
}

// Measures and paints the rows. It holds no row state of its own, so a change in the model needs
// nothing but a repaint or a new layout.
class RowDelegate final : public QStyledItemDelegate {
public:
  explicit RowDelegate(QListView* view) : QStyledItemDelegate(view), m_view(view) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int width = m_view ? m_view->viewport()->width() : option.rect.width();
    switch (kindOf(index)) {
      case Kind::heading:
        return {width, kHeading};
      case Kind::device:
        // Two lines of text plus 14 pixels of air, but at least 48: a font 16 high needs 46 and
        // gets 48, one 20 high gets 54.
        return {width, std::max(48, 2 * QFontMetrics(option.font).height() + 14)};
      case Kind::details: {
        QWidget* details = m_view ? m_view->indexWidget(index) : nullptr;
        // The layout may ask before setReport() has placed the widget, or none may have been made;
        // the row then takes no space.
        if (!details) return {width, 0};
        // Wrapped text grows taller as the list narrows, so the height is asked for the current
        // width where the widget supports it.
        return {width, details->hasHeightForWidth() ? details->heightForWidth(width) : details->sizeHint().height()};
      }
      case Kind::divider:
        return {width, kDivider};
    }
    return {width, 0};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!m_view) return;
    const HalvixColors& c = hv(m_view);
    const Qt::LayoutDirection dir = option.direction;
    const QRect box = option.rect.adjusted(kSide, 0, -kSide, 0);
    const qreal dpr = m_view->devicePixelRatioF();
    // Rectangles are worked out left to right and mirrored for the other side.
    const auto visual = [&](const QRect& logical) { return QStyle::visualRect(dir, box, logical); };
    // AlignAbsolute stops Qt from mirroring left and right a second time; the side has already
    // been chosen from the direction here.
    const Qt::Alignment leading = Qt::AlignAbsolute | Qt::AlignVCenter | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment trailing = Qt::AlignAbsolute | Qt::AlignVCenter | (dir == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight);
    p->save();
    switch (kindOf(index)) {
      case Kind::heading: {
        const int icon = 20;
        const QRect iconRect(box.left(), box.center().y() - icon / 2, icon, icon);
        p->drawPixmap(visual(iconRect), HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/location.svg"), icon, c.textMuted, dpr));
        const QString count = index.data(DiagnosticsReportModel::SubtitleRole).toString();
        const int countWidth = QFontMetrics(option.font).horizontalAdvance(count) + 2;
        // QRect::right() is the last pixel inside, hence the + 1. With the box from 16 to 383 and
        // a count 60 wide, this spans 324 to 383.
        const QRect countRect(box.right() - countWidth + 1, box.top(), countWidth, box.height());
        p->setFont(option.font);
        p->setPen(index.data(DiagnosticsReportModel::WarnRole).toBool() ? c.warning : c.success);
        p->drawText(visual(countRect), trailing, count);
        QFont bold = option.font;
        bold.setWeight(QFont::Bold);
        // The space left between icon and count, less a gap at both ends. In the same example the
        // icon ends at 35, so the title starts at 46, is 268 wide and ends at 313, 10 pixels
        // before the count.
        const QRect titleRect(iconRect.right() + 1 + kGap, box.top(), countRect.left() - kGap - iconRect.right() - 1 - kGap,
                              box.height());
        p->setFont(bold);
        p->setPen(c.text);
        p->drawText(visual(titleRect), leading,
                    QFontMetrics(bold).elidedText(index.data().toString(), Qt::ElideRight, titleRect.width()));
        break;
      }
      case Kind::device: {
        const int icon = 22;
        const auto severity = static_cast<DiagnosticsSeverity>(index.data(DiagnosticsReportModel::SeverityRole).toInt());
        // Starts as the healthy look; error and warning replace both glyph and colour, and any
        // other severity keeps it.
        HalvixGlyph glyph = HalvixGlyph::checkCircle;
        QColor tone = c.success;
        if (severity == DiagnosticsSeverity::error) {
          glyph = HalvixGlyph::error;
          tone = c.alert;
        } else if (severity == DiagnosticsSeverity::warning) {
          glyph = HalvixGlyph::warning;
          tone = c.warning;
        }
        const QRect iconRect(box.left(), box.center().y() - icon / 2, icon, icon);
        p->drawPixmap(visual(iconRect), HalvixGlyphs::pixmap(glyph, icon, tone, dpr));
        const int chevron = 20;
        const QRect chevronRect(box.right() - chevron - 5, box.center().y() - chevron / 2, chevron, chevron);
        QPixmap arrow = HalvixGlyphs::pixmap(HalvixGlyph::dropDown, chevron, c.textMuted, dpr);
        // Flipped top to bottom, so one glyph serves for both the closed and the open state.
        if (index.data(DiagnosticsReportModel::OpenRole).toBool()) arrow = arrow.transformed(QTransform().scale(1, -1));
        p->drawPixmap(visual(chevronRect), arrow);
        const int textLeft = iconRect.right() + 1 + kGap;
        const int textWidth = chevronRect.left() - kGap - textLeft;
        // The name sits on the bottom of the upper half and the type hangs from the top of the
        // lower, so they stay together in a taller row. In a row 48 high the name takes pixels 2
        // to 23 and the type 25 to 46.
        const int half = box.height() / 2;
        QFont name = option.font;
        name.setWeight(QFont::DemiBold);
        p->setFont(name);
        p->setPen(c.text);
        const QRect nameRect(textLeft, box.top() + 2, textWidth, half - 2);
        // The vertical centring inside leading has to be cleared first, since it would conflict
        // with the bottom alignment.
        p->drawText(visual(nameRect), (leading & ~Qt::AlignVCenter) | Qt::AlignBottom,
                    QFontMetrics(name).elidedText(index.data().toString(), Qt::ElideRight, textWidth));
        p->setFont(option.font);
        p->setPen(c.textMuted);
        const QRect subRect(textLeft, box.top() + half + 1, textWidth, half - 2);
        p->drawText(visual(subRect), (leading & ~Qt::AlignVCenter) | Qt::AlignTop,
                    QFontMetrics(option.font)
                        .elidedText(index.data(DiagnosticsReportModel::SubtitleRole).toString(), Qt::ElideRight, textWidth));
        break;
      }
      case Kind::divider:
        p->fillRect(QRect(box.left(), box.center().y(), box.width(), 1), c.border);
        break;
      // The index widget covers this row and paints itself.
      case Kind::details:
        break;
    }
    p->restore();
  }

private:
  QPointer<QListView> m_view;
};

}  // namespace

DiagnosticsReportView::DiagnosticsReportView(Actions actions, QWidget* parent)
    : QListView(parent), m_actions(std::move(actions)) {
  m_model = new DiagnosticsReportModel(this);
  setModel(m_model);
  setItemDelegate(new RowDelegate(this));
  // Rows are opened, not selected. Clicks and the current index still work, and opening by mouse
  // and by keyboard relies on them.
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lays the rows out again when the view is resized, which the size hints need because they
  // depend on the viewport's width.
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(false);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { toggle(index); });
}

void DiagnosticsReportView::toggle(const QModelIndex& index) {
  // Clicks and keys both end here, so headings are filtered out in this one place.
  if (kindOf(index) != Kind::device || !m_actions.toggle) return;
  m_actions.toggle(index.data(DiagnosticsReportModel::GroupRole).toInt(),
                   index.data(DiagnosticsReportModel::DeviceRole).toInt());
}

void DiagnosticsReportView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // The key is used up even when the current row is a heading, where toggle() does nothing; other
  // keys keep the list's own handling.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()) {
    toggle(currentIndex());
    return;
  }
  QListView::keyPressEvent(event);
}

void DiagnosticsReportView::setReport(const QList<DeviceDiagnosticsController::Group>& groups,
                                      const QSet<QString>& open, const AppLocalizations& t) {
  // The reset also releases the widgets set on the old rows, so the loop below starts from rows
  // without any.
  m_model->setReport(groups, open, t);
  if (!m_actions.details) return;
  for (int row = 0; row < m_model->rowCount(); ++row) {
    const QModelIndex index = m_model->index(row);
    if (kindOf(index) != Kind::details) continue;
    QWidget* details = m_actions.details(index.data(DiagnosticsReportModel::GroupRole).toInt(),
                                         index.data(DiagnosticsReportModel::DeviceRole).toInt());
    // The view takes ownership of the widget here. A null from the callback leaves the row empty
    // with height 0.
    if (details) setIndexWidget(index, details);
  }
  // The details rows take their height from their widgets, known only now.
  scheduleDelayedItemsLayout();
}
