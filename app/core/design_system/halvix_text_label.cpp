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

// One line of text laid out in a font for a direction, at a resolution.
struct LineInFont {
  QString text;
  QFont font;
  int dpi = 0;
  bool rightToLeft = false;
  bool operator==(const LineInFont& other) const {
    return dpi == other.dpi && rightToLeft == other.rightToLeft && text == other.text && font == other.font;
  }
};

size_t qHash(const LineInFont& key, size_t seed = 0) noexcept {
  return qHashMulti(seed, key.text, key.font, key.dpi, key.rightToLeft);
}

// A line laid out as QPainter::drawText lays out unwrapped text: shaped
// once, drawn as often as it is painted.
struct LaidOutLine {
  QTextLayout layout;
  qreal height = 0;   // ascent and descent
  qreal natural = 0;  // the natural width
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

// A label whose text QLabel would hand to QPainter::drawText as one line,
// and that nothing else (a frame, an indent, a style sheet rule, a mnemonic,
// selection, a disabled look, decorations) draws differently.
bool paintsAsOneLine(const QLabel& label, const QString& text) {
  constexpr Qt::TextInteractionFlags document = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
  if (text.isEmpty() || label.wordWrap() || label.textFormat() != Qt::PlainText || label.frameWidth() != 0 ||
      label.indent() > 0 || label.buddy() || (label.textInteractionFlags() & document) || !label.isEnabled() ||
      label.testAttribute(Qt::WA_StyleSheetTarget) || !label.styleSheet().isEmpty() ||
      (label.alignment() & Qt::AlignJustify))
    return false;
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

// Paints `label` as QLabel paints one line of plain text, from the line the
// process keeps; false when QLabel is to paint it.
bool paintKeptLine(QLabel& label) {
  const QString text = label.text();
  if (!paintsAsOneLine(label, text)) return false;
  QPainter painter(&label);
  const QFont font = painter.font();
  const bool rightToLeft = text.isRightToLeft();
  LineInFont key{text, font, painter.device()->logicalDpiY(), rightToLeft};
  QCache<LineInFont, LaidOutLine>& lines = TextMeasures::current().lines;
  LaidOutLine* line = lines.object(key);
  if (!line) {
    line = new LaidOutLine;
    line->layout.setText(text);
    line->layout.setFont(font);
    QTextOption option;
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    line->layout.setTextOption(option);
    line->layout.setCacheEnabled(true);
    line->layout.beginLayout();
    QTextLine only = line->layout.createLine();
    only.setLineWidth(0x01000000);
    only.setPosition(QPointF(0, 0));
    line->layout.endLayout();
    line->height = only.ascent() + only.descent();
    line->natural = only.naturalTextWidth();
    lines.insert(std::move(key), line);
  }
  // Where QLabel puts it: its contents less its margin, aligned for the
  // text's own direction.
  const int m = label.margin();
  const QRectF r(label.contentsRect().adjusted(m, m, -m, -m));
  const Qt::Alignment align =
      QStyle::visualAlignment(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight, label.alignment());
  qreal y = 0;
  if (align & Qt::AlignBottom)
    y = r.height() - line->height;
  else if (align & Qt::AlignVCenter)
    y = (r.height() - line->height) / 2;
  qreal boundsX = 0;
  if (align & Qt::AlignRight)
    boundsX = r.width() - line->natural;
  else if (align & Qt::AlignHCenter)
    boundsX = (r.width() - line->natural) / 2;
  const bool clip = !r.contains(QRectF(r.x() + boundsX, r.y() + y, line->natural, line->height));
  painter.setPen(QPen(label.palette().brush(label.foregroundRole()), painter.pen().widthF()));
  if (clip) painter.setClipRect(r, Qt::IntersectClip);
  const QTextLine only = line->layout.lineAt(0);
  qreal x = 0;
  if (align & Qt::AlignRight)
    x = r.width() - only.horizontalAdvance();
  else if (align & Qt::AlignHCenter)
    x = (r.width() - only.horizontalAdvance()) / 2;
  only.draw(&painter, QPointF(r.x() + x, r.y() + y));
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

// Paints `label`'s one line of plain text from a layout the process keeps for
// its text and font, as QLabel would paint it (QLabel shapes the text again on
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

QSize HalvixPlainLabel::sizeHint() const { return labelSizeHint(*this); }
QSize HalvixPlainLabel::minimumSizeHint() const { return labelMinimumSizeHint(*this); }
int HalvixPlainLabel::heightForWidth(int width) const { return wrappedHeight(*this, width); }
