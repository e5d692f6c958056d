#pragma once

// AI Studio's world: the fake backend with a signed-in user, the AI chat hub,
// a backend that refuses any "userId" other than the bearer's user, this
// computer's engines scripted, a recorder and a player the test drives, the
// real chat_cache.db in the test's folders, and the studio made on demand.

#include "dashboard_widgets/widget_world.h"
#include "shell_actions/panel_harness.h"
#include "support/fake_hub.h"

#include "core/local_ai/local_mcp_tool_loop.h"
#include "core/services/voice/voice_recorder_service.h"
#include "features/ai_studio/presentation/controller/ai_studio_controller.h"
#include "features/ai_studio/presentation/widgets/ai_studio_view.h"
#include "l10n/app_localizations.h"
#include "platform/media_player.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QUrlQuery>

#include <deque>
#include <memory>
#include <optional>

// Answers tryAsk from its queue; nothing when it is empty.
class StudioToolLoop final : public LocalMcpToolLoop {
public:
  // An empty entry in the queue gives the same answer as an empty queue but uses up a turn: with
  // {nullopt, "a"} the first ask gets nothing and the second gets "a".
  QCoro::Task<std::optional<QString>> tryAsk(QString prompt, AiTurnListener) override {
    asked << prompt;
    // Set on each ask, so an empty leftNotice also wipes the notice that an earlier ask left.
    m_selfLimitNotice = leftNotice;
    std::optional<QString> r;
    if (!replies.empty()) {
      r = replies.front();
      replies.pop_front();
    }
    co_return r;
  }
  std::deque<std::optional<QString>> replies;
  QStringList asked;
  QString leftNotice;
};

// A microphone whose answers the test decides; the clip is a few bytes of WAV.
class StudioRecorder final : public AudioRecorder {
public:
  // Held by shared_ptr in both fixture and recorder, so it can still be read after the controller
  // has destroyed the recorder. The flags are read at the moment of each call, so a test may
  // change them between start and stop.
  struct Log {
    bool permission = true;
    bool failStart = false;
    bool emptyClip = false;
    QStringList calls;
    QList<qint64> stopsAtMs;  // on the app's monotonic clock
  };
  explicit StudioRecorder(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
  QCoro::Task<bool> hasPermission() override { co_return bool(m_log->permission); }
  QCoro::Task<> start(QString clip, VoiceRecordingSettings) override {
    m_log->calls << QStringLiteral("start");
    // The call is logged before it fails, and m_path stays as it was. As this is a coroutine, the
    // exception surfaces where the task is awaited.
    if (m_log->failStart) throw std::runtime_error("no device");
    m_path = clip;
    // Without this statement the body would hold no coroutine keyword and could not return a Task.
    co_return;
  }
  QCoro::Task<std::optional<QString>> stop() override {
    m_log->calls << QStringLiteral("stop");
    m_log->stopsAtMs << Clock::instance().monotonicMs();
    QFile file(m_path);
    // The clip reaches the disk at stop, not at start. With emptyClip nothing is written, yet the
    // path is still returned.
    if (!m_log->emptyClip && file.open(QIODevice::WriteOnly)) file.write(clip());
    co_return QString(m_path);
  }
  // The length is spelled out because the text holds zero bytes, at the first of which a plain C
  // string would end. It is 8 + 8 + 14 = 30, and must change with the text.
  static QByteArray clip() { return QByteArray("RIFF\x24\0\0\0WAVEfmt recorded-voice", 30); }
  static QString clipBase64() { return QString::fromLatin1(clip().toBase64()); }

private:
  std::shared_ptr<Log> m_log;
  QString m_path;
};

// Plays nothing; says what it was asked and keeps the file it played.
class StudioPlayer final : public MediaPlayer {
public:
  void play(const QUrl& source) override {
    played << source;
    current = State::playing;
  }
  void pause() override { current = State::paused; }
  void seek(Millis) override {}
  void setVolume(double) override {}
  State state() const override { return current; }
  Millis position() const override { return Millis(0); }
  Millis duration() const override { return Millis(0); }
  // The state changes before the signal goes out, so a slot that asks for state() already sees
  // stopped.
  void end() {
    current = State::stopped;
    Q_EMIT finished();
  }
  QList<QUrl> played;
  State current = State::stopped;
};

inline QJsonObject turnJson(const QString& role, const QString& text, const QString& at = {}) {
  QJsonObject o{{"role", role}, {"message", text}};
  if (!at.isEmpty()) o.insert("createdDate", at);
  return o;
}
// A user's turn has an empty message and its audio under the sent key; for another role the text
// is the controller's fixed voice reply and the audio goes under the received key.
inline QJsonObject voiceTurnJson(const QString& role, const QString& audio) {
  return {{"role", role},
          {"message", role == "user" ? QString() : AiStudioController::voiceReplyText},
          {role == "user" ? "sendVoiceBase64" : "receivedVoiceBase64", audio}};
}
inline QJsonObject roomJson(const QString& id, const QJsonArray& messages, const QString& created = {}) {
  QJsonObject o{{"id", id}, {"server", "halvix"}, {"model", "mini"}, {"messages", messages}};
  if (!created.isEmpty()) o.insert("createdDate", created);
  return o;
}

class AiStudioWorld : public WidgetWorld {
protected:
  void SetUp() override {
    WidgetWorld::SetUp();
    LocalMcpToolLoop::setInstance(&loop);
    HalvixOverlayPresenter::setInstance(&harness);
    // The server authorises by the bearer token: a user id that is not the token's user is refused.
    backend.setFilter([](const RecordedRequest& r) -> std::optional<FakeReply> {
      if (!r.query.hasQueryItem(QStringLiteral("userId"))) return std::nullopt;
      const QByteArray bearer = r.header("Authorization");
      // One token is known here. With another, owner stays null and a request naming "u1" gets the
      // 403.
      const QString owner = bearer == "Bearer access-1" ? QStringLiteral("u1") : QString();
      if (r.query.queryItemValue(QStringLiteral("userId")) == owner) return std::nullopt;
      return FakeReply::json(QJsonObject{{"success", false}, {"message", "userId does not match the token"}}, 403);
    });
    hub.onInvoke("SetActiveChatRoom", HubAnswer::ok());
    hub.onInvoke("ClearActiveChatRoom", HubAnswer::ok());
    hub.onInvoke("SendMessage", HubAnswer::ok());
    hub.onInvoke("SendVoice", HubAnswer::ok());
    // The caller owns the player; the fixture keeps a bare pointer to the newest one, valid as
    // long as that owner keeps it. The lambda captures this, which is why TearDown must take the
    // factory away.
    MediaPlayer::setFactory([this] {
      auto p = std::make_unique<StudioPlayer>();
      player = p.get();
      return p;
    });
  }
  void TearDown() override {
    // The view was given a bare pointer to the studio, so it goes first. Both go before the hooks
    // are cleared, while loop and harness are still installed.
    view.reset();
    studio.reset();
    MediaPlayer::setFactory(nullptr);
    HalvixOverlayPresenter::setInstance(nullptr);
    LocalMcpToolLoop::setInstance(nullptr);
    WidgetWorld::TearDown();
  }

  // A studio with its hub connected (unless told otherwise), shown in the window.
  AiStudioController& open(bool connectHub = true, std::unique_ptr<AudioRecorder> recorder = {}) {
    if (!recorder) recorder = std::make_unique<StudioRecorder>(mic);
    studio = std::make_unique<AiStudioController>(std::move(recorder));
    view = std::make_unique<AiStudioView>(studio.get(), window.get());
    view->resize(window->size());
    view->show();
    if (connectHub) {
      fireAndForget(studio->start(), QStringLiteral("test.connect"));
      // EXPECT rather than ASSERT, since ASSERT returns without a value and this function returns
      // a reference.
      EXPECT_TRUE(driveUntil([&] { return studio->hubConnected(); })) << "hub";
    }
    settle();
    return *studio;
  }
  void type(const QString& text) { studio->setInputText(text); }
  void send(const QString& text) {
    type(text);
    fireAndForget(studio->sendMessage(), QStringLiteral("test.send"));
    // isSending() is also false when a send never began, so passing here does not prove that a
    // message went out. A failure leaves this helper only; the test goes on.
    ASSERT_TRUE(driveUntil([&] { return !studio->isSending(); })) << text.toStdString();
    settle();
  }
  // Takes a room the server knows onto the screen, as the dialog does.
  void showRoom(const QString& id, const QJsonArray& messages) {
    backend.on("GET", "/ChatRoom/" + id, ok(roomJson(id, messages)));
    ASSERT_TRUE(runTask(studio->openHistoryRoom(ChatRoom::fromMap(roomJson(id, messages)))));
    settle();
  }
  QString lastText() const { return studio->messages().isEmpty() ? QString() : studio->messages().last().text; }
  QStringList shown() const {
    QStringList out = harness.snacks;
    if (messenger->isShowing()) out << messenger->text();
    return out;
  }
  bool pressSnackAction(const QString& label) {
    for (QPushButton* b : messenger->findChildren<QPushButton*>()) {
      if (b->text() != label) continue;
      b->click();
      // Returns at once: the click may delete buttons that the list still points to.
      return true;
    }
    return false;
  }
  QList<HubInvocation> hubCalls(const QString& target) const {
    QList<HubInvocation> out;
    for (const HubInvocation& i : hub.invocations())
      if (i.target == target) out << i;
    return out;
  }
  // Every request that named a user named the signed-in one.
  void expectOwnUserIdOnly() const {
    // Passes when no request named a user, so a test that needs such a request has to check for it
    // separately.
    for (const RecordedRequest& r : backend.requests())
      if (r.query.hasQueryItem("userId")) {
        EXPECT_EQ(r.query.queryItemValue("userId"), "u1") << r.path.toStdString();
      }
  }
  static QStringList voiceFiles() {
    return QDir(VoiceRecorderService::clipFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
  }
  const AppLocalizations& t() const { return AppLocalizations::of(nullptr); }
  void shoot(QWidget* w, const QString& name) {
    settle();
    ASSERT_TRUE(w->grab().save(shotDir("ai_studio").filePath(name + ".png")));
  }

  FakeHub hub{backend, QStringLiteral("/ChatHub")};
  StudioToolLoop loop;
  PanelHarness harness;
  std::shared_ptr<StudioRecorder::Log> mic = std::make_shared<StudioRecorder::Log>();
  StudioPlayer* player = nullptr;
  std::unique_ptr<AiStudioController> studio;
  std::unique_ptr<AiStudioView> view;
};
