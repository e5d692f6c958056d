/*
 * Keeps a text field's layout direction and alignment in step with what is typed, taking the
 * direction from the first strongly directional character. Text with no such character falls back
 * to the direction of the field's parent, or of the application when there is no parent. One
 * helper object is attached to a field, and its text-change signals and an event filter on the
 * field and its parent all lead to the same recomputation. The direction has to be resolved before
 * the alignment, which may depend on it.
 */
#include "core/design_system/widgets/auto_direction_input.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <array>

namespace {

// Both ends are inclusive, so a single code point has first equal to last.
struct BidiRange {
  char32_t first;
  char32_t last;
};

// Ranges must stay in ascending order without overlaps, because the lookup is a binary search on
// their starts.
constexpr std::array<BidiRange, 44> kBidiRtlRanges = {{
    {0x05BE, 0x05BE},   {0x05C0, 0x05C0},   {0x05C3, 0x05C3},   {0x05C6, 0x05C6},   {0x05D0, 0x05EA},
    {0x05EF, 0x05F4},   {0x0608, 0x0608},   {0x060B, 0x060B},   {0x060D, 0x060D},   {0x061B, 0x061F},
    {0x0620, 0x064A},   {0x066D, 0x066F},   {0x0671, 0x06D5},   {0x06E5, 0x06E6},   {0x06EE, 0x06EF},
    {0x06FA, 0x070D},   {0x070F, 0x0710},   {0x0712, 0x072F},   {0x074D, 0x07A5},   {0x07B1, 0x07B1},
    {0x07C0, 0x07EA},   {0x07F4, 0x07F5},   {0x07FA, 0x07FA},   {0x07FE, 0x0815},   {0x081A, 0x081A},
    {0x0824, 0x0824},   {0x0828, 0x0828},   {0x0830, 0x083E},   {0x0840, 0x0858},   {0x085E, 0x085E},
    {0x0860, 0x086A},   {0x0870, 0x088E},   {0x08A0, 0x08C9},   {0x200F, 0x200F},   {0xFB1D, 0xFB4F},
    {0xFB50, 0xFDFF},   {0xFE70, 0xFEFC},   {0x10800, 0x10CFF}, {0x10D00, 0x10D3F}, {0x10E80, 0x10FFF},
    {0x1E800, 0x1EC6F}, {0x1EC70, 0x1ECBF}, {0x1ED00, 0x1ED4F}, {0x1EE00, 0x1EEFF},
}};

constexpr std::array<BidiRange, 45> kBidiLtrRanges = {{
    {0x0041, 0x005A},   {0x0061, 0x007A},   {0x00AA, 0x00AA}, {0x00B5, 0x00B5}, {0x00BA, 0x00BA},
    {0x00C0, 0x00D6},   {0x00D8, 0x00F6},   {0x00F8, 0x02B8}, {0x02BB, 0x02C1}, {0x02D0, 0x02D1},
    {0x02E0, 0x02E4},   {0x02EE, 0x02EE},   {0x0370, 0x0373}, {0x0376, 0x0377}, {0x037A, 0x037D},
    {0x037F, 0x037F},   {0x0386, 0x0386},   {0x0388, 0x03FF}, {0x0400, 0x0482}, {0x048A, 0x052F},
    {0x0531, 0x0556},   {0x0559, 0x058A},   {0x0903, 0x0DFF}, {0x0E00, 0x109F}, {0x10A0, 0x13FF},
    {0x1400, 0x167F},   {0x1680, 0x18AF},   {0x1900, 0x1FFF}, {0x200E, 0x200E}, {0x2071, 0x2071},
    {0x207F, 0x207F},   {0x2090, 0x209C},   {0x2C00, 0x2FFF}, {0x3005, 0x3007}, {0x3021, 0x3029},
    {0x3031, 0x3035},   {0x3038, 0x303C},   {0x3041, 0xD7FF}, {0xF900, 0xFB17}, {0xFF21, 0xFF3A},
    {0xFF41, 0xFF5A},   {0xFF66, 0xFFDC},   {0x10000, 0x107FF}, {0x11000, 0x1D7FF}, {0x20000, 0x3FFFF},
}};

template <size_t N>
bool bidiInRanges(const std::array<BidiRange, N>& ranges, char32_t cp) {
  // Finds the first range starting after cp, so only the one before it can hold cp. For 0x05EB the
  // search stops at 0x05EF and the previous range ends at 0x05EA, giving false. If cp lies below
  // the first range there is no previous one to read.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                             [](char32_t v, const BidiRange& r) { return v < r.first; });
  return it != ranges.begin() && cp <= std::prev(it)->last;
}

}  // namespace

BidiStrength bidiStrengthOfRune(char32_t cp) {
  if (cp < 0x0590) {
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) return BidiStrength::ltr;
    // Digits, spaces and ASCII punctuation end here, without a table search.
    if (cp < 0x00AA) return BidiStrength::neutral;
  }
  if (bidiInRanges(kBidiRtlRanges, cp)) return BidiStrength::rtl;
  if (bidiInRanges(kBidiLtrRanges, cp)) return BidiStrength::ltr;
  return BidiStrength::neutral;
}

// For "12 " followed by U+05D0, the digits and the space are neutral and the Hebrew letter
// decides: right to left. Empty or wholly neutral text gives the fallback.
Qt::LayoutDirection resolveInputTextDirection(QStringView text, Qt::LayoutDirection fallback) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    char32_t cp = text[i].unicode();
    // Joins a surrogate pair into one code point and skips its second half. An unpaired surrogate
    // is looked up as it stands, is in neither table and counts as neutral.
    if (QChar::isHighSurrogate(cp) && i + 1 < n && text[i + 1].isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    switch (bidiStrengthOfRune(cp)) {
      case BidiStrength::rtl: return Qt::RightToLeft;
      case BidiStrength::ltr: return Qt::LeftToRight;
      case BidiStrength::neutral: break;
    }
  }
  return fallback;
}

// The field must not be null. A repeated call returns the helper already among the field's
// children, which keeps its first placement.
AutoDirectionInput* AutoDirectionInput::attach(QWidget* field, Placement placement) {
  for (QObject* child : field->children())
    if (auto* existing = dynamic_cast<AutoDirectionInput*>(child)) return existing;
  auto* input = new AutoDirectionInput(field, placement);
  // The signals report only later changes, so text already in the field is handled here.
  input->apply();
  return input;
}

// The field becomes the QObject parent, so the helper is deleted with it.
AutoDirectionInput::AutoDirectionInput(QWidget* field, Placement placement)
    : QObject(field), m_field(field), m_placement(placement) {
  if (auto* line = qobject_cast<QLineEdit*>(field))
    connect(line, &QLineEdit::textChanged, this, &AutoDirectionInput::apply);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
    connect(plain, &QPlainTextEdit::textChanged, this, &AutoDirectionInput::apply);
  field->installEventFilter(this);
  watchParent();
}

// The field's own direction is set from its text, so it no longer hears of
// its parent's changes (a language switch): the parent is watched instead.
void AutoDirectionInput::watchParent() {
  QWidget* parent = m_field ? m_field->parentWidget() : nullptr;
  if (parent == m_parent) return;
  // Without this, a former parent would go on triggering updates after the field has moved.
  if (m_parent) m_parent->removeEventFilter(this);
  m_parent = parent;
  if (parent) parent->installEventFilter(this);
}

QString AutoDirectionInput::currentText() const {
  if (auto* line = qobject_cast<QLineEdit*>(m_field.data())) return line->text();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(m_field.data())) return plain->toPlainText();
  return {};
}

// Asks the parent, not the field, whose own direction may be the result of earlier text.
Qt::LayoutDirection AutoDirectionInput::ambient() const {
  QWidget* parent = m_field ? m_field->parentWidget() : nullptr;
  return parent ? parent->layoutDirection() : QGuiApplication::layoutDirection();
}

Qt::Alignment AutoDirectionInput::alignment() const {
  // With followsWindow in a right-to-left parent, "abc" runs left to right but sits at the right
  // edge; otherwise the edge follows the text.
  const Qt::LayoutDirection edge = m_placement == Placement::followsWindow ? ambient() : m_direction;
  return edge == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
}

void AutoDirectionInput::apply() {
  if (!m_field) return;
  m_direction = resolveInputTextDirection(currentText(), ambient());
  if (m_field->layoutDirection() != m_direction) m_field->setLayoutDirection(m_direction);
  // Absolute alignment: Qt resolves a relative one against the text's own
  // direction, which would put a Latin query at the left of an Arabic field.
  const Qt::Alignment align = alignment() | Qt::AlignAbsolute;
  if (auto* line = qobject_cast<QLineEdit*>(m_field.data())) {
    // setAlignment replaces both axes, so vertical centring is given again.
    line->setAlignment(align | Qt::AlignVCenter);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_field.data())) {
    // Changing a copy of the current option preserves its other settings, such as the wrap mode.
    QTextOption option = plain->document()->defaultTextOption();
    option.setAlignment(align);
    option.setTextDirection(m_direction);
    plain->document()->setDefaultTextOption(option);
  }
}

bool AutoDirectionInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_field && event->type() == QEvent::ParentChange) {
    // The new parent must be watched, and its direction may change the result for neutral text.
    watchParent();
    apply();
  } else if (watched == m_parent && watched != m_field && event->type() == QEvent::LayoutDirectionChange) {
    apply();
  }
  // Events are only observed here; the base class lets them continue to their target.
  return QObject::eventFilter(watched, event);
}
