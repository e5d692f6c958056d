/*
 * Turns wallet transactions into list rows and paints them. setTransactions() keeps the raw
 * entries and empties the row cache; when the view asks data() for a row, rowAt() writes its texts
 * once and keeps them. The delegate reads those texts back through the model's roles. The signed
 * flag, fixed at construction, decides whether the amount stands in the trailing text or in the
 * title, and the delegate draws the round mark only when there is a trailing text.
 */
#include "features/wallet/presentation/widgets/wallet_transaction_list.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "features/wallet/domain/wallet_format.h"
#include "l10n/app_localizations.h"

#include <QPainter>
#include <QPainterPath>

WalletTransactionModel::WalletTransactionModel(bool signedStyle, QObject* parent)
    : QAbstractListModel(parent), m_signed(signedStyle) {}

// Replaces the whole list. The labels and the locale name are copied out of `t`, so rows written
// later do not need the catalogue; after a language change the texts stay as they are until this
// is called again.
void WalletTransactionModel::setTransactions(const QList<WalletTransaction>& transactions, const QString& currency,
                                             const AppLocalizations& t) {
  beginResetModel();
  m_transactions = transactions;
  m_currency = currency;
  m_locale = t.localeName();
  m_labels.clear();
  // One label per distinct type, so a thousand entries of three types ask the catalogue three
  // times. rowAt() relies on every type being present.
  for (const WalletTransaction& txn : transactions)
    if (!m_labels.contains(txn.type)) m_labels.insert(txn.type, WalletFormat::transactionType(t, txn.type));
  // Cleared before resizing, because resize() alone would keep the old rows at the indexes that
  // survive.
  m_rows.clear();
  m_rows.resize(transactions.size());
  endResetModel();
}

// Expects an index within the list; data() and rows() see to that. The reference points into
// m_rows and holds only until the next setTransactions().
const WalletTransactionRow& WalletTransactionModel::rowAt(qsizetype index) const {
  std::optional<WalletTransactionRow>& slot = m_rows[index];
  if (slot) return *slot;
  const WalletTransaction& txn = m_transactions.at(index);
  WalletTransactionRow row;
  const QString amount = WalletFormat::number(txn.amountMinor, m_currency, m_locale);
  const QString label = m_labels.value(txn.type);
  // An amount of zero counts as a credit, so it gets the plus mark and the success colour.
  row.credit = txn.amountMinor >= 0;
  row.subtitle = WalletFormat::transactionTime(txn.createdAt, m_locale);
  if (m_signed) {
    row.title = label;
    row.trailing = (row.credit ? QStringLiteral("+") : QString()) + WalletFormat::pageSymbol(m_currency) + amount;
  } else {
    row.title = label + QStringLiteral(" - ") + amount;
  }
  slot = std::move(row);
  return *slot;
}

// Writes every row not yet asked for, so unlike scrolling it costs the full length of the list.
QList<WalletTransactionRow> WalletTransactionModel::rows() const {
  QList<WalletTransactionRow> out;
  out.reserve(m_rows.size());
  for (qsizetype i = 0; i < m_rows.size(); ++i) out.append(rowAt(i));
  return out;
}

// A valid parent means the children of a row, and a flat list has none.
int WalletTransactionModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant WalletTransactionModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const WalletTransactionRow& row = rowAt(index.row());
  switch (role) {
    case Qt::DisplayRole: return row.title;
    case subtitleRole: return row.subtitle;
    case trailingRole: return row.trailing;
    case creditRole: return row.credit;
    default: return {};
  }
}

// Works inward from both ends: the mark takes the start of the row, the amount the end, and title
// and subtitle are elided into what is left. Right-to-left rows swap the sides by hand, hence the
// AlignAbsolute flags, which stop Qt from mirroring them a second time.
void WalletTransactionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  const HalvixColors c = hv(option.widget);
  const QRect r = option.rect.adjusted(12, 6, -12, -6);
  const bool rtl = option.direction == Qt::RightToLeft;
  const QFont base = HalvixFonts::withArabicScript(option.font);
  // An amount reads left to right on either side ("+$12.00" in Arabic too).
  const QString raw = index.data(WalletTransactionModel::trailingRole).toString();
  // U+2066 and U+2069 isolate the amount as left-to-right text. An empty text stays empty, since
  // the test below would otherwise take the two marks for an amount.
  const QString trailing = raw.isEmpty() ? raw : QChar(0x2066) + raw + QChar(0x2069);
  const bool credit = index.data(WalletTransactionModel::creditRole).toBool();
  const QColor tone = credit ? c.success : c.alert;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QRect text = r;
  if (!trailing.isEmpty()) {
    // The +/− mark in a tinted circle at the start of the row.
    const int d = 36;
    const QRect circle(rtl ? r.right() - d : r.left(), r.center().y() - d / 2, d, d);
    QColor fill = tone;
    fill.setAlphaF(0.12);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawEllipse(circle);
    painter->setPen(QPen(tone, 2));
    const QPoint m = circle.center();
    painter->drawLine(m.x() - 7, m.y(), m.x() + 7, m.y());
    // The horizontal stroke alone is the minus; a credit adds the vertical one.
    if (credit) painter->drawLine(m.x(), m.y() - 7, m.x(), m.y() + 7);
    // The text gives up 48 pixels, 36 for the circle and 12 for the gap: in a left-to-right row
    // starting at 0 the circle begins at 12 and the text at 60.
    text = rtl ? text.adjusted(0, 0, -(d + 12), 0) : text.adjusted(d + 12, 0, 0, 0);
    QFont bold = base;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(tone);
    // Measured in the bold font it is drawn with, because this width decides how much room the
    // title keeps.
    const int w = QFontMetrics(bold).horizontalAdvance(trailing) + 4;
    const QRect end(rtl ? text.left() : text.right() - w, text.top(), w, text.height());
    painter->drawText(end, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight), trailing);
    text = rtl ? text.adjusted(w + 8, 0, 0, 0) : text.adjusted(0, 0, -(w + 8), 0);
  }
  const Qt::Alignment side = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
  QFont titleFont = base;
  titleFont.setWeight(QFont::DemiBold);
  const QFontMetrics fm(titleFont);
  painter->setFont(titleFont);
  painter->setPen(c.text);
  const QRect top(text.left(), text.top(), text.width(), text.height() / 2);
  painter->drawText(top, side | Qt::AlignBottom, fm.elidedText(index.data().toString(), Qt::ElideRight, top.width()));
  QFont small = base;
  small.setPointSizeF(base.pointSizeF() * 0.9);
  painter->setFont(small);
  painter->setPen(c.textMuted);
  const QRect bottom(text.left(), text.top() + text.height() / 2 + 2, text.width(), text.height() / 2 - 2);
  painter->drawText(bottom, side | Qt::AlignTop,
                    QFontMetrics(small).elidedText(index.data(WalletTransactionModel::subtitleRole).toString(),
                                                   Qt::ElideRight, bottom.width()));
  // The thin divider under each row.
  painter->setPen(QPen(c.border, 1));
  painter->drawLine(option.rect.left() + 12, option.rect.bottom(), option.rect.right() - 12, option.rect.bottom());
  painter->restore();
}

// Two text lines plus 24, of which paint() spends 12 on its margins: a font 16 high gives a row of
// 56 with 44 inside, enough for the circle of 36. The index is ignored, so all rows are equally
// high.
QSize WalletTransactionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {200, QFontMetrics(option.font).height() * 2 + 24};
}

WalletTransactionList::WalletTransactionList(bool signedStyle, QWidget* parent)
    : QListView(parent), m_model(new WalletTransactionModel(signedStyle, this)) {
  setModel(m_model);
  setItemDelegate(new WalletTransactionDelegate(this));
  // Holds because sizeHint() does not depend on the row; the view can then measure one row instead
  // of the whole history.
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
}
