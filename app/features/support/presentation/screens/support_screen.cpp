/*
 * Builds the support conversation page and keeps its widgets in step with a SupportScreenState.
 * Typing, sending, recording and the speak switch call into the state; its signals bring the
 * result back, feeding the chat model, choosing between the empty text and the list, and
 * refreshing the buttons. The rebuild methods create their button pairs only when the pointers are
 * null and otherwise switch what is visible, which lets restyle force new buttons. The constructor
 * has to build the list and the input bar before it connects anything, because the handlers use
 * both.
 */
#include "features/support/presentation/screens/support_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/page_opener.h"
#include "features/support/presentation/widgets/support_chat_list.h"
#include "features/support/presentation/widgets/support_help_sheet.h"
#include "features/support/support_call.h"
#include "l10n/keys/common.h"
#include "l10n/keys/support.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kSupportRoute = QStringLiteral("/dashboard/support");
// Shared by the microphone, its recording twin and the text send button, so the three ask for the
// same size as they take each other's place.
constexpr int supportButtonSize = 44;

QIcon supportIcon(const char* asset, int size, const QColor& color) {
  return QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/") + QLatin1String(asset) + QStringLiteral(".svg"),
                                       size, color));
}

// A question mark in a ring, the help action's icon.
QIcon supportQuestionIcon(int size, const QColor& color) {
  // Twice the pixels with a ratio of 2 keeps the icon sharp while the drawing below stays in
  // logical units. For size 22 the pixmap is 44 pixels wide, the ring runs from 1.5 to 20.5, and
  // its 1.8 pen reaches 0.6 and 21.4, still inside the picture; the letter is 22 * 6 / 10 = 13
  // pixels high.
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.8));
  p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
  QFont font = QGuiApplication::font();
  font.setBold(true);
  font.setPixelSize(size * 6 / 10);
  p.setFont(font);
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
  return QIcon(pixmap);
}

// A holder whose one button is made again when what it shows changes.
QWidget* supportHolder(const QString& name) {
  auto* holder = new QWidget;
  // The suffix keeps the holder's name apart from the plain one, which the rebuild methods give to
  // whichever button is shown. The holder has no parent yet; the layout it is added to adopts it.
  holder->setObjectName(name + QStringLiteral("-holder"));
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  return holder;
}

class SupportHairline final : public QWidget {
public:
  SupportHairline() { setFixedHeight(1); }

protected:
  // The colour is looked up at each paint, so a new theme needs a repaint and no stored state.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), HalvixContext::hv(this).border); }
};

class SupportRecordingDot final : public QWidget {
public:
  SupportRecordingDot() { setFixedSize(10, 10); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(HalvixContext::hv(this).alert);
    p.drawEllipse(rect());
  }
};

}  // namespace

void SupportScreen::registerRoute() {
  // The builder is found by the screen's name, not by its path. Each visit gets a new screen with
  // default parts, and so a new state and an empty conversation.
  AppRoutes::setScreenBuilder(QStringLiteral("SupportScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new SupportScreen; });
  support::SupportCallLauncher::registerRoute();
}

SupportScreen::SupportScreen(SupportScreenState::Parts parts, QWidget* parent)
    : QWidget(parent), m_state(new SupportScreenState(std::move(parts), this)) {
  // The state already exists here, made in the initialiser list, so the builders and callbacks
  // below can rely on m_state.
  setObjectName(QStringLiteral("support-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);

  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildAiDisclosure());

  m_body = new QStackedWidget;
  m_empty = new QLabel(t.text(tx::supportAiEmpty));
  m_empty->setObjectName(QStringLiteral("support-empty"));
  m_empty->setTextFormat(Qt::PlainText);
  m_empty->setWordWrap(true);
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setContentsMargins(32, 16, 32, 16);
  m_body->addWidget(m_empty);
  m_list = new SupportChatView;
  // The list keeps this callback for its whole life, so it holds a guarded pointer: a press that
  // comes after the state is gone does nothing.
  QPointer<SupportScreenState> state(m_state);
  m_list->onPlay = [state](int row) {
    if (state) state->play(row);
  };
  m_body->addWidget(m_list);
  column->addWidget(m_body, 1);
  column->addWidget(buildInputBar());

  // The four actions: speak replies, reply voice, help, call support.
  auto* speakHolder = supportHolder(QStringLiteral("support-speak-replies"));
  // This must stay the first action: rebuildActions finds the holder as entry 0 of m_actions and
  // puts the two speak buttons in it.
  m_actions << speakHolder;
  auto* voiceButton = new HalvixIconButton(HalvixIconButtonOptions{
      supportIcon("voice", 22, HalvixContext::hv(this).text), {}, [this] { openVoicePicker(); }, std::nullopt, false, 40,
      t.text(tx::supportReplyVoice)});
  voiceButton->setObjectName(QStringLiteral("support-reply-voice"));
  auto* helpButton = new HalvixIconButton(HalvixIconButtonOptions{
      supportQuestionIcon(22, HalvixContext::hv(this).text), {},
      [this] { fireAndForget(showHelpSheet(), QStringLiteral("support.help_sheet")); }, std::nullopt, false, 40,
      t.text(tx::supportHelpFaq)});
  helpButton->setObjectName(QStringLiteral("support-help"));
  auto* callButton = new HalvixIconButton(HalvixIconButtonOptions{
      supportIcon("call", 22, HalvixContext::hv(this).text), {}, [this] { startSupportCall(); }, std::nullopt, false, 40,
      t.text(tx::supportCallSupport)});
  callButton->setObjectName(QStringLiteral("support-call"));
  m_actions << voiceButton << helpButton << callButton;

  DashboardScaffoldOptions options;
  options.titleText = tx::supportTitle;
  options.currentRoute = kSupportRoute;
  options.body = page;
  options.actions = m_actions;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_scaffold);

  // The model is synced first, so the list already has its rows when it is brought to the front. A
  // busy state without lines still shows the list, because the waiting ring is a row of it; the
  // empty text needs both no lines and no work in progress.
  connect(m_state, &SupportScreenState::changed, this, [this] {
    m_list->chatModel()->sync(m_state->lines(), m_state->isBusy());
    m_body->setCurrentWidget(m_state->lines().isEmpty() && !m_state->isBusy() ? static_cast<QWidget*>(m_empty) : m_list);
    rebuildActions();
    rebuildInputBar();
  });
  connect(m_state, &SupportScreenState::scrollToEndRequested, m_list, &SupportChatView::scrollToEndAnimated);
  connect(m_state, &SupportScreenState::composerCleared, this, [this] {
    // Clearing would emit textChanged and send the empty text back to the state that asked for it.
    // With the signal blocked onInputChanged does not run, so the height is brought back to one
    // line by hand.
    const QSignalBlocker block(m_composer);
    m_composer->clear();
    syncComposerHeight();
  });
  connect(m_composer, &QPlainTextEdit::textChanged, this, [this] { onInputChanged(); });
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  // These labels got their text when they were built, so a language change has to set it again.
  // The tooltips and the composer's placeholder follow through restyle.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    const AppLocalizations& now = AppLocalizations::of(this);
    m_scaffold->setTitle(now.text(tx::supportTitle));
    m_empty->setText(now.text(tx::supportAiEmpty));
    m_disclosureText->setText(now.text(tx::supportAiDisclosure));
    m_recordingText->setText(now.text(tx::supportRecordingHint));
    restyle();
  });
  rebuildActions();
  rebuildInputBar();
}

// The state is a child and goes with the screen; its turn in flight ends
// without a trace.
SupportScreen::~SupportScreen() = default;

QWidget* SupportScreen::buildAiDisclosure() {
  auto* strip = new QWidget;
  strip->setObjectName(QStringLiteral("support-disclosure"));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(16, 8, 16, 8);
  auto* icon = new QLabel;
  icon->setFixedSize(18, 18);
  auto* text = new QLabel(AppLocalizations::of(this).text(tx::supportAiDisclosure));
  m_disclosureText = text;
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addWidget(text, 1);
  // The icon is a child of the strip, which is also the receiver here, so both raw pointers stay
  // valid as long as the callback can run. The Window colour shows only because the strip fills
  // its own background.
  HalvixContext::onThemeChanged(strip, [strip, icon] {
    const HalvixColors c = HalvixContext::hv(strip);
    icon->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/info.svg"), 18, c.info));
    strip->setAutoFillBackground(true);
    QPalette p = strip->palette();
    p.setColor(QPalette::Window, c.surfaceAlt);
    strip->setPalette(p);
  });
  return strip;
}

QWidget* SupportScreen::buildInputBar() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("support-input-bar"));
  auto* column = new QVBoxLayout(bar);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new SupportHairline);

  m_recordingLine = new QWidget;
  m_recordingLine->setObjectName(QStringLiteral("support-recording-line"));
  auto* recRow = new QHBoxLayout(m_recordingLine);
  recRow->setContentsMargins(16, 6, 16, 0);
  recRow->addWidget(new SupportRecordingDot, 0, Qt::AlignVCenter);
  auto* recText = new QLabel(t.text(tx::supportRecordingHint));
  m_recordingText = recText;
  recText->setTextFormat(Qt::PlainText);
  recRow->addWidget(recText, 1);
  m_recordingLine->setVisible(false);
  column->addWidget(m_recordingLine);

  auto* inputs = new QWidget;
  m_inputRow = new QHBoxLayout(inputs);
  m_inputRow->setContentsMargins(12, 8, 12, 8);
  m_inputRow->setSpacing(8);
  // The microphone holder must stay item 0 of the row, where rebuildInputBar looks for it.
  // Aligning it to the bottom, like the send button, keeps it level with the last line as the
  // composer grows.
  m_inputRow->addWidget(supportHolder(QStringLiteral("support-mic")), 0, Qt::AlignBottom);
  m_composer = new QPlainTextEdit;
  m_composer->setObjectName(QStringLiteral("support-composer-field"));
  // Tab moves to the next control instead of typing a tab into the message.
  m_composer->setTabChangesFocus(true);
  m_composer->setPlaceholderText(t.text(tx::supportComposerHint));
  m_composer->setAccessibleName(t.text(tx::supportComposerHint));
  m_inputRow->addWidget(m_composer, 1);
  m_send = new HalvixIconButton(HalvixIconButtonOptions{
      supportIcon("send", 22, HalvixContext::hv(this).primary), {},
      [this] {
        // The keyboard stays in the field for the next message; the button hides while it sends.
        m_composer->setFocus(Qt::OtherFocusReason);
        fireAndForget(m_state->send(), QStringLiteral("support.send"));
      },
      std::nullopt, false, supportButtonSize, AppLocalizations::of(this).text(tx::commonSend)});
  m_send->setObjectName(QStringLiteral("support-send"));
  m_inputRow->addWidget(m_send, 0, Qt::AlignBottom);
  m_sendSpinner = new HalvixSpinner(20);
  m_sendSpinner->setObjectName(QStringLiteral("support-send-spinner"));
  m_inputRow->addWidget(m_sendSpinner, 0, Qt::AlignBottom);
  column->addWidget(inputs);
  // The field would otherwise keep its default height until the first edit.
  syncComposerHeight();
  return bar;
}

void SupportScreen::restyle() {
  // The cached bubble pictures hold the old colours and the heights may no longer fit; both are
  // dropped before the repaint is asked for, so that it makes them again.
  m_list->chatDelegate()->clearSizes();
  m_list->viewport()->update();
  // The icons are painted in the theme's colours and the tooltips are in
  // the language: the buttons are made again; the old ones go once the
  // restyling is over.
  for (QPointer<HalvixIconButton>* button : {&m_speak, &m_speakOff, &m_mic, &m_micSend}) {
    if (*button) {
      (*button)->hide();
      (*button)->deleteLater();
    }
    *button = nullptr;
  }
  // The pointers were set to null by hand because deleteLater leaves the old buttons alive until
  // the event loop runs. Left alone, they would still look valid here and the two calls would
  // reuse buttons about to go.
  rebuildActions();
  rebuildInputBar();
}

void SupportScreen::rebuildActions() {
  const AppLocalizations& t = AppLocalizations::of(this);
  QWidget* holder = m_actions.value(0);
  if (!holder) return;
  const HalvixColors c = HalvixContext::hv(this);
  if (!m_speak) {
    // Two buttons, one shown: a button is never deleted from its own click.
    m_speak = new HalvixIconButton(HalvixIconButtonOptions{supportIcon("speaker", 22, c.text), {},
                                                           [this] { m_state->toggleSpeakReplies(); }, std::nullopt,
                                                           false, 40, t.text(tx::supportStopReadingAloud)});
    m_speakOff = new HalvixIconButton(HalvixIconButtonOptions{supportIcon("speaker-off", 22, c.text), {},
                                                              [this] { m_state->toggleSpeakReplies(); }, std::nullopt,
                                                              false, 40, t.text(tx::supportReadRepliesAloud)});
    // The layout gives the buttons their parent, and this has to come before setVisible: a widget
    // without a parent would open as a window of its own.
    holder->layout()->addWidget(m_speak);
    holder->layout()->addWidget(m_speakOff);
  }
  const bool on = m_state->speaksReplies();
  m_speak->setVisible(on);
  m_speakOff->setVisible(!on);
  // The plain name goes to the button that is shown, and the hidden one gets a suffix. Finding
  // "support-speak-replies" thus gives the visible button in both states.
  m_speak->setObjectName(on ? QStringLiteral("support-speak-replies") : QStringLiteral("support-speak-replies-on"));
  m_speakOff->setObjectName(on ? QStringLiteral("support-speak-replies-off") : QStringLiteral("support-speak-replies"));
}

// Chooses what the bar offers from three flags of the state. With the microphone on offer, its
// holder shows the record button, or the alert-coloured send button while recording, and the text
// send button and its spinner are hidden. Without it, the send button shows when idle and the
// spinner when busy. Being busy also disables both microphone buttons, so no recording is started
// or sent from them during a turn.
void SupportScreen::rebuildInputBar() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool recording = m_state->isRecording();
  const bool busy = m_state->isBusy();
  const bool mic = m_state->showsMicrophone();
  m_recordingLine->setVisible(recording);
  m_composer->setEnabled(!recording);
  m_composer->setPlaceholderText(recording ? t.text(tx::supportComposerRecordingHint) : t.text(tx::supportComposerHint));

  QWidget* holder = m_inputRow->itemAt(0)->widget();
  if (!m_mic) {
    const HalvixColors c = HalvixContext::hv(this);
    // Both buttons run the same call; the state decides whether it starts a recording or ends one.
    // Since a click only swaps which button is visible, the clicked button outlives its own
    // handler.
    const auto toggle = [this] { fireAndForget(m_state->toggleVoice(), QStringLiteral("support.voice")); };
    m_mic = new HalvixIconButton(HalvixIconButtonOptions{supportIcon("mic", 22, c.text), {}, toggle, std::nullopt, false,
                                                         supportButtonSize, t.text(tx::supportRecordVoiceMessage)});
    m_micSend = new HalvixIconButton(HalvixIconButtonOptions{supportIcon("send", 22, c.alert), {}, toggle, std::nullopt,
                                                             false, supportButtonSize, t.text(tx::supportSendVoiceMessage)});
    holder->layout()->addWidget(m_mic);
    holder->layout()->addWidget(m_micSend);
  }
  m_mic->setVisible(!recording);
  m_micSend->setVisible(recording);
  m_mic->setObjectName(recording ? QStringLiteral("support-mic-idle") : QStringLiteral("support-mic"));
  m_micSend->setObjectName(recording ? QStringLiteral("support-mic") : QStringLiteral("support-mic-recording"));
  // Hidden, not removed, while there is text: its state stays.
  holder->setVisible(mic);
  m_mic->setEnabled(!busy);
  m_micSend->setEnabled(!busy);
  m_send->setVisible(!mic && !busy);
  m_sendSpinner->setVisible(!mic && busy);
}

void SupportScreen::onInputChanged() {
  // The state must have the new text before rebuildInputBar asks it whether to offer the
  // microphone or the send button.
  m_state->setComposerText(m_composer->toPlainText());
  syncComposerHeight();
  rebuildInputBar();
}

void SupportScreen::syncComposerHeight() {
  // One to five lines; longer text scrolls inside.
  const QFontMetrics metrics(m_composer->font());
  // Counts laid-out lines, not paragraphs: two short paragraphs and one wrapped over two lines
  // give 4. A block without a layout, or with no lines in it yet, counts as 1. With a line spacing
  // of 17, a frame of 1 and a margin of 4, four lines come to 4 * 17 + 2 + 8 = 78 pixels; seven
  // lines are held at five, 95 pixels.
  int lines = 0;
  for (QTextBlock block = m_composer->document()->begin(); block.isValid(); block = block.next())
    lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
  lines = std::clamp(lines, 1, 5);
  const int frame = 2 * m_composer->frameWidth() + static_cast<int>(m_composer->document()->documentMargin() * 2);
  m_composer->setFixedHeight(lines * metrics.lineSpacing() + frame);
}

void SupportScreen::openVoicePicker() {
  PageOpener::screen(this, QStringLiteral("TtsVoicePickerScreen"), QStringLiteral("TtsVoicePickerScreen"));
}

// Used by the call button and by the help sheet's answer. The task is started and not awaited, so
// the page stays usable meanwhile.
void SupportScreen::startSupportCall() { fireAndForget(support::SupportCall::start(), QStringLiteral("support.call")); }

QCoro::Task<> SupportScreen::showHelpSheet() {
  // The sheet also ends while the page is being torn down: then it chose no
  // call, and the half-destroyed page is never looked at as a SupportScreen.
  const QPointer<QObject> alive(this);
  // The coroutine is suspended while the sheet is open, and the page may be gone when it resumes.
  // The pointer is therefore checked before any member is used.
  const bool call = co_await SupportHelpSheet::show(this);
  if (call && alive) startSupportCall();
}
