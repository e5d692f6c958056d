#include "core/design_system/halvix_text_label.h"

#include "core/design_system/design_system_process_state.h"
#include "core/design_system/halvix_script_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QHashFunctions>
#include <QStaticText>
#include <QTextOption>
#include <QTransform>

#include <cmath>
#include <memory>

HalvixTextLabel::HalvixTextLabel(QWidget* parent) : HalvixTextLabel(QString(), parent) {}

HalvixTextLabel::HalvixTextLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  alignToStart();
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
};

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
