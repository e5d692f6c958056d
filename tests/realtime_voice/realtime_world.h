#pragma once

// The realtime conversation's world: a signed-in fresh app on the fake
// backend (the credential and the tool paths), the provider's host as a
// second HTTPS fake, and a scripted peer in place of the media engine: the
// test opens its channel, drops its connection and sends server events.

#include "support/test_world.h"

#include "core/config/build_settings.h"
#include "core/observability/crash_reporter.h"

#include "features/voice_ai/realtime/realtime_peer.h"
#include "features/voice_ai/realtime/realtime_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>

#include <memory>
#include <stdexcept>

// The media side as a script: what the session did to it, and the provider's
// side of its channel and connection.
class ScriptedPeer final : public RealtimePeer {
public:
  void openMicrophone() override {
    if (microphoneFails) throw std::runtime_error("no microphone");
    microphoneOpen = true;
  }
  void openChannel(const QString& name) override { label = name; }
  QCoro::Task<QString> createOffer() override { co_return QStringLiteral("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=offer\r\n"); }
  QCoro::Task<> setAnswer(QString sdp) override {
    answer = sdp;
    co_return;
  }
  bool channelOpen() const override { return open; }
  bool send(const QString& text) override {
    if (!open) return false;
    sent.append(QJsonDocument::fromJson(text.toUtf8()).object());
    return true;
  }
  void setMicrophoneEnabled(bool enabled) override { microphoneEnabled = enabled; }
  void closeChannel() override {
    ++closes;
    open = false;
    if (channelCloseFails) throw std::runtime_error("channel would not close");
  }
  void stopMicrophone() override {
    ++closes;
    microphoneStopped = true;
  }
  void closeConnection() override {
    ++closes;
    connectionClosed = true;
  }

  // The provider's side.
  void openNow() {
    open = true;
    emit channelOpened();
  }
  void server(const QJsonObject& event) { emit channelMessage(QString::fromUtf8(QJsonDocument(event).toJson())); }
  void serverRaw(const QString& text) { emit channelMessage(text); }
  void connection(const QString& state) { emit connectionStateChanged(state); }
  void remoteTrack(const QString& stream) { emit remoteStream(stream); }

  QStringList typesSent() const {
    QStringList out;
    for (const QJsonObject& event : sent) out << event.value("type").toString();
    return out;
  }
  QList<QJsonObject> sentOfType(const QString& type) const {
    QList<QJsonObject> out;
    for (const QJsonObject& event : sent)
      if (event.value("type").toString() == type) out << event;
    return out;
  }

  QString label;
  QString answer;
  QList<QJsonObject> sent;
  bool open = false;
  bool microphoneOpen = false;
  bool microphoneEnabled = true;
  bool microphoneStopped = false;
  bool connectionClosed = false;
  bool microphoneFails = false;
  bool channelCloseFails = false;
  int closes = 0;
};

// What a session told, in order.
struct SessionRecord {
  QList<RealtimeState> states;
  QList<RealtimeTranscript> lines;
  QList<RealtimeFailure> failures;
  int ended = 0;
};

// `Base` is the world underneath (TestWorld, or a screen world).
template <typename Base>
class RealtimeWorldOn : public Base {
protected:
  static constexpr const char* secret = "ek_live_secret_7f3a9c";

  QJsonObject extraSettings() const override {
    QJsonObject out = Base::extraSettings();
    out.insert("realtimeApiHost", provider.baseUrl().toString());
    out.insert("realtimeStunServer", "");
    return out;
  }

  void SetUp() override {
    Base::SetUp();
    if (!Base::session().userId) Base::signIn();
    this->backend.on("POST", RealtimeSession::credentialPath, envelope(QJsonObject{{"clientSecret", secret}}));
    provider.on("POST", "/v1/realtime/calls", FakeReply::raw(201, "v=0\r\ns=answer\r\n", "application/sdp"));
  }

  static FakeReply envelope(const QJsonValue& data) {
    return FakeReply::json(QJsonObject{{"success", true}, {"data", data}});
  }

  // Options whose peers are scripted; each made one is kept in `peers`.
  RealtimeSessionOptions scripted(RealtimeSessionOptions options = {}) {
    options.peerFactory = [this](const RealtimePeerConfig& config) {
      auto peer = std::make_unique<ScriptedPeer>();
      peers.append(peer.get());
      configs.append(config);
      return peer;
    };
    return options;
  }
  ScriptedPeer* peer() const { return peers.isEmpty() ? nullptr : peers.last().data(); }

  static void record(RealtimeSession& session, SessionRecord& out) {
    QObject::connect(&session, &RealtimeSession::stateChanged, &session, [&out](RealtimeState s) { out.states << s; });
    QObject::connect(&session, &RealtimeSession::transcript, &session,
                     [&out](const RealtimeTranscript& line) { out.lines << line; });
    QObject::connect(&session, &RealtimeSession::failure, &session,
                     [&out](const RealtimeFailure& failure) { out.failures << failure; });
    QObject::connect(&session, &RealtimeSession::ended, &session, [&out] { ++out.ended; });
  }

  // Starts the session and drives it until it answers.
  bool startAndWait(RealtimeSession& session, std::optional<QString> voice = std::nullopt) {
    Started<bool> connected = start(session.start(std::move(voice)));
    driveUntil(this->clock, [&] { return connected.done(); });
    return connected.done() && connected.value();
  }

  // A connected session whose channel is open.
  std::unique_ptr<RealtimeSession> openSession(RealtimeSessionOptions options = {}) {
    auto session = std::make_unique<RealtimeSession>(scripted(std::move(options)));
    record(*session, log);
    EXPECT_TRUE(startAndWait(*session));
    if (peer()) peer()->openNow();
    return session;
  }

  // One build setting changed for the rest of the test.
  static void setSetting(const QString& key, const QString& value) {
    QJsonObject overrides = BuildSettings::instance().overrides();
    overrides.insert(key, value);
    BuildSettings::instance().setOverrides(overrides);
  }

  static bool hasBreadcrumb(const QString& message, const QString& category, const QString& level = "info") {
    for (const CrashBreadcrumb& crumb : CrashReporter::instance().breadcrumbs()) {
      if (crumb.message == message && crumb.category == category && crumb.level == level) return true;
    }
    return false;
  }

  static QJsonObject event(const QString& type, QJsonObject fields = {}) {
    fields.insert("type", type);
    return fields;
  }

  FakeBackend provider;
  QList<QPointer<ScriptedPeer>> peers;
  QList<RealtimePeerConfig> configs;
  SessionRecord log;
};

using RealtimeWorld = RealtimeWorldOn<TestWorld>;
