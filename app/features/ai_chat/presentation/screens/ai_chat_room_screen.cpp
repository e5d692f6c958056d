/*
 * Builds the chat room's widgets and ties them to an AiChatRoomController, which keeps the state.
 * User input goes to the controller through callbacks, with its coroutines started by
 * fireAndForget(); its signals come back and apply() copies the state into the widgets. The ports
 * handed to the controller let it ask this screen for dialogs, the model picker, voice and page
 * changes without knowing widgets. The chat column, the sidebar and the scrim share one body
 * widget without a layout, so place() sets their geometry by hand after a resize, a drawer change
 * or an apply(). Colours and fixed texts are set apart from the state, in restyle() and
 * applyTexts(), so that a rebuild can renew them on the same widgets.
 */
#include "features/ai_chat/presentation/screens/ai_chat_room_screen.h"

#include "features/voice_ai/presentation/screens/voice_chat_overlay.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/services/ai_chat/composer_attachment.h"
#include "core/services/ai_chat/ai_reply_text.h"
#include "core/services/ai_platform/ai_credit_gate.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/hv_connection_banner.h"
#include "core/shared/widgets/hv_conversation_header.h"
#include "core/shared/widgets/messages_loading_skeletons.h"
#include "core/widgets/ai/ai_answer_reading.h"
#include "core/widgets/ai/ai_chat_composer.h"
#include "core/widgets/ai/ai_credit_gate_banner.h"
#include "core/widgets/ai/ai_model_picker_sheet.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/page_opener.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/ai_chat/presentation/widgets/ai_chat_attachment_picker.h"
#include "features/ai_chat/presentation/widgets/ai_chat_sidebar.h"
#include "features/ai_chat/presentation/widgets/ai_transcript_view.h"
#include "features/messages/data/forward_payload.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"
#include "l10n/keys/settings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

// The key becomes the object name, by which the widget can be found. The look is not set here:
// restyle() gives these buttons their colours once they are stored in members.
QPushButton* flatButton(const QString& key, QWidget* parent = nullptr) {
  auto* b = new QPushButton(parent);
  b->setObjectName(key);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// PlainText matters because some of these labels show user data, such as a chat title in the
// delete question. QLabel's automatic format would render a title like "<b>x</b>" as markup.
QLabel* plainLabel(const QString& key = {}) {
  auto* l = new QLabel;
  l->setTextFormat(Qt::PlainText);
  if (!key.isEmpty()) l->setObjectName(key);
  return l;
}

// Presses the confirm button of the dialog that holds `content`.
void confirmDialogOf(QWidget* content) {
  // The button is not an ancestor of the content, so the walk first climbs to the dialog and then
  // searches down from it. It ends at the nearest dialog, with or without a confirm button, so an
  // outer dialog is not confirmed by mistake. Without a dialog above, nothing happens.
  for (QWidget* up = content->parentWidget(); up; up = up->parentWidget()) {
    if (up->objectName() != u"halvix-dialog") continue;
    if (auto* confirm = up->findChild<HalvixButton*>(QStringLiteral("halvix-dialog-confirm"))) confirm->activate();
    return;
  }
}

}  // namespace

void AiChatRoomScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("AiChatRoomScreen"), [](const RouteTarget& target, Route&) -> QWidget* {
    // A text handed in (a relayed message to talk over) waits in the composer, unsent.
    const QString initialText = target.input && target.input->typeId() == QMetaType::QString ? target.input->toString()
                                                                                           : QString();
    // Input of another type than QString has become an empty text above instead of being
    // converted. Arguments that are no map likewise turn into an empty map here.
    return new AiChatRoomScreen(target.settings.arguments.toMap(), initialText);
  });
}

// The order matters: the ports come first because the controller takes them, then the controller
// because the widgets' callbacks use it, then the widgets and connections. restyle() and apply()
// fill the finished widgets with the initial loading state, and start() comes last so that its
// first changes find everything connected.
AiChatRoomScreen::AiChatRoomScreen(QVariantMap routeArguments, QString initialText,
                                   std::optional<AiChatRoomPorts> ports, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ai-chat-room-screen"));
  AiChatRoomPorts p = screenPorts();
  if (ports) {
    // The given ports win; the screen keeps the drawer and focus it owns and fills what is left open.
    AiChatRoomPorts given = *ports;
    given.closeDrawer = p.closeDrawer;
    given.focusComposer = p.focusComposer;
    // Ports not named in this block stay as the caller gave them. With a null voice, for example,
    // voiceAvailable() is false and apply() tells the composer that no live conversation is
    // available.
    if (!given.showModelPicker) given.showModelPicker = p.showModelPicker;
    if (!given.askRename) given.askRename = p.askRename;
    if (!given.askDelete) given.askDelete = p.askDelete;
    if (!given.pickAttachments) given.pickAttachments = p.pickAttachments;
    p = std::move(given);
  }
  m_controller = new AiChatRoomController(std::move(routeArguments), std::move(initialText), std::move(p), this);

  m_body = new QWidget;
  m_body->setObjectName(QStringLiteral("ai-chat-body"));
  // m_body has no layout, so its resize events have to be caught in eventFilter() to call place();
  // otherwise the chat and the sidebar would keep their old sizes.
  m_body->installEventFilter(this);
  m_chat = new QWidget(m_body);
  auto* column = new QVBoxLayout(m_chat);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The host keeps the header's place at the top of the column while buildHeader() swaps the
  // header inside it.
  m_headerHost = new QWidget;
  m_headerLayout = new QVBoxLayout(m_headerHost);
  m_headerLayout->setContentsMargins(0, 0, 0, 0);
  m_pill = new QToolButton;
  m_pill->setObjectName(QStringLiteral("ai-credits-pill"));
  m_pill->setCursor(Qt::PointingHandCursor);
  m_pill->setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(m_pill, &QToolButton::clicked, this, [this] { m_controller->openUsage(); });
  m_pill->setContextMenuPolicy(Qt::CustomContextMenu);
  // A context click on the pill reloads the credits without leaving the room. While a load is
  // running, the click does nothing.
  connect(m_pill, &QToolButton::customContextMenuRequested, this, [this] {
    if (!m_controller->creditsLoading()) fireAndForget(m_controller->loadCredits(), QStringLiteral("ai_chat.credits"));
  });
  column->addWidget(m_headerHost);
  // Local-only and offline work only: the room tells of no reconnect.
  column->addWidget(new HvConnectionBanner(false));

  m_stack = new QStackedWidget;
  m_skeleton = new AiChatLoadingSkeleton;
  m_failed = buildResumeFailed();
  m_hero = buildHero();
  m_model = new AiTranscriptModel(this);
  AiTranscriptLook look;
  // These functions are kept by the transcript and ask the controller anew on each call, so
  // nothing has to be pushed to them when playback or the busy state changes. The QPointer makes
  // them answer with neutral values once the screen is gone.
  QPointer<AiChatRoomScreen> self(this);
  look.caption = [self](const ChatMessage& m) {
    return self ? AiChatRoomController::providerCaption(AppLocalizations::of(self.data()), m) : QString();
  };
  look.isPlaying = [self](const QString& id) { return self && self->m_controller->playingId() == id; };
  look.busy = [self] { return self && self->m_controller->isBusy(); };
  look.actionLabel = [self](AiMessageAction action) {
    if (!self) return QString();
    const AppLocalizations& t = AppLocalizations::of(self.data());
    switch (action) {
      case AiMessageAction::edit: return t.text(tx::msgActionEdit);
      case AiMessageAction::copy: return t.text(tx::msgActionCopy);
      case AiMessageAction::regenerate:
        // After a reply that stopped early, the same button asks it again.
        return self->m_controller->lastReplyIncomplete() ? t.text(tx::msgRetry) : t.text(tx::msgRegenerate);
    }
    return QString();
  };
  look.audioLabel = [self] { return self ? AppLocalizations::of(self.data()).text(tx::msgAudioMessage) : QString(); };
  look.transcriptLabel = [self](const QString& text) {
    // The words keep their own reading direction inside the label's.
    const QString isolated = QChar(0x2068) + text + QChar(0x2069);
    return self ? AppLocalizations::of(self.data()).text(tx::msgTranscript, isolated) : isolated;
  };
  m_transcript = new AiTranscriptView(m_model, look);
  connect(m_transcript, &AiTranscriptView::stickChanged, this, [this](bool bottom) { m_controller->setStickToBottom(bottom); });
  connect(m_transcript, &AiTranscriptView::playPressed, this, [this](int row) {
    const ChatMessage& m = m_model->message(row);
    // The id is built from the room and the row: row 3 of room "r7" gives "r7_3". When the
    // controller names that id as playing, the press stops it; otherwise it starts this row's
    // audio, with an empty string when the message carries none.
    const QString id = m_model->roomId() + u'_' + QString::number(row);
    if (m_controller->playingId() == id)
      fireAndForget(m_controller->stopAudio(), QStringLiteral("ai_chat.play_audio"));
    else
      fireAndForget(m_controller->playAudio(m.voiceBase64.value_or(QString()), id), QStringLiteral("ai_chat.play_audio"));
  });
  connect(m_transcript, &AiTranscriptView::contextMenuAsked, this, &AiChatRoomScreen::showMessageMenu);
  connect(m_transcript, &AiTranscriptView::actionPressed, this, [this](int row, AiMessageAction action) {
    const std::optional<ChatRoom>& room = m_controller->room();
    // The row comes from the model, which gets most changes through a queued apply() and so can
    // lag behind the controller's room. It is checked against the current messages before it is
    // used as an index.
    if (!room || row < 0 || row >= room->messages.size()) return;
    switch (action) {
      case AiMessageAction::edit: m_controller->editUser(row); break;
      case AiMessageAction::copy: m_controller->copyMessage(room->messages[row].text.trimmed()); break;
      case AiMessageAction::regenerate: fireAndForget(m_controller->regenerate(), QStringLiteral("ai_chat.send")); break;
    }
  });
  // The order of the pages has no meaning; apply() chooses the visible one by its pointer.
  m_stack->addWidget(m_skeleton);
  m_stack->addWidget(m_failed);
  m_stack->addWidget(m_hero);
  m_stack->addWidget(m_transcript);
  column->addWidget(m_stack, 1);

  m_thinking = plainLabel(QStringLiteral("ai-chat-thinking"));
  m_thinking->setAlignment(Qt::AlignCenter);
  column->addWidget(m_thinking);
  m_banner = new AiCreditGateBanner;
  m_banner->setObjectName(QStringLiteral("ai-chat-credit-banner"));
  column->addWidget(m_banner);

  AiChatComposerActions composer;
  composer.textChanged = [this](const QString& text) { m_controller->setComposerText(text); };
  composer.send = [this] { fireAndForget(m_controller->sendText(), QStringLiteral("ai_chat.send")); };
  composer.chooseModel = [this] { fireAndForget(m_controller->pickModel(), QStringLiteral("ai_chat.pick_model")); };
  composer.attach = [this] { fireAndForget(m_controller->pickAttachment(), QStringLiteral("ai_chat.attach")); };
  composer.removeAttachment = [this](int index) { m_controller->removeAttachment(index); };
  composer.liveConversation = [this] { fireAndForget(m_controller->openConversation(), QStringLiteral("ai_chat.voice")); };
  m_composer = new AiChatComposer(std::move(composer));
  // This is the way back from textChanged: a text the controller announces is put into the field
  // at once, without waiting for the next apply().
  connect(m_controller, &AiChatRoomController::composerTextChanged, this,
          [this](const QString& text) { m_composer->setText(text); });
  column->addWidget(m_composer);

  AiChatSidebarActions actions;
  actions.queryChanged = [this](const QString& q) { m_controller->setQuery(q); };
  actions.newChat = [this] { m_controller->newChatFromSidebar(); };
  actions.open = [this](const QString& id) { fireAndForget(m_controller->openRoom(id), QStringLiteral("ai_chat.open")); };
  actions.rename = [this](const AiConversation& i) {
    fireAndForget(m_controller->renameRoom(i), QStringLiteral("ai_chat.rename"));
  };
  actions.remove = [this](const AiConversation& i) {
    fireAndForget(m_controller->deleteRoom(i), QStringLiteral("ai_chat.delete"));
  };
  actions.togglePin = [this](const QString& id) { m_controller->togglePinRoom(id); };
  actions.openSettings = [this] { m_controller->openSettings(); };
  // The scrim and the sidebar are children of the body, not of the chat column, so on a narrow
  // window they can lie over the whole chat, header and composer included.
  m_scrim = new QWidget(m_body);
  m_scrim->setObjectName(QStringLiteral("ai-chat-drawer-scrim"));
  m_scrim->installEventFilter(this);
  m_scrim->hide();
  m_sidebar = new AiChatSidebar(std::move(actions), m_body);

  DashboardScaffoldOptions options;
  // Title, back and home are in the room's own header from buildHeader(), so the frame gets an
  // empty title widget and no back button.
  options.titleWidget = new QWidget;
  options.currentRoute = QString::fromLatin1(routeName);
  options.body = m_body;
  options.hideBack = true;
  options.hideBottomNav = true;
  auto* frame = new DashboardScaffold(std::move(options), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);

  // Several changes in one turn of the event loop lead to a single apply(). The flag is cleared
  // before apply() runs, so a change raised during it queues another pass instead of being lost.
  // With the screen as the timer's context, a pending pass is dropped when the screen is
  // destroyed.
  connect(m_controller, &AiChatRoomController::changed, this, [this] {
    if (m_applyQueued) return;
    m_applyQueued = true;
    QTimer::singleShot(0, this, [this] {
      m_applyQueued = false;
      apply();
    });
  });
  // A streamed reply raises this signal for its growing text, so just the transcript's model is
  // updated, at once. The header, sidebar, composer and pill are left alone.
  connect(m_controller, &AiChatRoomController::lastRowChanged, this, [this] {
    const std::optional<ChatRoom>& room = m_controller->room();
    if (room) m_model->setMessages(room->messages, room->id);
  });
  // Scrolling waits for the event loop because changed() also reaches the model through a queued
  // apply(). Scrolled at once, the view could stop at the old last row.
  connect(m_controller, &AiChatRoomController::scrollRequested, this, [this](bool) {
    QTimer::singleShot(0, m_transcript, [this] { m_transcript->scrollToEnd(); });
  });
  // The credit gate is shared by the whole app and is not part of the controller's state, so
  // changed() does not have to follow when it flips. The banner and the composer's hint depend on
  // it.
  connect(&AiCreditGate::instance(), &AiCreditGate::exhaustedChanged, this, [this] { apply(); });
  // The header gets its texts, tooltips included, when it is made. Clearing the shape makes
  // buildHeader() create a new one even though title, back button and width may be the same as
  // before.
  new QueuedRebuild(this, [this] {
    m_headerShape.clear();
    restyle();
    apply();
  });
  restyle();
  apply();
  fireAndForget(m_controller->start(), QStringLiteral("ai_chat.start"));
}

// The controller is a child and is deleted after this body has run. Disposing it first lets
// coroutines that are still waiting see that the screen is closing before the widgets go.
AiChatRoomScreen::~AiChatRoomScreen() { m_controller->dispose(); }

namespace {

// The room's live conversation: realtime voice over the room's window, and
// the voice chat there when realtime voice is not available.
class RoomVoicePort final : public AiChatVoicePort {
public:
  // The port is held by a shared pointer and does not own the screen, so it watches it through a
  // QPointer. Once the screen is gone, both conversations answer with a default outcome instead of
  // opening over a dead parent.
  explicit RoomVoicePort(QWidget* screen) : m_screen(screen) {}
  QCoro::Task<RealtimeOutcome> openRealtime(RealtimeConversationRequest request) override {
    if (!m_screen) co_return RealtimeOutcome{};
    RealtimeOutcome outcome = co_await RealtimeConversationScreen::show(m_screen.data(), std::move(request));
    co_return outcome;
  }
  QCoro::Task<VoiceChatOutcome> openVoiceChat(std::optional<QString> chatRoomId) override {
    if (!m_screen) co_return VoiceChatOutcome{};
    VoiceChatOutcome outcome = co_await VoiceChatOverlay::open(m_screen.data(), std::move(chatRoomId));
    co_return outcome;
  }

private:
  QPointer<QWidget> m_screen;
};

}  // namespace

// Starts from the app-wide defaults and replaces those that need this screen as a parent or touch
// its widgets. It runs before the controller and the composer exist, so the lambdas may look up
// members when they are called, but must not read or copy them here.
AiChatRoomPorts AiChatRoomScreen::screenPorts() {
  AiChatRoomPorts p = AiChatRoomPorts::defaults();
  QPointer<AiChatRoomScreen> self(this);
  p.voice = std::make_shared<RoomVoicePort>(this);
  p.closeDrawer = [self] {
    if (self) self->closeDrawer();
  };
  p.focusComposer = [self] {
    if (self) self->m_composer->focusInput();
  };
  p.pickAttachments = [self]() { return AiChatAttachmentPicker::pick(self.data()); };
  // The credit pill leads to the AI usage page, as the AI hub's usage row does.
  p.openUsage = [self] {
    if (self) PageOpener::screen(self, QStringLiteral("AiUsageScreen"), QStringLiteral("/dashboard/ai-usage"));
  };
  p.openProviderPage = [self] {
    if (self) PageOpener::screen(self, QStringLiteral("AiProviderScreen"), QStringLiteral("AiProviderScreen"));
  };
  p.askRename = [self](QString title) -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    const AppLocalizations& t = AppLocalizations::of(self.data());
    HalvixTextFieldOptions options;
    options.hint = t.text(tx::msgChatNameHint);
    auto* field = new HalvixTextField(options);
    field->setObjectName(QStringLiteral("ai-chat-rename-field"));
    field->setText(title);
    // The answer is read from this shared string and not from the field, which lives inside the
    // dialog. It starts as the old title, so saving without typing returns that title unchanged.
    auto typed = std::make_shared<QString>(title);
    field->setOnChanged([typed](const QString& value) { *typed = value; });
    // The field has the focus with its text chosen, and Enter saves.
    if (auto* line = qobject_cast<QLineEdit*>(field->editor())) {
      // At this point the field is not yet inside a shown dialog, so focus and selection wait for
      // the event loop. The line edit is the timer's context, so nothing runs if it is destroyed
      // first.
      QTimer::singleShot(0, line, [line] {
        line->setFocus();
        line->selectAll();
      });
      QObject::connect(line, &QLineEdit::returnPressed, line, [line] { confirmDialogOf(line); });
    }
    // After this wait just the coroutine's own locals are read. The captured self belongs to the
    // lambda object in the controller's ports and not to the coroutine, so it must not be relied
    // on once the dialog has returned.
    const std::optional<bool> answer =
        co_await HalvixDialog::show<bool>(self, t.text(tx::msgRenameChatTitle), field, t.text(tx::commonSave), HalvixDialogOptions());
    // A dialog closed without an answer counts as Cancel, like an explicit no. A cleared field
    // that is saved comes back as an empty string, which is different from none.
    if (!answer || !*answer) co_return std::nullopt;
    co_return QString(*typed);
  };
  p.askDelete = [self](QString title) -> QCoro::Task<bool> {
    if (!self) co_return false;
    const AppLocalizations& t = AppLocalizations::of(self.data());
    QLabel* text = plainLabel();
    text->setWordWrap(true);
    text->setText(t.text(tx::msgDeleteChatConfirm, title));
    HalvixDialogOptions options;
    options.confirmVariant = HalvixButtonVariant::danger;
    const std::optional<bool> answer =
        co_await HalvixDialog::show<bool>(self, t.text(tx::msgDeleteChatTitle), text, t.text(tx::commonDelete), options);
    // Closing the dialog without an answer means no, so nothing is deleted unless the user
    // confirms.
    co_return answer.value_or(false);
  };
  p.showModelPicker = [self](QList<AiModelChoice> fixed,
                             QList<AiProviderGroup> groups) -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    // The argument order differs from the port's: the picker takes the provider groups first, the
    // port gets the fixed rows first.
    const std::optional<QString> answer = co_await showAiModelPicker(self, groups, fixed);
    co_return answer;
  };
  return p;
}

// Makes the page without words or colours. applyTexts() fills the text and the buttons, restyle()
// finds the icon by its object name, and apply() disables both buttons while a retry is running.
QWidget* AiChatRoomScreen::buildResumeFailed() {
  auto* w = new QWidget;
  auto* outer = new QVBoxLayout(w);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("ai-chat-resume-failed"));
  auto* l = new QVBoxLayout(box);
  l->setSpacing(12);
  auto* icon = plainLabel();
  icon->setAlignment(Qt::AlignCenter);
  icon->setObjectName(QStringLiteral("ai-chat-resume-icon"));
  m_failedText = plainLabel(QStringLiteral("ai-chat-resume-text"));
  m_failedText->setAlignment(Qt::AlignCenter);
  auto* buttons = new QHBoxLayout;
  m_retry = flatButton(QStringLiteral("ai-chat-resume-retry"));
  connect(m_retry, &QPushButton::clicked, this,
          [this] { fireAndForget(m_controller->retryResume(), QStringLiteral("ai_chat.resume")); });
  m_newChat = flatButton(QStringLiteral("ai-chat-resume-new-chat"));
  connect(m_newChat, &QPushButton::clicked, this, [this] { m_controller->newChatAfterFailedResume(); });
  buttons->addStretch();
  buttons->addWidget(m_retry);
  buttons->addWidget(m_newChat);
  buttons->addStretch();
  l->addWidget(icon);
  l->addWidget(m_failedText);
  l->addLayout(buttons);
  outer->addStretch();
  outer->addWidget(box);
  outer->addStretch();
  return w;
}

QWidget* AiChatRoomScreen::buildHero() {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("ai-chat-hero"));
  auto* l = new QVBoxLayout(w);
  l->setSpacing(10);
  auto* badge = plainLabel(QStringLiteral("ai-chat-hero-badge"));
  // The fixed 64 by 64 size goes with the 32 pixel corner radius in restyle(): half the side makes
  // the badge a circle.
  badge->setFixedSize(64, 64);
  badge->setAlignment(Qt::AlignCenter);
  badge->setText(QStringLiteral("✦"));
  m_heroTitle = plainLabel(QStringLiteral("ai-chat-hero-title"));
  m_heroTitle->setAlignment(Qt::AlignCenter);
  m_heroSubtitle = plainLabel(QStringLiteral("ai-chat-hero-subtitle"));
  m_heroSubtitle->setAlignment(Qt::AlignCenter);
  // The chips wrap on a narrow window rather than cut their words.
  auto* chipBox = new QWidget;
  chipBox->setObjectName(QStringLiteral("ai-chat-suggestions"));
  auto* chips = new HalvixFlowLayout(8, 8, chipBox);
  chips->setAlignment(Qt::AlignHCenter);
  // The number of chips has to match the list of suggestions in applyTexts(), which is indexed
  // once for each chip; a fourth chip would read past its end.
  for (int i = 0; i < 3; ++i) {
    QPushButton* chip = flatButton(QStringLiteral("ai-chat-suggestion-%1").arg(i));
    // The chip's text is read at the click, so what is sent is the suggestion in the language
    // shown at that moment.
    connect(chip, &QPushButton::clicked, this, [this, chip] {
      fireAndForget(m_controller->sendPreset(chip->text()), QStringLiteral("ai_chat.send"));
    });
    m_chips.append(chip);
    chips->addWidget(chip);
  }
  l->addStretch();
  l->addWidget(badge, 0, Qt::AlignHCenter);
  l->addWidget(m_heroTitle);
  l->addWidget(m_heroSubtitle);
  l->addWidget(chipBox);
  l->addStretch();
  return w;
}

// Runs on each apply() and place(), so it makes a new header just when something it shows has
// changed. The shape string holds title, back or toggle, and wide or narrow: a title "Chat" with a
// back button on a wide window gives "Chatbw", and narrowing it to "Chatbn" triggers a rebuild.
void AiChatRoomScreen::buildHeader() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool back = m_controller->showsBackButton();
  const QString title = m_controller->roomId() ? t.text(tx::msgTitleAiChatRoom) : t.text(tx::msgTitleNewAiChat);
  const QString shape = title + (back ? u'b' : u't') + (isWide() ? u'w' : u'n');
  if (shape == m_headerShape) return;
  m_headerShape = shape;
  // The pill is one widget reused by each header, so it is taken out before the old header is
  // deleted and would take it along. deleteLater() is needed because the header's own toggle can
  // lead here, through openDrawer() and place(), while its signal is still being handled.
  if (m_header) {
    m_headerLayout->removeWidget(m_header);
    m_pill->setParent(nullptr);
    m_header->deleteLater();
  }
  HvConversationHeaderOptions options;
  options.title = title;
  options.leading = back ? HvConversationHeaderLeading::back : HvConversationHeaderLeading::sidebarToggle;
  // On a wide window the sidebar is always in view, so there is nothing to toggle. A room with a
  // back button shows that instead.
  options.showSidebarToggle = !back && !isWide();
  QPointer<AiChatRoomScreen> self(this);
  options.onBack = [self] {
    if (!self) return;
    // The navigator is passed as a parameter and not captured: the lambda is a temporary that ends
    // with this statement, while the coroutine may run on and keeps its parameters in its own
    // frame. As a QPointer it is checked again before use.
    if (Navigator* nav = Navigator::of(self)) fireAndForget([](QPointer<Navigator> n) -> QCoro::Task<> {
        if (n) (void)co_await n->maybePop();
      }(nav), QStringLiteral("ai_chat.back"));
  };
  options.onToggleSidebar = [self] {
    if (self) self->openDrawer();
  };
  options.actions = {m_pill};
  options.onHome = [self] {
    if (self) self->m_controller->goHome();
  };
  options.homeTooltip = t.text(tx::msgHome);
  options.toggleTooltip = t.text(tx::msgSidebarToggleTooltip);
  m_header = new HvConversationHeader(options);
  m_headerLayout->addWidget(m_header);
}

// Sets the texts that depend on the language alone. Those that also depend on the state, such as
// the header's title, the composer's hints and the pill, are set in buildHeader() and apply().
void AiChatRoomScreen::applyTexts() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_failedText->setText(t.text(tx::msgAiRoomLoadFailed));
  m_retry->setText(QStringLiteral("↻  ") + t.text(tx::msgRetry));
  m_newChat->setText(t.text(tx::settingsAiChatSidebarNewChat));
  m_heroTitle->setText(t.text(tx::msgAskHalvixAi));
  m_heroSubtitle->setText(t.text(tx::msgYourHomeAssistant));
  const QStringList suggestions = {t.text(tx::msgSuggestTurnOnLivingRoom), t.text(tx::msgSuggestTurnEverythingOff),
                                   t.text(tx::msgSuggestIsKitchenPlugOn)};
  for (int i = 0; i < m_chips.size(); ++i) m_chips[i]->setText(suggestions[i]);
  m_thinking->setText(t.text(tx::msgAiIsThinking));
  m_sidebar->retranslate();
}

// The theme's colours are written into style sheet strings and do not follow a theme change by
// themselves, so this has to run again for each rebuild. It needs all the widgets of the
// constructor to exist.
void AiChatRoomScreen::restyle() {
  const HalvixColors c = hv(this);
  const QString button = QStringLiteral(
                             "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 14px;"
                             " padding: 6px 12px; } QPushButton:disabled { color: %4; }")
                             .arg(c.surface.name(), c.text.name(), c.border.name(), c.textMuted.name());
  for (QPushButton* b : {m_retry, m_newChat}) b->setStyleSheet(button);
  for (QPushButton* chip : m_chips) chip->setStyleSheet(button);
  m_heroTitle->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(c.text.name()));
  m_heroSubtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(c.textMuted.name()));
  m_failedText->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 800;").arg(c.text.name()));
  m_thinking->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.textMuted.name()));
  if (auto* badge = m_hero->findChild<QLabel*>(QStringLiteral("ai-chat-hero-badge")))
    badge->setStyleSheet(QStringLiteral("color: white; font-size: 28px; border-radius: 32px;"
                                        " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2);")
                             .arg(c.brandStart.name(), c.brandEnd.name()));
  // The icon is a pixmap drawn in the theme's muted colour at the current pixel ratio, so it is
  // drawn anew here with the other colours.
  if (auto* icon = m_failed->findChild<QLabel*>(QStringLiteral("ai-chat-resume-icon")))
    icon->setPixmap(HalvixGlyphs::svg(QStringLiteral("assets/icons/cloud-off.svg"), 40, c.textMuted, devicePixelRatioF()));
  // An alpha of 90 out of 255 darkens the chat by about 35 percent and leaves it visible behind
  // the drawer.
  m_scrim->setStyleSheet(QStringLiteral("background: rgba(0,0,0,90);"));
  // The selector by object name keeps the background on the body itself; a bare rule would also
  // reach its child widgets.
  m_body->setStyleSheet(QStringLiteral("#ai-chat-body { background: %1; }").arg(c.bg.name()));
  m_body->setAttribute(Qt::WA_StyledBackground, true);
  applyTexts();
}

// Copies the controller's whole state into the widgets and can be run at any time, as nothing
// depends on what changed. The model is filled first, since the page choice and the spoken reply
// below speak of the same messages.
void AiChatRoomScreen::apply() {
  AiChatRoomController& c = *m_controller;
  const AppLocalizations& t = AppLocalizations::of(this);
  buildHeader();
  const std::optional<ChatRoom>& room = c.room();
  if (room)
    m_model->setMessages(room->messages, room->id);
  else
    m_model->setMessages({}, QString());
  // A new reply is read out once, when it is complete: a streamed one at its
  // end, one that comes whole as it arrives. What a room held when it opened
  // is not news.
  const bool busy = c.isBusy();
  // Example: a room opens with 4 messages, so the count starts at 4 in silence. A question and a
  // streamed reply make 6, but nothing is read while the turn is busy; when it ends, 6 is more
  // than 4 and the reply is announced. A regenerated reply leaves the count at 6, and there
  // m_wasBusy shows that a turn has just ended.
  const QString roomId = room ? room->id : QString();
  const qsizetype count = room ? room->messages.size() : 0;
  if (c.isLoading()) {
    // The value -1 marks that no starting count is known. After loading, even the same room takes
    // its messages as the new start and does not read out an old reply.
    m_spokenCount = -1;
  } else if (roomId != m_spokenRoom || m_spokenCount < 0) {
    m_spokenRoom = roomId;
    m_spokenCount = count;
  } else if (!busy && (count > m_spokenCount || m_wasBusy)) {
    // User messages and replies that stopped early are not announced. The count moves on all the
    // same, so they are not taken for new in a later pass.
    if (count > 0 && room->messages.last().role == QLatin1String("assistant") && !room->messages.last().incomplete)
      HalvixAccessibility::announce(this, AiAnswerReading::plainText(AiReplyText::readable(room->messages.last().text)));
    m_spokenCount = count;
  }
  // Has to come after the check above, which compares this pass with the one before.
  m_wasBusy = busy;
  // The order of the cases decides: loading hides everything else, and a failed load comes before
  // the empty-room page, as there may be no room then either.
  QWidget* page = m_transcript;
  if (c.isLoading()) page = m_skeleton;
  else if (c.failedRoomId()) page = m_failed;
  else if (!room || room->messages.isEmpty()) page = m_hero;
  m_stack->setCurrentWidget(page);
  // Whether a row is playing or busy is asked through the look functions and is not in the model,
  // so a change of it alone needs this repaint.
  m_transcript->viewport()->update();
  m_retry->setEnabled(!c.isRetrying());
  m_newChat->setEnabled(!c.isRetrying());
  for (QPushButton* chip : m_chips) chip->setEnabled(!c.isBusy());
  m_thinking->setVisible(c.isBusy());
  const bool exhausted = AiCreditGate::instance().exhausted();
  m_banner->setVisible(exhausted);
  // One hint for the disabled composer of each reason.
  m_composer->setHints(t.text(tx::settingsAiChatComposerHint), exhausted ? t.text(tx::settingsAiChatComposerOutOfCredits) : t.text(tx::msgAiRoomLoadFailed));
  m_composer->setComposerEnabled(c.composerEnabled());
  m_composer->setModelLabel(c.engineLabelText());
  // Typing has already reached the controller through textChanged, so writing its text back does
  // not undo input made since the change was queued.
  m_composer->setText(c.composerText());
  m_composer->setCanSend(c.canSend());
  m_composer->setLiveAvailable(c.voiceAvailable());
  m_composer->setAttachments(c.pendingAttachments());

  // The pill.
  const HalvixColors colors = hv(this);
  // The starting colours are those of the normal and unlimited states; the other cases replace
  // them.
  QColor ink = colors.primary;
  QColor fill = colors.primarySoft;
  switch (c.creditsPillState()) {
    case AiCreditsPillState::loading:
      ink = colors.textMuted;
      fill = colors.surfaceAlt;
      break;
    case AiCreditsPillState::unknown:
      ink = colors.warning;
      fill = colors.surfaceAlt;
      break;
    case AiCreditsPillState::low:
      ink = colors.alert;
      // The alert colour at an alpha of 38 out of 255, about 15 percent, gives a pale fill behind
      // the full-strength text.
      fill = QColor(colors.alert.red(), colors.alert.green(), colors.alert.blue(), 38);
      break;
    case AiCreditsPillState::unlimited:
    case AiCreditsPillState::normal:
      break;
  }
  m_pill->setText(QStringLiteral("⚡ ") + c.creditsPillText());
  m_pill->setToolTip(c.creditsPillTooltip());
  // The fill needs HexArgb because the plain name() leaves out the alpha: the low state's 38
  // becomes the leading "26" in "#26rrggbb", without which the fill would be as strong as the text
  // and hide it.
  m_pill->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 13px;"
                                       " padding: 4px 10px; font-size: 12px; font-weight: 700; }")
                            .arg(ink.name(), fill.name(QColor::HexArgb)));

  // A new chat has no id yet and passes an empty string as the current room.
  m_sidebar->setConversations(c.sidebarConversations(), c.roomId().value_or(QString()));
  place();
}

// Lays out the body by hand: side by side from wideFrom on, and below that the chat over the full
// area with the sidebar as a drawer on top. The column is on the right for right-to-left
// languages.
void AiChatRoomScreen::place() {
  const QRect area = m_body->rect();
  const bool wide = area.width() >= wideFrom;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int w = AiChatSidebar::columnWidth;
  // QRect::right() is the last pixel inside, hence the + 1. With an area of 1000 and a column of
  // 300, right() is 999 and the column starts at 700, just where the 700 pixel wide chat ends.
  const QRect side = rtl ? QRect(area.right() - w + 1, 0, w, area.height()) : QRect(0, 0, w, area.height());
  if (wide) {
    // Widening the window drops the open state, so narrowing it again starts with the drawer
    // closed.
    m_drawerOpen = false;
    m_scrim->hide();
    m_sidebar->setGeometry(side);
    m_sidebar->show();
    m_chat->setGeometry(rtl ? QRect(0, 0, area.width() - w, area.height())
                            : QRect(w, 0, area.width() - w, area.height()));
  } else {
    m_chat->setGeometry(area);
    m_scrim->setGeometry(area);
    m_scrim->setVisible(m_drawerOpen);
    m_sidebar->setGeometry(side);
    m_sidebar->setVisible(m_drawerOpen);
    if (m_drawerOpen) {
      // The scrim is raised first and the sidebar after it, which leaves the sidebar on top, the
      // scrim below it and the chat at the bottom.
      m_scrim->raise();
      m_sidebar->raise();
    }
  }
  // A resize may have crossed the wide limit, which decides whether the header shows the sidebar
  // toggle. Otherwise the shape is unchanged and this returns at once.
  buildHeader();
}

void AiChatRoomScreen::openDrawer() {
  if (isWide()) return;
  m_drawerOpen = true;
  place();
}

// The controller can call this through its port at any width, so a drawer that is not open is
// simply left as it is.
void AiChatRoomScreen::closeDrawer() {
  if (!m_drawerOpen) return;
  m_drawerOpen = false;
  place();
}

// Just reacts to the two events and does not consume them. The scrim covers the chat while the
// drawer is open, so a click beside the drawer lands there and closes it instead of pressing
// something in the chat.
bool AiChatRoomScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_body && event->type() == QEvent::Resize) place();
  if (watched == m_scrim && event->type() == QEvent::MouseButtonRelease) closeDrawer();
  return QWidget::eventFilter(watched, event);
}

// Offers to copy a message; a row outside the current room or a message of blanks gets no menu.
void AiChatRoomScreen::showMessageMenu(int row, const QPoint& globalPos) {
  const std::optional<ChatRoom>& room = m_controller->room();
  if (!room || row < 0 || row >= room->messages.size()) return;
  const QString text = room->messages[row].text.trimmed();
  if (text.isEmpty()) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool user = room->messages[row].role == u"user";
  // The text alone, or the whole message with who said it.
  const QString whole = formatWholeMessageCopy(text, user ? t.text(tx::msgSenderYou) : t.text(tx::msgSenderAi), QString());
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("ai-chat-message-menu"));
  QAction* copyText = menu.addAction(t.text(tx::msgActionCopyText));
  QAction* copyWhole = menu.addAction(t.text(tx::msgActionCopyMessage));
  // exec() runs its own event loop, in which the room can change or be replaced. Both texts were
  // therefore copied before it, and the reference to the room is not used afterwards. A dismissed
  // menu returns null, which matches neither action.
  QAction* chosen = menu.exec(globalPos);
  if (chosen == copyText) m_controller->copyMessage(text);
  else if (chosen == copyWhole) m_controller->copyMessage(whole);
}
