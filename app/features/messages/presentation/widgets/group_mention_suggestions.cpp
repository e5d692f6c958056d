/*
 * Offers mention candidates while a group message is typed and writes the picked one into the
 * composer. GroupMentionComposer listens to the text, filters its full list by the query at the
 * caret and passes the matches to GroupMentionSuggestions, which replaces its rows and resizes or
 * hides itself. A click travels back through the OnPick callback, and pick then edits the text. An
 * empty userId marks the whole group throughout.
 */
#include "features/messages/presentation/widgets/group_mention_suggestions.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_script_text.h"
#include "l10n/keys/group.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QFrame>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextOption>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// One painted row: a disc with the name's initial, the name, and a muted "@" at the far end. The
// row keeps its own copy of the candidate, so it does not depend on the panel's list after a
// replacement.
class MentionOptionRow : public QAbstractButton {
public:
  MentionOptionRow(GroupMentionCandidate candidate, QWidget* parent)
      : QAbstractButton(parent), m_candidate(std::move(candidate)) {
    setObjectName(GroupMentionSuggestions::keyOf(m_candidate));
    setFixedHeight(GroupMentionSuggestions::kRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setText(m_candidate.name);
    setAccessibleName(QStringLiteral("@") + m_candidate.name);
  }
  const GroupMentionCandidate& candidate() const { return m_candidate; }

  QSize sizeHint() const override { return QSize(240, GroupMentionSuggestions::kRowHeight); }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pressed, hovered and focused rows share one highlight, so keyboard focus is visible too.
    if (isDown() || underMouse() || hasFocus()) p.fillRect(rect(), c.surfaceAlt);
    const bool rtl = isRightToLeft();
    const qreal side = 14, radius = 14, h = height();
    // Laid out left to right, then mirrored for right-to-left pages.
    auto place = [&](qreal x, qreal w) { return rtl ? width() - x - w : x; };

    const QRectF disc(place(side, 2 * radius), h / 2 - radius, 2 * radius, 2 * radius);
    p.setPen(Qt::NoPen);
    p.setBrush(c.primarySoft);
    p.drawEllipse(disc);
    const QString name = m_candidate.name.trimmed();
    // The first character may take two UTF-16 units, as an emoji does; cutting after one would
    // leave half a pair. A blank name shows "@" instead.
    const QString initial = name.isEmpty() ? QStringLiteral("@") : name.left(name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
    p.setPen(c.accent);
    p.setFont(HalvixPaint::font(HalvixFonts::inter(), 600, 12));
    p.drawText(disc, Qt::AlignCenter, initial);

    const QFont tailFont = HalvixPaint::font(HalvixFonts::inter(), 500, 14);
    const qreal tailWidth = QFontMetricsF(tailFont).horizontalAdvance(QLatin1Char('@'));
    const qreal textX = side + 2 * radius + 10;
    // What remains between the disc and the "@": in a row 240 wide the text starts at 14 + 28 + 10
    // = 52, which leaves 164 minus the width of the "@". The floor of 0 covers rows too narrow for
    // any name.
    const qreal textWidth = std::max<qreal>(0, width() - textX - 10 - tailWidth - side);
    const QFont nameFont = HalvixScriptText::styleFor(m_candidate.name, HalvixPaint::font(HalvixFonts::inter(), 500, 14));
    p.setFont(nameFont);
    p.setPen(c.text);
    const QString shown = QFontMetricsF(nameFont).elidedText(m_candidate.name, Qt::ElideRight, textWidth);
    // The name reads in its own script's direction, placed at the page's leading side.
    QTextOption option(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
    // The direction orders the characters within the line, while AlignAbsolute above stops Qt from
    // swapping left and right for a right-to-left name.
    option.setTextDirection(HalvixScriptText::directionFor(m_candidate.name));
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(place(textX, textWidth), 0, textWidth, h), shown, option);
    p.setFont(tailFont);
    p.setPen(c.textMuted);
    p.drawText(QRectF(place(width() - side - tailWidth, tailWidth), 0, tailWidth, h), Qt::AlignCenter,
               QStringLiteral("@"));
  }

private:
  GroupMentionCandidate m_candidate;
};

}  // namespace

GroupMentionSuggestions::GroupMentionSuggestions(QList<GroupMentionCandidate> candidates, OnPick onPick,
                                                 int visibleRows, QWidget* parent)
    : QWidget(parent), m_onPick(std::move(onPick)), m_visibleRows(std::max(1, visibleRows)) {
  setObjectName(QStringLiteral("group-mention-suggestions"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 1, 0, 0);  // the top border
  outer->setSpacing(0);
  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_rows = new QWidget;
  m_rows->setAutoFillBackground(false);
  m_column = new QVBoxLayout(m_rows);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);
  m_scroll->setWidget(m_rows);
  outer->addWidget(m_scroll);
  HalvixContext::onThemeChanged(this, [this] { update(); });
  // Comes last because rebuild uses the column and the scroll area created above.
  setCandidates(std::move(candidates));
}

QString GroupMentionSuggestions::keyOf(const GroupMentionCandidate& candidate) {
  return QStringLiteral("group-mention-option-") + (candidate.userId.isEmpty() ? candidate.name : candidate.userId);
}

void GroupMentionSuggestions::setCandidates(QList<GroupMentionCandidate> candidates) {
  m_candidates = std::move(candidates);
  rebuild();
}

// Replaces all rows, then sets the height, the scroll position and the visibility from the new
// list.
void GroupMentionSuggestions::rebuild() {
  while (QLayoutItem* item = m_column->takeAt(0)) {
    // Later: the row that was tapped may still be in its click.
    if (QWidget* row = item->widget()) {
      // Hiding and unparenting take the old row out of the panel at once, although its deletion
      // waits for the event loop.
      row->hide();
      row->setParent(nullptr);
      row->deleteLater();
    }
    // takeAt hands over the layout item, and deleting that item leaves the widget alone.
    delete item;
  }
  for (const GroupMentionCandidate& candidate : std::as_const(m_candidates)) {
    auto* row = new MentionOptionRow(candidate, m_rows);
    connect(row, &QAbstractButton::clicked, this, [this, row] {
      // The host may replace the list, and this row with it, from the callback.
      const GroupMentionCandidate picked = row->candidate();
      if (m_onPick) m_onPick(picked);
    });
    m_column->addWidget(row);
  }
  const int shown = std::min<int>(int(m_candidates.size()), m_visibleRows);
  // The extra pixel is the top border: 2 candidates give 2 * 48 + 1 = 97, and 10 candidates with 4
  // visible rows give 193.
  setFixedHeight(shown == 0 ? 0 : shown * kRowHeight + 1);
  m_scroll->verticalScrollBar()->setValue(0);
  // The flag records that the panel hid itself, so a panel hidden by its host while it had rows is
  // not shown again here. Without a parent, show() would open a separate window, so the flag stays
  // set until a rebuild finds a parent.
  if (m_candidates.isEmpty()) {
    m_hiddenWhenEmpty = true;
    hide();
  } else if (m_hiddenWhenEmpty && parentWidget()) {
    m_hiddenWhenEmpty = false;
    show();
  }
  updateGeometry();
}

// Matches the fixed height set in rebuild, so layouts and the widget agree on the size.
QSize GroupMentionSuggestions::sizeHint() const {
  if (m_candidates.isEmpty()) return QSize(0, 0);
  return QSize(240, std::min<int>(int(m_candidates.size()), m_visibleRows) * kRowHeight + 1);
}

void GroupMentionSuggestions::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.fillRect(rect(), c.surface);
  p.fillRect(QRect(0, 0, width(), 1), c.border);
}

QList<GroupMentionCandidate> groupMentionCandidates(const AppLocalizations& t, const QList<GroupChatMember>& roster) {
  QList<GroupMentionCandidate> out{{QString(), t.text(tx::groupChatMentionEveryone)}};
  // Members without an id are left out: with an empty userId they would read as the whole group.
  for (const GroupChatMember& member : roster)
    if (!member.userId.isEmpty()) out.append({member.userId, member.label()});
  return out;
}

GroupMentionComposer::GroupMentionComposer(QPlainTextEdit* composer, GroupMentionSuggestions* suggestions,
                                           QList<GroupMentionCandidate> candidates, QObject* parent)
    : QObject(parent), m_composer(composer), m_suggestions(suggestions), m_candidates(std::move(candidates)) {
  if (m_composer) connect(m_composer, &QPlainTextEdit::textChanged, this, &GroupMentionComposer::offer);
  // The composer may already hold text, so the panel is brought in line at once and not at the
  // first edit.
  offer();
}

void GroupMentionComposer::setCandidates(QList<GroupMentionCandidate> candidates) {
  m_candidates = std::move(candidates);
  offer();
}

int GroupMentionComposer::caret() const {
  // Without a selection the anchor is the caret. With one, it is the end that stays put while the
  // selection is extended.
  return m_composer ? m_composer->textCursor().anchor() : 0;
}

// No query gives an empty list, which hides the panel. An empty query is different: it still goes
// through the matching.
void GroupMentionComposer::offer() {
  if (!m_suggestions) return;
  const std::optional<QString> query = m_composer ? groupMentionQuery(m_composer->toPlainText(), caret()) : std::nullopt;
  m_suggestions->setCandidates(query ? groupMentionMatches(*query, m_candidates) : QList<GroupMentionCandidate>{});
}

bool GroupMentionComposer::pick(const GroupMentionCandidate& candidate) {
  if (!m_composer) return false;
  const auto inserted = applyGroupMention(m_composer->toPlainText(), caret(), candidate.name);
  if (!inserted) return false;
  // setPlainText emits textChanged, so offer runs inside this call, before the caret is put back.
  // That is why the suggestions are emptied explicitly further down.
  m_composer->setPlainText(inserted->text);
  // textCursor() returns a copy, so the new position takes effect only through setTextCursor.
  QTextCursor cursor = m_composer->textCursor();
  cursor.setPosition(inserted->caret);
  m_composer->setTextCursor(cursor);
  if (m_suggestions) m_suggestions->setCandidates({});
  m_composer->setFocus(Qt::OtherFocusReason);
  return true;
}
