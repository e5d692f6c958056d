/*
 * Turns agent runs into cards that hold finished, localised strings, and paints a whole list of
 * them in one widget. RunCard::layout() does both the measuring and the drawing, so the two cannot
 * drift apart: without a painter it only returns the height. RunList stacks those heights into
 * card tops for one width, and paintEvent() draws the cards that meet the exposed area.
 * Measurements are kept at two levels, per text in the card and per card in the list, and both
 * must be dropped when the font changes.
 */
#include "features/qov_agent/presentation/widgets/run_card.h"

#include "core/design_system/halvix_context.h"
#include "core/i18n/message_format.h"
#include "features/qov_agent/presentation/widgets/qov_agent_labels.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/wallet.h"

#include <QEvent>

#include <climits>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>

namespace qov_agent {

namespace {

// Card padding on each side, the side of a step's square badge, and the vertical gap between the
// blocks of a card.
constexpr int kRunPad = 14;
constexpr int kRunBadge = 28;
constexpr int kRunGap = 10;

QFont runCardFont(const QFont& base, qreal points, bool bold, bool mono = false) {
  QFont f = base;
  f.setPointSizeF(points);
  f.setBold(bold);
  if (mono) f.setFamily(QStringLiteral("DejaVu Sans Mono"));
  return f;
}

// Draws (when `painter` is set) or measures wrapped text; gives its height.
// `measure` keeps the text's advance and wrapped height between layouts.
template <typename M>
int runCardText(QPainter* painter, const QRect& box, const QFont& font, const QColor& color, const QString& text,
                Qt::Alignment align, M& measure) {
  // The function is a template because RunCard's Measure is private: its type can be deduced here
  // but not named.
  const QFontMetrics fm(font);
  const int flags = int(align) | Qt::TextWordWrap;
  // The one-line advance does not depend on the box, so it survives a resize. Text with a line
  // break gets INT_MAX, which keeps it out of the single-line case below however wide the box is.
  if (measure.advance < 0) measure.advance = text.contains(u'\n') ? INT_MAX : fm.horizontalAdvance(text);
  int height = 0;
  // With a box 200 wide, an advance of 150 is one line of font height. An advance of 450 is
  // wrapped once and stored for width 200, so painting at that width reuses the height; another
  // width wraps it again.
  if (measure.advance <= box.width()) {
    height = fm.height();
  } else if (measure.width == box.width()) {
    height = measure.height;
  } else {
    height = fm.boundingRect(QRect(box.x(), box.y(), box.width(), 100000), flags, text).height();
    measure.width = box.width();
    measure.height = height;
  }
  if (painter) {
    // Runs, tools and reasons come in the runtime's words: each reads in
    // its own direction, placed on the page's reading side.
    painter->setLayoutDirection(Qt::LayoutDirectionAuto);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(QRect(box.x(), box.y(), box.width(), height), flags, text);
  }
  return height;
}

}  // namespace

RunCard::RunCard(const AgentRun& run, const AppLocalizations& t) {
  m_time = MessageFormat::localDigits(t.localeName(), qovRunTime(run.at));
  // A run without a positive duration leaves this empty, and the header then skips it.
  if (run.durationMs > 0) m_duration = t.text(tx::aiQovDurationMs, static_cast<int>(run.durationMs));
  m_outcome = QovL10n::localizedLabel(run.outcome, t);
  m_outcomeKind = run.outcome;
  QString decided = QovL10n::localizedLabel(run.decision, t);
  if (!run.detail.isEmpty()) decided += QStringLiteral(" — ") + run.detail;
  QStringList tools;
  QStringList calls;
  for (const RunAction& a : run.actions) {
    tools.append(a.tool);
    QString line = a.tool + u'(' + a.args + u')';
    if (!a.result.isEmpty()) line += QStringLiteral(" → ") + a.result;
    calls.append(line);
  }
  // The number in each step picks its colour from the table in layout(), so the two must stay in
  // the same order. The glyph names are string literals, which is why a bare pointer can be kept.
  m_steps = {{t.text(tx::walletTxnReceived).toUpper(), "wifi", 0, qovReceivedText(t, run.received), {}},
             {t.text(tx::aiQovDecided).toUpper(), "swap", 1, decided, {}},
             {t.text(tx::aiQovActed).toUpper(), "hand", 2, tools.isEmpty() ? t.text(tx::aiQovNoToolsCalled) : tools.join(QStringLiteral(", ")),
              calls},
             {t.text(tx::aiQovWhy).toUpper(), "lamp-table", 3, run.why.isEmpty() ? QStringLiteral("—") : run.why, {}}};
  m_error = run.error;
}

QStringList RunCard::lines() const {
  // simplified() closes the double space that an empty duration leaves between the time and the
  // outcome.
  QStringList out{QStringList{m_time, m_duration, m_outcome}.join(u' ').simplified()};
  for (const Step& s : m_steps) {
    out.append(s.title + QStringLiteral(": ") + s.body);
    out.append(s.extra);
  }
  if (!m_error.isEmpty()) out.append(m_error);
  return out;
}

RunCardLook RunCardLook::of(const QWidget& host) {
  // Sizes and weights are fixed here; the rest of the font, the colours and the direction come
  // from the host. Nothing is cached, so a new look has to be taken to see a change in them.
  const HalvixColors c = hv(&host);
  const QFont base = host.font();
  RunCardLook look;
  look.time = runCardFont(base, 12, true);
  look.small = runCardFont(base, 10, false);
  look.pill = runCardFont(base, 10, true);
  look.title = runCardFont(base, 9, true);
  look.body = runCardFont(base, 11.5, false);
  look.mono = runCardFont(base, 10, false, true);
  look.text = c.text;
  look.textMuted = c.textMuted;
  look.border = c.border;
  look.surface = c.surface;
  look.info = c.info;
  look.primary = c.primary;
  look.success = c.success;
  look.warning = c.warning;
  look.alert = c.alert;
  look.rtl = host.layoutDirection() == Qt::RightToLeft;
  return look;
}

int RunCard::layout(const RunCardLook& c, int width, int top, QPainter* p, int height) const {
  const bool rtl = c.rtl;
  // AlignAbsolute stops Qt from swapping left and right by text direction. The painter's direction
  // is automatic per text, so without it an Arabic sentence on a left-to-right page would jump to
  // the other side.
  const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
  const QFont& timeFont = c.time;
  const QFont& smallFont = c.small;
  const QFont& pillFont = c.pill;
  const QFont& titleFont = c.title;
  const QFont& bodyFont = c.body;
  const QFont& monoFont = c.mono;
  const int inner = qMax(60, width - 2 * kRunPad);
  int textCount = 1;
  // One slot for the error, used or not, then a title, a body and the extra lines of each step.
  // Four steps with two tool calls give 1 + 8 + 2 = 11. After forget() the list is empty, so fresh
  // slots are made here.
  for (const Step& st : m_steps) textCount += 2 + static_cast<int>(st.extra.size());
  if (m_measures.size() != textCount) m_measures = QList<Measure>(textCount);
  // Slots are handed out in layout order, so the measuring and the painting pass must visit the
  // texts in the same sequence.
  int next = 0;
  // A box `w` wide at `x` from the reading start.
  const auto box = [&](int x, int y, int w) {
    // For width 300, x 38 and w 234 the box starts at 14 + 38 = 52 from the left, or at 300 - 14 -
    // 38 - 234 = 14 when mirrored. Its height is zero; callers add their own.
    return QRect(rtl ? width - kRunPad - x - w : kRunPad + x, y, w, 0);
  };
  int y = top + kRunPad;
  if (p) {
    // The background goes under everything else, so the full height is needed before the first
    // text is drawn. The nested call has no painter and therefore does not recurse again.
    if (height < 0) height = layout(c, width, 0, nullptr);
    p->setPen(QPen(c.border, 1));
    p->setBrush(c.surface);
    p->drawRoundedRect(QRectF(0.5, top + 0.5, width - 1, height - 1), 14, 14);
  }

  // Header: time, duration and the outcome pill at the far end.
  const QFontMetrics timeFm(timeFont);
  const QFontMetrics smallFm(smallFont);
  const QFontMetrics pillFm(pillFont);
  const int headerH = qMax(timeFm.height(), pillFm.height() + 4);
  if (p) {
    const int timeW = timeFm.horizontalAdvance(m_time);
    p->setLayoutDirection(Qt::LayoutDirectionAuto);
    p->setFont(timeFont);
    p->setPen(c.text);
    p->drawText(box(0, y, timeW + 2).adjusted(0, 0, 0, headerH), int(start | Qt::AlignVCenter), m_time);
    if (!m_duration.isEmpty()) {
      p->setFont(smallFont);
      p->setPen(c.textMuted);
      p->drawText(box(timeW + 8, y, smallFm.horizontalAdvance(m_duration) + 2).adjusted(0, 0, 0, headerH),
                  int(start | Qt::AlignVCenter), m_duration);
    }
    const QColor tone = m_outcomeKind == RunOutcome::error ? c.alert : m_outcomeKind == RunOutcome::partial ? c.warning : c.success;
    const int pillW = pillFm.horizontalAdvance(m_outcome) + 16;
    // The pill ends at the inner edge: with inner 272 and a pill 60 wide it starts 212 from the
    // reading side, in either direction.
    const QRect pill = box(inner - pillW, y + (headerH - pillFm.height() - 4) / 2, pillW).adjusted(0, 0, 0, pillFm.height() + 4);
    QColor fill = tone;
    fill.setAlphaF(0.14);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
    p->setFont(pillFont);
    p->setPen(tone);
    p->drawText(pill, Qt::AlignCenter, m_outcome);
  }
  y += headerH + kRunGap;

  // The four steps.
  const QColor tones[] = {c.info, c.primary, c.success, c.warning};
  const int textX = kRunBadge + 10;
  const int textW = qMax(40, inner - textX);
  for (const Step& s : m_steps) {
    // This hides the card's own `top` inside the loop; the return value below needs the outer one.
    const int top = y;
    if (p) {
      const QColor tone = tones[s.tone];
      QColor fill = tone;
      fill.setAlphaF(0.14);
      const QRect badge = box(0, top, kRunBadge).adjusted(0, 0, 0, kRunBadge);
      p->setPen(Qt::NoPen);
      p->setBrush(fill);
      p->drawRoundedRect(badge, 8, 8);
      const QPixmap icon = QovUi::glyph(s.asset, 16, tone);
      p->drawPixmap(badge.center() - QPoint(8, 8), icon);
    }
    int ty = top;
    ty += runCardText(p, box(textX, ty, textW), titleFont, c.textMuted, s.title, start, m_measures[next++]) + 2;
    ty += runCardText(p, box(textX, ty, textW), bodyFont, c.text, s.body, start, m_measures[next++]);
    for (const QString& e : s.extra)
      ty += runCardText(p, box(textX, ty, textW), monoFont, c.textMuted, e, start, m_measures[next++]);
    // A step is at least as tall as its badge. Text 34 high moves y by 34 + 10 = 44, while text 25
    // high moves it by 28 + 10 = 38.
    y = qMax(top + kRunBadge, ty) + kRunGap;
  }

  // The error box.
  if (!m_error.isEmpty()) {
    Measure& errorMeasure = m_measures[next++];
    // Measured before anything is drawn because the tinted area lies behind the text and needs its
    // height. The 42 is 32 for the icon side and 10 at the far side.
    const int textH = runCardText(nullptr, box(32, 0, inner - 42), bodyFont, c.alert, m_error, start, errorMeasure);
    const int h = textH + 16;
    if (p) {
      QColor fill = c.alert;
      fill.setAlphaF(0.10);
      const QRect area = box(0, y, inner).adjusted(0, 0, 0, h);
      p->setPen(Qt::NoPen);
      p->setBrush(fill);
      p->drawRoundedRect(area, 10, 10);
      p->drawPixmap(box(10, y + 8, 16).topLeft(), QovUi::glyph("error", 16, c.alert));
      runCardText(p, box(32, y + 8, inner - 42), bodyFont, c.alert, m_error, start, errorMeasure);
    }
    y += h + kRunGap;
  }
  // The last block left a gap behind it, which is replaced by the bottom padding. With top 100 and
  // y 280 the card is 280 - 10 + 14 - 100 = 184 high.
  return y - kRunGap + kRunPad - top;
}

constexpr int kRunSpacing = 12;

RunList::RunList(const QList<RunCard>& cards, QWidget* parent) : QWidget(parent), m_cards(cards) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The height follows from the width through heightForWidth(); the fixed vertical policy keeps a
  // layout from stretching the list.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  QStringList all;
  for (const RunCard& card : m_cards) all.append(card.lines().join(u'\n'));
  // The cards are painted and have no child widgets, so their text reaches screen readers through
  // this name.
  setAccessibleName(all.join(QStringLiteral("\n\n")));
}

void RunList::measure(int width) const {
  // Results are kept for one width only. A question about another one, such as sizeHint's 480,
  // replaces them, so painting and cardRect() measure at their own width before reading the tops.
  if (width == m_measuredWidth) return;
  m_tops.clear();
  m_heights.clear();
  const RunCardLook look = RunCardLook::of(*this);
  int y = 0;
  for (const RunCard& card : m_cards) {
    const int h = card.layout(look, width, 0, nullptr);
    m_tops.append(y);
    m_heights.append(h);
    y += h + kRunSpacing;
  }
  // The spacing after the last card is taken off. Heights 100 and 80 give tops 0 and 112, y ends
  // at 204 and the total is 192.
  m_total = m_cards.isEmpty() ? 0 : y - kRunSpacing;
  m_measuredWidth = width;
}

int RunList::heightForWidth(int width) const {
  measure(width);
  return m_total;
}

QRect RunList::cardRect(int index) const {
  measure(width());
  // The range is checked after measuring, because the tops are filled there; an index outside it
  // gives an empty rectangle.
  if (index < 0 || index >= m_tops.size()) return {};
  return QRect(0, m_tops[index], width(), m_heights[index]);
}

void RunList::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange ||
      event->type() == QEvent::StyleChange) {
    // Both caches go before updateGeometry(), which makes the layout ask for the height again.
    // Clearing only the list's width would lay the cards out with text advances of the old font.
    m_measuredWidth = -1;
    for (const RunCard& card : m_cards) card.forget();
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

void RunList::paintEvent(QPaintEvent* event) {
  measure(width());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect exposed = event->rect();
  const RunCardLook look = RunCardLook::of(*this);
  for (int i = 0; i < m_cards.size(); ++i) {
    // Tops grow with the index, so the first card below the exposed area ends the loop, while
    // cards above it are merely skipped.
    if (m_tops[i] > exposed.bottom()) break;
    if (m_tops[i] + m_heights[i] < exposed.top()) continue;
    m_cards[i].layout(look, width(), m_tops[i], &p, m_heights[i]);
  }
}

}  // namespace qov_agent
