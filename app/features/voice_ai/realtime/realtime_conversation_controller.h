#pragma once

// The realtime conversation screen's state and logic: it loads the tools,
// runs one realtime session at a time (a new one on every start, retry and
// change of voice), keeps the transcript, offers mute, pause, speaker, voice
// and stop, and on leaving reports the usage, files the transcript and ends
// with the outcome for the opener. Usage is reported whenever any of its
// sessions used tokens, on every way out: the end, the early closes and the
// screen going away. The page renders it; it is tested without widgets.

#include "features/voice_ai/realtime/realtime_conversation_screen.h"
#include "features/voice_ai/realtime/realtime_session.h"
#include "features/voice_ai/realtime/realtime_tool_bridge.h"
#include "features/voice_ai/realtime/realtime_usage.h"

#include "core/runtime/clock.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;

class RealtimeConversationController : public QObject {
  Q_OBJECT
public:
  using SessionFactory = std::function<std::unique_ptr<RealtimeSession>(RealtimeSessionOptions options)>;
  using BridgeLoader = std::function<QCoro::Task<RealtimeToolBridge>()>;
  struct Ports {
    SessionFactory makeSession;  // a session on the media engine unless set
    BridgeLoader loadBridge;     // RealtimeToolBridge::load unless set
    RealtimeToolBridge::Approver approve;  // the app's dialog unless set
  };

  explicit RealtimeConversationController(RealtimeConversationRequest request, Ports ports = {},
                                          QObject* parent = nullptr);
  // Closes the session without waiting and reports what it used, unless the
  // conversation already ended.
  ~RealtimeConversationController() override;

  // Loads the tools and connects a fresh session (also "Try again").
  QCoro::Task<> start();
  // Once: closes the session, reports the usage, files the transcript and
  // finishes. The close and stop buttons, the failure row's Close and a back
  // request all end this way.
  QCoro::Task<> end();
  void toggleMute();
  void togglePause();
  void toggleSpeaker();
  // A voice other than the chosen one starts again with it.
  void chooseVoice(const QString& voice);

  const RealtimeConversationRequest& request() const { return m_request; }
  RealtimeSession* session() const { return m_session.get(); }
  RealtimeState shownState() const { return m_shown; }
  const std::optional<RealtimeFailure>& lastFailure() const { return m_failure; }
  const QList<RealtimeTranscript>& lines() const { return m_lines; }
  const QString& liveText() const { return m_live; }
  bool speakerOn() const { return m_speakerOn; }
  const std::optional<QString>& voice() const { return m_voice; }
  const QString& conversationId() const { return m_conversationId; }
  bool briefSent() const { return m_briefSent; }
  bool hasEnded() const { return m_finished; }
  // The running usage of every session so far, the current one included.
  RealtimeUsage totalUsage() const;

  QString statusText(const AppLocalizations& t) const;
  // "mm:ss" since the call connected (minutes not wrapped); none before.
  std::optional<QString> callDuration() const;
  bool muteEnabled() const;
  bool pauseEnabled() const;
  bool speakerEnabled() const;

  // The report of `usage` under `conversationId`, queued ones first; nothing
  // for usage not worth a report.
  static QCoro::Task<> reportUsage(RealtimeUsage usage, QString conversationId);

signals:
  void changed();
  // A line or a piece arrived: the list goes to its end.
  void transcriptGrew();
  // The screen closes with this outcome.
  void finished(const RealtimeOutcome& outcome);

private:
  void listen(RealtimeSession* session);
  void onState(RealtimeState state);
  void onFailure(const RealtimeFailure& failure);
  void onTranscript(const RealtimeTranscript& line);
  void markConnected();
  // Closes at once with `outcome`; the usage report goes on its own.
  void closeEarly(RealtimeOutcome outcome);
  void finish(const RealtimeOutcome& outcome);
  void applyAudioRoute();
  void replaceSession(std::unique_ptr<RealtimeSession> next);
  // Takes the usage out once, so that no way out reports it twice.
  std::optional<RealtimeUsage> takeUsage();

  RealtimeConversationRequest m_request;
  Ports m_ports;
  std::unique_ptr<RealtimeSession> m_session;
  bool m_briefSent = false;
  bool m_endScheduled = false;
  bool m_ended = false;
  bool m_finished = false;
  bool m_usageTaken = false;
  bool m_speakerOn = true;
  std::optional<QString> m_voice;
  QString m_conversationId;
  RealtimeUsage m_replacedUsage;
  QList<RealtimeTranscript> m_lines;
  RealtimeState m_shown = RealtimeState::idle;
  std::optional<RealtimeFailure> m_failure;
  QString m_live;
  std::optional<qint64> m_connectedAtMs;
  ClockTimer m_callClock;
  ClockTimer m_endTimer;
  int m_generation = 0;
};
