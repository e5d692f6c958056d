/*
 * Builds the widgets that show an assistant call: a titled detail sheet, a stored transcript that
 * is fetched and can be deleted, and a live transcript that follows the call. The detail sheet
 * embeds the transcript pane, which asks the shared gateway for the record in a coroutine and
 * redraws its column from its own flags after each step. Both transcripts paint their lines from
 * QTextLayout objects instead of one label per line, and cache line breaks by width. Those caches
 * are mutable, since const size queries fill them, so painting first checks that the breaks match
 * the real width. Coroutines here hold a QPointer to their widget and test it after each await
 * before touching members.
 */
#include "features/ai_calls/presentation/widgets/ai_call_views.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/icu_locale.h"
#include "core/runtime/async.h"
#include "core/voice_assist/ai_call_labels.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/call.h"
#include "l10n/keys/common.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <deque>
#include <functional>

#include <algorithm>
#include <cmath>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace {

QLabel* aiViewLabel(const QString& text, QWidget* parent, qreal px, int weight, const QColor& color,
                    const char* name = nullptr) {
  auto* label = new HalvixTextLabel(parent);
  // Plain text is chosen before the text is set, so names, objectives and points that come from
  // call data are shown literally and never parsed as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  if (name) label->setObjectName(QString::fromLatin1(name));
  HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, px), color);
  return label;
}

QWidget* aiBadge(QWidget* parent) {
  const HalvixColors c = hv(parent);
  auto* badge = aiViewLabel(AppLocalizations::of(parent).text(tx::aiCallsBadge), parent, 10, 600, c.primary, "ai-call-badge");
  // The selector in the style sheet matches the object name given to the label above; if one
  // changes without the other, the badge loses its background and padding.
  badge->setWordWrap(false);
  badge->setAutoFillBackground(false);
  badge->setStyleSheet(QStringLiteral("QLabel#ai-call-badge{background:%1;border-radius:4px;padding:1px 5px;}")
                           .arg(c.primarySoft.name(QColor::HexArgb)));
  return badge;
}

// A label in a 120-wide column, the value filling the rest.
QWidget* aiFactRow(const QString& label, const QString& value, const QString& name, QWidget* parent) {
  const HalvixColors c = hv(parent);
  auto* row = new QWidget(parent);
  row->setObjectName(name);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 2, 0, 2);
  auto* left = aiViewLabel(label, row, 14, 400, c.textMuted);
  left->setFixedWidth(120);
  line->addWidget(left, 0, Qt::AlignTop);
  auto* right = aiViewLabel(value, row, 14, 400, c.text);
  // The value gets a name derived from its row, so a row named "ai-call-detail-when" holds a label
  // named "ai-call-detail-when-value".
  right->setObjectName(name + QStringLiteral("-value"));
  line->addWidget(right, 1, Qt::AlignTop);
  return row;
}

QWidget* aiBullet(const QString& text, const QColor& color, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  // The bullet sits in its own column, so wrapped lines of a long point stay indented under the
  // words and not under the dot.
  line->addWidget(aiViewLabel(QStringLiteral("• "), row, 14, 400, color), 0, Qt::AlignTop);
  line->addWidget(aiViewLabel(text, row, 14, 400, color), 1, Qt::AlignTop);
  return row;
}

// There is no default branch, so a compiler that warns about unhandled enumerators can point here
// when one is added. The `available` and `neverExisted` values leave the switch and get the
// general "none" text.
QString aiAvailabilityText(const AppLocalizations& t, TranscriptAvailability availability) {
  switch (availability) {
    case TranscriptAvailability::expired: return t.text(tx::aiCallsTranscriptExpired);
    case TranscriptAvailability::deletedByUser: return t.text(tx::aiCallsTranscriptDeletedByYou);
    case TranscriptAvailability::loadFailed: return t.text(tx::aiCallsTranscriptUnavailable);
    case TranscriptAvailability::notAnswered: return t.text(tx::aiCallsTranscriptNotAnswered);
    case TranscriptAvailability::notKeptOnThisDeployment: return t.text(tx::aiCallsTranscriptNotKeptHere);
    case TranscriptAvailability::notKeptCounterpartyNotNotified: return t.text(tx::aiCallsTranscriptNotKeptPhoneCall);
    case TranscriptAvailability::available:
    case TranscriptAvailability::neverExisted: break;
  }
  return t.text(tx::aiCallsTranscriptNone);
}

QWidget* aiSpinnerRow(const QString& text, QWidget* parent, const char* name) {
  auto* row = new QWidget(parent);
  row->setObjectName(QString::fromLatin1(name));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 4, 0, 4);
  line->addWidget(new HalvixSpinner(14, row));
  line->addWidget(aiViewLabel(text, row, 12, 400, hv(parent).text), 1);
  return row;
}

// Empties `layout`, with the widgets of the layouts nested in it.
void aiClearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    // takeAt() hands over the item but not its widget, which still belongs to its parent. Hiding
    // it at once keeps the old widget from showing beside its replacement, because deleteLater()
    // only acts once control returns to the event loop. The delay also keeps a button alive if its
    // own click led here.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    // A nested layout is itself the item, so its contents must be emptied before the delete on the
    // next line destroys it. Its widgets are children of the pane, not of the layout, and would
    // otherwise stay on screen.
    if (QLayout* inner = item->layout()) aiClearLayout(inner);
    delete item;
  }
}

}  // namespace

QString AiCallFormat::date(const QDateTime& time, const QString& pattern, const QString& localeName) {
  UErrorCode status = U_ZERO_ERROR;
  // QString and ICU both store UTF-16, so the pattern is passed without conversion. It is an ICU
  // pattern, not a Qt one.
  const icu::UnicodeString icuPattern(reinterpret_cast<const UChar*>(pattern.utf16()), static_cast<int32_t>(pattern.size()));
  // The numbers inside the date are written as the rest of the page writes them.
  icu::SimpleDateFormat format(icuPattern, appIcuLocale(localeName, true), status);
  // A pattern or locale that ICU rejects yields an ISO date, so the caller still gets readable
  // text.
  if (U_FAILURE(status)) return time.toString(Qt::ISODate);
  icu::UnicodeString out;
  // UDate counts milliseconds since the epoch, the same unit Qt returns. Only the instant is
  // passed on, not the zone stored in the QDateTime.
  format.format(static_cast<UDate>(time.toMSecsSinceEpoch()), out);
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

// Minutes are the largest unit: 45 gives the seconds-only text, 125 gives 2 minutes 5 seconds, and
// 3600 gives 60 minutes 0 seconds.
QString AiCallFormat::duration(const AppLocalizations& t, qint64 seconds) {
  const qint64 minutes = seconds / 60;
  const qint64 rest = seconds % 60;
  return minutes == 0 ? t.text(tx::aiCallsDurationSeconds, rest) : t.text(tx::aiCallsDurationMinutesSeconds, minutes, rest);
}

AiCallTitleWithBadge::AiCallTitleWithBadge(const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-call-title"));
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  const QString shown = title.isEmpty() ? AppLocalizations::of(this).text(tx::aiCallsUnnamedCallee) : title;
  auto* text = aiViewLabel(shown, this, 15, 600, hv(this).text, "ai-call-title-text");
  text->setWordWrap(false);
  // The Ignored policy lets a long title be squeezed below its text width, down to 40 pixels, so
  // it can't push the badge out. The maximum set below stops it from growing past its words, which
  // keeps the badge right beside a short title.
  text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  text->setMinimumWidth(40);
  const int width = text->fontMetrics().horizontalAdvance(shown) + 4;
  text->setMaximumWidth(width);
  line->addWidget(text, 1);
  line->addWidget(aiBadge(this));
  line->addStretch(0);
}

// One spoken line with its shaped words. `top` and `height` are in widget coordinates and hold
// only for the width last passed to relayout(). QTextLayout can't be copied, so rows are held
// through unique_ptr.
struct AiCallTranscriptLines::Row {
  QString who;
  bool ai = false;
  bool interrupted = false;
  QString text;
  QTextLayout layout;
  int top = 0;
  int height = 0;
};

namespace {
constexpr int aiLineGap = 8;     // between two lines
constexpr int aiHeadGap = 2;     // between who said it and the words
constexpr int aiBadgePad = 5;    // inside the badge, left and right
// Text that needs no shaping (Latin) is laid out from advances alone, so
// hundreds of lines fit in a frame; scripts that need shaping still get it.
bool aiNeedsShaping(const QString& text) {
  // U+0370 is where Greek begins; Latin letters and the combining marks up to U+036F lie below it.
  // Anything higher asks for shaping, including surrogate halves, so an emoji does too, and so
  // does a curly quote at U+2019.
  for (const QChar ch : text)
    if (ch.unicode() >= 0x0370) return true;
  return false;
}
// The choice depends on the text passed in, so measuring and drawing the same string must both
// pass that string. With no text the font skips shaping, which is used for line heights.
QFont aiLinesFont(int weight, qreal px, const QString& text = QString()) {
  QFont f = HalvixPaint::font(QStringLiteral("Inter"), weight, px);
  if (!aiNeedsShaping(text)) f.setStyleStrategy(QFont::PreferNoShaping);
  return f;
}
QFont aiSpeakerFont(const QString& text = QString()) { return aiLinesFont(600, 12, text); }
QFont aiBadgeFont(const QString& text = QString()) { return aiLinesFont(600, 10, text); }
QFont aiWordsFont(const QString& text = QString()) { return aiLinesFont(400, 14, text); }
}  // namespace

AiCallTranscriptLines::AiCallTranscriptLines(const QList<TranscriptRecordLine>& lines, const QString& calleeLabel,
                                             QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ai-call-transcript-lines"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString counterpart = calleeLabel.isEmpty() ? t.text(tx::aiCallsUnnamedCallee) : calleeLabel;
  m_rows.reserve(lines.size());
  for (const TranscriptRecordLine& line : lines) {
    auto row = std::make_unique<Row>();
    row->ai = line.aiGenerated;
    row->who = line.aiGenerated ? t.text(tx::aiCallsTranscriptAssistant) : counterpart;
    // Only an explicit false marks a line as interrupted; when the record doesn't say whether it
    // was heard in full, no note is shown.
    row->interrupted = line.heardInFull.has_value() && !*line.heardInFull;
    row->text = line.text;
    row->layout.setText(row->text);
    row->layout.setFont(aiWordsFont(row->text));
    m_rows.push_back(std::move(row));
  }
  // The wrap mode and alignment must be set before the first relayout(), which breaks lines with
  // whatever options the layouts hold.
  applyDirection();
  // Colours are read at paint time and aren't stored in the layouts, so a theme change needs a
  // repaint but no new line breaks.
  HalvixContext::onThemeChanged(this, [this] { update(); });
}

AiCallTranscriptLines::~AiCallTranscriptLines() = default;

int AiCallTranscriptLines::lineCount() const { return static_cast<int>(m_rows.size()); }
QString AiCallTranscriptLines::speakerAt(int i) const { return m_rows.at(i)->who; }
QString AiCallTranscriptLines::textAt(int i) const { return m_rows.at(i)->text; }
bool AiCallTranscriptLines::interruptedAt(int i) const { return m_rows.at(i)->interrupted; }

// Breaks each row for `width` and stacks the rows from the top. It is const because size queries
// call it, and it does nothing when the width is the one already laid out. Changes to font or
// options must therefore reset `m_laidOutWidth` first.
void AiCallTranscriptLines::relayout(int width) const {
  width = std::max(width, 40);
  if (width == m_laidOutWidth) return;
  m_laidOutWidth = width;
  const QFontMetrics head(aiSpeakerFont());
  int y = 0;
  // Text, font and options stay set, so the words are shaped once and only broken into lines again.
  for (const auto& row : m_rows) {
    row->layout.beginLayout();
    qreal words = 0;
    for (QTextLine line = row->layout.createLine(); line.isValid(); line = row->layout.createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, words));
      words += line.height();
    }
    row->layout.endLayout();
    row->top = y;
    row->height = head.height() + aiHeadGap + static_cast<int>(std::ceil(words));
    y += row->height + aiLineGap;
  }
  // The gap after the last row isn't part of the height. Rows of 35 and 52 pixels start at 0 and
  // 43, leave y at 103 and give a height of 95; without rows, y - 8 would be negative.
  m_height = m_rows.empty() ? 0 : y - aiLineGap;
  // At capacity the oldest pair is dropped first, so the list of remembered widths stays bounded
  // while a window is being resized.
  if (m_heights.size() == m_heights.capacity()) m_heights.erase(m_heights.begin());
  m_heights.append({width, m_height});
}

void AiCallTranscriptLines::applyDirection() {
  // Each line reads in its own direction, and starts at the page's leading edge.
  const Qt::Alignment edge = Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  for (const auto& row : m_rows) {
    QTextOption option;
    // Words wrap as wholes where they can, but one longer than the line, such as a web address, is
    // broken anywhere and doesn't run past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(row->text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // Direction follows the row's text while the edge follows the page: an English line on a
    // right-to-left page is read left to right but set against the right side.
    option.setAlignment(edge);
    row->layout.setTextOption(option);
  }
}

// A remembered width is answered without touching the rows. A new one lays them out again, so
// after a layout tries 300 for a widget 400 wide the row positions belong to 300 until
// paintEvent() asks for 400. The clamp must match the one in relayout(), or narrow widths would
// never be found.
int AiCallTranscriptLines::heightForWidth(int width) const {
  width = std::max(width, 40);
  for (const auto& [known, height] : m_heights)
    if (known == width) return height;
  relayout(width);
  return m_height;
}

QSize AiCallTranscriptLines::sizeHint() const {
  if (m_laidOutWidth > 0) return QSize(m_laidOutWidth, m_height);
  // Before any width is known: a line of words each, without laying out
  // (the height for the real width comes from heightForWidth).
  const int row = QFontMetrics(aiSpeakerFont()).height() + aiHeadGap + QFontMetrics(aiWordsFont()).lineSpacing();
  const int rows = static_cast<int>(m_rows.size());
  // The estimate assumes one line of words per row: three rows of 36 pixels give 3 * 44 - 8 = 124.
  return QSize(360, rows == 0 ? 0 : rows * (row + aiLineGap) - aiLineGap);
}

void AiCallTranscriptLines::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) {
    applyDirection();
    // No clamped width equals -1, so the next relayout() really runs. The remembered heights must
    // go too, since they were measured with the old options, and heightForWidth() would return
    // them before reaching relayout().
    m_laidOutWidth = -1;
    m_heights.clear();
    updateGeometry();
    update();
  }
}

void AiCallTranscriptLines::paintEvent(QPaintEvent* event) {
  // Not yet given its place by the layout around it (a first show paints
  // before that layout has run): nothing at the default size is worth
  // breaking every line for.
  if (!testAttribute(Qt::WA_Resized)) return;
  // A size query may have left the rows broken for another width; this restores the breaks and
  // positions for the real one before anything is drawn.
  relayout(width());
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int w = width();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFontMetrics head(aiSpeakerFont());
  const QString badgeText = t.text(tx::aiCallsBadge);
  const QFontMetrics badge(aiBadgeFont(badgeText));
  const QString interrupted = QStringLiteral("· ") + t.text(tx::aiCallsTranscriptInterrupted);
  const QFont interruptedFont = aiLinesFont(400, 12, interrupted);
  const QFontMetrics interruptedMetrics(interruptedFont);
  const QRect dirty = event->rect();
  // A run of `width` starting `x` from the leading edge.
  const auto placed = [rtl, w](int x, int width) { return rtl ? w - x - width : x; };
  // The rectangles below use offsets from the leading edge, which `placed` mirrors when needed:
  // with a width of 400, a run of 50 at offset 10 is drawn at x = 340 on a right-to-left page.
  for (const auto& row : m_rows) {
    if (row->top > dirty.bottom() || row->top + row->height < dirty.top()) continue;
    int x = 0;
    // The badge and the interrupted note reserve their space first and the name is elided into the
    // rest. In a row 300 wide, a badge text of 20 takes 20 + 10 + 6 and a note of 70 takes 76,
    // which leaves 188 for the name. The clamp covers a widget narrower than both.
    const int room = std::max(0, w - (row->ai ? badge.horizontalAdvance(badgeText) + 2 * aiBadgePad + 6 : 0) -
                                     (row->interrupted ? interruptedMetrics.horizontalAdvance(interrupted) + 6 : 0));
    const QFontMetrics whoMetrics(aiSpeakerFont(row->who));
    const QString who = whoMetrics.elidedText(row->who, Qt::ElideRight, room);
    const int whoWidth = whoMetrics.horizontalAdvance(who);
    p.setFont(aiSpeakerFont(row->who));
    p.setPen(row->ai ? c.primary : c.textMuted);
    p.drawText(QRect(placed(x, whoWidth), row->top, whoWidth, head.height()), Qt::AlignVCenter | Qt::TextSingleLine, who);
    x += whoWidth + 6;
    if (row->ai) {
      const int bw = badge.horizontalAdvance(badgeText) + 2 * aiBadgePad;
      const QRect box(placed(x, bw), row->top + 1, bw, head.height() - 2);
      p.setPen(Qt::NoPen);
      p.setBrush(c.primarySoft);
      p.drawRoundedRect(box, 4, 4);
      p.setFont(aiBadgeFont(badgeText));
      p.setPen(c.primary);
      p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, badgeText);
      x += bw + 6;
    }
    if (row->interrupted) {
      const int iw = interruptedMetrics.horizontalAdvance(interrupted);
      p.setFont(interruptedFont);
      p.setPen(c.alert);
      p.drawText(QRect(placed(x, iw), row->top, iw, head.height()), Qt::AlignVCenter | Qt::TextSingleLine, interrupted);
    }
    // The header left its own colour in the pen, and the layout draws its words with the painter's
    // current pen.
    p.setPen(c.text);
    row->layout.draw(&p, QPointF(0, row->top + head.height() + aiHeadGap));
  }
}

AiCallTranscriptPane::AiCallTranscriptPane(AiCall call, std::shared_ptr<AiCallsGateway> gateway, QWidget* parent)
    : QWidget(parent), m_call(std::move(call)), m_gateway(std::move(gateway)) {
  setObjectName(QStringLiteral("ai-call-transcript-") + m_call.id);
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 8, 0, 8);
  m_column->setSpacing(2);
  if (m_call.transcript == TranscriptAvailability::available) {
    // The flag and the column must be in place before load() starts: a coroutine runs in the
    // caller until it first suspends, so it could finish here, clear the flag and rebuild. The
    // rebuild() below then shows either the spinner or the result.
    m_loading = true;
    fireAndForget(load(), QStringLiteral("ai_calls.transcript_pane"));
  }
  rebuild();
}

QCoro::Task<> AiCallTranscriptPane::load() {
  QPointer<AiCallTranscriptPane> self(this);
  // The gateway and id are copied into the coroutine frame, so both outlive the pane if its sheet
  // is closed during the request.
  std::shared_ptr<AiCallsGateway> gateway = m_gateway;
  const QString id = m_call.id;
  AiCallTranscript record = co_await gateway->transcript(id);
  if (!self) co_return;
  m_transcript = record;
  m_loading = false;
  rebuild();
}

QCoro::Task<> AiCallTranscriptPane::removeTranscript() {
  QPointer<AiCallTranscriptPane> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* body = aiViewLabel(t.text(tx::aiCallsTranscriptDeleteBody), nullptr, 14, 400, hv(this).text);
  HalvixDialog::Options options;
  options.confirmVariant = HalvixButtonVariant::danger;
  options.cancelLabel = t.text(tx::commonCancel);
  const QString title = t.text(tx::aiCallsTranscriptDeleteTitle);
  const QString confirmLabel = t.text(tx::aiCallsTranscriptDelete);
  QWidget* context = this;
  const std::optional<bool> answer = co_await HalvixDialog::show<bool>(context, title, body, confirmLabel, options);
  // A dialog dismissed without an answer counts as a refusal, and so does an explicit cancel. The
  // pane may also have been destroyed while the dialog was open.
  if (!self || !answer.value_or(false)) co_return;
  // Rebuilding with this flag set puts a disabled delete button in place, so a second request
  // can't be started from it while this one runs.
  m_deleting = true;
  rebuild();
  std::shared_ptr<AiCallsGateway> gateway = m_gateway;
  const QString id = m_call.id;
  const bool deleted = co_await gateway->deleteTranscript(id);
  if (!self) co_return;
  m_deleting = false;
  // On success an empty record replaces the loaded one, which makes rebuild() drop the lines and
  // show the deleted note. On failure the loaded transcript is kept and its delete button is
  // enabled again.
  if (deleted)
    m_transcript = AiCallTranscript{TranscriptAvailability::deletedByUser, {}, std::nullopt};
  else
    HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::aiCallsTranscriptDeleteFailed), HalvixTone::alert);
  rebuild();
}

// Recreates the column from `m_loading`, `m_transcript` and `m_deleting`, in that order of
// precedence. State changes must be stored before calling it, and pointers to widgets it made
// earlier must not be kept.
void AiCallTranscriptPane::rebuild() {
  aiClearLayout(m_column);
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_loading) {
    m_column->addWidget(aiSpinnerRow(t.text(tx::aiCallsTranscriptLoading), this, "ai-call-transcript-loading"));
    return;
  }
  if (m_transcript && m_transcript->isAvailable()) {
    auto* head = new QHBoxLayout;
    head->addWidget(aiViewLabel(t.text(tx::aiCallsTranscriptHeader), this, 14, 600, c.text, "ai-call-transcript-header"));
    head->addStretch(1);
    if (m_transcript->expiresAt)
      head->addWidget(aiViewLabel(t.text(tx::aiCallsTranscriptKeptUntil, AiCallFormat::date(*m_transcript->expiresAt,
                                                                                   QStringLiteral("d MMM yyyy"),
                                                                                   t.localeName())),
                                  this, 12, 400, c.textMuted, "ai-call-transcript-kept-until"));
    m_column->addLayout(head);
    m_column->addWidget(new AiCallTranscriptLines(m_transcript->lines, m_call.calleeLabel, this));
    auto* remove = new HalvixButton(t.text(tx::aiCallsTranscriptDelete), [this] {
      if (!m_deleting) fireAndForget(removeTranscript(), QStringLiteral("ai_calls.transcript_delete"));
    }, HalvixButtonVariant::ghost, HalvixButtonSize::sm, this);
    remove->setObjectName(QStringLiteral("ai-call-transcript-delete"));
    remove->setEnabled(!m_deleting);
    m_column->addWidget(remove, 0, Qt::AlignRight);
    return;
  }
  // A fetched or replaced record outranks the availability that came with the call, which can be
  // out of date after a load or a deletion.
  const TranscriptAvailability availability = m_transcript ? m_transcript->availability : m_call.transcript;
  m_column->addWidget(aiViewLabel(aiAvailabilityText(t, availability), this, 12, 400, c.textMuted,
                                  "ai-call-transcript-note"));
}

AiCallDetailSheet::AiCallDetailSheet(const AiCall& call, std::shared_ptr<AiCallsGateway> gateway, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ai-call-detail"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(6);
  column->addWidget(new AiCallTitleWithBadge(call.calleeLabel, this));
  column->addWidget(aiViewLabel(t.text(tx::aiCallsPlacedByAssistant), this, 12, 400, c.textMuted, "ai-call-detail-placed-by"));
  // Facts the call doesn't have get no row: a call without a start time or with zero seconds, for
  // example, shows neither "when" nor "length".
  if (call.startedAt)
    column->addWidget(aiFactRow(t.text(tx::aiCallsDetailWhen),
                                AiCallFormat::date(*call.startedAt, QStringLiteral("EEE d MMM, HH:mm"), t.localeName()),
                                QStringLiteral("ai-call-detail-when"), this));
  if (call.seconds > 0)
    column->addWidget(aiFactRow(t.text(tx::aiCallsDetailLength), AiCallFormat::duration(t, call.seconds),
                                QStringLiteral("ai-call-detail-length"), this));
  column->addWidget(aiFactRow(t.text(tx::aiCallsDetailDirection), call.inbound ? t.text(tx::callUiIncoming) : t.text(tx::aiCallsDirectionOutgoing),
                              QStringLiteral("ai-call-detail-direction"), this));
  column->addWidget(aiFactRow(t.text(tx::aiCallsDetailConnection), AiCallTransportL10n::localizedLabel(call.transport, t),
                              QStringLiteral("ai-call-detail-connection"), this));
  // An end reason is shown only once the call has ended, so a call in another state has no such
  // row.
  if (call.state == AiCallState::ended)
    column->addWidget(aiFactRow(t.text(tx::aiCallsDetailHowItEnded), AiCallEndReasonL10n::localizedLabel(call.endReason, t),
                                QStringLiteral("ai-call-detail-ended"), this));
  if (call.modelId)
    column->addWidget(aiFactRow(t.text(tx::aiCallsDetailModel), *call.modelId, QStringLiteral("ai-call-detail-model"), this));
  if (call.objective && !call.objective->reason.isEmpty()) {
    column->addWidget(aiViewLabel(t.text(tx::aiCallsDetailObjective), this, 14, 600, c.text));
    column->addWidget(aiViewLabel(call.objective->reason, this, 14, 400, c.text, "ai-call-detail-objective"));
  }
  if (!call.delivered.isEmpty()) {
    column->addWidget(aiViewLabel(t.text(tx::aiCallsDetailSaid), this, 14, 600, c.text, "ai-call-detail-said"));
    for (const QString& point : call.delivered) column->addWidget(aiBullet(point, c.text, this));
  }
  if (!call.undelivered.isEmpty()) {
    column->addWidget(aiViewLabel(t.text(tx::aiCallsDetailNotSaid), this, 14, 600, c.alert, "ai-call-detail-not-said"));
    for (const QString& point : call.undelivered) column->addWidget(aiBullet(point, c.alert, this));
  }
  if (call.isBlocked())
    column->addWidget(aiViewLabel(t.text(tx::aiCallsDetailBlocked, aiCallBlockedLabel(t, call.blockedReason)), this, 14, 400,
                                  c.alert, "ai-call-detail-blocked"));
  column->addWidget(new AiCallTranscriptPane(call, std::move(gateway), this));
  column->addWidget(aiViewLabel(t.text(tx::aiCallsNoRecording), this, 12, 400, c.textMuted, "ai-call-detail-no-recording"));
  column->addStretch(1);
}

QCoro::Task<> AiCallDetailSheet::open(QWidget* context, AiCall call, std::shared_ptr<AiCallsGateway> gateway) {
  // The call and gateway are captured by value, so the builder doesn't depend on the caller's
  // objects. The content has no button of its own that closes the sheet, hence the unused Close
  // argument.
  const auto build = [call, gateway](const HalvixOverlayPresenter::Close&) -> QWidget* {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ai-call-detail-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so text wraps and only vertical scrolling is
    // needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new AiCallDetailSheet(call, gateway));
    return scroll;
  };
  const QString noTitle;
  const bool fullHeight = true;
  (void)co_await HalvixBottomSheet::show(context, build, noTitle, fullHeight);
}

// The lines of the live transcript, painted from one text layout per line:
// the speaker's name in bold and their colour, then the words, as plain
// text (never read as markup). Only the lines in the exposed part are drawn.
// A reader gets each line as an item: who said it, then the words.
class AiCallLiveLines final : public QWidget, public HalvixAccessibleParts {
public:
  // It is added after every entry, the last one included, so `m_total` is one gap larger than the
  // visible height and heightForWidth() takes that gap off.
  static constexpr int spacing = 4;

  AiCallLiveLines(QString userLabel, QWidget* parent) : QWidget(parent), m_userLabel(std::move(userLabel)) {
    HalvixAccessibility::install();
    setObjectName(QStringLiteral("ai-call-live-line-list"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_font = HalvixPaint::font(QStringLiteral("Inter"), 400, 12);
  }

  // Called after new lines and after a resize to a new width, but not from relayOut(): the view's
  // handler calls heightForWidth(), which may itself lay out again.
  std::function<void()> onHeightChanged;

  // A sliding window over the call's lines: the lines kept from before are
  // found at the front of the new ones and keep their layouts.
  void setLines(const QList<TranscriptLine>& lines) {
    // Finds the smallest number of old entries to drop so that the rest match the start of
    // `lines`. Old A B C against new B C D drops A, keeps B and C with their layouts, and appends
    // D. If no run matches, for instance because the last line's text changed, all entries are
    // replaced.
    std::size_t dropped = 0;
    const auto keptFrom = [&](std::size_t from) {
      const std::size_t kept = m_entries.size() - from;
      if (kept > std::size_t(lines.size())) return false;
      for (std::size_t i = 0; i < kept; ++i) {
        const Entry& e = m_entries[from + i];
        const TranscriptLine& l = lines[qsizetype(i)];
        if (e.speaker != l.speaker || e.text != l.text) return false;
      }
      return true;
    };
    while (dropped < m_entries.size() && !keptFrom(dropped)) ++dropped;
    for (std::size_t i = 0; i < dropped; ++i) {
      m_total -= m_entries.front().height + spacing;
      m_entries.pop_front();
    }
    for (qsizetype i = qsizetype(m_entries.size()); i < lines.size(); ++i) {
      Entry e{lines[i].speaker, lines[i].text, nullptr, 0};
      // Before any width is known, entries are stored without a layout; relayOut() creates it
      // later, and painting skips entries that have none.
      if (m_width > 0) {
        layOut(e, m_width);
        m_total += e.height + spacing;
      }
      m_entries.push_back(std::move(e));
    }
    updateGeometry();
    update();
    if (onHeightChanged) onHeightChanged();
  }

  QStringList runs() const {
    QStringList out;
    for (const Entry& e : m_entries) out << runOf(e);
    return out;
  }

  QString partsName() const override { return AppLocalizations::of(this).text(tx::aiCallsScreeningThisCall); }
  int partCount() const override { return int(m_entries.size()); }
  HalvixAccessibleState partState(int index) const override {
    HalvixAccessibleState s;
    s.role = QAccessible::ListItem;
    s.focusable = false;
    // An index outside the list gets a list item state without a name, and no entry is read.
    if (index >= 0 && index < partCount()) {
      const Entry& e = m_entries[std::size_t(index)];
      s.name = AppLocalizations::of(this).text(tx::a11yMessageFrom, speakerOf(e), e.text);
    }
    return s;
  }
  QRect partRect(int index) const override {
    // Entry heights may belong to a width tried by a size query, so they are brought back to the
    // real width before positions are summed.
    if (width() != m_width) relayOut(width());
    int y = 0;
    for (int i = 0; i < partCount(); ++i) {
      const Entry& e = m_entries[std::size_t(i)];
      // The rectangle is clipped to what is visible, so a line scrolled out of view reports an
      // empty one.
      if (i == index) return QRect(0, y, width(), e.height).intersected(visibleRegion().boundingRect());
      y += e.height + spacing;
    }
    return {};
  }
  void activatePart(int) override {}
  int focusedPart() const override { return -1; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    if (width <= 0) return 0;
    // Asking about another width lays out every entry again and changes `m_width`. Painting,
    // partRect() and resizing compare it with the real width and restore it.
    if (width != m_width) relayOut(width);
    return std::max(0, m_total - spacing);
  }
  QSize sizeHint() const override {
    // With no width yet, 480 is used, and the call below really lays the entries out for it, so
    // `m_width` becomes 480.
    const int width = m_width > 0 ? m_width : 480;
    return {width, heightForWidth(width)};
  }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (width() != m_width) {
      relayOut(width());
      if (onHeightChanged) onHeightChanged();
    }
  }

  void paintEvent(QPaintEvent* event) override {
    if (width() != m_width) relayOut(width());
    const HalvixColors c = hv(this);
    // A theme without a valid accent colour falls back to the secondary one for the user's name.
    const QColor userColor = c.accent.isValid() ? c.accent : c.secondary;
    QPainter p(this);
    p.setPen(c.text);
    const QRect exposed = event->rect();
    int y = 0;
    for (const Entry& e : m_entries) {
      // Entries run from top to bottom, so the first one below the exposed part ends the loop;
      // those above it are skipped but still add to y.
      if (y > exposed.bottom()) break;
      if (y + e.height >= exposed.top() && e.layout) {
        // The name's colour is applied while drawing, so a theme change leaves the layouts valid.
        // Its weight is fixed in layOut() instead, because bold letters change the widths and so
        // the line breaks.
        QTextLayout::FormatRange who;
        who.start = 0;
        who.length = int(speakerOf(e).size());
        who.format.setForeground(e.speaker == TranscriptSpeaker::ai     ? c.primary
                                 : e.speaker == TranscriptSpeaker::user ? userColor
                                                                        : c.text);
        e.layout->draw(&p, QPointF(0, y), {who});
      }
      y += e.height + spacing;
    }
  }

private:
  struct Entry {
    TranscriptSpeaker speaker;
    QString text;
    std::shared_ptr<QTextLayout> layout;
    int height;
  };

  QString speakerOf(const Entry& e) const {
    const AppLocalizations& t = AppLocalizations::of(this);
    return e.speaker == TranscriptSpeaker::ai     ? t.text(tx::aiCallsTranscriptAssistant)
           : e.speaker == TranscriptSpeaker::user ? m_userLabel
                                                  : t.text(tx::aiCallsTranscriptCaller);
  }
  QString runOf(const Entry& e) const { return speakerOf(e) + QStringLiteral("\u00A0\u00A0") + e.text; }
  // The words keep their own direction beside the speaker's name (a
  // caller's English in an Arabic panel ends where English ends).
  QString shownRunOf(const Entry& e) const {
    // U+2068 and U+2069 isolate the words, so their direction is taken from their first strong
    // character and doesn't disturb the name. The marks come after the name, so the format ranges
    // that cover only its length stay correct. runOf() leaves them out of the text returned to
    // callers.
    return speakerOf(e) + QStringLiteral("\u00A0\u00A0\u2068") + e.text + QStringLiteral("\u2069");
  }

  void layOut(Entry& e, int width) const {
    auto layout = std::make_shared<QTextLayout>(shownRunOf(e), m_font);
    QTextOption option(layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout->setTextOption(option);
    QTextLayout::FormatRange who;
    who.start = 0;
    who.length = int(speakerOf(e).size());
    who.format.setFontWeight(QFont::DemiBold);
    layout->setFormats({who});
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout->endLayout();
    e.layout = std::move(layout);
    e.height = int(std::ceil(y));
  }

  // Builds fresh layouts for all entries and recounts the total: heights of 15 and 30 give 19 + 34
  // = 53, which heightForWidth() reports as 49.
  void relayOut(int width) const {
    m_width = width;
    m_total = 0;
    for (Entry& e : m_entries) {
      layOut(e, width);
      m_total += e.height + spacing;
    }
  }

  QString m_userLabel;
  QFont m_font;
  // Mutable because const queries lay out lazily. Lines leave at the front and arrive at the back,
  // which a deque does without moving the others.
  mutable std::deque<Entry> m_entries;
  mutable int m_width = 0;
  mutable int m_total = 0;
};

AiCallTranscriptView::AiCallTranscriptView(const QList<TranscriptLine>& lines, int maxHeight, QString userLabel,
                                           QWidget* parent)
    : QWidget(parent), m_maxHeight(maxHeight) {
  setObjectName(QStringLiteral("ai-call-live-transcript"));
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  m_listening = aiSpinnerRow(t.text(tx::aiCallsListening), this, "ai-call-live-listening");
  root->addWidget(m_listening);
  m_scroll = new QScrollArea(this);
  m_scroll->setObjectName(QStringLiteral("ai-call-live-lines"));
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_lines = new AiCallLiveLines(std::move(userLabel), m_scroll);
  // Connected before the first setLines() at the end of the constructor, so the initial lines
  // already fit the height. That call also needs the spinner row and the scroll area to exist.
  m_lines->onHeightChanged = [this] { fitHeight(); };
  m_scroll->setWidget(m_lines);
  // The panel under the lines shows through.
  m_lines->setAutoFillBackground(false);
  m_scroll->viewport()->setAutoFillBackground(false);
  root->addWidget(m_scroll);
  setLines(lines);
}

void AiCallTranscriptView::setLines(const QList<TranscriptLine>& lines) {
  QScrollBar* bar = m_scroll->verticalScrollBar();
  // Must be read before the new lines change the scroll range. Two pixels of slack count as the
  // bottom, and so does a bar with nothing to scroll. The jump itself waits for the event loop,
  // when the new range has had a chance to be applied, and is dropped if the scroll area is gone
  // by then.
  const bool atBottom = bar->value() >= bar->maximum() - 2;
  m_listening->setVisible(lines.isEmpty());
  m_scroll->setVisible(!lines.isEmpty());
  m_lines->setLines(lines);
  // Anchored at the bottom: the newest line shows, unless the user scrolled up.
  if (atBottom && !lines.isEmpty())
    QTimer::singleShot(0, m_scroll, [scroll = m_scroll] { scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum()); });
}

QStringList AiCallTranscriptView::shownTexts() const { return m_lines->runs(); }

void AiCallTranscriptView::setMaxHeight(int height) {
  // A negative limit becomes 0, which collapses the lines entirely.
  height = std::max(0, height);
  if (height == m_maxHeight) return;
  m_maxHeight = height;
  fitHeight();
}

void AiCallTranscriptView::fitHeight() {
  // Until the lines are laid out in the panel their width is a guess; the
  // first real width fits the height again.
  const int width = m_lines->testAttribute(Qt::WA_Resized) ? m_lines->width() : m_lines->sizeHint().width();
  // Short transcripts take only the height they need and long ones scroll: with a limit of 200,
  // lines of 49 pixels give 49 and lines of 340 give 200.
  const int height = std::min(m_maxHeight, m_lines->heightForWidth(width));
  // Setting the height can cause another resize and bring control back here, so it is skipped when
  // nothing changes. The minimum is compared too, because the current height may match by chance
  // without being fixed yet.
  if (m_scroll->height() != height || m_scroll->minimumHeight() != height) m_scroll->setFixedHeight(height);
}
