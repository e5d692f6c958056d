#include "features/misc/presentation/screens/legal_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QHashFunctions>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// What a text's height at a width depends on.
struct LegalBreak {
  QString text;
  QFont font;
  int lineHeight = 0;  // thousandths
  int width = 0;
  bool rtl = false;
  bool operator==(const LegalBreak& other) const {
    return width == other.width && lineHeight == other.lineHeight && rtl == other.rtl && text == other.text &&
           font == other.font;
  }
};

size_t qHash(const LegalBreak& key, size_t seed = 0) noexcept {
  return qHashMulti(seed, key.text, key.font, key.lineHeight, key.width, key.rtl);
}

// The heights texts were broken to, kept by the process: a document opened
// again is laid out without shaping the paragraphs it does not show, and
// only those it paints are shaped. Forgotten when the fonts change; bounded.
QHash<LegalBreak, int>& legalHeights() {
  static QHash<LegalBreak, int> heights;
  static const QMetaObject::Connection forget =
      QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] { heights.clear(); });
  Q_UNUSED(forget);
  return heights;
}

// How far each ASCII character advances in a font, kept by the process as
// the heights are: asked of the font one character at a time, a document's
// characters cost about as much as shaping them.
const std::array<qreal, 128>& legalAsciiAdvances(const QFont& font) {
  static QHash<QFont, std::array<qreal, 128>> advances;
  static const QMetaObject::Connection forget =
      QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] { advances.clear(); });
  Q_UNUSED(forget);
  auto found = advances.find(font);
  if (found == advances.end()) {
    if (advances.size() >= 64) advances.clear();
    const QFontMetricsF metrics(font);
    std::array<qreal, 128> table{};
    for (char16_t c = 32; c < 127; ++c) table[c] = metrics.horizontalAdvance(QChar(c));
    found = advances.insert(font, table);
  }
  return *found;
}

}  // namespace

LegalText::LegalText(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(m_text);
  m_layout.setText(m_text);
  m_layout.setCacheEnabled(true);
  setLook(font(), palette().color(QPalette::WindowText), 1.0);
}

void LegalText::setLook(const QFont& font, const QColor& color, qreal lineHeight) {
  const bool reshape = font != m_layout.font() || lineHeight != m_lineHeight;
  m_color = color;
  if (reshape) {
    m_lineHeight = lineHeight;
    setFont(font);
    m_layout.setFont(font);
    m_width = -1;
    m_advance = -1;
    m_heights.clear();
    updateGeometry();
  }
  update();
}

void LegalText::setGuessed(bool guessed) {
  if (guessed == m_guessed) return;
  m_guessed = guessed;
  updateGeometry();
}

qreal LegalText::advance() const {
  // Character by character: no shaping, so neither kerning nor ligatures,
  // which move a line by a pixel or two.
  if (m_advance < 0) {
    const QFontMetricsF metrics(m_layout.font());
    const std::array<qreal, 128>& ascii = legalAsciiAdvances(m_layout.font());
    qreal sum = 0;
    for (const QChar c : m_text) sum += c.unicode() < 128 ? ascii[c.unicode()] : metrics.horizontalAdvance(c);
    m_advance = sum;
  }
  return m_advance;
}

int LegalText::guessedHeight(int width) const {
  const qreal lines = std::max<qreal>(1, std::ceil(advance() / std::max(1, width)));
  return int(std::ceil(lines * lineStep()));
}

qreal LegalText::lineStep() const {
  const QFont f = m_layout.font();
  const qreal size = f.pixelSize() > 0 ? f.pixelSize() : QFontMetricsF(f).height();
  return std::max(QFontMetricsF(f).height(), size * m_lineHeight);
}

void LegalText::breakLines(int width) const {
  if (width == m_width) return;
  m_width = width;
  QTextOption option(Qt::AlignLeading);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(layoutDirection());
  m_layout.setTextOption(option);
  const QFontMetricsF metrics(m_layout.font());
  const qreal step = lineStep();
  // The extra line height is shared above and below each line.
  const qreal lead = (step - metrics.height()) / 2.0;
  qreal y = 0;
  m_layout.beginLayout();
  for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
    line.setLineWidth(std::max(1, width));
    line.setPosition(QPointF(0, y + lead));
    y += step;
  }
  m_layout.endLayout();
  m_height = int(std::ceil(y));
  if (m_heights.size() == m_heights.capacity()) m_heights.erase(m_heights.begin());
  m_heights.append({width, m_height});
}

int LegalText::heightForWidth(int width) const {
  for (const auto& [known, height] : m_heights)
    if (known == width) return height;
  LegalBreak key{m_text, m_layout.font(), int(std::lround(m_lineHeight * 1000)), width,
                 layoutDirection() == Qt::RightToLeft};
  QHash<LegalBreak, int>& kept = legalHeights();
  if (const auto found = kept.constFind(key); found != kept.constEnd()) return *found;
  // Lines rarely end at the very edge: a guess leaves a word's room on each.
  if (m_guessed) return guessedHeight(std::max(1, width - int(QFontMetricsF(m_layout.font()).averageCharWidth() * 6)));
  breakLines(width);
  if (kept.size() >= 4096) kept.clear();
  kept.insert(std::move(key), m_height);
  return m_height;
}

QSize LegalText::sizeHint() const {
  // Wide enough for a comfortable line; the layout gives the real width and
  // asks heightForWidth for the height at it. The hint's own height is a
  // count of such lines, not the text broken at a width it is never shown at.
  constexpr int kHintChars = 40;
  const int width = int(QFontMetricsF(m_layout.font()).averageCharWidth() * kHintChars);
  const qsizetype lines = std::max<qsizetype>(1, (m_text.size() + kHintChars - 1) / kHintChars);
  return {width, int(std::ceil(lines * lineStep()))};
}

QSize LegalText::minimumSizeHint() const { return {0, int(std::ceil(lineStep()))}; }

void LegalText::paintEvent(QPaintEvent*) {
  // Not yet given its place by the column (a first show paints before the
  // column's layout has run): the text is not broken for the default size.
  if (!testAttribute(Qt::WA_Resized)) return;
  // Shown before the page measured it: it is shaped now, and takes its height.
  setGuessed(false);
  breakLines(width());
  QPainter p(this);
  p.setPen(m_color);
  m_layout.draw(&p, QPointF(0, 0));
}

void LegalText::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) {
    m_width = -1;
    m_heights.clear();
    update();
  }
}
