/*
 * Builds the AI chat page and keeps it in step with its controller. Typing, the send button, the
 * Return key and a bubble's play button call the controller and leave the result to it; its
 * `changed` signal then runs renderState, which reads the whole state again. Words, looks and
 * state are refreshed by applyTexts, restyle and renderState, so a change of language, theme or
 * direction can repeat the part it touches. All three use the child widgets without null checks,
 * so the constructor must have made them first.
 */
#include "features/ai_studio/presentation/widgets/ai_studio_view.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/auto_direction_input.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/ai_studio/presentation/controller/ai_studio_controller.h"
#include "features/ai_studio/presentation/widgets/ai_studio_mic_button.h"
#include "features/ai_studio/presentation/widgets/ai_studio_transcript.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Makes a centred, wrapping label whose object name is `key`. Plain text format keeps Qt from
// reading markup into a translated string: "<b>" would show as typed.
QLabel* studioLabel(const char* key, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(key));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Widgets come first, then connections, then the first fill, because the slots and both fill
// methods use the members set here. Widgets made without a parent get one when they are added to
// the stack, so Qt deletes them with the view.
AiStudioView::AiStudioView(AiStudioController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("messages-ai-chat"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_pages = new QStackedWidget(this);
  m_empty = new QWidget;
  m_empty->setObjectName(QStringLiteral("ai-studio-empty"));
  auto* emptyColumn = new QVBoxLayout(m_empty);
  emptyColumn->addStretch(1);
  m_emptyIcon = studioLabel("ai-studio-empty-icon", m_empty);
  m_emptyTitle = studioLabel("ai-studio-empty-title", m_empty);
  m_emptyHint = studioLabel("ai-studio-empty-hint", m_empty);
  emptyColumn->addWidget(m_emptyIcon);
  emptyColumn->addSpacing(12);
  emptyColumn->addWidget(m_emptyTitle);
  emptyColumn->addSpacing(6);
  emptyColumn->addWidget(m_emptyHint);
  emptyColumn->addStretch(1);
  // The order of the two addWidget calls on the stack matters: this page becomes index 0 and the
  // chat page index 1, and renderState chooses between them by those numbers.
  m_pages->addWidget(m_empty);

  auto* chat = new QWidget;
  auto* chatColumn = new QVBoxLayout(chat);
  chatColumn->setContentsMargins(0, 0, 0, 0);
  chatColumn->setSpacing(0);
  // The model belongs to this view, not to the transcript that shows it, since the play handler
  // and renderState use it directly.
  m_model = new AiStudioTranscriptModel(this);
  m_transcript = new AiStudioTranscriptView(m_model, chat);
  chatColumn->addWidget(m_transcript, 1);
  m_status = new QWidget(chat);
  m_status->setObjectName(QStringLiteral("ai-studio-status"));
  auto* statusRow = new QHBoxLayout(m_status);
  statusRow->setContentsMargins(AiStudioTranscriptDelegate::margin + 4, 4, 12, 8);
  statusRow->setSpacing(8);
  m_statusSpinner = new HalvixSpinner(14, m_status);
  m_statusText = studioLabel("ai-studio-status-text", m_status);
  // Overrides the centring from studioLabel, so the text sits next to the spinner.
  m_statusText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  statusRow->addWidget(m_statusSpinner);
  statusRow->addWidget(m_statusText, 1);
  chatColumn->addWidget(m_status);
  m_pages->addWidget(chat);
  column->addWidget(m_pages, 1);

  auto* composer = new QWidget(this);
  composer->setObjectName(QStringLiteral("ai-studio-composer"));
  auto* row = new QHBoxLayout(composer);
  row->setContentsMargins(12, 8, 12, 12);
  row->setSpacing(8);
  m_input = new QPlainTextEdit(composer);
  m_input->setObjectName(QStringLiteral("ai-studio-input"));
  m_input->setFrameShape(QFrame::NoFrame);
  m_input->setTabChangesFocus(true);
  m_input->setFixedHeight(44);
  // Return has to be caught before the editor sees it, or it would insert a new line; eventFilter
  // does that.
  m_input->installEventFilter(this);
  // Its direction follows the script typed.
  AutoDirectionInput::attach(m_input);
  row->addWidget(m_input, 1);
  m_send = new QToolButton(composer);
  m_send->setObjectName(QStringLiteral("ai-studio-send"));
  m_send->setFixedSize(46, 46);
  m_send->setIconSize(QSize(22, 22));
  m_send->setCursor(Qt::PointingHandCursor);
  row->addWidget(m_send, 0, Qt::AlignBottom);
  m_mic = new AiStudioMicButton(controller, composer);
  row->addWidget(m_mic, 0, Qt::AlignBottom);
  column->addWidget(composer);

  // The comparison breaks a loop: setInputText may lead to `changed`, renderState may then set the
  // field, and that emits textChanged again. Once both texts are equal nothing more is sent.
  connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
    if (m_input->toPlainText() != m_controller->inputText()) m_controller->setInputText(m_input->toPlainText());
  });
  connect(m_send, &QToolButton::clicked, this, [this] {
    // The keyboard goes on in the field, ready for the next message; the button hides once it is empty.
    m_input->setFocus(Qt::OtherFocusReason);
    fireAndForget(m_controller->sendMessage(), QStringLiteral("aiStudio.send"));
  });
  // The row is looked up in the model when the button is pressed. A message without a voice
  // payload passes an empty string on.
  connect(m_transcript, &AiStudioTranscriptView::playPressed, this, [this](int row) {
    const ChatMessage& m = m_model->message(row);
    fireAndForget(m_controller->playVoice(m.voiceBase64.value_or(QString())), QStringLiteral("aiStudio.play"));
  });
  connect(m_controller, &AiStudioController::changed, this, &AiStudioView::renderState);
  connect(m_controller, &AiStudioController::scrollRequested, m_transcript, &AiStudioTranscriptView::scrollToEnd);
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  // A new language needs both calls: restyle because the italic of the status line depends on the
  // translated text, applyTexts because the labels hold copies of the old strings.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    restyle();
    applyTexts();
  });
  applyTexts();
  renderState();
}

void AiStudioView::applyTexts() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_emptyTitle->setText(t.text(tx::msgAiStartConversation));
  m_emptyHint->setText(t.text(tx::msgAiAskAnything));
  m_input->setPlaceholderText(t.text(tx::msgAskQovAiHint));
  m_input->setAccessibleName(t.text(tx::msgAskQovAiHint));
  m_send->setToolTip(t.text(tx::commonSend));
  m_mic->setToolTip(t.text(tx::msgVoiceMessage));
  // The status line is translated in renderState, so it has to run again here, or a busy view
  // would keep the old language until the next `changed`.
  renderState();
}

// Puts on fonts, colours and icons from the current theme and may run any number of times. The
// pixmap and the style sheets hold fixed colours, so a theme change reaches them only through this
// method.
void AiStudioView::restyle() {
  const HalvixColors c = hv(this);
  m_emptyIcon->setPixmap(NavGlyphs::pixmap(QStringLiteral("sparkle"), 64, c.primary, devicePixelRatioF()));
  HalvixPaint::styleLabel(m_emptyTitle, HalvixPaint::font(QStringLiteral("Inter"), 700, 18), c.text);
  HalvixPaint::styleLabel(m_emptyHint, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), c.textMuted);
  // Italic, except for Arabic script, whose glyphs the italic face lacks.
  QFont statusFont = HalvixPaint::font(QStringLiteral("Inter"), 400, 13);
  statusFont.setItalic(!AppLocalizations::of(this).text(tx::msgAiIsTyping).isRightToLeft());
  HalvixPaint::styleLabel(m_statusText, statusFont, c.textMuted);
  m_input->setFont(HalvixPaint::font(QStringLiteral("Inter"), 400, 14));
  // The radius is half the fixed height of 44, which makes the ends of the field round; change
  // both together.
  m_input->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border-radius: 22px; padding: 8px 14px; }")
                             .arg(c.surfaceAlt.name(), c.text.name()));
  // The icon is made for the layout direction of this moment, which is why changeEvent calls
  // restyle when the direction flips.
  m_send->setIcon(NavGlyphs::icon(QStringLiteral("send"), 22, c.onPrimary, layoutDirection()));
  // A radius of 23 on the fixed 46 by 46 button gives a circle.
  m_send->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 23px; }").arg(c.primary.name()));
  // The theme is not stored in the transcript, so its rows need a repaint; a scroll area draws its
  // content on the viewport, hence the update goes there.
  m_transcript->viewport()->update();
  m_mic->update();
}

// Shows the controller's state as it is now, with no memory of what was shown before, so extra
// calls do no harm. It must stay free of controller changes, since it runs in answer to them.
void AiStudioView::renderState() {
  const AiStudioController& c = *m_controller;
  const AppLocalizations& t = AppLocalizations::of(this);
  m_model->setMessages(c.messages());
  m_pages->setCurrentIndex(c.messages().isEmpty() ? 0 : 1);
  const bool busy = c.isBusy();
  m_status->setVisible(busy);
  if (busy) {
    const ChatMessage* last = c.messages().isEmpty() ? nullptr : &c.messages().last();
    // The last message tells what the assistant is working on. If it is the user's and carries
    // voice data, the line speaks of processing voice; a typed message, a last message from
    // another role or an empty list gives the typing text.
    const bool voice = last && last->role == QLatin1String("user") && !last->voiceBase64.value_or(QString()).isEmpty();
    m_statusText->setText(voice ? t.text(tx::msgAiProcessingVoice) : t.text(tx::msgAiIsTyping));
  }
  // setPlainText moves the cursor to the start and drops the undo history, so it must not run
  // while the user types. It is needed when the controller changes the text itself, for example to
  // an empty string.
  if (m_input->toPlainText() != c.inputText()) m_input->setPlainText(c.inputText());
  m_input->setEnabled(!c.isRecording());
  // Send and microphone share one place in the composer: exactly one is shown, depending on
  // whether there is text.
  m_send->setVisible(c.hasText());
  m_mic->setVisible(!c.hasText());
  m_mic->refresh();
}

bool AiStudioView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_input && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The keyboard's action key sends; Shift+Enter starts a new line.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
      // Enter on the number pad counts too, and so does Return with Ctrl or Alt, since Shift is
      // the one modifier tested. Returning true swallows the key, so no line break reaches the
      // text.
      fireAndForget(m_controller->sendMessage(), QStringLiteral("aiStudio.submit"));
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void AiStudioView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A frame that took the view in before it showed restyled its labels with
  // its own faces (the application's style sheet polishes them again): the
  // view's own faces and colours go back on.
  restyle();
}

void AiStudioView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);

  // The base class has handled the event by now, so layoutDirection() already gives the new
  // direction when the send icon is made again.
  if (event->type() == QEvent::LayoutDirectionChange) restyle();
}
