/*
 * Builds and paints the framed view of one piece of code: a tinted header with the language and
 * copy button over a read-only, unwrapped text view. Colours are set in restyle, which runs at
 * construction and on each theme change; label texts, accessible names and the button's look are
 * set in showCopied, which also runs after a copy, when the mark expires and on a language change.
 * The block paints its own background and outline, and the children stay transparent above it. Its
 * height comes from the line count, so the code needs no vertical scrolling.
 */
#include "core/widgets/ai/ai_code_block.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/widgets/ai/ai_chat_syntax_highlighter.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/settings.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPolygonF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Two sheets, one over the other, or a check mark, 13 px in `color`.
QIcon copyIcon(bool copied, const QColor& color) {
  // 26 device pixels at ratio 2 give a 13 by 13 drawing area, which the coordinates below use.
  QPixmap pix(26, 26);
  pix.setDevicePixelRatio(2);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (copied) {
    p.drawPolyline(QPolygonF({QPointF(2.5, 7), QPointF(5.5, 10), QPointF(11, 3.5)}));
  } else {
    p.drawRoundedRect(QRectF(4.5, 1.5, 7, 7), 1.5, 1.5);
    p.setBrush(Qt::transparent);
    p.drawRoundedRect(QRectF(1.5, 4.5, 7, 7), 1.5, 1.5);
  }
  return QIcon(pix);
}

// The style hint lets Qt pick another monospaced font where no family has this name.
QFont codeBlockFont(int px) {
  QFont f(QStringLiteral("monospace"));
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  f.setPixelSize(px);
  return f;
}

// The head's tint and the line under it; the block's own outline is drawn
// around it by the block.
class CodeBlockHeader final : public QFrame {
public:
  void setColours(const QColor& tint, const QColor& edge) {
    m_tint = tint;
    m_edge = edge;
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QPainterPath head;
    // The rounded shape reaches 12 px below the header and is clipped to it, so only the top
    // corners look round. Its radius is one less than the block's 12 because the header sits 1 px
    // inside the outline.
    head.addRoundedRect(r.adjusted(0, 0, 0, corner), corner - 1, corner - 1);
    p.setClipRect(r);
    p.fillPath(head, m_tint);
    p.setClipping(false);
    p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), m_edge);
  }

private:
  static constexpr qreal corner = 12;
  QColor m_tint;
  QColor m_edge;
};

}  // namespace

AiCodeBlock::AiCodeBlock(QString code, QString language, QWidget* parent)
    : QFrame(parent), m_code(std::move(code)), m_language(std::move(language)) {
  setObjectName(QStringLiteral("ai-code-block"));
  auto* column = new QVBoxLayout(this);
  // Leaves free the 1 px ring in which paintEvent draws the outline; sizeHint counts it as 2 px of
  // height.
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  auto* header = new CodeBlockHeader;
  header->setObjectName(QStringLiteral("ai-code-header"));
  m_header = header;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(12, 6, 6, 7);
  m_languageLabel = new QLabel;
  m_languageLabel->setObjectName(QStringLiteral("ai-code-language"));
  // The language name comes from the reply, so any tags in it are shown as typed.
  m_languageLabel->setTextFormat(Qt::PlainText);
  QFont small = codeBlockFont(11);
  small.setWeight(QFont::DemiBold);
  small.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  m_languageLabel->setFont(small);
  row->addWidget(m_languageLabel);
  row->addStretch(1);
  m_copy = new QToolButton;
  m_copy->setObjectName(QStringLiteral("ai-code-copy"));
  m_copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_copy->setIconSize(QSize(13, 13));
  m_copy->setCursor(Qt::PointingHandCursor);
  m_copy->setAutoRaise(true);
  connect(m_copy, &QToolButton::clicked, this, &AiCodeBlock::copy);
  row->addWidget(m_copy);
  column->addWidget(header);

  m_body = new QPlainTextEdit;
  m_body->setObjectName(QStringLiteral("ai-code-body"));
  m_body->setReadOnly(true);
  // Must follow setReadOnly, which sets interaction flags of its own without selection by
  // keyboard.
  m_body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_body->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_body->setFrameShape(QFrame::NoFrame);
  m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_body->setFont(codeBlockFont(13));
  m_body->setProperty("halvixBare", true);
  m_body->document()->setDocumentMargin(12);
  // The text has to be in place before restyle runs, since that gives the line height to the
  // blocks the document holds at that moment.
  m_body->setPlainText(m_code);
  column->addWidget(m_body);

  // Fixed makes the layout take the height from sizeHint as it is.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  restyle();
  showCopied(false);
}

QSize AiCodeBlock::sizeHint() const {
  // As tall as every line at 1.45 line height, plus the header and the sideways scroll bar.
  const QFontMetricsF fm(m_body->font());
  // Lines do not wrap, so one text block is one line on screen. Even empty code counts as one
  // line.
  const int lines = std::max(1, m_body->document()->blockCount());
  // With a font height of 20, three lines give 3 * 20 * 1.45 + 24 = 111 px before the scroll bar.
  // The 1.45 must match the 145 percent set in restyle, or lines are cut off or a gap stays below
  // them.
  const int body = static_cast<int>(lines * fm.height() * 1.45 + 2 * m_body->document()->documentMargin()) +
                   m_body->horizontalScrollBar()->sizeHint().height();
  const int header = m_copy->sizeHint().height() + 12;
  return QSize(QFrame::sizeHint().width(), header + body + 2);
}

// The height may not shrink below the full hint, while the width may go down to 120 because long
// lines scroll sideways.
QSize AiCodeBlock::minimumSizeHint() const { return QSize(120, sizeHint().height()); }

void AiCodeBlock::restyle() {
  // Colours by palette and painting, not by style sheets: a sheet makes
  // every widget of the block slow to build, and a reply has several.
  const HalvixColors c = hv(this);
  m_background = c.isDark() ? c.surfaceAlt : c.surface;
  m_edge = c.border;
  QColor head = c.surface;
  head.setAlphaF(0.5);
  // The cast holds because the constructor stores a CodeBlockHeader in m_header and nothing
  // replaces it.
  static_cast<CodeBlockHeader*>(m_header)->setColours(head, c.border);
  QPalette label = m_languageLabel->palette();
  label.setColor(QPalette::WindowText, c.textMuted);
  m_languageLabel->setPalette(label);
  QPalette body = m_body->palette();
  body.setColor(QPalette::Text, c.text);
  // Lets the rounded background painted by the block show through the text view.
  body.setColor(QPalette::Base, Qt::transparent);
  m_body->setPalette(body);
  // Line height 1.45 for every line of the code, in one edit.
  QTextCursor all(m_body->document());
  all.beginEditBlock();
  all.select(QTextCursor::Document);
  QTextBlockFormat spacing;
  spacing.setLineHeight(145, QTextBlockFormat::ProportionalHeight);
  // Merging changes the line height alone and leaves the other block properties as they are.
  all.mergeBlockFormat(spacing);
  all.endEditBlock();
  // The highlighter keeps a copy of its colours, so it is replaced rather than updated. The old
  // one goes first, so that two never colour the same document; on the first call the pointer is
  // null and delete does nothing.
  delete m_highlighter;
  m_highlighter = new AiChatSyntaxHighlighter(m_body->document(), c);
  // Passes the present state on, so a theme change while the button says "Copied" does not drop
  // the mark.
  showCopied(m_copied);
  update();
}

void AiCodeBlock::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(m_edge, 1));
  p.setBrush(m_background);
  // The half-pixel inset puts the centre of the 1 px pen on pixel centres, which keeps the
  // straight edges sharp and inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void AiCodeBlock::showCopied(bool copied) {
  m_copied = copied;
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  m_copy->setText(copied ? t.text(tx::settingsAiChatCopied) : t.text(tx::settingsAiChatCopy));
  // Each block's button says which code it copies.
  m_copy->setAccessibleName(m_language.trimmed().isEmpty() ? t.text(tx::a11yCopyCode)
                                                           : t.text(tx::a11yCopyCodeIn, m_language.trimmed().toLower()));
  m_copy->setIcon(copyIcon(copied, copied ? c.success : c.textMuted));
  // The colour is written into the sheet as text, so it does not follow the theme by itself;
  // restyle calls this method to write it again.
  m_copy->setStyleSheet(QStringLiteral("#ai-code-copy, #ai-code-copy:hover, #ai-code-copy:focus { background: transparent;"
                                       " color: %1; font-size: 11.5px; font-weight: 600; border: none; border-radius: 6px;"
                                       " padding: 2px 6px; }")
                            .arg(copied ? c.success.name() : c.textMuted.name()));
  m_languageLabel->setText(m_language.isEmpty() ? t.text(tx::settingsAiChatCodeLanguageFallback).toLower() : m_language.toLower());
  // The code takes the keyboard (to select and copy it) under a name that
  // says what it is.
  m_body->setAccessibleName(m_language.trimmed().isEmpty() ? t.text(tx::a11yCode)
                                                           : t.text(tx::a11yCodeIn, m_language.trimmed().toLower()));
}

void AiCodeBlock::copy() {
  // Takes the code as it was given, not the selection or the text of the view.
  QGuiApplication::clipboard()->setText(m_code);
  showCopied(true);
  HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::settingsAiChatCodeCopied), HalvixTone::neutral, QIcon(),
                       Millis(1000));
  m_resets.push_back(Clock::instance().startTimer(copiedFor, false, this, [this] { showCopied(false); }));
}

void AiCodeBlock::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  // Reads the texts again in the new language and keeps the mark as it is.
  if (event->type() == QEvent::LanguageChange) showCopied(m_copied);
}
