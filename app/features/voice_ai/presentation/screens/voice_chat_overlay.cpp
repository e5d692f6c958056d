/*
 * Shows the voice chat page and redraws it from the state of the current conversation. Changes in
 * phase, texts, error or notice schedule a rebuild, which throws the widgets away and creates them
 * again, so the widgets hold no state of their own. When the controller swaps conversations, the
 * page first moves its connections to the new one. open() presents the page and returns its
 * outcome, which the close callback copies out of the controller before the dialog closes.
 */
#include "features/voice_ai/presentation/screens/voice_chat_overlay.h"

#include "features/voice_ai/presentation/controller/voice_chat_overlay_controller.h"
#include "features/voice_ai/presentation/screens/live_vision_screen.h"
#include "features/voice_ai/presentation/screens/voice_phase_view.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/voice_ai/presentation/screens/voice_pages.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/common.h"
#include "l10n/keys/hub.h"
#include "l10n/keys/settings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace {

// Plain text matters because transcripts, replies and errors pass through here: Qt would otherwise
// guess the format and could render markup in them.
QLabel* plainLabel(const QString& text, const QString& name) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

struct PhaseTexts {
  QString title;
  QString subtitle;
};

// Thinking and answering share one pair of texts, so the user sees no change of wording between
// them. A phase outside the enum gives empty texts.
PhaseTexts phaseTexts(VoicePhase phase, const AppLocalizations& t) {
  switch (phase) {
    case VoicePhase::thinking:
    case VoicePhase::answering: return {t.text(tx::aiVoiceThinking), t.text(tx::aiVoiceOnDeviceSpeech)};
    case VoicePhase::listening: return {t.text(tx::aiVoiceListening), t.text(tx::aiVoiceSpeakNow)};
    case VoicePhase::speaking: return {t.text(tx::aiVoiceSpeaking), t.text(tx::hubVoicePhaseSpeaking)};
    case VoicePhase::error: return {t.text(tx::aiVoiceError), t.text(tx::aiVoiceErrorSub)};
    case VoicePhase::idle: return {t.text(tx::aiVoiceReady), t.text(tx::aiVoiceReadySub)};
  }
  return {};
}

// The button shows an icon without text, so the tip is also its accessible name for screen
// readers.
QToolButton* iconButton(const QString& name, const QPixmap& icon, const QString& tip) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setIcon(QIcon(icon));
  button->setIconSize(QSize(24, 24));
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

// Takes over the controller by making it a child, so it is destroyed with the page. A null
// controller is allowed and leaves the page on its spinner.
VoiceChatOverlay::VoiceChatOverlay(VoiceChatOverlayController* controller, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_onClose(std::move(onClose)) {
  setObjectName(QStringLiteral("voice-chat-overlay"));
  setAttribute(Qt::WA_StyledBackground, true);
  if (controller) controller->setParent(this);
  // Has to exist before the connections below, whose handlers call it.
  m_rebuilds = new QueuedRebuild(this, [this] { rebuild(); });
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(20, 16, 20, 20);
  m_layout->setSpacing(12);
  if (m_controller)
    connect(m_controller, &VoiceChatOverlayController::conversationChanged, this, [this] {
      // The old conversation's connections are replaced before the redraw is scheduled, so changes
      // in the new one are heard from the start.
      watchConversation();
      m_rebuilds->schedule();
    });
  // If the controller has not been initialised yet there is no conversation to follow, and the
  // first rebuild shows the spinner.
  watchConversation();
  rebuild();
}

VoiceChatOverlay::~VoiceChatOverlay() {
  // The controller may be a child that stops its conversation on the way out;
  // nothing of this page may hear that once the page itself is gone.
  delete m_watch;
  m_watch = nullptr;
  // Drops the conversationChanged connection. Child objects are deleted in the base class
  // destructor, after this class's members are gone, so a handler running then would use dead
  // members.
  if (m_controller) m_controller->disconnect(this);
}

// A widget can be shown many times, for instance after being hidden, so the flag lets the
// conversation be initialised once. Starting here rather than in the constructor means listening
// does not begin before the page is shown.
void VoiceChatOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_started || !m_controller) return;
  m_started = true;
  fireAndForget(m_controller->init(), QStringLiteral("voice.overlay.init"));
}

void VoiceChatOverlay::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Theme changes come through the rebuild's own signal; a palette change
  // would also follow this page's own style sheet and never settle.
  if (event->type() == QEvent::LanguageChange) m_rebuilds->schedule();
}

// m_watch is the context object of the connections below, so deleting it removes them all at once
// without knowing which conversation they belonged to. It is safe to call with no conversation,
// and deleting the initial null does nothing.
void VoiceChatOverlay::watchConversation() {
  delete m_watch;
  // Made as a child of the page, and made even when there is nothing to watch, so the next call
  // has one object to delete either way.
  m_watch = new QObject(this);
  VoiceConversationController* conversation = m_controller ? m_controller->conversation() : nullptr;
  if (!conversation) return;
  const auto again = [this] { m_rebuilds->schedule(); };
  connect(&conversation->phase(), &ChangeNotifier::changed, m_watch, again);
  connect(&conversation->transcript(), &ChangeNotifier::changed, m_watch, again);
  connect(&conversation->reply(), &ChangeNotifier::changed, m_watch, again);
  connect(&conversation->error(), &ChangeNotifier::changed, m_watch, again);
  connect(&conversation->notice(), &ChangeNotifier::changed, m_watch, again);
}

// Reads all state afresh, so it can run at any moment, including before the first conversation
// exists and while a language change is under way.
void VoiceChatOverlay::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const qreal dpr = devicePixelRatioF();
  const QString look = QStringLiteral("#voice-chat-overlay { background: %1; }").arg(c.bg.name());
  // Setting a style sheet makes Qt restyle the page and its children, so an unchanged one is left
  // alone.
  if (styleSheet() != look) setStyleSheet(look);
  // Dropped before the layout is cleared, since it points at a widget inside it. It stays null
  // when the page is drawn without a conversation.
  m_phaseView = nullptr;
  VoicePages::clear(m_layout);

  // The top row: the language chip, live vision and close.
  auto* top = new QHBoxLayout;
  // The language name is empty until init() has set a locale, so the chip falls back to the
  // general word for language.
  const QString language =
      m_controller && !m_controller->currentLanguageName().isEmpty() ? m_controller->currentLanguageName() : t.text(tx::settingsLanguage);
  auto* chip = new HalvixButton(QStringLiteral("文A  ") + language, [this] {
    fireAndForget(pickLanguage(), QStringLiteral("voice.overlay.language"));
  }, HalvixButtonVariant::secondary);
  chip->setObjectName(QStringLiteral("voice-chat-language"));
  top->addWidget(chip, 0);
  top->addStretch(1);
  auto* vision = iconButton(QStringLiteral("voice-chat-live-vision"),
                            HalvixGlyphs::svg(QStringLiteral("assets/icons/camera.svg"), 24, c.text, dpr),
                            t.text(tx::aiVoiceLiveCameraVision));
  connect(vision, &QToolButton::clicked, this, [this] { LiveVisionScreen::open(this); });
  top->addWidget(vision);
  auto* close = iconButton(QStringLiteral("voice-chat-close"), HalvixGlyphs::pixmap(HalvixGlyph::close, 24, c.text, dpr),
                           t.text(tx::commonCancel));
  // This button and the cancel button at the bottom go through the same closePage(), so both stop
  // the conversation and hand back the outcome.
  connect(close, &QToolButton::clicked, this, [this] { fireAndForget(closePage(), QStringLiteral("voice.overlay.close")); });
  top->addWidget(close);
  m_layout->addLayout(top);

  // The middle.
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("voice-chat-body"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Makes the scroll area and the body inside it transparent, so the page's own background shows
  // through.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setSpacing(14);
  // Together with the stretch after the content, this centres short content vertically; longer
  // content uses up the stretches and then scrolls.
  column->addStretch(1);
  VoiceConversationController* conversation = m_controller ? m_controller->conversation() : nullptr;
  // Also true while changeLanguage() waits for the old conversation to be disposed of, so a redraw
  // in that gap shows the spinner.
  if (!conversation) {
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("voice-chat-starting"));
    column->addWidget(spinner, 0, Qt::AlignHCenter);
  } else {
    const VoicePhase phase = conversation->phase().value();
    m_phaseView = new VoicePhaseView;
    m_phaseView->setPhase(phase);
    // The callback holds a guarded pointer and asks for the conversation at the moment of the
    // interruption. It therefore reaches the current conversation, or does nothing if the
    // controller is gone.
    QPointer<VoiceChatOverlayController> controller = m_controller;
    m_phaseView->setOnInterrupt([controller] {
      if (controller && controller->conversation()) controller->conversation()->userStartedSpeaking();
    });
    const PhaseTexts texts = phaseTexts(phase, t);
    // Just the speaking phase gets an accessible name here, taken from its subtitle.
    if (phase == VoicePhase::speaking) m_phaseView->setAccessibleName(texts.subtitle);
    column->addWidget(m_phaseView, 0, Qt::AlignHCenter);
    auto* title = plainLabel(texts.title, QStringLiteral("voice-chat-phase-title"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700; color: %1;").arg(c.text.name()));
    column->addWidget(title);
    auto* subtitle = plainLabel(texts.subtitle, QStringLiteral("voice-chat-phase-subtitle"));
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(c.textMuted.name()));
    column->addWidget(subtitle);

    const QString said = conversation->transcript().value();
    // Empty texts get no label, so they leave neither an empty box nor extra spacing in the
    // column.
    if (!said.isEmpty()) {
      auto* box = plainLabel(QStringLiteral("”%1”").arg(said), QStringLiteral("voice-chat-transcript"));
      box->setStyleSheet(QStringLiteral("font-weight: 700; color: %1; background: %2; border-radius: 14px; padding: 12px;")
                             .arg(c.text.name(), c.surfaceAlt.name()));
      column->addWidget(box);
    }
    const QString reply = conversation->reply().value();
    if (!reply.isEmpty()) {
      auto* label = plainLabel(reply, QStringLiteral("voice-chat-reply"));
      label->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(c.text.name()));
      column->addWidget(label);
    }
    // The error is optional and is shown whenever one is set, whatever the phase is.
    if (const auto error = conversation->error().value()) {
      auto* label = plainLabel(*error, QStringLiteral("voice-chat-error"));
      label->setStyleSheet(QStringLiteral("color: %1;").arg(c.alert.name()));
      column->addWidget(label);
    }
    // Needs both a value and some text, so a notice that was set to an empty string draws no box.
    if (const auto notice = conversation->notice().value(); notice && !notice->isEmpty()) {
      auto* box = new QWidget;
      box->setObjectName(QStringLiteral("voice-chat-notice"));
      box->setAttribute(Qt::WA_StyledBackground, true);
      // The rule names the box by its object name, so the background and rounding do not spread to
      // the icon and text inside.
      box->setStyleSheet(QStringLiteral("#voice-chat-notice { background: %1; border-radius: 12px; }").arg(c.surfaceAlt.name()));
      auto* row = new QHBoxLayout(box);
      auto* icon = new QLabel;
      icon->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::info, 18, c.info, dpr));
      row->addWidget(icon, 0, Qt::AlignTop);
      auto* text = new QLabel(*notice);
      text->setObjectName(QStringLiteral("voice-chat-notice-text"));
      text->setTextFormat(Qt::PlainText);
      text->setWordWrap(true);
      text->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
      row->addWidget(text, 1);
      column->addWidget(box);
    }
  }
  column->addStretch(1);
  scroll->setWidget(body);
  m_layout->addWidget(scroll, 1);

  auto* cancel = new HalvixButton(t.text(tx::commonCancel), [this] {
    fireAndForget(closePage(), QStringLiteral("voice.overlay.close"));
  }, HalvixButtonVariant::secondary);
  cancel->setObjectName(QStringLiteral("voice-chat-cancel"));
  // Stretches the button across the page width and keeps the height behaviour it already had.
  cancel->setSizePolicy(QSizePolicy::Expanding, cancel->sizePolicy().verticalPolicy());
  m_layout->addWidget(cancel);
}

// Builds the sheet's content and reports a pick through the callback; closing the sheet is left to
// the caller. Without a controller the list is empty and just the title shows.
QWidget* VoiceChatOverlay::buildLanguageSheet(std::function<void(const QString&)> chosen) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("voice-chat-language-sheet"));
  // The sheet is created without a parent, so it has no page to inherit the direction from and
  // gets it set by hand.
  sheet->setLayoutDirection(layoutDirection());
  auto* column = new QVBoxLayout(sheet);
  auto* title = new QLabel(t.text(tx::aiVoiceListeningLanguage));
  title->setObjectName(QStringLiteral("voice-chat-language-title"));
  title->setTextFormat(Qt::PlainText);
  title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(c.text.name()));
  column->addWidget(title);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* rows = new QWidget;
  auto* list = new QVBoxLayout(rows);
  list->setSpacing(2);
  const QList<VoiceLanguageChoice> choices = m_controller ? m_controller->languageChoices() : QList<VoiceLanguageChoice>{};
  // The style sheet's "left" is the reading edge: it turns with the direction.
  const QString edge = QStringLiteral("left");
  for (const VoiceLanguageChoice& choice : choices) {
    auto* row = new QPushButton;
    row->setObjectName(QStringLiteral("voice-chat-language-") + choice.localeId);
    row->setFlat(true);
    // The checked state serves the look of the current row. The pick itself is reported on click,
    // so clicking the current row reports its locale too, and changeLanguage() then returns at
    // once.
    row->setCheckable(true);
    row->setChecked(choice.current);
    row->setCursor(Qt::PointingHandCursor);
    // The name stands on the first line and the locale code on the second, as in "German" above
    // "de-DE".
    row->setText(choice.label + QLatin1Char('\n') + choice.localeId);
    row->setLayoutDirection(layoutDirection());
    if (choice.current) {
      row->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::check, 18, c.primary, devicePixelRatioF())));
      row->setIconSize(QSize(18, 18));
    }
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: %1; color: %2; padding: 8px 10px; border: none; "
                                      "border-radius: 10px; background: transparent; }"
                                      "QPushButton:checked { background: %3; font-weight: 600; }")
                           .arg(edge, c.text.name(), c.surfaceAlt.name()));
    // Copied for the click handler, which runs long after the list of choices is gone.
    const QString locale = choice.localeId;
    connect(row, &QPushButton::clicked, row, [chosen, locale] { chosen(locale); });
    list->addWidget(row);
  }
  scroll->setWidget(rows);
  column->addWidget(scroll, 1);
  return sheet;
}

// Waits for the sheet to close and then switches the language. The page can be destroyed during
// that wait, so it is reached through a guarded pointer from then on.
QCoro::Task<> VoiceChatOverlay::pickLanguage() {
  QPointer<VoiceChatOverlay> self = this;
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::sheet;
  request.name = QStringLiteral("voice-chat-language");
  request.build = [self](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    // The builder has to return a widget, so an empty one stands in if the page is already gone.
    if (!self) return new QWidget;
    // The chosen locale becomes the sheet's result and comes back below as a QVariant.
    return self->buildLanguageSheet([close](const QString& locale) { close(locale); });
  };
  const QVariant picked = co_await HalvixOverlayPresenter::instance().present(this, std::move(request));
  // An invalid result means that no language was picked, and the conversation goes on untouched.
  if (!self || !self->m_controller || !picked.isValid()) co_return;
  const QString locale = picked.toString();
  // The redraw needs no call here: the controller's conversationChanged signal brings it about.
  // Nothing of the page is used after this wait.
  co_await self->m_controller->changeLanguage(locale);
}

// Stops the conversation before the close callback runs, so it is no longer going when the outcome
// is copied.
QCoro::Task<> VoiceChatOverlay::closePage() {
  QPointer<VoiceChatOverlay> self = this;
  if (m_controller) co_await m_controller->close();
  // The page may have gone during the wait, so the guarded pointer is tested before the member is
  // read.
  if (self && self->m_onClose) self->m_onClose();
}

// As this is a coroutine, the exception for a missing context reaches the caller when the returned
// task is awaited.
QCoro::Task<VoiceChatOutcome> VoiceChatOverlay::open(QWidget* context, std::optional<QString> chatRoomId) {
  if (!context) throw std::runtime_error("no window to show the voice chat on");
  // Shared between this coroutine and the close callback: the callback writes it while the dialog
  // is closing, and the coroutine reads it afterwards.
  auto outcome = std::make_shared<VoiceChatOutcome>();
  // Set in advance so that the result still names the room if the controller's outcome is not
  // copied.
  outcome->roomId = chatRoomId;
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  // The lines are copied in the page's own close callback, so a dismissal that went round it would
  // return the room without what was said.
  request.dismissible = false;
  request.name = QStringLiteral("voice-chat-overlay");
  request.build = [chatRoomId, outcome](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto* controller = new VoiceChatOverlayController(chatRoomId);
    // The page takes ownership of the controller, so the callback keeps a guarded pointer that
    // turns null if the controller is destroyed first.
    QPointer<VoiceChatOverlayController> guard = controller;
    auto* page = new VoiceChatOverlay(controller, [close, guard, outcome] {
      // What was said goes back to the opener before the page goes.
      if (guard) *outcome = guard->outcome();
      close(QVariant(true));
    });
    page->setMinimumSize(360, 560);
    return page;
  };
  (void)co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  // Returns a copy, because the callbacks may still hold the shared object.
  co_return VoiceChatOutcome(*outcome);
}
