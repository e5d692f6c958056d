/*
 * Shows one relay thread with its voice clips and a reply field. RelayConversationView picks the
 * thread's messages from the shared inbox and draws them again when the inbox changes, while the
 * one composer it made at the start is kept, so a half-typed reply survives. The last received
 * message decides whom and what the composer answers and what the Ask my AI button seeds. Replies
 * go out through the controller and their result comes back as a banner, and a voice bubble's play
 * button fetches its clip on the first press and reuses the file afterwards.
 */
#include "features/agent_relay/presentation/widgets/relay_conversation_view.h"

#include "core/config/app_paths.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/private_files.h"
#include "core/shared/services/peer_fetch.h"
#include "core/widgets/pages/page_opener.h"
#include "features/agent_relay/presentation/controller/agent_relay_controller.h"
#include "features/agent_relay/presentation/widgets/relay_ui.h"
#include "features/agent_relay/services/agent_relay_inbox.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/msg.h"
#include "platform/media_player.h"

#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QVBoxLayout>

// ---- play button ----

namespace {

// 16 MiB, or 16,777,216 bytes, set as the limit on the clip's body.
constexpr qint64 kRelayClipMaxBytes = 16 * 1024 * 1024;
using RelayClip = std::unique_ptr<QTemporaryFile>;

// The clip another user's message names, fetched through the peer check
// into a file of its own in the app's private cache; none when the address
// is refused or the clip does not come.
QCoro::Task<RelayClip> fetchRelayClip(QUrl source) {
  PeerFetchOptions options;
  options.headLimit = Millis(15000);
  options.idleLimit = Millis(15000);
  options.maxBodyBytes = kRelayClipMaxBytes;
  PeerAnswer answer;
  try {
    // The limits above hold for this request, and a transport error ends in the same empty pointer
    // as the failures further down, so callers have one thing to test.
    answer = co_await PeerFetch::get(source, std::move(options));
  } catch (const HttpTransportError&) {
    // Refused, unreachable or too large: the button stays as it was.
    co_return RelayClip();
  }
  if (answer.status != 200 || answer.body.isEmpty()) co_return RelayClip();
  const QString folder = QDir(AppPaths::cacheDir()).filePath(QStringLiteral("relay_voice"));
  if (!QDir().mkpath(folder)) co_return RelayClip();
  // Done before the clip is created, so the folder's permissions are set by the time there is
  // something in it.
  PrivateFiles::tightenFolder(folder);
  // A name of its own, created exclusively: nothing can be planted in its place.
  auto file = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("clip_XXXXXX")));
  // write can take fewer bytes than it was given, and buffered data can still fail on flush; in
  // either case the temporary file is removed when the pointer goes out of scope.
  if (!file->open() || file->write(answer.body) != answer.body.size() || !file->flush()) co_return RelayClip();
  // Closing keeps the file on disk under its name for the player. QTemporaryFile deletes it when
  // the object is destroyed, so whoever holds the RelayClip decides how long it lasts.
  file->close();
  co_return file;
}

}  // namespace

// Whether the reference can be played is decided here once. The check reads the member m_audioRef,
// because the parameter has been moved from, so m_audioRef must be declared before m_playable.
RelayVoicePlayButton::RelayVoicePlayButton(std::optional<QString> audioRef, QWidget* parent)
    : QWidget(parent), m_audioRef(std::move(audioRef)), m_playable(RelayUi::playableAudio(m_audioRef)) {
  setObjectName(QStringLiteral("relay-play"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

RelayVoicePlayButton::~RelayVoicePlayButton() = default;

// Replaces the icon button to match m_playing and m_playable. This can run from inside the old
// button's own press, by way of toggle, so that button is hidden and deleted later instead of at
// once.
void RelayVoicePlayButton::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_button) {
    layout()->removeWidget(m_button);
    m_button->hide();
    m_button->deleteLater();
  }
  HalvixIconButtonOptions options;
  options.asset = m_playing ? QStringLiteral("assets/icons/pause.svg") : QStringLiteral("assets/icons/play.svg");
  options.tooltip = m_playing ? t.text(tx::msgPause) : t.text(tx::msgPlay);
  options.color = m_playable ? c.primary : c.textMuted;
  options.size = 32;
  QPointer<RelayVoicePlayButton> self(this);
  // An unplayable clip gets a muted, disabled button with no handler.
  if (m_playable)
    options.onPressed = [self] {
      if (self) self->toggle();
    };
  auto* button = new HalvixIconButton(options);
  button->setObjectName(QStringLiteral("relay-play-button"));
  button->setEnabled(m_playable);
  m_button = button;
  layout()->addWidget(button);
}

void RelayVoicePlayButton::toggle() {
  // m_fetching drops presses made while the clip is on its way, so one button does not fetch it
  // twice.
  if (!m_playable || !m_audioRef || m_fetching) return;
  if (m_playing) {
    // The player and the clip are kept, so the next press needs no new fetch.
    if (m_player) m_player->pause();
    m_playing = false;
    rebuild();
    return;
  }
  const QUrl url(m_audioRef->trimmed());
  // Set before the task starts and only when there is something to fetch; with a clip at hand it
  // stays false.
  m_fetching = !m_clip;
  // The lambda object is gone before the task ends, so the pointer and address are parameters,
  // which the coroutine keeps in its own frame; captures would dangle after the first await.
  fireAndForget([](QPointer<RelayVoicePlayButton> self, QUrl source) -> QCoro::Task<> {
    // No check of self is needed yet, because the task runs at once up to its first await, still
    // inside toggle.
    if (!self->m_clip) {
      RelayClip clip = co_await fetchRelayClip(source);
      // The button may have been destroyed during the fetch; the clip then goes out of scope and
      // its file with it.
      if (!self) co_return;
      self->m_fetching = false;
      // m_fetching is already cleared, so after a failed fetch another press tries again.
      if (!clip) co_return;
      self->m_clip = std::move(clip);
    }
    // The player is made on the first play and its finished signal connected just this once;
    // connecting on each play would run the handler several times.
    if (!self->m_player) {
      self->m_player = MediaPlayer::create();
      QObject::connect(self->m_player.get(), &MediaPlayer::finished, self, [self] {
        if (!self) return;
        self->m_playing = false;
        self->rebuild();
      });
    }
    try {
      self->m_player->play(QUrl::fromLocalFile(self->m_clip->fileName()));
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("agent_relay.play"));
      co_return;
    }
    // Set only after play returned without throwing, so a failure leaves the play icon in place.
    self->m_playing = true;
    self->rebuild();
  }(QPointer<RelayVoicePlayButton>(this), url), QStringLiteral("agent_relay.play"));
}

// ---- reply composer ----

RelayReplyComposer::RelayReplyComposer(AgentRelayController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("relay-reply-composer"));
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  m_banner = new QVBoxLayout;
  col->addLayout(m_banner);
  m_row = new QHBoxLayout;
  HalvixTextField::Options options;
  options.hint = t.text(tx::commRelayReplyHint);
  options.maxLines = 3;
  m_field = new HalvixTextField(options);
  m_field->setObjectName(QStringLiteral("relay-reply-field"));
  // Each edit redraws the button and banner, which is how Send becomes available with the first
  // visible character. The field itself is never remade, so its text and cursor stay.
  m_field->setOnChanged([this](const QString&) { rebuild(); });
  m_row->addWidget(m_field, 1);
  col->addLayout(m_row);
  rebuild();
}

// Only stores where the next reply goes. A reply already being sent holds its own copies and is
// not redirected.
void RelayReplyComposer::setTarget(QString recipientId, QString threadId, QString replyToMessageId) {
  m_recipient = std::move(recipientId);
  m_thread = std::move(threadId);
  m_replyTo = std::move(replyToMessageId);
}

// Draws the banner from m_result and the send button from the field and m_sending. Whoever changes
// one of these must call it afterwards.
void RelayReplyComposer::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  RelayUi::clear(m_banner);
  QPointer<RelayReplyComposer> self(this);
  const auto dismiss = [self] {
    if (!self) return;
    self->m_result.reset();
    self->rebuild();
  };
  if (m_result) {
    if (const auto* denied = std::get_if<RelayDenied>(&*m_result)) {
      auto* b = new HalvixBanner(denied->reason, HalvixTone::alert, t.text(tx::commRelayReplyDenied));
      b->setObjectName(QStringLiteral("relay-reply-denied"));
      b->setIcon(RelayUi::iconOf("block", c.alert));
      b->setOnClose(dismiss);
      m_banner->addWidget(b);
    } else if (const auto* failed = std::get_if<RelayFailed>(&*m_result)) {
      auto* b = new HalvixBanner(failed->message, HalvixTone::warning, t.text(tx::commRelayCouldntSend));
      b->setObjectName(QStringLiteral("relay-reply-failed"));
      b->setIcon(RelayUi::iconOf("wifi-off", c.warning));
      b->setOnClose(dismiss);
      m_banner->addWidget(b);
    } else if (const auto* held = std::get_if<RelayNeedsConfirmation>(&*m_result)) {
      auto* b = new HalvixBanner(held->reason.isEmpty() ? t.text(tx::commRelayReplyConfirmFallback) : held->reason,
                                 HalvixTone::info, t.text(tx::commRelayConfirmationNeeded));
      b->setObjectName(QStringLiteral("relay-reply-held"));
      b->setOnClose(dismiss);
      // Denied, failed and held replies leave the typed text in the field; only a delivered one
      // clears it, in send.
      m_banner->addWidget(b);
    } else {
      // Whatever result is none of the three above is shown as relayed, so a new kind of result
      // needs a branch before this one.
      auto* line = new QWidget;
      line->setObjectName(QStringLiteral("relay-reply-relayed"));
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 0, 0, 0);
      row->addWidget(RelayUi::icon(RelayUi::glyph("check", 16, c.success), 16));
      row->addWidget(RelayUi::text(t.text(tx::commRelayReplyRelayed), c.success, 9.5), 1);
      m_banner->addWidget(line);
    }
  }
  if (m_sendButton) {
    m_row->removeWidget(m_sendButton);
    m_sendButton->hide();
    m_sendButton->deleteLater();
  }
  HalvixIconButtonOptions options;
  options.asset = QStringLiteral("assets/icons/send.svg");
  options.tooltip = t.text(tx::commRelayReplyTooltip);
  options.color = c.primary;
  // Spaces alone do not count as a reply: "  " leaves the button disabled.
  const bool enabled = !m_field->text().trimmed().isEmpty() && !m_sending;
  if (enabled)
    options.onPressed = [self] {
      if (self) self->send();
    };
  m_sendButton = new HalvixIconButton(options);
  m_sendButton->setObjectName(QStringLiteral("relay-reply-send"));
  m_sendButton->setEnabled(enabled);
  // Appended after the field, which was added first, so the button keeps its place at the end of
  // the row on each redraw.
  m_row->addWidget(m_sendButton, 0, Qt::AlignBottom);
}

void RelayReplyComposer::send() {
  if (m_field->text().trimmed().isEmpty() || m_sending || !m_controller) return;
  // Set before the redraw, which then takes the handler off the button; the test above also stops
  // a second call while a reply is under way. Clearing m_result removes the last reply's banner.
  m_sending = true;
  m_result.reset();
  rebuild();
  fireAndForget([](QPointer<RelayReplyComposer> self, QPointer<AgentRelayController> controller, QString replyTo,
                   QString text, QString thread, QString to) -> QCoro::Task<> {
    if (!controller) co_return;
    const RelaySendResult result = co_await controller->replyInThread(replyTo, text, thread, to);
    // The conversation may have been closed while the reply was on its way, so no member is
    // touched before this check.
    if (!self) co_return;
    self->m_sending = false;
    self->m_result = result;
    // The state is already updated here, so a redraw set off by the text change shows the finished
    // reply.
    if (std::holds_alternative<RelayDelivered>(result)) self->m_field->setText(QString());
    self->rebuild();
  }(QPointer<RelayReplyComposer>(this), m_controller, m_replyTo, m_field->text(), m_thread, m_recipient),
                QStringLiteral("agent_relay.reply"));
}

// ---- conversation ----

QString RelayConversationView::aiSeed(const QString& name, const QString& body) {
  // Static and without a widget of its own, so it asks for the localizations with none. A body of
  // blanks only takes the wording without a quote.
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString trimmed = body.trimmed();
  return trimmed.isEmpty() ? t.text(tx::commRelayAiSeedNoBody, name) : t.text(tx::commRelayAiSeedWithBody, name, trimmed);
}

RelayConversationView::RelayConversationView(AgentRelayController* controller, QString threadId, QString personId,
                                             std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_threadId(std::move(threadId)), m_personId(std::move(personId)),
      m_onBack(std::move(onBack)) {
  setObjectName(QStringLiteral("relay-conversation"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  m_messages = new QVBoxLayout;
  m_messages->setSpacing(8);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  content->setLayout(m_messages);
  scroll->setWidget(content);
  col->addWidget(scroll, 1);
  m_footer = new QVBoxLayout;
  m_footer->setSpacing(8);
  col->addLayout(m_footer);
  // Made before the first rebuild, which uses it, and given a parent but no place in a layout;
  // rebuild puts it in the footer when there is something to reply to.
  m_composer = new RelayReplyComposer(controller, this);
  connect(&AgentRelayInbox::instance(), &AgentRelayInbox::messagesChanged, this, [this] { rebuild(); });
  rebuild();
}

void RelayConversationView::rebuild() {
  if (!m_controller) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QList<RelayInboxMessage> messages =
      RelayThread::messagesFor(AgentRelayInbox::instance().messages(), m_threadId);
  QString other;
  std::optional<RelayInboxMessage> latestIncoming;
  bool realThread = false;
  // The first received message with a sender names the other person, and the last received one in
  // the list is the one answered. For a sent message, then "a" and "b" from u5, other is u5 and
  // latestIncoming is "b". Sent messages count only towards realThread.
  for (const RelayInboxMessage& m : messages) {
    if (m.threadId == m_threadId) realThread = true;
    if (m.direction != RelayInboxDirection::received) continue;
    if (other.isEmpty() && !m.withUserId.isEmpty()) other = m.withUserId;
    latestIncoming = m;
  }
  // With no received message to name someone, the person passed to the constructor is used.
  if (other.isEmpty()) other = m_personId;
  const QString otherName = m_controller->displayName(other);
  const auto nameOf = [controller = m_controller](const QString& id) {
    // Falls back to the bare id if the controller has gone.
    return controller ? controller->displayName(id) : id;
  };

  RelayUi::clear(m_messages);
  // Header.
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  HalvixIconButtonOptions back;
  back.icon = HalvixGlyphs::icon(HalvixGlyph::arrowBack);
  back.tooltip = t.text(tx::commRelayBackToRelays);
  back.followsReading = true;
  back.size = 36;
  back.onPressed = m_onBack;
  auto* backButton = new HalvixIconButton(back);
  backButton->setObjectName(QStringLiteral("relay-back"));
  row->addWidget(backButton);
  row->addWidget(RelayUi::icon(RelayUi::glyph("robot", 22, c.primary), 24));
  auto* words = new QVBoxLayout;
  words->setSpacing(0);
  words->addWidget(RelayUi::text(t.text(tx::commRelayWithName, otherName), c.text, 12, true));
  words->addWidget(RelayUi::text(t.text(tx::commRelayAgentBrokered), c.textMuted, 9.5));
  row->addLayout(words, 1);
  m_messages->addWidget(header);

  if (messages.isEmpty()) {
    auto* empty = new HalvixEmptyState(t.text(tx::commRelayThreadEmptyTitle), t.text(tx::commRelayThreadEmptyBody),
                                       RelayUi::iconOf("chat-bubble", c.textMuted));
    empty->setObjectName(QStringLiteral("relay-thread-empty"));
    m_messages->addWidget(empty);
  }
  // A bubble's words take one line when they fit, else wrap at the bubble's
  // widest; either way the label is as tall as its lines, so nothing is cut.
  const int bubbleMax = qMax(240, int(width() * 0.82));
  const int wordsMax = bubbleMax - 24 - 2;
  const auto fitWords = [wordsMax](QLabel* label) {
    const QFontMetrics metrics(label->font());
    // The huge rectangle keeps the measuring from wrapping, while line breaks in the text still
    // count, so this is the width of the longest line as written.
    const int widest = metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, label->text()).width() + 2;
    if (widest <= wordsMax) {
      label->setWordWrap(false);
      return;
    }
    label->setWordWrap(true);
    label->setFixedWidth(wordsMax);
    // Needs the word wrap and font already set, as the height is worked out from both; this is why
    // the italic font is applied before fitWords is called.
    label->setMinimumHeight(label->heightForWidth(wordsMax));
  };
  for (const RelayInboxMessage& m : messages) {
    const bool incoming = m.direction == RelayInboxDirection::received;
    auto* bubble = new QWidget;
    auto* col = new QVBoxLayout(bubble);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    if (incoming) {
      auto* line = new QHBoxLayout;
      auto* badge = new HalvixBadge(t.text(tx::commRelayViaAgent), HalvixTone::info);
      badge->setObjectName(QStringLiteral("relay-via-agent"));
      line->addWidget(badge);
      line->addWidget(RelayUi::text(t.text(tx::commRelayAttribution, m.senderName(nameOf)), c.textMuted, 9, false, false), 1);
      col->addLayout(line);
    } else {
      col->addWidget(RelayUi::text(t.text(tx::commRelaySentByYourAgent), c.textMuted, 9));
    }
    if (m.isVoice()) {
      auto* line = new QHBoxLayout;
      auto* play = new RelayVoicePlayButton(m.audioRef);
      line->addWidget(play);
      // The label follows the button's own verdict, so the words and the enabled state cannot
      // disagree.
      QLabel* what = RelayUi::text(play->playable() ? t.text(tx::msgVoiceMessage) : t.text(tx::commRelayVoiceUnavailable), c.text, 10.5);
      what->setObjectName(QStringLiteral("relay-voice-label"));
      line->addWidget(what, 1);
      col->addLayout(line);
      const QString transcript = m.transcript.value_or(QString()).trimmed();
      if (!transcript.isEmpty()) {
        QLabel* quoted = RelayUi::text(QStringLiteral("“") + transcript + QStringLiteral("”"), c.text, 10.5);
        QFont f = quoted->font();
        f.setItalic(true);
        quoted->setFont(f);
        fitWords(quoted);
        col->addWidget(quoted);
      }
    } else {
      const QString body = m.displayBody(t.text(tx::msgVoiceMessage));
      QLabel* text = RelayUi::text(body.isEmpty() ? t.text(tx::commRelayEmpty) : body, c.text, 10.5);
      text->setTextInteractionFlags(Qt::TextSelectableByMouse);
      fitWords(text);
      col->addWidget(text);
    }
    auto* panel = new HvSurface(bubble);
    panel->setObjectName(QStringLiteral("relay-bubble-") + m.messageId);
    panel->setPadding(QMargins(12, 8, 12, 8));
    if (incoming) {
      panel->setBorderColor(c.primary);
    } else {
      QColor tint = c.primary;
      tint.setAlphaF(0.10);
      panel->setBackground(tint);
    }
    panel->setMaximumWidth(bubbleMax);
    auto* holder = new QVBoxLayout;
    holder->setSpacing(2);
    // Leading and trailing follow the reading direction: received bubbles stand on the left in a
    // left-to-right layout and on the right in a mirrored one.
    const Qt::Alignment side = incoming ? Qt::AlignLeading : Qt::AlignTrailing;
    holder->addWidget(panel, 0, side);
    holder->addWidget(RelayUi::text(RelayUi::clockTime(m.at), c.textMuted, 8.5, false, false), 0, side);
    m_messages->addLayout(holder);
  }
  m_messages->addSpacing(12);
  // Takes up the spare height, so a short thread stays at the top.
  m_messages->addStretch(1);

  // Footer: Ask my AI and the composer, once someone relayed something here.
  m_footer->removeWidget(m_composer);
  RelayUi::clear(m_footer);
  // Also covers an empty thread and one with sent messages only; the composer is hidden, not
  // destroyed, so its text is still there if a message comes in.
  if (!latestIncoming) {
    m_composer->setVisible(false);
    m_footer->addWidget(RelayUi::text(t.text(tx::commRelayReplyHintDisabled), c.textMuted, 9.5));
    return;
  }
  // Worked out now and copied into the button, which a later message replaces along with the
  // footer.
  const QString seed = aiSeed(otherName, latestIncoming->displayBody(t.text(tx::msgVoiceMessage)));
  QPointer<RelayConversationView> self(this);
  auto* ask = new HalvixButton(t.text(tx::commRelayAskMyAi), [self, seed] {
    // The seed waits in the chat's composer; nothing is sent until the user sends it.
    if (self) PageOpener::screen(self, QStringLiteral("AiChatRoomScreen"), QStringLiteral("/dashboard/ai-room"), seed);
  }, HalvixButtonVariant::secondary, HalvixButtonSize::md);
  ask->setObjectName(QStringLiteral("relay-ask-ai"));
  ask->setIcon(RelayUi::iconOf("sparkle", c.primary));
  ask->setFullWidth(true);
  m_footer->addWidget(ask);
  if (realThread) {
    // A message filed without a thread has no thread to reply into.
    m_composer->setTarget(other, m_threadId, latestIncoming->messageId);
    m_footer->addWidget(m_composer);
    m_composer->setVisible(true);
  } else {
    m_composer->setVisible(false);
  }
}
