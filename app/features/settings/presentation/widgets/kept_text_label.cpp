#include "features/settings/presentation/widgets/kept_text_label.h"

#include "core/app_root/account_kept.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QHashFunctions>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// A plain text as QLabel draws it into a box: lines broken at the box's
// width, a font's leading between them, each line on a whole pixel, and the
// block placed in the box by the label's alignment.
struct LaidOutText {
  QTextLayout layout;
  qreal height = 0;
  qreal width = 0;  // the widest line
  std::vector<qreal> offsets;  // where each line starts in the box
};

struct TextInBox {
  QString text;
  QFont font;
  int dpi;
  int width;
  int flags;
  bool operator==(const TextInBox& o) const {
    return dpi == o.dpi && width == o.width && flags == o.flags && text == o.text && font == o.font;
  }
};
size_t qHash(const TextInBox& k, size_t seed = 0) {
  return qHashMulti(seed, k.text, k.font, k.dpi, k.width, k.flags);
}

// Kept for the account's time: a label painted again, or its page opened
// again, draws the glyphs shaped before. The texts are the account's (its
// name, its devices'), so the next account starts without them. Bounded, and
// forgotten when the system's fonts change.
struct LaidOutTextsKept {
  QHash<TextInBox, std::shared_ptr<const LaidOutText>> texts;
};

const LaidOutText& laidOut(const QString& text, const QFont& font, int dpi, int width, int flags) {
  static const bool watching = [] {
    if (qGuiApp)
      QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] {
        if (AccountKept* kept = AccountKept::currentIfAny())
          if (LaidOutTextsKept* texts = kept->find<LaidOutTextsKept>()) texts->texts.clear();
      });
    return true;
  }();
  (void)watching;
  auto& kept = AccountKept::current().table<LaidOutTextsKept>().texts;
  TextInBox key{text, font, dpi, width, flags};
  if (const auto known = kept.constFind(key); known != kept.constEnd()) return **known;
  if (kept.size() >= 1024) kept.clear();
  auto made = std::make_shared<LaidOutText>();
  // Laid out and placed line by line as drawText does: the option keeps
  // its default alignment, and each line is moved to its side below.
  QTextOption option;
  option.setWrapMode(flags & Qt::TextWordWrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
  option.setTextDirection(flags & Qt::TextForceRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  QTextLayout& layout = made->layout;
  // A line break as drawText takes it.
  QString lines = text;
  lines.replace(u'\n', QChar::LineSeparator);
  layout.setText(lines);
  layout.setFont(font);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  const qreal leading = QFontMetricsF(font).leading();
  qreal height = -leading;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    height = std::ceil(height + leading);
    line.setPosition(QPointF(0, height));
    height += line.height();
    made->width = std::max(made->width, line.naturalTextWidth());
  }
  layout.endLayout();
  made->height = std::max(height, 0.0);
  const QFontMetricsF metrics(font);
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    qreal x = 0;
    if (flags & Qt::AlignRight) {
      // A right-to-left line's trailing spaces stay on its right, as drawText leaves them.
      qreal spaces = 0;
      if (flags & Qt::TextForceRightToLeft) {
        int end = line.textStart() + line.textLength();
        int from = end;
        while (from > line.textStart() && lines.at(from - 1).isSpace()) --from;
        if (from < end) spaces = metrics.horizontalAdvance(lines.mid(from, end - from));
      }
      x = width - line.horizontalAdvance() - spaces;
    } else if (flags & Qt::AlignHCenter) {
      x = (width - line.horizontalAdvance()) / 2;
    }
    made->offsets.push_back(x);
  }
  return **kept.insert(std::move(key), std::move(made));
}

}  // namespace

bool paintKeptText(QLabel& label) {
  const QString text = label.text();
  // Plain text that only links could react to has no text control: QLabel
  // draws it as an item of text, as here.
  if (label.textFormat() != Qt::PlainText || (label.textInteractionFlags() & ~Qt::LinksAccessibleByMouse) || text.isEmpty() ||
      label.frameWidth() != 0 || label.indent() > 0 || label.buddy() || !label.isEnabled() ||
      label.testAttribute(Qt::WA_StyleSheetTarget) || !label.styleSheet().isEmpty() ||
      (label.alignment() & Qt::AlignJustify))
    return false;
  if (text.contains(u'&') || text.contains(u'\t')) return false;
  const int m = label.margin();
  const QRect box = label.contentsRect().adjusted(m, m, -m, -m);
  const bool rightToLeft = text.isRightToLeft();
  const Qt::Alignment align = QStyle::visualAlignment(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight, label.alignment());
  const int flags = int(align) | (label.wordWrap() ? Qt::TextWordWrap : 0) |
                    (rightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
  QPainter painter(&label);
  const LaidOutText& laid = laidOut(text, painter.font(), painter.device()->logicalDpiY(), box.width(), flags);
  qreal top = box.top();
  if (align & Qt::AlignBottom)
    top += box.height() - laid.height;
  else if (align & Qt::AlignVCenter)
    top += (box.height() - laid.height) / 2;
  painter.setPen(QPen(label.palette().brush(label.foregroundRole()), 1));
  if (laid.height > box.height() || laid.width > box.width()) painter.setClipRect(box);
  for (int i = 0; i < laid.layout.lineCount(); ++i)
    laid.layout.lineAt(i).draw(&painter, QPointF(box.left() + laid.offsets[size_t(i)], top));
  return true;
}
