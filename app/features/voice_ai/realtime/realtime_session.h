#pragma once

// One live spoken conversation with the realtime speech provider over WebRTC:
// the microphone goes up as an audio track, the assistant's voice comes back
// as a remote track, and JSON events travel both ways on the data channel
// "oai-events". The backend mints a short-lived client secret for every
// connection; it lives only for the SDP exchange and reaches no log, report
// or breadcrumb.
//
// The session turns the provider's events into states, transcript lines and
// failures, keeps at most one "response.create" outstanding, runs the
// model's function calls through its tool callback and adds up the token
// usage. Client events wait, in order, until the channel is open and then go
// out once each; a typed turn also waits for the first "session.update", so
// that the first reply already has the tools and instructions.
//
// A session serves one connection; the conversation screen owns it and makes
// a new one for every retry and change of voice. Everything runs on the UI
// thread.

#include "features/voice_ai/realtime/realtime_conversation_screen.h"
#include "features/voice_ai/realtime/realtime_echo_guard.h"
#include "features/voice_ai/realtime/realtime_peer.h"
#include "features/voice_ai/realtime/realtime_usage.h"

#include "core/runtime/clock.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class HttpAbortHandle;
class PinnedHttpClient;

enum class RealtimeState { idle, minting, connecting, listening, speaking, paused, reconnecting, failed, closed };

struct RealtimeFailure {
  QString message;
  bool retryable = true;
  bool outOfCredit = false;
};

struct RealtimeTool {
  QString name;
  QString description;
  QJsonObject parameters;  // a JSON schema

  // {"type": "function", "name", "description", "parameters"}.
  QJsonObject toJson() const;
};

// Tool name and arguments in, the text the model reads as the call's output out.
using RealtimeToolCallback = std::function<QCoro::Task<QString>(QString name, QJsonObject arguments)>;

struct RealtimeSessionOptions {
  QList<RealtimeTool> tools;
  RealtimeToolCallback onToolCall;
  std::optional<QString> instructions;
  // The media engine's peer unless set.
  RealtimePeerFactory peerFactory;
};

class RealtimeVoices {
public:
  // The voices offered for `model`; the conversation screen passes none.
  static QStringList forModel(const std::optional<QString>& model = std::nullopt);
};

class RealtimeSession : public QObject {
  Q_OBJECT
public:
  static constexpr const char* credentialPath = "/AiPlatform/voice/realtime/session";
  static constexpr const char* channelLabel = "oai-events";
  static constexpr Millis configureDelay{1200};
  static constexpr Millis responseAckTimeout{10000};

  explicit RealtimeSession(RealtimeSessionOptions options = {}, QObject* parent = nullptr);
  ~RealtimeSession() override;

  // Mints a credential for `voice`, opens the connection and exchanges the
  // offer for the provider's answer. True when connected; every way it
  // fails has reached `failure` by then.
  QCoro::Task<bool> start(std::optional<QString> voice = std::nullopt);
  // A typed user turn, answered by the model.
  void sendText(const QString& text);
  void setMuted(bool muted);
  void setPaused(bool paused);
  // Releases the connection, the microphone and the channel; emits nothing
  // after it but `ended`. Safe to call more than once.
  void close();

  bool muted() const { return m_muted; }
  bool paused() const { return m_paused; }
  bool isClosed() const { return m_closed; }
  RealtimeState state() const { return m_state; }
  const RealtimeUsage& usage() const { return m_usage; }
  // The stream of the assistant's voice, once it arrived (it plays through
  // the app's audio output).
  std::optional<QString> remoteStreamId() const { return m_remoteStream; }

  // The provider's call endpoint for `host`: https, or plain http on a
  // loopback address; none for anything else.
  static std::optional<QUrl> callsEndpoint(const QString& host);

signals:
  void stateChanged(RealtimeState state);
  void transcript(const RealtimeTranscript& line);
  void failure(const RealtimeFailure& failure);
  // After `close`: nothing more comes.
  void ended();

private:
  enum class Shape { undecided, current, legacy };
  struct PendingToolCall {
    QString name;
    QString arguments;
  };

  QCoro::Task<std::optional<QString>> mintCredential(std::optional<QString> voice);
  QCoro::Task<std::optional<QString>> exchangeSdp(QUrl endpoint, QString offer, QString secret);
  void watchPeer();
  void onConnectionState(const QString& state);
  void onChannelOpened();
  void configureSession();
  void adoptSessionShape(const QJsonValue& session);
  void send(const QJsonObject& event);
  void flushOutbox();
  void setState(RealtimeState state);
  void fail(const QString& message, bool retryable = true, bool outOfCredit = false);

  // The conversational half (realtime_session_events.cpp).
  void onEvent(const QString& text);
  void handleEvent(const QJsonObject& event);
  void onProviderError(const QJsonObject& event);
  void requestResponse();
  void cancelResponse();
  void clearResponseAckTimer();
  void onResponseAckTimeout();
  void sendTurnNow(const QString& text);
  void startTool(const QString& callId, const QString& name, const QString& arguments);
  QCoro::Task<> runTool(QString callId, QString name, QString arguments);
  void emitTranscript(const RealtimeTranscript& line);
  qint64 nowMs() const;

  QList<RealtimeTool> m_tools;
  RealtimeToolCallback m_onToolCall;
  std::optional<QString> m_instructions;
  RealtimePeerFactory m_peerFactory;
  std::unique_ptr<PinnedHttpClient> m_http;
  std::shared_ptr<HttpAbortHandle> m_sdpAbort;
  std::unique_ptr<RealtimePeer> m_peer;
  bool m_closed = false;
  RealtimeUsage m_usage;
  std::optional<QString> m_remoteStream;
  RealtimeState m_state = RealtimeState::idle;
  bool m_muted = false;
  Shape m_shape = Shape::undecided;
  ClockTimer m_configureTimer;
  bool m_configured = false;
  RealtimeEchoGuard m_echoGuard;
  QString m_assistantBuffer;
  QHash<QString, PendingToolCall> m_pendingTools;
  QSet<QString> m_callIdsRun;
  int m_toolsRunning = 0;
  bool m_responseActive = false;
  bool m_responseRequested = false;
  bool m_cancelSent = false;
  bool m_cancelPending = false;
  bool m_responseWanted = false;
  ClockTimer m_ackTimer;
  bool m_paused = false;
  // Client events waiting for the open channel, and typed turns waiting for
  // the first "session.update".
  QList<QJsonObject> m_outbox;
  QStringList m_heldTurns;
};
