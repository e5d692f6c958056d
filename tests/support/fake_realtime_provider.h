#pragma once

// The realtime speech provider on loopback: its own HTTPS host (a second
// FakeBackend, certificate from TestCa, on 127.0.0.1) answers POST
// "/v1/realtime/calls" with the SDP of a second media engine in this process.
// That engine takes the client's "oai-events" channel, records every client
// event, sends scripted server events, and speaks: a reply said by espeak-ng
// (a WAV through filesrc and wavparse) goes out as its audio track, silence
// otherwise. Loopback candidates only (the "iceLocalAddresses" setting) and no
// STUN; it measures what the client sends without playing it.

#include "support/fake_backend.h"

#include "core/runtime/clock.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

class WebRtcCaptureTrack;
class WebRtcDataChannel;
class WebRtcPeerConnection;

class FakeRealtimeProvider : public QObject {
  Q_OBJECT
public:
  static constexpr const char* callsPath = "/v1/realtime/calls";

  // `spoken`: what the provider's voice says (espeak-ng, else a tone).
  explicit FakeRealtimeProvider(QString spoken = QStringLiteral("Hello, this is your assistant speaking."),
                                QObject* parent = nullptr);
  ~FakeRealtimeProvider() override;

  FakeBackend& http() { return m_http; }
  // "https://127.0.0.1:PORT": the client's provider host.
  QString host() const { return m_http.baseUrl().toString(); }

  // Answers the next offers instead of the engine (429, 401, never…); the
  // engine answers once these are used up.
  void enqueueSdpReply(FakeReply reply) { m_scripted.append(std::move(reply)); }
  // Sent, in order, the moment the channel opens.
  QList<QJsonObject> onOpen;
  // Asked for every client event; what it gives is sent back in order.
  std::function<QList<QJsonObject>(const QJsonObject& clientEvent)> react;

  // On the channel; false when it is not open.
  bool send(const QJsonObject& event);
  bool sendRaw(const QString& text);
  // Starts the spoken reply on the audio track (again from the top when it
  // is still speaking); `text` says that instead (spoken once, then kept).
  void speak();
  void speak(const QString& text);
  // How long the last reply started takes to say.
  Millis speechLength() const { return m_speechLength; }
  // Closes the channel and the connection, as a provider that hangs up.
  void hangUp();

  bool channelOpen() const;
  QList<QJsonObject> clientEvents() const { return m_events; }
  QList<QJsonObject> clientEventsOfType(const QString& type) const;
  // The offers answered by the engine.
  int answered() const { return m_answered; }
  WebRtcPeerConnection* connection() const { return m_connection.get(); }
  QString wavPath() const { return m_wav; }

signals:
  void clientEvent(const QJsonObject& event);
  void channelOpened();

private:
  QCoro::Task<FakeReply> answer(QString offer);
  void adopt(WebRtcDataChannel* channel);
  void stopSpeaking();
  void play(const QString& wav);
  // The WAV file saying `text`: espeak-ng's, else a tone.
  QString wavFor(const QString& text);

  FakeBackend m_http;
  QTemporaryDir m_dir;
  QString m_wav;
  QHash<QString, QString> m_wavs;
  Millis m_speechLength{0};
  QString m_voiceChannel;
  QList<FakeReply> m_scripted;
  std::unique_ptr<WebRtcCaptureTrack> m_voice;
  std::unique_ptr<WebRtcPeerConnection> m_connection;
  QPointer<WebRtcDataChannel> m_channel;
  QList<QJsonObject> m_events;
  int m_answered = 0;
  struct Speech;
  std::unique_ptr<Speech> m_speech;
};
