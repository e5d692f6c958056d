/*
 * Builds the sheet that asks how the AI should answer, and the dimmed overlay that holds it. The
 * sheet keeps the floor in m_aiOnly and the instruction in its text edit, and choice() reads both
 * when the answer button is pressed. The buttons start with empty labels; restyle() supplies all
 * texts and colours, and runs again on theme changes, language changes and setAiOnly(). The
 * overlay places its panel afresh on each resize and only reports a press beside it through
 * m_onBackdrop, so closing is up to the owner of that callback.
 */
#include "core/widgets/calls/let_ai_answer_panel.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/i18n/app_localization_scope.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The panel itself: the surface colour, its top corners rounded and clipped.
class RoundedTopPanel : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hv(this).surface);
    p.drawPath(HalvixPaint::roundedRect(QRectF(rect()), LetAiAnswerPanel::cornerRadius, LetAiAnswerPanel::cornerRadius, 0, 0));
  }
  // Painting rounded corners does not stop a child from drawing over them, so the mask cuts the
  // hosted sheet to the same shape. It is in pixels of the current size and must be rebuilt on
  // every resize.
  void resizeEvent(QResizeEvent*) override {
    const QPainterPath shape =
        HalvixPaint::roundedRect(QRectF(rect()), LetAiAnswerPanel::cornerRadius, LetAiAnswerPanel::cornerRadius, 0, 0);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
  }
};

}  // namespace

LetAiAnswerSheet::LetAiAnswerSheet(std::function<void(AiAnswerChoice)> choose, QWidget* parent)
    : QWidget(parent), m_choose(std::move(choose)) {
  setObjectName(QStringLiteral("let-ai-answer-sheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);
  m_title = new QLabel(this);
  m_title->setTextFormat(Qt::PlainText);
  m_title->setWordWrap(true);
  m_note = new QLabel(this);
  m_note->setTextFormat(Qt::PlainText);
  m_note->setWordWrap(true);
  column->addWidget(m_title);
  column->addWidget(m_note);
  auto* floors = new QHBoxLayout;
  floors->setSpacing(8);
  m_justAi = new HalvixButton(QString(), [this] { setAiOnly(true); }, HalvixButtonVariant::secondary,
                              HalvixButtonSize::sm, this);
  m_justAi->setObjectName(QStringLiteral("let-ai-answer-just-ai"));
  m_aiAndMe = new HalvixButton(QString(), [this] { setAiOnly(false); }, HalvixButtonVariant::ghost,
                               HalvixButtonSize::sm, this);
  m_aiAndMe->setObjectName(QStringLiteral("let-ai-answer-ai-and-me"));
  floors->addWidget(m_justAi, 1);
  floors->addWidget(m_aiAndMe, 1);
  column->addLayout(floors);
  m_instruction = new QPlainTextEdit(this);
  m_instruction->setObjectName(QStringLiteral("let-ai-answer-instruction"));
  m_instruction->setFixedHeight(72);
  connect(m_instruction, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = m_instruction->toPlainText();
    // The excess is cut from the end: after a paste that makes 405 characters, the first 400 stay.
    if (text.size() > maxInstruction) {
      // setPlainText() would emit textChanged and enter this handler again; the blocker lasts
      // until the end of the block.
      const QSignalBlocker block(m_instruction);
      m_instruction->setPlainText(text.left(maxInstruction));
      // setPlainText() puts the cursor at the start, so without this further typing would land
      // before the existing text.
      m_instruction->moveCursor(QTextCursor::End);
    }
  });
  column->addWidget(m_instruction);
  m_answer = new HalvixButton(QString(), [this] {
    if (m_choose) m_choose(choice());
  }, HalvixButtonVariant::primary, HalvixButtonSize::md, this);
  m_answer->setObjectName(QStringLiteral("let-ai-answer-cta"));
  m_answer->setFullWidth(true);
  column->addWidget(m_answer);
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { restyle(); });
}

void LetAiAnswerSheet::setAiOnly(bool aiOnly) {
  m_aiOnly = aiOnly;
  restyle();
}

void LetAiAnswerSheet::setInstruction(const QString& text) { m_instruction->setPlainText(text); }

// Trimming happens only here, so the field keeps the spaces as typed and the length limit counts
// them.
AiAnswerChoice LetAiAnswerSheet::choice() const { return {m_aiOnly, m_instruction->toPlainText().trimmed()}; }

void LetAiAnswerSheet::restyle() {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  m_title->setText(t.aiCallsLetAiAnswerTitle());
  m_note->setText(t.aiCallsLetAiAnswerNote());
  HalvixPaint::styleLabel(m_title, HalvixPaint::font(QStringLiteral("Inter"), 700, 18), c.text);
  HalvixPaint::styleLabel(m_note, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), c.textMuted);
  m_justAi->setLabel(t.t1AssistantFloorJustAi());
  m_aiAndMe->setLabel(t.t1AssistantFloorAiAndMe());
  // The chosen floor takes the secondary look and the other the ghost look. The constructor's
  // variants match the initial m_aiOnly of true.
  m_justAi->setVariant(m_aiOnly ? HalvixButtonVariant::secondary : HalvixButtonVariant::ghost);
  m_aiAndMe->setVariant(m_aiOnly ? HalvixButtonVariant::ghost : HalvixButtonVariant::secondary);
  m_answer->setLabel(t.aiCallsLetAiAnswerCta());
  // Starts from the field's own palette so that roles other than Base and Text keep their colours.
  QPalette palette = m_instruction->palette();
  palette.setColor(QPalette::Base, c.surfaceAlt);
  palette.setColor(QPalette::Text, c.text);
  m_instruction->setPalette(palette);
}

// Takes over the sheet: m_panel becomes its parent and deletes it with itself. m_sheet is a
// QPointer, so sheet() gives null if the sheet is destroyed earlier. A null sheet leaves an empty
// panel.
LetAiAnswerPanel::LetAiAnswerPanel(QWidget* sheet, std::function<void()> onBackdrop, QWidget* parent)
    : QWidget(parent), m_sheet(sheet), m_onBackdrop(std::move(onBackdrop)) {
  setObjectName(QStringLiteral("incoming-let-ai-answer-panel"));
  m_panel = new RoundedTopPanel(this);
  m_panel->setObjectName(QStringLiteral("incoming-let-ai-answer-sheet-host"));
  auto* column = new QVBoxLayout(m_panel);
  column->setContentsMargins(0, 0, 0, 0);
  // The stretch above the sheet takes the spare height and keeps the sheet at the bottom.
  column->addStretch(1);
  if (sheet) {
    sheet->setParent(m_panel);
    column->addWidget(sheet);
  }
}

// Centres the panel across and rests it on the bottom edge. A 1000 × 800 window gives 560 × 560 at
// (220, 240), as 0.85 × 800 = 680 is capped; a 400 × 600 window gives 400 × 510 at (0, 90).
QRect LetAiAnswerPanel::panelRect(QSize size) {
  const int width = std::min(size.width(), maxSide);
  const int height = std::min(int(0.85 * size.height()), maxSide);
  return {(size.width() - width) / 2, size.height() - height, width, height};
}

void LetAiAnswerPanel::resizeEvent(QResizeEvent*) { m_panel->setGeometry(panelRect(size())); }

void LetAiAnswerPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, qRound(0.6 * 255)));
}

void LetAiAnswerPanel::mousePressEvent(QMouseEvent* event) {
  // A plain QWidget ignores presses, so those on empty parts of the panel arrive here too and must
  // be told from the backdrop. Both the position and geometry() are in this widget's coordinates.
  // The test uses the full rectangle, so the clipped corners count as panel.
  if (!m_panel->geometry().contains(event->position().toPoint()) && m_onBackdrop) m_onBackdrop();
  // Accepting keeps the press from travelling on to the parent widget.
  event->accept();
}
