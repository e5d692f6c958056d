/*
 * Plays the far end of a realtime voice call inside the test process. A POSTed offer gets a
 * scripted reply if one is queued; otherwise answer() builds a peer connection, waits for its
 * candidates and returns the SDP. The client's data channel then arrives through adopt(), which
 * records events and sends back what onOpen and react give. Speech takes a separate path: play()
 * runs a GStreamer pipeline into a named inter-audio channel, and the connection's voice track
 * reads from that same channel. A new offer replaces the connection, so a suspended answer()
 * checks after its waits that it is still the current one.
 */
#include "support/fake_realtime_provider.h"

#include "core/runtime/child_process.h"
#include "platform/gstreamer_init.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/webrtc_data_channel.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <gst/gst.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QtEndian>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace {

std::atomic<int> nextVoice{0};

// Two seconds of a 440 Hz tone, for machines without espeak-ng.
QByteArray toneWav() {
  const int rate = 16000;
  QByteArray pcm;
  for (int i = 0; i < 2 * rate; ++i) {
    const auto sample = qint16(9000 * std::sin(2 * std::numbers::pi * 440.0 * i / rate));
    char b[2];
    qToLittleEndian(sample, b);
    pcm.append(b, 2);
  }
  QByteArray out = "RIFF";
  const auto u32 = [&out](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
  };
  const auto u16 = [&out](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
  };
  // The RIFF size leaves out its own eight leading bytes. Here 32000 samples make 64000 bytes of
  // data, a RIFF size of 64036 and a file of 64044 bytes, with the 44-byte header that play()
  // expects.
  u32(quint32(36 + pcm.size()));
  out.append("WAVEfmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(quint32(rate));
  u32(quint32(rate * 2));
  u16(2);
  u16(16);
  out.append("data");
  u32(quint32(pcm.size()));
  return out + pcm;
}

// The answer's candidates, in the m-section each belongs to, then the end of
// them: the client exchanges one offer and one answer, nothing trickles.
QString withCandidates(const QString& sdp, const QList<WebRtcIceCandidate>& candidates) {
  // A closing line break leaves an empty last entry. It is dropped so that no blank line lands
  // between the last section and its candidates.
  QStringList lines = sdp.split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  QStringList out;
  int section = -1;
  // Ends the section with the given index. The lines before the first "m=" belong to index -1,
  // which gets nothing.
  const auto close = [&](int index) {
    if (index < 0) return;
    for (const WebRtcIceCandidate& c : candidates) {
      if (c.sdpMLineIndex == index) out << QStringLiteral("a=") + c.candidate;
    }
    out << QStringLiteral("a=end-of-candidates");
  };
  // A section's end shows only at the next "m=" or at the end of the text. With two sections, the
  // second "m=" writes out the candidates of section 0, and the call after the loop those of
  // section 1.
  for (const QString& line : lines) {
    if (line.startsWith(QLatin1String("m="))) {
      close(section);
      ++section;
    }
    out << line;
  }
  close(section);
  return out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// A provider gone while it answered.
FakeReply unavailable() { return FakeReply::raw(503); }

}  // namespace

// The spoken reply on its way into the voice track's channel.
struct FakeRealtimeProvider::Speech {
  GstElement* pipeline = nullptr;
  // GStreamer wants an element in the NULL state before its last reference goes, so the pipeline
  // is stopped first and released second.
  ~Speech() {
    if (!pipeline) return;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
};

FakeRealtimeProvider::FakeRealtimeProvider(QString spoken, QObject* parent) : QObject(parent) {
  if (!GstreamerInit::ready()) throw std::runtime_error("GStreamer is not available");
  // Inter-audio channels are found by name across the whole process. The counter keeps two
  // providers in one test from hearing each other's speech.
  m_voiceChannel = QStringLiteral("halvix-fake-provider-%1").arg(nextVoice.fetch_add(1));
  m_wav = wavFor(spoken);
  m_http.on("POST", QString::fromLatin1(callsPath), [this](const RecordedRequest& request) {
    if (!m_scripted.isEmpty()) return m_scripted.takeFirst();
    // The deferred reply may run after the provider is gone, so it holds a guarded pointer and its
    // own copy of the offer, not the request.
    QPointer<FakeRealtimeProvider> self(this);
    const QString offer = QString::fromUtf8(request.body);
    return FakeReply::deferred([self, offer]() -> QCoro::Task<FakeReply> {
      if (!self) co_return unavailable();
      FakeReply reply = co_await self->answer(offer);
      co_return reply;
    });
  });
}

// The connection goes while m_voice still exists, because it was handed that track as a raw
// pointer. answer() keeps the same order when it replaces both.
FakeRealtimeProvider::~FakeRealtimeProvider() {
  m_speech.reset();
  if (m_connection) m_connection->close();
  m_connection.reset();
}

QCoro::Task<FakeReply> FakeRealtimeProvider::answer(QString offer) {
  QPointer<FakeRealtimeProvider> self(this);
  m_speech.reset();
  m_connection.reset();
  PeerConnectionConfiguration configuration;
  configuration.playsFarAudio = false;
  m_connection = std::make_unique<WebRtcPeerConnection>(configuration);
  WebRtcPeerConnection* connection = m_connection.get();
  // Shared with the signal handler, which can outlive this coroutine: the connection stays open
  // after the answer has been returned.
  auto candidates = std::make_shared<QList<WebRtcIceCandidate>>();
  auto lastCandidateMs = std::make_shared<qint64>(0);
  QElapsedTimer elapsed;
  elapsed.start();
  // Connected before setLocalDescription(), which starts the gathering. The handler copies the
  // timer after its start, so both copies measure from the same moment.
  connect(connection, &WebRtcPeerConnection::iceCandidate, this, [candidates, lastCandidateMs, elapsed](const WebRtcIceCandidate& c) {
    candidates->append(c);
    *lastCandidateMs = elapsed.elapsed();
  });
  connect(connection, &WebRtcPeerConnection::dataChannel, this, &FakeRealtimeProvider::adopt);
  m_voice = std::make_unique<WebRtcCaptureTrack>(
      QStringLiteral("audio"), QStringLiteral("Provider voice"),
      QStringLiteral("interaudiosrc channel=%1 ! audio/x-raw,rate=48000,channels=1").arg(m_voiceChannel));
  // The track is added before the answer is created, so that the answer can offer the provider's
  // voice.
  connection->addTrack(m_voice.get(), QStringLiteral("provider-voice"));
  // True when the provider was destroyed or a later offer replaced the connection during a wait.
  // `self` is tested first, since m_connection can't be read without it. `connection` must not be
  // used once this holds.
  const auto gone = [&] { return !self || m_connection.get() != connection; };
  const WebRtcSessionDescription remote{QStringLiteral("offer"), offer};
  co_await connection->setRemoteDescription(remote);
  if (gone()) co_return unavailable();
  const WebRtcSessionDescription local = co_await connection->createAnswer();
  if (gone()) co_return unavailable();
  co_await connection->setLocalDescription(local);
  if (gone()) co_return unavailable();
  // Loopback gathers at once: the answer goes when no candidate came for a while.
  for (int waited = 0; waited < 3000; waited += 20) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (!self || m_connection.get() != connection) co_return unavailable();
    if (!candidates->isEmpty() && elapsed.elapsed() - *lastCandidateMs > 150) break;
  }
  ++m_answered;
  const FakeReply answered = FakeReply::raw(201, withCandidates(local.sdp, *candidates).toUtf8(), "application/sdp");
  co_return answered;
}

// The handlers reply through send(), and so on the channel adopted last.
void FakeRealtimeProvider::adopt(WebRtcDataChannel* channel) {
  m_channel = channel;
  connect(channel, &WebRtcDataChannel::opened, this, [this] {
    for (const QJsonObject& event : std::as_const(onOpen)) send(event);
    emit channelOpened();
  });
  connect(channel, &WebRtcDataChannel::message, this, [this](const QString& text) {
    // Text that is not a JSON object becomes an empty object and is still recorded. The event is
    // in m_events before the signal and `react` run, so both can look it up there.
    const QJsonObject event = QJsonDocument::fromJson(text.toUtf8()).object();
    m_events.append(event);
    emit clientEvent(event);
    if (react) {
      for (const QJsonObject& answer : react(event)) send(answer);
    }
  });
}

bool FakeRealtimeProvider::send(const QJsonObject& event) {
  return sendRaw(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
}

bool FakeRealtimeProvider::sendRaw(const QString& text) { return m_channel && m_channel->send(text); }

bool FakeRealtimeProvider::channelOpen() const { return m_channel && m_channel->isOpen(); }

QList<QJsonObject> FakeRealtimeProvider::clientEventsOfType(const QString& type) const {
  QList<QJsonObject> out;
  for (const QJsonObject& event : m_events) {
    if (event.value(QStringLiteral("type")).toString() == type) out.append(event);
  }
  return out;
}

QString FakeRealtimeProvider::wavFor(const QString& text) {
  if (const auto known = m_wavs.constFind(text); known != m_wavs.constEnd()) return *known;
  // Entries are never removed from m_wavs, so its size gives an unused name: reply-0.wav, then
  // reply-1.wav.
  const QString path = m_dir.filePath(QStringLiteral("reply-%1.wav").arg(m_wavs.size()));
  const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
  bool said = false;
  if (!espeak.isEmpty()) {
    const ChildProcess::Result result =
        ChildProcess::run({espeak, QStringLiteral("-v"), QStringLiteral("en-gb"), QStringLiteral("-w"), path, text},
                          Millis(20000));
    // A file of 44 bytes or fewer holds a header without samples, and the tone takes its place.
    said = result.finished && result.exitCode == 0 && QFile(path).size() > 44;
  }
  if (!said) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(toneWav());
  }
  m_wavs.insert(text, path);
  return path;
}

void FakeRealtimeProvider::speak() { play(m_wav); }

void FakeRealtimeProvider::speak(const QString& text) { play(wavFor(text)); }

void FakeRealtimeProvider::play(const QString& wav) {
  // The old pipeline stops before the new one starts, so two never feed the same channel.
  m_speech.reset();
  // 16-bit samples: the data after the 44-byte header at the header's rate and channels.
  QFile file(wav);
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray head = file.read(44);
    if (head.size() == 44) {
      const quint16 channels = qFromLittleEndian<quint16>(head.constData() + 22);
      const quint32 rate = qFromLittleEndian<quint32>(head.constData() + 24);
      // Bytes over bytes per second, in milliseconds: the tone gives 64000 * 1000 / (16000 * 1 *
      // 2) = 2000. The 64-bit factors keep the product from overflowing.
      if (rate > 0 && channels > 0)
        m_speechLength = Millis(qint64(file.size() - 44) * 1000 / (qint64(rate) * channels * 2));
    }
  }
  GError* error = nullptr;
  const QByteArray description = QStringLiteral(
                                     "filesrc location=\"%1\" ! wavparse ! audioconvert ! audioresample ! "
                                     "audio/x-raw,rate=48000,channels=1 ! interaudiosink channel=%2 sync=true")
                                     .arg(wav, m_voiceChannel)
                                     .toUtf8();
  GstElement* pipeline = gst_parse_launch(description.constData(), &error);
  // The parser can report an error and still return a pipeline, so a null pipeline alone counts as
  // failure.
  if (error) g_error_free(error);
  if (!pipeline) return;
  // Nothing on its bus is read.
  GstBus* bus = gst_element_get_bus(pipeline);
  // Unread messages would pile up on the bus. The handler runs on the thread that posts, touches
  // no member, and must release the message itself when it returns GST_BUS_DROP.
  gst_bus_set_sync_handler(
      bus, [](GstBus*, GstMessage* message, gpointer) {
        gst_message_unref(message);
        return GST_BUS_DROP;
      },
      nullptr, nullptr);
  gst_object_unref(bus);
  m_speech = std::make_unique<Speech>();
  m_speech->pipeline = pipeline;
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
}

void FakeRealtimeProvider::stopSpeaking() { m_speech.reset(); }

// The connection is closed but kept, so connection() still returns it until the next offer.
void FakeRealtimeProvider::hangUp() {
  stopSpeaking();
  if (m_channel) m_channel->close();
  if (m_connection) m_connection->close();
}
