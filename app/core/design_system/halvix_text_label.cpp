#include "core/design_system/halvix_text_label.h"

#include "core/design_system/design_system_process_state.h"
#include "core/design_system/halvix_script_text.h"

#include <QCache>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QHashFunctions>
#include <QPainter>
#include <QStaticText>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
void paintKeptLines(QLabel& label);
}  // namespace

HalvixTextLabel::HalvixTextLabel(QWidget* parent) : HalvixTextLabel(QString(), parent) {}

HalvixTextLabel::HalvixTextLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  alignToStart();
  paintKeptLines(*this);
}

void HalvixTextLabel::setText(const QString& text) {
  QLabel::setText(text);
  makeRoomForScript();
}

void HalvixTextLabel::makeRoomForScript() {
  const int room =
      HalvixScriptText::usesRtlScript(text()) ? int(std::ceil(QFontInfo(font()).pixelSize() * 0.2)) : 0;
  if (contentsMargins().top() != room) setContentsMargins(0, room, 0, room);
}

void HalvixTextLabel::changeEvent(QEvent* event) {
  // A label its owner aligned otherwise (centred, say) keeps that alignment.
  if (event->type() == QEvent::LayoutDirectionChange && (alignment() & Qt::AlignAbsolute)) alignToStart();
  if (event->type() == QEvent::FontChange) makeRoomForScript();
  QLabel::changeEvent(event);
}

void HalvixTextLabel::alignToStart() {
  // Absolute, because Qt would otherwise follow the text's own direction.
  const Qt::Alignment edge = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
  const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
  setAlignment(Qt::AlignAbsolute | edge | (vertical ? vertical : Qt::AlignVCenter));
}

namespace {

struct TextInFont {
  QString text;
  QFont font;
  bool operator==(const TextInFont& other) const { return text == other.text && font == other.font; }
};

size_t qHash(const TextInFont& key, size_t seed = 0) noexcept { return qHashMulti(seed, key.text, key.font); }

// A text laid out in a font for a direction, at a resolution: on one line
// (`width` -1), or wrapped to `width` with as many lines as reach `height`.
struct LineInFont {
  QString text;
  QFont font;
  int dpi = 0;
  bool rightToLeft = false;
  int width = -1;
  int height = -1;
  bool operator==(const LineInFont& other) const {
    return dpi == other.dpi && rightToLeft == other.rightToLeft && width == other.width && height == other.height &&
           text == other.text && font == other.font;
  }
};

size_t qHash(const LineInFont& key, size_t seed = 0) noexcept {
  return qHashMulti(seed, key.text, key.font, key.dpi, key.rightToLeft, key.width, key.height);
}

// Text laid out as QPainter::drawText lays out plain text in a rectangle:
// shaped once, drawn as often as it is painted.
struct LaidOutLine {
  QTextLayout layout;
  qreal height = 0;   // of all its lines, as drawText stacks them
  qreal natural = 0;  // the widest line's natural width
};

// Everything QLabel's measure of a wrapped plain text reads.
struct WrappedLabelText {
  QString text;
  QFont font;
  int width = 0;
  int alignment = 0;
  int margin = 0;
  QMargins contents;
  QSize minimum;
  QSize maximum;
  bool operator==(const WrappedLabelText& other) const {
    return width == other.width && alignment == other.alignment && margin == other.margin &&
           contents == other.contents && minimum == other.minimum && maximum == other.maximum &&
           text == other.text && font == other.font;
  }
};

size_t qHash(const WrappedLabelText& key, size_t seed = 0) noexcept {
  return qHashMulti(seed, key.text, key.font, key.width, key.alignment, key.margin, key.minimum.width(),
                    key.maximum.width());
}

}  // namespace

// What texts measured in their fonts, kept by the process and forgotten when
// the fonts the system offers change. Bounded: a screen's captions are a few
// dozen texts, and a table that fills starts again.
class TextMeasures final : public QObject {
public:
  TextMeasures() {
    if (qGuiApp) connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] {
        boxes.clear();
        advances.clear();
        heights.clear();
        hints.clear();
        lines.clear();
      });
  }
  static TextMeasures& current() {
    return *DesignSystemProcessState::instance().textMeasures.get([] { return std::make_unique<TextMeasures>(); });
  }
  template <typename Key, typename T, typename Measure>
  static T remembered(QHash<Key, T>& table, Key key, Measure measure) {
    const auto known = table.constFind(key);
    if (known != table.constEnd()) return *known;
    if (table.size() >= 2048) table.clear();
    const T value = measure();
    table.insert(std::move(key), value);
    return value;
  }

  QHash<TextInFont, QSize> boxes;
  QHash<TextInFont, qreal> advances;
  QHash<WrappedLabelText, int> heights;
  QHash<WrappedLabelText, std::pair<QSize, QSize>> hints;
  QCache<LineInFont, LaidOutLine> lines{512};
  QObject* painter = nullptr;
};

namespace {

// A label whose plain text QLabel hands to QPainter::drawText, on one line
// or wrapped, and that nothing else (a frame, an indent, a style sheet rule,
// a mnemonic, selection, a disabled look, decorations) draws differently.
// Wrapped right-to-left text is left to QLabel: drawText moves its lines by
// their trailing spaces.
bool paintsAsText(const QLabel& label, const QString& text) {
  constexpr Qt::TextInteractionFlags document = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
  if (text.isEmpty() || label.textFormat() != Qt::PlainText || label.frameWidth() != 0 ||
      label.indent() > 0 || label.buddy() || (label.textInteractionFlags() & document) || !label.isEnabled() ||
      label.testAttribute(Qt::WA_StyleSheetTarget) || !label.styleSheet().isEmpty() ||
      (label.alignment() & Qt::AlignJustify) || !label.pixmap().isNull())
    return false;
  if (label.wordWrap() && text.isRightToLeft()) return false;
  const QFont& font = label.font();
  if (font.underline() || font.strikeOut() || font.overline()) return false;
  // Leading and trailing spaces are placed by rules of their own.
  if (text.front().isSpace() || text.back().isSpace()) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'&' || u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9c || u == QChar::LineSeparator ||
        u == QChar::ParagraphSeparator)
      return false;
  }
  return true;
}

// Lays `key`'s text out line by line as drawText does in a rectangle
// `key.height` high: each line on a whole pixel, a font's leading apart,
// and no further lines once they reach the bottom.
LaidOutLine* layOut(const LineInFont& key) {
  auto* laid = new LaidOutLine;
  laid->layout.setText(key.text);
  laid->layout.setFont(key.font);
  QTextOption option;
  option.setTextDirection(key.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  option.setAlignment(Qt::AlignLeft);
  laid->layout.setTextOption(option);
  laid->layout.setCacheEnabled(true);
  const qreal leading = QFontMetricsF(key.font).leading();
  qreal height = -leading;
  laid->layout.beginLayout();
  while (true) {
    QTextLine line = laid->layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(key.width < 0 ? 0x01000000 : key.width);
    height = std::ceil(height + leading);
    line.setPosition(QPointF(0, height));
    height += line.ascent() + line.descent();
    laid->natural = std::max(laid->natural, line.naturalTextWidth());
    if (height >= key.height) break;
  }
  laid->layout.endLayout();
  laid->height = height;
  return laid;
}

// Paints `label` as QLabel paints its plain text, from the layout the
// process keeps; false when QLabel is to paint it.
bool paintKeptLine(QLabel& label) {
  const QString text = label.text();
  if (!paintsAsText(label, text)) return false;
  // Where QLabel puts it: its contents less its margin, aligned for the
  // text's own direction.
  const int m = label.margin();
  const QRect box = label.contentsRect().adjusted(m, m, -m, -m);
  const QRectF r(box);
  QPainter painter(&label);
  const QFont font = painter.font();
  const bool rightToLeft = text.isRightToLeft();
  const bool wrapped = label.wordWrap();
  LineInFont key{text, font, painter.device()->logicalDpiY(), rightToLeft, wrapped ? std::max(0, box.width()) : -1,
                 wrapped ? box.height() : -1};
  QCache<LineInFont, LaidOutLine>& lines = TextMeasures::current().lines;
  LaidOutLine* laid = lines.object(key);
  if (!laid) {
    laid = layOut(key);
    lines.insert(std::move(key), laid);
  }
  const Qt::Alignment align =
      QStyle::visualAlignment(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight, label.alignment());
  qreal y = 0;
  if (align & Qt::AlignBottom)
    y = r.height() - laid->height;
  else if (align & Qt::AlignVCenter)
    y = (r.height() - laid->height) / 2;
  qreal boundsX = 0;
  if (align & Qt::AlignRight)
    boundsX = r.width() - laid->natural;
  else if (align & Qt::AlignHCenter)
    boundsX = (r.width() - laid->natural) / 2;
  const bool clip = !r.contains(QRectF(r.x() + boundsX, r.y() + y, laid->natural, laid->height));
  painter.setPen(QPen(label.palette().brush(label.foregroundRole()), painter.pen().widthF()));
  if (clip) painter.setClipRect(r, Qt::IntersectClip);
  for (int i = 0; i < laid->layout.lineCount(); ++i) {
    const QTextLine line = laid->layout.lineAt(i);
    qreal x = 0;
    if (align & Qt::AlignRight)
      x = r.width() - line.horizontalAdvance();
    else if (align & Qt::AlignHCenter)
      x = (r.width() - line.horizontalAdvance()) / 2;
    line.draw(&painter, QPointF(r.x() + x, r.y() + y));
  }
  return true;
}

// Paints the labels it watches from the kept lines.
class KeptLinePainter final : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    return event->type() == QEvent::Paint && paintKeptLine(*static_cast<QLabel*>(watched));
  }
};

// Paints `label`'s plain text from a layout the process keeps for its text,
// font and box, as QLabel would paint it (QLabel shapes the text again on
// every paint); any other text is left to QLabel.
void paintKeptLines(QLabel& label) {
  if (!AppRoot::currentOrNull()) return;
  TextMeasures& measures = TextMeasures::current();
  if (!measures.painter) measures.painter = new KeptLinePainter(&measures);
  label.installEventFilter(measures.painter);
}

}  // namespace

QSize HalvixLabelSize::textBox(const QString& text, const QFont& font) {
  // Unwrapped, the text's box is the same whatever width it is laid out in.
  return TextMeasures::remembered(TextMeasures::current().boxes, TextInFont{text, font}, [&] {
    return QFontMetrics(font).boundingRect(0, 0, 2000, 2000, Qt::AlignLeft | Qt::AlignTop, text).size();
  });
}

qreal HalvixLabelSize::advance(const QString& text, const QFont& font) {
  return TextMeasures::remembered(TextMeasures::current().advances, TextInFont{text, font},
                                  [&] { return QFontMetricsF(font).horizontalAdvance(text); });
}

QStaticText HalvixLabelSize::elidedLine(const QString& text, const QFont& font, int width) {
  QStaticText line(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
  line.setTextFormat(Qt::PlainText);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  line.setTextOption(option);
  line.prepare(QTransform(), font);
  return line;
}

std::optional<QSize> HalvixLabelSize::of(const QLabel& label) {
  if (label.wordWrap() || label.textFormat() != Qt::PlainText || label.text().isEmpty() || !label.pixmap().isNull() ||
      label.frameWidth() != 0 || label.indent() > 0 || label.buddy())
    return std::nullopt;
  // As QLabel does: the style may still set the font.
  label.ensurePolished();
  // The preferred and the least size of unwrapped text are one.
  const QSize box = textBox(label.text(), label.font());
  const QMargins m = label.contentsMargins();
  const int extra = 2 * label.margin();
  return (box + QSize(extra + m.left() + m.right(), extra + m.top() + m.bottom())).expandedTo(label.minimumSize());
}

namespace {

// A wrapped plain text is laid out again for every width a layout tries and
// for every label that shows it (a list repeats its captions): its measures
// are kept by the process, as QLabel gave them.
std::optional<WrappedLabelText> wrappedLabelKey(const QLabel& label, int width) {
  // Selectable text is measured as a document: left to QLabel.
  constexpr Qt::TextInteractionFlags document = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
  if (!label.wordWrap() || label.textFormat() != Qt::PlainText || label.text().isEmpty() ||
      !label.pixmap().isNull() || label.frameWidth() != 0 || label.indent() > 0 || label.buddy() ||
      (label.textInteractionFlags() & document))
    return std::nullopt;
  label.ensurePolished();
  return WrappedLabelText{label.text(),           label.font(),   width,
                          int(label.alignment()), label.margin(), label.contentsMargins(),
                          label.minimumSize(),    label.maximumSize()};
}

// QLabel's preferred and least sizes of a wrapped text, and its height for
// a width, as kept by the process; QLabel's own answer for any other label.
std::pair<QSize, QSize> wrappedHints(const QLabel& label) {
  if (std::optional<WrappedLabelText> key = wrappedLabelKey(label, 0))
    return TextMeasures::remembered(TextMeasures::current().hints, std::move(*key), [&label] {
      return std::pair(label.QLabel::sizeHint(), label.QLabel::minimumSizeHint());
    });
  return std::pair(label.QLabel::sizeHint(), label.QLabel::minimumSizeHint());
}

int wrappedHeight(const QLabel& label, int width) {
  if (std::optional<WrappedLabelText> key = wrappedLabelKey(label, width))
    return TextMeasures::remembered(TextMeasures::current().heights, std::move(*key),
                                    [&label, width] { return label.QLabel::heightForWidth(width); });
  return label.QLabel::heightForWidth(width);
}

// What both label kinds answer: a one-line text's box, a wrapped text's
// kept measures, QLabel's own for anything else.
QSize labelSizeHint(const QLabel& label) {
  if (const std::optional<QSize> size = HalvixLabelSize::of(label)) return *size;
  if (label.wordWrap()) return wrappedHints(label).first;
  return label.QLabel::sizeHint();
}

QSize labelMinimumSizeHint(const QLabel& label) {
  if (const std::optional<QSize> size = HalvixLabelSize::of(label)) return *size;
  if (label.wordWrap()) return wrappedHints(label).second;
  return label.QLabel::minimumSizeHint();
}

}  // namespace

QSize HalvixTextLabel::sizeHint() const { return labelSizeHint(*this); }
QSize HalvixTextLabel::minimumSizeHint() const { return labelMinimumSizeHint(*this); }
int HalvixTextLabel::heightForWidth(int width) const { return wrappedHeight(*this, width); }

HalvixPlainLabel::HalvixPlainLabel(QWidget* parent) : QLabel(parent) { paintKeptLines(*this); }
HalvixPlainLabel::HalvixPlainLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { paintKeptLines(*this); }

QSize HalvixPlainLabel::sizeHint() const { return labelSizeHint(*this); }
QSize HalvixPlainLabel::minimumSizeHint() const { return labelMinimumSizeHint(*this); }
int HalvixPlainLabel::heightForWidth(int width) const { return wrappedHeight(*this, width); }
