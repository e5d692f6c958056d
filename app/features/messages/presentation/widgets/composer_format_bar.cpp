/*
 * Shows a row of five format buttons while the composer has a selection, and rewrites that
 * selection when one is clicked. The composer's selection and text signals run follow, which reads
 * the selection and lets `m_grow` open or close the bar by changing its fixed height. A click runs
 * apply: read, applyMessageFormat, write, then follow again. setComposer, read and write branch
 * over the same three editor classes, so support for another one has to be added to all three.
 */
#include "features/messages/presentation/widgets/composer_format_bar.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "features/messages/services/messages_process_state.h"
#include "l10n/keys/msg.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Returns a reference, through which setGrowDuration replaces the value for the process. The
// constructor reads it while building `m_grow`, so set it before making the bar.
Millis& growTime() { return MessagesProcessState::instance().formatBarGrow.get([] { return ComposerFormatBar::kGrow; }); }

constexpr int kFormatIcon = 18;

QPixmap formatIcon(MessageFormatMarker marker, const QColor& ink, qreal dpr) {
  // Sized in device pixels but drawn in units of 18: at a ratio of 2 the pixmap is 36 square and
  // the coordinates below stay the same. The ratio has to be set before the painter starts.
  QPixmap pixmap(QSize(kFormatIcon, kFormatIcon) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  // A new pixmap's content is undefined until it is filled.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(ink);
  const QRectF box(0, 0, kFormatIcon, kFormatIcon);
  QFont font = HalvixPaint::font(HalvixFonts::inter(), 700, 15);
  switch (marker) {
    case MessageFormatMarker::bold:
      p.setFont(font);
      p.drawText(box, Qt::AlignCenter, QStringLiteral("B"));
      break;
    case MessageFormatMarker::italic:
      font.setWeight(QFont::Medium);
      font.setItalic(true);
      p.setFont(font);
      p.drawText(box, Qt::AlignCenter, QStringLiteral("I"));
      break;
    case MessageFormatMarker::strikethrough:
      font.setWeight(QFont::Medium);
      font.setStrikeOut(true);
      p.setFont(font);
      p.drawText(box, Qt::AlignCenter, QStringLiteral("S"));
      break;
    case MessageFormatMarker::mono:
      p.setPen(QPen(ink, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF{QPointF(6, 5), QPointF(2, 9), QPointF(6, 13)});
      p.drawPolyline(QPolygonF{QPointF(12, 5), QPointF(16, 9), QPointF(12, 13)});
      p.drawLine(QPointF(10, 4), QPointF(8, 14));
      break;
    case MessageFormatMarker::spoiler: {
      p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPainterPath eye;
      eye.moveTo(2, 9);
      // A quadratic curve reaches halfway to its control point, so the lids peak at 5.5 and 12.5
      // around the centre line at 9.
      eye.quadTo(9, 2, 16, 9);
      eye.quadTo(9, 16, 2, 9);
      p.drawPath(eye);
      p.drawEllipse(QPointF(9, 9), 2.3, 2.3);
      p.drawLine(QPointF(3, 15), QPointF(15, 3));
      break;
    }
  }
  return pixmap;
}

}  // namespace

void ComposerFormatBar::setGrowDuration(Millis duration) { growTime() = duration; }

ComposerFormatBar::ComposerFormatBar(QWidget* composer, QWidget* parent)
    : QWidget(parent), m_grow(this, 0, growTime(), QEasingCurve::OutCubic, [this] {
        // The height itself is animated, so the layout around the bar makes room gradually.
        setFixedHeight(int(std::round(fullHeight() * m_grow.value())));
        update();
      }) {
  setObjectName(QStringLiteral("composer-format-bar"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Closed, in step with the tween's starting value of 0.
  setFixedHeight(0);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 3, 6, 2);
  row->setSpacing(0);
  // The order must match the `tips` array in restyle, which pairs them by index.
  const struct {
    MessageFormatMarker marker;
    const char* key;
  } buttons[] = {
      {MessageFormatMarker::bold, "composer-format-bold"},
      {MessageFormatMarker::italic, "composer-format-italic"},
      {MessageFormatMarker::strikethrough, "composer-format-strikethrough"},
      {MessageFormatMarker::mono, "composer-format-mono"},
      {MessageFormatMarker::spoiler, "composer-format-spoiler"},
  };
  for (const auto& b : buttons) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(b.key));
    button->setAutoRaise(true);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setIconSize(QSize(kFormatIcon, kFormatIcon));
    // A click on the bar leaves the focus in the composer.
    button->setFocusPolicy(Qt::NoFocus);
    // Kept on the button so that restyle can redraw the right icon.
    button->setProperty("marker", int(b.marker));
    const MessageFormatMarker marker = b.marker;
    connect(button, &QToolButton::clicked, this, [this, marker] { apply(marker); });
    row->addWidget(button);
    m_buttons.append(button);
  }
  row->addStretch(1);
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  // Comes last, because it runs follow, which may open the bar at once for an existing selection.
  setComposer(composer);
}

ComposerFormatBar::~ComposerFormatBar() {
  // The composer can outlive the bar. QObject would drop these connections too, but after the
  // members that follow uses are destroyed.
  for (const auto& c : m_watch) disconnect(c);
}

void ComposerFormatBar::restyle() {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString tips[] = {t.text(tx::msgTextFormatBold), t.text(tx::msgTextFormatItalic), t.text(tx::msgTextFormatStrikethrough),
                          t.text(tx::msgTextFormatMono), t.text(tx::msgTextFormatSpoiler)};
  for (int i = 0; i < m_buttons.size(); ++i) {
    QToolButton* b = m_buttons[i];
    b->setIcon(QIcon(formatIcon(MessageFormatMarker(b->property("marker").toInt()), c.text, devicePixelRatioF())));
    b->setToolTip(tips[i]);
    b->setAccessibleName(tips[i]);
  }
  update();
}

// The 2 and 3 are the row's bottom and top margins from the constructor; change them together.
int ComposerFormatBar::fullHeight() const { return kButtonHeight + 2 + 3; }

QSize ComposerFormatBar::sizeHint() const {
  // 12 is the two side margins of 6, and 5 the number of buttons in the constructor's table.
  return QSize(12 + 5 * kButtonWidth, int(std::round(fullHeight() * m_grow.value())));
}

QSize ComposerFormatBar::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void ComposerFormatBar::setComposer(QWidget* composer) {
  // Drops the previous composer's signals first, or both editors would drive the bar. Null or
  // another widget type is accepted and leaves nothing watched.
  for (const auto& c : m_watch) disconnect(c);
  m_watch.clear();
  m_composer = composer;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(composer)) {
    m_watch << connect(plain, &QPlainTextEdit::selectionChanged, this, [this] { follow(); });
    m_watch << connect(plain, &QPlainTextEdit::textChanged, this, [this] { follow(); });
  } else if (auto* rich = qobject_cast<QTextEdit*>(composer)) {
    m_watch << connect(rich, &QTextEdit::selectionChanged, this, [this] { follow(); });
    m_watch << connect(rich, &QTextEdit::textChanged, this, [this] { follow(); });
  } else if (auto* line = qobject_cast<QLineEdit*>(composer)) {
    m_watch << connect(line, &QLineEdit::selectionChanged, this, [this] { follow(); });
    m_watch << connect(line, &QLineEdit::textChanged, this, [this] { follow(); });
  }
  follow();
}

ComposerFormatBar::Selection ComposerFormatBar::read() const {
  Selection s;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(m_composer.data())) {
    const QTextCursor cursor = plain->textCursor();
    s = {plain->toPlainText(), cursor.selectionStart(), cursor.selectionEnd()};
  } else if (auto* rich = qobject_cast<QTextEdit*>(m_composer.data())) {
    const QTextCursor cursor = rich->textCursor();
    s = {rich->toPlainText(), cursor.selectionStart(), cursor.selectionEnd()};
  } else if (auto* line = qobject_cast<QLineEdit*>(m_composer.data())) {
    // QLineEdit reports -1 without a selection, so the cursor stands in for both ends and the
    // range is empty. With "ell" selected in "hello", start is 1 and end 1 + 3 = 4.
    const int start = line->selectionStart();
    s = {line->text(), start < 0 ? line->cursorPosition() : start,
         start < 0 ? line->cursorPosition() : start + int(line->selectedText().size())};
  }
  return s;
}

void ComposerFormatBar::write(const MessageFormatEdit& edit) {
  // The first move sets the anchor, the second drags the selection from it, which leaves the caret
  // at the end.
  const auto place = [&edit](QTextCursor cursor) {
    cursor.setPosition(edit.selectionStart);
    cursor.setPosition(edit.selectionEnd, QTextCursor::KeepAnchor);
    return cursor;
  };
  if (auto* plain = qobject_cast<QPlainTextEdit*>(m_composer.data())) {
    // One edit step: the whole text replaced, then the selection set.
    QTextCursor all(plain->document());
    all.select(QTextCursor::Document);
    // Inserting over a full selection keeps the undo history, which setPlainText would clear.
    all.insertText(edit.text);
    plain->setTextCursor(place(plain->textCursor()));
  } else if (auto* rich = qobject_cast<QTextEdit*>(m_composer.data())) {
    QTextCursor all(rich->document());
    all.select(QTextCursor::Document);
    all.insertText(edit.text);
    rich->setTextCursor(place(rich->textCursor()));
  } else if (auto* line = qobject_cast<QLineEdit*>(m_composer.data())) {
    line->setText(edit.text);
    // Has to follow setText, which drops the selection. The second argument is a length: 2 to 6
    // gives 4.
    line->setSelection(edit.selectionStart, edit.selectionEnd - edit.selectionStart);
  }
}

void ComposerFormatBar::apply(MessageFormatMarker marker) {
  const Selection s = read();
  if (s.start < 0 || s.end < 0) return;
  write(applyMessageFormat(s.text, s.start, s.end, marker));
  if (m_composer) m_composer->setFocus(Qt::OtherFocusReason);
  // write can trigger follow through the signals while the selection is briefly gone; this call
  // settles the bar on the final one.
  follow();
}

void ComposerFormatBar::follow() {
  const Selection s = read();
  // The end is checked against the text too, so a range beyond it counts as closed.
  const bool open = s.start >= 0 && s.end >= 0 && s.start != s.end && s.end <= s.text.size();
  // `m_open` is the target, not the height reached. Widening a selection from 0–4 to 0–9 returns
  // here and doesn't restart the animation.
  if (open == m_open) return;
  m_open = open;
  if (HalvixMotion::reduced())
    m_grow.jumpTo(open ? 1 : 0);
  else
    m_grow.animateTo(open ? 1 : 0);
}

void ComposerFormatBar::paintEvent(QPaintEvent*) {
  if (height() <= 0) return;
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.fillRect(rect(), c.surfaceAlt);
  // The line is on the top edge, where the bar opens.
  p.fillRect(QRect(0, 0, width(), 1), c.border);
}
