#include "platform/webrtc/webrtc_peer_connection.h"

#include "core/config/build_settings.h"
#include "core/runtime/memory_return.h"
#include "platform/gstreamer_init.h"
#include "platform/webrtc/audio_output_mixer.h"
#include "platform/webrtc/capture_device_provider.h"
#include "platform/webrtc/gst_caps_size.h"
#include "platform/webrtc/webrtc_data_channel.h"
#include "platform/webrtc/video_renderer.h"
#include "platform/webrtc/webrtc_ice_urls.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
#include <openssl/crypto.h>

#include <QDebug>
#include <QDeadlineTimer>
#include <QHash>
#include <QMetaMethod>
#include <QMetaObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QUuid>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

namespace {

constexpr int kMaxLines = 16;

qint64 monotonicMs() { return g_get_monotonic_time() / 1000; }

QString signalingName(int state) {
  switch (state) {
    case GST_WEBRTC_SIGNALING_STATE_STABLE: return QStringLiteral("stable");
    case GST_WEBRTC_SIGNALING_STATE_CLOSED: return QStringLiteral("closed");
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER: return QStringLiteral("have-local-offer");
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_OFFER: return QStringLiteral("have-remote-offer");
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_PRANSWER: return QStringLiteral("have-local-pranswer");
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_PRANSWER: return QStringLiteral("have-remote-pranswer");
  }
  return QStringLiteral("stable");
}

QString iceName(int state) {
  switch (state) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_NEW: return QStringLiteral("new");
    case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING: return QStringLiteral("checking");
    case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED: return QStringLiteral("connected");
    case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED: return QStringLiteral("completed");
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED: return QStringLiteral("failed");
    case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED: return QStringLiteral("disconnected");
    case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED: return QStringLiteral("closed");
  }
  return QStringLiteral("new");
}

QString connectionName(int state) {
  switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return QStringLiteral("new");
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return QStringLiteral("connecting");
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return QStringLiteral("connected");
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return QStringLiteral("disconnected");
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return QStringLiteral("failed");
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return QStringLiteral("closed");
  }
  return QStringLiteral("new");
}

// What the far side's description says of its m-lines: "a=mid", the msid
// ("a=msid:" or the older "a=ssrc:… msid:") and the media kind.
struct MediaLine {
  QString mid;
  QString kind;
  bool sends = true;  // neither "recvonly" nor "inactive"
  QString streamId;
  QString trackId;
  int eventPayload = -1;  // telephone-event's payload type, -1 without
  QList<quint32> ssrcs;
};

// The payload type of "telephone-event" at 48 kHz on a voice m-line, or -1.
int telephoneEventPayload(const GstSDPMedia* media) {
  for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
    const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(media, a);
    if (g_strcmp0(attribute->key, "rtpmap") != 0 || !attribute->value) continue;
    const QString value = QString::fromUtf8(attribute->value);
    const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() == 2 && parts[1].compare(QLatin1String("telephone-event/48000"), Qt::CaseInsensitive) == 0)
      return parts[0].toInt();
  }
  return -1;
}

QVector<MediaLine> mediaLines(const GstSDPMessage* sdp) {
  QVector<MediaLine> out;
  for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
    const GstSDPMedia* media = gst_sdp_message_get_media(sdp, i);
    MediaLine line;
    line.kind = QString::fromUtf8(gst_sdp_media_get_media(media));
    if (const gchar* mid = gst_sdp_media_get_attribute_val(media, "mid")) line.mid = QString::fromUtf8(mid);
    line.sends = !gst_sdp_media_get_attribute_val(media, "recvonly") &&
                 !gst_sdp_media_get_attribute_val(media, "inactive");
    line.eventPayload = telephoneEventPayload(media);
    QString msid;
    if (const gchar* value = gst_sdp_media_get_attribute_val(media, "msid")) msid = QString::fromUtf8(value);
    const bool haveMsid = !msid.isEmpty();
    for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
      const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(media, a);
      if (g_strcmp0(attribute->key, "ssrc") != 0 || !attribute->value) continue;
      const QString value = QString::fromUtf8(attribute->value);
      const quint32 ssrc = value.section(QLatin1Char(' '), 0, 0).toUInt();
      if (ssrc && !line.ssrcs.contains(ssrc)) line.ssrcs.append(ssrc);
      const qsizetype at = value.indexOf(QLatin1String(" msid:"));
      if (!haveMsid && msid.isEmpty() && at >= 0) msid = value.mid(at + 6);
    }
    const QStringList parts = msid.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    line.streamId = parts.value(0);
    line.trackId = parts.value(1);
    out.append(line);
  }
  return out;
}

// An SDP webrtcbin can take: it parses, starts with a version and has at
// least one m-line. Null (and nothing applied) otherwise.
GstSDPMessage* parseSdp(const QString& text) {
  if (WebRtcPeerConnection::descriptionTooLarge(text)) return nullptr;
  const QByteArray bytes = text.toUtf8();
  if (!bytes.startsWith("v=")) return nullptr;
  GstSDPMessage* sdp = nullptr;
  if (gst_sdp_message_new_from_text(bytes.constData(), &sdp) != GST_SDP_OK || !sdp) return nullptr;
  bool usable = gst_sdp_message_medias_len(sdp) > 0;
  for (guint i = 0; usable && i < gst_sdp_message_medias_len(sdp); ++i) {
    const GstSDPMedia* media = gst_sdp_message_get_media(sdp, i);
    const gchar* kind = gst_sdp_media_get_media(media);
    usable = kind && gst_sdp_media_formats_len(media) > 0;
  }
  if (!usable) {
    gst_sdp_message_free(sdp);
    return nullptr;
  }
  return sdp;
}

QString firstUfrag(const GstSDPMessage* sdp) {
  if (gst_sdp_message_medias_len(sdp) > 0) {
    if (const gchar* ufrag = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp, 0), "ice-ufrag"))
      return QString::fromUtf8(ufrag);
  }
  if (const gchar* ufrag = gst_sdp_message_get_attribute_val(sdp, "ice-ufrag")) return QString::fromUtf8(ufrag);
  return {};
}

// webrtcbin offers only the payloads whose caps reached its input, so the
// telephone events (which come only while a tone plays) are written into the
// voice m-lines here: every one of an offer, and in an answer those whose
// offer carried them, with the offer's payload type. `offered` holds the far
// side's payload type per m-line (-1: none).
QString withTelephoneEvents(const QString& text, const QVector<int>* offered) {
  GstSDPMessage* sdp = nullptr;
  if (gst_sdp_message_new_from_text(text.toUtf8().constData(), &sdp) != GST_SDP_OK || !sdp) return text;
  bool changed = false;
  for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
    auto* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(sdp, i));
    if (g_strcmp0(gst_sdp_media_get_media(media), "audio") != 0 || gst_sdp_media_get_port(media) == 0) continue;
    if (telephoneEventPayload(media) >= 0) continue;
    const int pt = offered ? offered->value(int(i), -1) : 101;
    if (pt < 0) continue;
    const QByteArray format = QByteArray::number(pt);
    gst_sdp_media_add_format(media, format.constData());
    gst_sdp_media_add_attribute(media, "rtpmap", (format + " telephone-event/48000").constData());
    gst_sdp_media_add_attribute(media, "fmtp", (format + " 0-16").constData());
    changed = true;
  }
  QString out = text;
  if (changed) {
    gchar* written = gst_sdp_message_as_text(sdp);
    out = QString::fromUtf8(written);
    g_free(written);
  }
  gst_sdp_message_free(sdp);
  return out;
}

// Settles one webrtcbin promise on the UI thread.
class PromiseWaiter : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
signals:
  void settled(const QString& sdp, const QString& error);
};

// webrtcbin replies on its own thread; the waiter hears it on the UI thread.
// The task that awaits the reply owns the waiter.
struct PromiseData {
  PromiseWaiter* waiter;
  const char* field;  // "offer", "answer" or null
};

void onPromiseReply(GstPromise* promise, gpointer data) {
  auto* pd = static_cast<PromiseData*>(data);
  QString sdp;
  QString error;
  if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
    error = QStringLiteral("the peer connection did not answer");
  } else if (const GstStructure* reply = gst_promise_get_reply(promise)) {
    GError* gerror = nullptr;
    if (gst_structure_has_field(reply, "error")) {
      gst_structure_get(reply, "error", G_TYPE_ERROR, &gerror, nullptr);
      error = gerror ? QString::fromUtf8(gerror->message) : QStringLiteral("the peer connection refused it");
      if (gerror) g_error_free(gerror);
    } else if (pd->field) {
      GstWebRTCSessionDescription* description = nullptr;
      gst_structure_get(reply, pd->field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
      if (description) {
        gchar* text = gst_sdp_message_as_text(description->sdp);
        sdp = QString::fromUtf8(text);
        g_free(text);
        gst_webrtc_session_description_free(description);
      } else {
        error = QStringLiteral("the peer connection gave no description");
      }
    }
  } else if (pd->field) {
    error = QStringLiteral("the peer connection gave no description");
  }
  PromiseWaiter* waiter = pd->waiter;
  QMetaObject::invokeMethod(
      waiter,
      [waiter, sdp, error] { emit waiter->settled(sdp, error); },
      Qt::QueuedConnection);
}

void freePromiseData(gpointer data) { delete static_cast<PromiseData*>(data); }

QCoro::Task<QString> awaitPromise(PromiseWaiter* waiter) {
  const std::unique_ptr<PromiseWaiter> owned(waiter);
  const auto [sdp, error] = co_await qCoro(waiter, &PromiseWaiter::settled);
  if (!error.isEmpty()) throw WebRtcError(error.toStdString());
  co_return sdp;
}

GstElement* childByName(GstElement* bin, const char* name) {
  return gst_bin_get_by_name(GST_BIN(bin), name);
}

// Which of the connection's webrtcbins a callback comes from: each gets the
// next number when it is made, and a callback that arrives after its
// webrtcbin was dropped matches none.
constexpr const char* kGeneration = "halvix-generation";

int generationOf(GstElement* webrtc) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(webrtc), kGeneration)); }

// The codec a sender's m-line offers (the telephone events of DTMF are
// written into the descriptions: see withTelephoneEvents).
GstCaps* senderCaps(bool audio) {
  return gst_caps_from_string(audio ? "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000"
                                    : "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000");
}

// The RFC 4733 event of a telephone-event packet and its RTP timestamp (one
// event keeps its timestamp over all its packets); false for anything else.
bool telephoneEvent(GstBuffer* buffer, int* event, quint32* timestamp) {
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return false;
  bool ok = false;
  const guint8* d = map.data;
  if (map.size >= 12 && (d[0] >> 6) == 2) {
    gsize at = 12 + gsize(d[0] & 0x0f) * 4;
    if ((d[0] & 0x10) && map.size >= at + 4) at += 4 + gsize((d[at + 2] << 8) | d[at + 3]) * 4;
    if (map.size >= at + 4) {
      *event = d[at];
      *timestamp = (quint32(d[4]) << 24) | (quint32(d[5]) << 16) | (quint32(d[6]) << 8) | quint32(d[7]);
      ok = true;
    }
  }
  gst_buffer_unmap(buffer, &map);
  return ok;
}

// webrtcbin takes on a sender's input only the caps its m-line was built
// from; the telephone events would stop the voice there. The voice's caps
// stay the input's, and the events go out as packets of the same stream.
GstPadProbeReturn dropEventCaps(GstPad*, GstPadProbeInfo* info, gpointer) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  const GstStructure* s = caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
  const gchar* name = s ? gst_structure_get_string(s, "encoding-name") : nullptr;
  return name && g_ascii_strcasecmp(name, "TELEPHONE-EVENT") == 0 ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

// Asked what it gives, the mux answers the voice's caps alone (it would
// answer the events' too, which webrtcbin's m-line does not take).
GstPadProbeReturn answerVoiceCaps(GstPad*, GstPadProbeInfo* info, gpointer data) {
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
  if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* filter = nullptr;
  gst_query_parse_caps(query, &filter);
  GstCaps* caps = senderCaps(true);
  gst_caps_set_simple(caps, "ssrc", G_TYPE_UINT, GPOINTER_TO_UINT(data), nullptr);
  if (filter) {
    GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    caps = both;
  }
  gst_query_set_caps_result(query, caps);
  gst_caps_unref(caps);
  return GST_PAD_PROBE_HANDLED;
}

void keepVoiceCaps(GstElement* senderBin, quint32 ssrc) {
  GstElement* mux = gst_bin_get_by_name(GST_BIN(senderBin), "dtmfmux");
  if (!mux) return;
  if (GstPad* src = gst_element_get_static_pad(mux, "src")) {
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, dropEventCaps, nullptr, nullptr);
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, answerVoiceCaps, GUINT_TO_POINTER(ssrc), nullptr);
    gst_object_unref(src);
  }
  gst_object_unref(mux);
}

QString dtmfTone(int event) {
  static const char tones[] = "0123456789*#ABCD";
  return event >= 0 && event < 16 ? QString(QLatin1Char(tones[event])) : QString();
}

// The size a video sender's source gives and the factor its encoder input
// is scaled down by; the capsfilter after videoscale asks for the quotient.
struct ScaleState {
  std::mutex lock;
  int width = 0;
  int height = 0;
  double factor = 1.0;
  GstElement* filter = nullptr;  // the sender bin's; it outlives the probe
};

void applyScale(ScaleState& state) {
  GstCaps* caps = nullptr;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.factor > 1.0 && state.width > 0 && state.height > 0) {
      // Even sizes, as the encoder's 4:2:0 input prefers.
      const int width = std::max(16, int(std::lround(state.width / state.factor / 2.0)) * 2);
      const int height = std::max(16, int(std::lround(state.height / state.factor / 2.0)) * 2);
      caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
    } else {
      caps = gst_caps_new_empty_simple("video/x-raw");
    }
  }
  GstCaps* current = nullptr;
  g_object_get(state.filter, "caps", &current, nullptr);
  if (!current || !gst_caps_is_equal(current, caps)) g_object_set(state.filter, "caps", caps, nullptr);
  if (current) gst_caps_unref(current);
  gst_caps_unref(caps);
}

// The source's size as it reaches videoscale; a source whose size changes
// (a screen) keeps the same factor.
GstPadProbeReturn watchSourceSize(GstPad*, GstPadProbeInfo* info, gpointer data) {
  const std::optional<QSize> size = capsEventSize(info);
  if (!size) return GST_PAD_PROBE_OK;
  ScaleState* state = static_cast<std::shared_ptr<ScaleState>*>(data)->get();
  {
    std::lock_guard<std::mutex> hold(state->lock);
    state->width = size->width();
    state->height = size->height();
  }
  applyScale(*state);
  return GST_PAD_PROBE_OK;
}

void dropScaleState(gpointer data) { delete static_cast<std::shared_ptr<ScaleState>*>(data); }

// The encoder is found from its pad when the probe runs: a reference held
// by a probe that never ran (the sender went before its pad was idle)
// would keep the encoder, its pad and the probe alive for each other, and
// libvpx's buffers with them, call after call.
struct EncoderSetting {
  int bitrate;
};

GstPadProbeReturn configureWhenIdle(GstPad* pad, GstPadProbeInfo*, gpointer data) {
  const auto* setting = static_cast<const EncoderSetting*>(data);
  if (GstElement* encoder = gst_pad_get_parent_element(pad)) {
    g_object_set(encoder, "target-bitrate", setting->bitrate, nullptr);
    gst_object_unref(encoder);
  }
  return GST_PAD_PROBE_REMOVE;
}

void dropEncoderSetting(gpointer data) { delete static_cast<EncoderSetting*>(data); }

// Between two frames: at once when none is being encoded, else right after
// the one in flight, on its thread. The encoder keeps one temporal layer:
// libvpx (1.12) divides by zero in its encode when a live encoder's
// temporal pattern changes during a call, so the layers a scalability mode
// asks for stay in the sender's parameters only.
void setEncoder(GstElement* encoder, int bitrate) {
  GstPad* sink = gst_element_get_static_pad(encoder, "sink");
  if (!sink) return;
  gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_IDLE, configureWhenIdle, new EncoderSetting{bitrate}, dropEncoderSetting);
  gst_object_unref(sink);
}

constexpr int kDefaultVideoBitrate = 800000;

// Every connection alive, for the test loss (UI thread only).
QSet<WebRtcPeerConnection*>& liveConnections() {
  static QSet<WebRtcPeerConnection*> connections;
  return connections;
}

std::optional<double>& testLossOverride() {
  static std::optional<double> loss;
  return loss;
}

bool testCapture() {
  return BuildSettings::instance().string(QStringLiteral("callCapture")) == QLatin1String("test");
}

double testLoss() {
  if (testLossOverride()) return *testLossOverride();
  return std::clamp(BuildSettings::instance().string(QStringLiteral("callTestLoss")).toDouble(), 0.0, 1.0);
}

}  // namespace

// The far side's decoded voice into the mixer's input, on the thread that
// decoded it: stamped with the mixer's clock as it arrives and pushed
// straight into the input's first element, with no thread of an appsrc
// between the two.
struct FarVoiceFeed {
  GstElement* entry = nullptr;  // the input's first element, a reference of its own
  GstPad* pad = nullptr;        // its sink pad, a reference of its own
  std::mutex lock;              // one push at a time (a restart's two branches)
  bool started = false;         // the stream's first events went in
  explicit FarVoiceFeed(GstElement* element);
  ~FarVoiceFeed();
  void push(GstBuffer* buffer);

private:
  bool start();
};

// What the GStreamer threads may reach: the connection while it lives (under
// the lock, so a callback never posts to a connection being destroyed), the
// packet counters and the time the last inbound packet arrived.
//
// During an ICE restart there are two webrtcbins: `webrtc`, the fresh one
// that descriptions and candidates go to, and `retiring`, which carries the
// media (and whose states count) until the fresh one has both descriptions.
struct WebRtcPeerConnection::Native {
  GstElement* pipeline = nullptr;
  GstElement* webrtc = nullptr;
  GstElement* retiring = nullptr;
  int generation = 0;  // of `webrtc`
  int retiringGeneration = -1;
  int nextGeneration = 0;
  // Webrtcbins a restart is done with, kept until every encoder output on
  // them has moved to the fresh one (each an own reference), with the
  // removed senders whose encoders were held inside them.
  struct Leaving {
    GstElement* webrtc = nullptr;
    QVector<GstPad*> outputs;
    QVector<std::shared_ptr<Sender>> parked;
    QDeadlineTimer until;
  };
  QVector<Leaving> leaving;
  bool leavingLooked = false;  // a look at `leaving` is due
  // Candidates go out once the local description they belong to is set.
  bool localApplied = false;
  QVector<WebRtcIceCandidate> heldCandidates;
  // The receiving branches, by the webrtcbin they hang on (under linesLock).
  struct Branch {
    GstElement* webrtc;
    GstElement* bin;
  };
  QVector<Branch> branches;
  // Whether the far voices' loudness is measured (someone listens to
  // remoteAudioLevel); a branch made on a streaming thread reads it.
  std::atomic<bool> metering{false};
  std::mutex lock;
  WebRtcPeerConnection* owner = nullptr;
  std::array<std::atomic<std::uint64_t>, kMaxLines> rtp{};
  std::atomic<std::uint64_t> dtmfPackets{0};
  std::atomic<qint64> lastDtmfTimestamp{-1};
  std::atomic<qint64> lastInboundMs{0};
  QVector<MediaLine> localLines;
  QVector<MediaLine> remoteLines;
  std::mutex linesLock;  // remoteLines, read by pad-added on a streaming thread
  QHash<QString, VideoRenderer*> renderers;
  QHash<QString, GstElement*> videoSinks;
  QHash<int, double> peaks;
  // The far side's receiver reports on this side's SSRCs (webrtcbin keeps
  // one report per far source, so with a bundle only one m-line's shows).
  struct ReportBlock {
    double fractionLost = 0;
    qint64 packetsLost = 0;
  };
  std::mutex reportsLock;
  QHash<quint32, ReportBlock> reports;
  // The far side's voice on its way to the process's audio output, per
  // m-line: the branch's appsink here, the mixer's input there, and what
  // hands the one's samples to the other.
  struct FarAudio {
    GstElement* appsink = nullptr;
    GstElement* input = nullptr;
    std::shared_ptr<FarVoiceFeed> feed;
  };
  QHash<int, FarAudio> farAudio;
  std::shared_ptr<AudioOutputMixer> mixer;

  template <typename F>
  void post(F&& f) {
    std::lock_guard<std::mutex> hold(lock);
    if (!owner) return;
    QMetaObject::invokeMethod(owner, std::forward<F>(f), Qt::QueuedConnection);
  }
};

// A sender: the source of the track it carries (replaced when the track is),
// the input-selector it feeds, and the encoder from there to webrtcbin.
struct WebRtcPeerConnection::Sender {
  QString id;
  gulong dropProbe = 0;
  QPointer<WebRtcCaptureTrack> track;
  QString kind;
  QString streamId;
  quint32 ssrc = 0;
  GstPad* nextPad = nullptr;  // its input on the fresh webrtcbin of a restart
  GstElement* source = nullptr;
  GstPad* selectorPad = nullptr;
  GstElement* selector = nullptr;
  GstElement* bin = nullptr;
  GstPad* webrtcPad = nullptr;
  bool sending = true;
  bool released = false;
  WebRtcSendParameters parameters;
  // A video sender's scale-down, read by a probe on its streaming thread.
  std::shared_ptr<ScaleState> scale;
  // The frames of the camera it sends, for the user's own picture; made when
  // first asked for, with the source it shows.
  VideoRenderer* preview = nullptr;
};

namespace {

// Everything that arrives from the far side passes a nicesrc: RTP, RTCP and
// DTLS, never the ICE agent's own checks.
GstPadProbeReturn countInbound(GstPad*, GstPadProbeInfo*, gpointer data) {
  static_cast<std::atomic<qint64>*>(data)->store(monotonicMs());
  return GST_PAD_PROBE_OK;
}

struct RtpCounter {
  std::atomic<std::uint64_t>* counter;
};

GstPadProbeReturn countRtp(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* counter = static_cast<std::atomic<std::uint64_t>*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
    counter->fetch_add(gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info)));
  } else {
    counter->fetch_add(1);
  }
  return GST_PAD_PROBE_OK;
}

}  // namespace

// Signal handlers, outside the class so GStreamer can call them.
struct WebRtcPeerConnectionCallbacks {
  using Native = WebRtcPeerConnection::Native;

  static void onDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
    auto* native = static_cast<Native*>(data);
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory) return;
    const gchar* name = GST_OBJECT_NAME(factory);
    if (g_strcmp0(name, "nicesrc") == 0) {
      if (GstPad* pad = gst_element_get_static_pad(element, "src")) {
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          countInbound, &native->lastInboundMs, nullptr);
        gst_object_unref(pad);
      }
    } else if (g_strcmp0(name, "rtpsession") == 0) {
      watchSession(element, native);
    }
  }

  // Both sides report every second, so a peer that sends no media still
  // shows it is there. Set up as the session is made, before it knows any
  // source: changing it from one of its own signals, while its RTCP thread
  // walks its sources, lets that walk see the table change under it.
  static void watchSession(GstElement* session, Native* native) {
    GObject* internal = nullptr;
    g_object_get(session, "internal-session", &internal, nullptr);
    if (!internal) return;
    g_object_set(internal, "rtcp-min-interval", guint64(GST_SECOND), nullptr);
    g_signal_connect(internal, "on-receiving-rtcp", G_CALLBACK(onReceivingRtcp), native);
    g_object_unref(internal);
  }

  // The report blocks of every SR and RR in a compound RTCP packet.
  static void onReceivingRtcp(GObject*, GstBuffer* buffer, gpointer data) {
    auto* native = static_cast<Native*>(data);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    const guint8* d = map.data;
    gsize at = 0;
    while (at + 8 <= map.size && (d[at] >> 6) == 2) {
      const int count = d[at] & 0x1f;
      const int type = d[at + 1];
      const gsize length = (gsize((d[at + 2] << 8) | d[at + 3]) + 1) * 4;
      if (at + length > map.size) break;
      gsize block = type == 200 ? at + 28 : type == 201 ? at + 8 : length + at;
      for (int i = 0; i < count && (type == 200 || type == 201) && block + 24 <= at + length; ++i, block += 24) {
        const quint32 ssrc = (quint32(d[block]) << 24) | (quint32(d[block + 1]) << 16) | (quint32(d[block + 2]) << 8) |
                             quint32(d[block + 3]);
        qint32 lost = (qint32(d[block + 5]) << 16) | (qint32(d[block + 6]) << 8) | qint32(d[block + 7]);
        if (lost & 0x800000) lost -= 0x1000000;
        std::lock_guard<std::mutex> hold(native->reportsLock);
        native->reports.insert(ssrc, Native::ReportBlock{d[block + 4] / 256.0, lost});
      }
      at += length;
    }
    gst_buffer_unmap(buffer, &map);
  }

  static void onIceCandidate(GstElement* webrtc, guint mline, gchar* candidate, gpointer data) {
    auto* native = static_cast<Native*>(data);
    QString text = QString::fromUtf8(candidate);
    if (text.startsWith(QLatin1String("a="))) text = text.mid(2);
    if (text.isEmpty()) return;
    const int generation = generationOf(webrtc);
    native->post([native, text, mline, generation] {
      if (generation != native->generation) return;
      WebRtcIceCandidate out{text, native->localLines.value(int(mline)).mid, int(mline)};
      if (!native->localApplied) {
        native->heldCandidates.append(out);
        return;
      }
      emit native->owner->iceCandidate(out);
    });
  }

  static void onStateNotify(GstElement* webrtc, GParamSpec*, gpointer data) {
    auto* native = static_cast<Native*>(data);
    int ice = 0, connection = 0, signaling = 0;
    g_object_get(webrtc, "ice-connection-state", &ice, "connection-state", &connection, "signaling-state",
                 &signaling, nullptr);
    const int generation = generationOf(webrtc);
    native->post([native, ice, connection, signaling, generation] {
      WebRtcPeerConnection* self = native->owner;
      if (self->m_closed) return;
      if (generation == native->generation) {
        const QString signalingState = signalingName(signaling);
        if (signalingState != self->m_signalingState) {
          self->m_signalingState = signalingState;
          emit self->signalingStateChanged(signalingState);
        }
        // A restart's fresh webrtcbin speaks for the connection once it
        // carries the media.
        if (native->retiring) return;
      } else if (generation != native->retiringGeneration) {
        return;
      }
      self->m_webrtcbinIce = iceName(ice);
      self->m_webrtcbinState = connectionName(connection);
      self->watchInbound();
    });
  }

  static void onGatheringNotify(GstElement* webrtc, GParamSpec*, gpointer data) {
    auto* native = static_cast<Native*>(data);
    int gathering = 0;
    g_object_get(webrtc, "ice-gathering-state", &gathering, nullptr);
    const int generation = generationOf(webrtc);
    native->post([native, gathering, generation] {
      WebRtcPeerConnection* self = native->owner;
      if (self->m_closed || generation != native->generation) return;
      const QString state = gathering == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE    ? QStringLiteral("complete")
                            : gathering == GST_WEBRTC_ICE_GATHERING_STATE_GATHERING ? QStringLiteral("gathering")
                                                                                    : QStringLiteral("new");
      if (state == self->m_gatheringState) return;
      self->m_gatheringState = state;
      emit self->iceGatheringStateChanged(state);
    });
  }

  // A jitter buffer of a quick start plays once two packets came in order
  // (a first two that came swapped still play in order); its latency still
  // covers the late and lost ones after that. A camera's small frames are a
  // packet or two each, so each packet more to wait for is a frame later.
  static void onQuickStartElement(GstBin*, GstBin*, GstElement* element, gpointer) {
    static constexpr guint kInOrder = 2;
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "rtpjitterbuffer") == 0 &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(element), "faststart-min-packets"))
      g_object_set(element, "faststart-min-packets", kInOrder, nullptr);
  }

  // The far side's DTMF: each event once, when its first packet arrives.
  static GstPadProbeReturn onTelephoneEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* native = static_cast<Native*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    int event = -1;
    quint32 timestamp = 0;
    if (!buffer || !telephoneEvent(buffer, &event, &timestamp)) return GST_PAD_PROBE_OK;
    native->dtmfPackets.fetch_add(1);
    if (native->lastDtmfTimestamp.exchange(qint64(timestamp)) == qint64(timestamp)) return GST_PAD_PROBE_OK;
    const QString tone = dtmfTone(event);
    if (tone.isEmpty()) return GST_PAD_PROBE_OK;
    native->post([native, tone] { emit native->owner->remoteDtmf(tone); });
    return GST_PAD_PROBE_OK;
  }

  static void linkTelephoneEvents(Native* native, GstElement* webrtc, GstPad* pad) {
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink) return;
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(native->pipeline), sink);
    {
      std::lock_guard<std::mutex> hold(native->linesLock);
      native->branches.append(Native::Branch{webrtc, sink});
    }
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onTelephoneEvent, native, nullptr);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_element_sync_state_with_parent(sink);
  }

  static void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    auto* native = static_cast<Native*>(data);
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    int mline = -1;
    if (transceiver) {
      guint index = 0;
      g_object_get(transceiver, "mlineindex", &index, nullptr);
      mline = int(index);
      gst_object_unref(transceiver);
    }
    MediaLine line;
    {
      std::lock_guard<std::mutex> hold(native->linesLock);
      line = native->remoteLines.value(mline);
    }
    GstCaps* caps = gst_pad_get_current_caps(pad);
    QString kind = line.kind;
    bool events = false;
    if (caps) {
      const GstStructure* structure = gst_caps_get_structure(caps, 0);
      const gchar* media = gst_structure_get_string(structure, "media");
      if (media) kind = QString::fromUtf8(media);
      events = g_ascii_strcasecmp(gst_structure_get_string(structure, "encoding-name"), "TELEPHONE-EVENT") == 0;
      gst_caps_unref(caps);
    }
    if (events) {
      linkTelephoneEvents(native, webrtc, pad);
      return;
    }
    if (mline >= 0 && mline < kMaxLines) {
      gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), countRtp,
                        &native->rtp[size_t(mline)], nullptr);
    }
    const bool audio = kind == QLatin1String("audio");
    // Heard through the process's audio output (its mixer runs on a clock
    // of its own, so nothing here waits for it).
    const QString sink = audio ? QStringLiteral("audioconvert ! audioresample ! appsink name=play-%1 sync=false max-buffers=10 drop=true "
                                                "caps=audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved")
                                     .arg(mline)
                               : QString();
    // The loudness and the spectrum are measured beside the way to the
    // output, behind a valve open only while someone listens for them.
    // Each branch decodes on a thread of its own: on the jitter buffer's,
    // a renegotiation that took one video track away kept its new one from
    // arriving. A voice that the output holds back (the mixer blocks its
    // pushes) waits there no longer than 200 ms.
    const QString description =
        audio ? QStringLiteral("queue leaky=downstream max-size-time=200000000 ! rtpopusdepay ! opusdec plc=true ! audioconvert ! tee name=meter-split-%1 ! %2 "
                               "meter-split-%1. ! valve name=meter-%1 drop=%3 ! "
                               "level name=level-%1 interval=100000000 post-messages=true ! "
                               "spectrum name=spectrum-%1 bands=1024 interval=100000000 threshold=-90 "
                               "post-messages=true ! fakesink sync=false async=false")
                    .arg(mline)
                    .arg(sink)
                    .arg(native->metering.load() ? QStringLiteral("false") : QStringLiteral("true"))
              : QStringLiteral("queue ! rtpvp8depay ! vp8dec ! videoscale ! capsfilter name=video-%1-shrink "
                               "caps=video/x-raw ! videoconvert ! videoscale ! "
                               "appsink name=video-%1 caps=video/x-raw,format=BGRx max-buffers=1 drop=true sync=false")
                    .arg(mline);
    GError* error = nullptr;
    GstElement* branch = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (!branch) {
      if (error) g_error_free(error);
      return;
    }
    gst_bin_add(GST_BIN(native->pipeline), branch);
    {
      std::lock_guard<std::mutex> hold(native->linesLock);
      native->branches.append(Native::Branch{webrtc, branch});
    }
    GstPad* sinkPad = gst_element_get_static_pad(branch, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_element_sync_state_with_parent(branch);
    GstElement* appsink = audio ? nullptr : childByName(branch, QStringLiteral("video-%1").arg(mline).toUtf8());
    GstElement* player = audio ? childByName(branch, QStringLiteral("play-%1").arg(mline).toUtf8()) : nullptr;
    WebRtcRemoteTrack track{line.trackId.isEmpty() ? QStringLiteral("remote-%1").arg(mline) : line.trackId, kind,
                            line.streamId, mline};
    native->post([native, track, appsink, player] {
      WebRtcPeerConnection* self = native->owner;
      if (player) self->playFarAudio(track.mLineIndex, player);
      auto& tracks = self->m_remoteTracks;
      // After an ICE restart the m-line's track goes on: its renderer takes
      // the new branch's frames.
      for (const WebRtcRemoteTrack& known : std::as_const(tracks)) {
        if (known.mLineIndex != track.mLineIndex) continue;
        VideoRenderer* renderer = native->renderers.value(known.id);
        if (appsink && renderer) {
          renderer->attach(appsink);
          if (GstElement* old = native->videoSinks.take(known.id)) gst_object_unref(old);
          native->videoSinks.insert(known.id, appsink);
        } else if (appsink) {
          gst_object_unref(appsink);
        }
        return;
      }
      if (appsink) {
        auto* renderer = new VideoRenderer(QUuid::createUuid().toString(QUuid::WithoutBraces), track.id, self);
        renderer->attach(appsink);
        native->renderers.insert(track.id, renderer);
        native->videoSinks.insert(track.id, appsink);
      }
      auto at = tracks.begin();
      while (at != tracks.end() && at->mLineIndex < track.mLineIndex) ++at;
      tracks.insert(at, track);
      emit self->trackAdded(track);
    });
  }

  // A sync handler that drops a message owns it.
  static GstBusSyncReply drop(GstMessage* message) {
    gst_message_unref(message);
    return GST_BUS_DROP;
  }

  // Every message ends here: the few the connection reads, and the rest
  // dropped at once so nothing piles up on the bus during a call.
  static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* native = static_cast<Native*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_STATUS) {
      GstStreamStatusType type = GST_STREAM_STATUS_TYPE_CREATE;
      GstElement* owner = nullptr;
      gst_message_parse_stream_status(message, &type, &owner);
      // Posted on the streaming thread whose task has just stopped. DTLS and
      // SRTP gave that thread an OpenSSL error queue and random generators,
      // which OpenSSL frees only when the thread ends. GLib keeps the idle
      // thread for later tasks, and one that ends after OpenSSL's clean-up
      // at exit would take them along unfreed. They go now; a later task on
      // the thread makes new ones.
      if (type == GST_STREAM_STATUS_TYPE_LEAVE) OPENSSL_thread_stop();
      return drop(message);
    }
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
      const GstStructure* s = gst_message_get_structure(message);
      const gchar* source = GST_OBJECT_NAME(GST_MESSAGE_SRC(message));
      if (!s || !source) return drop(message);
      const QString name = QString::fromUtf8(source);
      if (gst_structure_has_name(s, "level") && name.startsWith(QLatin1String("level-"))) {
        const int mline = name.mid(6).toInt();
        const GValue* rms = gst_structure_get_value(s, "rms");
        double db = -200;
        // The level element still hands a GValueArray, one value per channel.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (rms && G_VALUE_HOLDS_BOXED(rms)) {
          auto* values = static_cast<GValueArray*>(g_value_get_boxed(rms));
          if (values && values->n_values > 0) db = g_value_get_double(g_value_array_get_nth(values, 0));
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
        native->post([native, mline, db] {
          WebRtcPeerConnection* self = native->owner;
          for (const auto& track : self->m_remoteTracks) {
            if (track.mLineIndex == mline) emit self->remoteAudioLevel(track.id, db, native->peaks.value(mline));
          }
        });
      } else if (gst_structure_has_name(s, "spectrum") && name.startsWith(QLatin1String("spectrum-"))) {
        const int mline = name.mid(9).toInt();
        const GValue* magnitudes = gst_structure_get_value(s, "magnitude");
        if (!magnitudes) return drop(message);
        const guint bands = gst_value_list_get_size(magnitudes);
        guint best = 0;
        float bestDb = -1000;
        for (guint i = 0; i < bands; ++i) {
          const float db = g_value_get_float(gst_value_list_get_value(magnitudes, i));
          if (db > bestDb) {
            bestDb = db;
            best = i;
          }
        }
        // 48 kHz from Opus: the bands share 0 to 24 kHz.
        const double hz = bands ? (best + 0.5) * 24000.0 / bands : 0;
        native->post([native, mline, hz] { native->peaks.insert(mline, hz); });
      }
      return drop(message);
    }
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(message, &error, &debug);
      // Which element stopped, and its own account of why ("streaming
      // stopped, reason not-negotiated"): the message alone is the same for
      // every stream that stops.
      QString text = QString::fromUtf8(GST_MESSAGE_SRC_NAME(message)) + QStringLiteral(": ") +
                     QString::fromUtf8(error ? error->message : "unknown");
      if (debug) text += QStringLiteral(" (") + QString::fromUtf8(debug).simplified() + u')';
      if (error) g_error_free(error);
      g_free(debug);
      qWarning().noquote() << "call media:" << WebRtcIceUrls::redact(text);
      return drop(message);
    }
    return drop(message);
  }
};

// Data channels: those the far side opens are handed to the UI thread,
// their events with them, through the connection's liveness-checked post.
struct WebRtcPeerConnectionDataChannels {
  using Native = WebRtcPeerConnection::Native;

  static WebRtcDataChannel::Post postOf(Native* native) {
    return [native](std::function<void()> call) { native->post(std::move(call)); };
  }

  static void onDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer data) {
    auto* native = static_cast<Native*>(data);
    WebRtcDataChannel::makeRemote(channel, postOf(native), [native](WebRtcDataChannel* adopted) {
      WebRtcPeerConnection* self = native->owner;
      adopted->setParent(self);
      if (self->m_closed) {
        adopted->detach();
        return;
      }
      self->m_dataChannels.append(adopted);
      emit self->dataChannel(adopted);
    });
  }
};

WebRtcPeerConnection::WebRtcPeerConnection(const PeerConnectionConfiguration& configuration, QObject* parent)
    : QObject(parent), m_configuration(configuration), m_native(std::make_unique<Native>()) {
  if (!GstreamerInit::ready()) throw WebRtcError("GStreamer is not available");
  m_native->owner = this;
  m_native->pipeline = gst_pipeline_new(nullptr);
  if (!m_native->pipeline) throw WebRtcError("GStreamer is not available");
  // Connected first: a webrtcbin joining the pipeline reports the elements
  // it already holds (its rtpbin) through it too.
  g_signal_connect(m_native->pipeline, "deep-element-added",
                   G_CALLBACK(WebRtcPeerConnectionCallbacks::onDeepElementAdded), m_native.get());
  m_native->webrtc = makeWebrtcbin();
  if (!m_native->webrtc) {
    g_signal_handlers_disconnect_by_data(m_native->pipeline, m_native.get());
    gst_object_unref(m_native->pipeline);
    m_native->pipeline = nullptr;
    throw WebRtcError("webrtcbin is not installed");
  }
  m_native->generation = generationOf(m_native->webrtc);
  GstBus* bus = gst_element_get_bus(m_native->pipeline);
  gst_bus_set_sync_handler(bus, WebRtcPeerConnectionCallbacks::onBusMessage, m_native.get(), nullptr);
  gst_object_unref(bus);

  m_watch.setInterval(200);
  m_dtmfTimer.setSingleShot(true);
  connect(&m_dtmfTimer, &QTimer::timeout, this, &WebRtcPeerConnection::playNextDtmf);
  connect(&m_watch, &QTimer::timeout, this, &WebRtcPeerConnection::watchInbound);
  if (gst_element_set_state(m_native->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    close();
    throw WebRtcError("the peer connection could not start");
  }
  liveConnections().insert(this);
}

void WebRtcPeerConnection::prepareCertificate() {
  static std::once_flag certificate;
  std::call_once(certificate, [] {
    if (!GstreamerInit::ready()) return;
    // Making a DTLS element makes the process's certificate, once.
    QThreadPool::globalInstance()->start([] {
      if (GstElement* dtls = gst_element_factory_make("dtlsdec", nullptr)) gst_object_unref(dtls);
    });
  });
}

GstElement* WebRtcPeerConnection::makeWebrtcbin() {
  GstElement* webrtc = gst_element_factory_make("webrtcbin", nullptr);
  if (!webrtc) return nullptr;
  g_object_set_data(G_OBJECT(webrtc), kGeneration, GINT_TO_POINTER(++m_native->nextGeneration));
  g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", 200u, nullptr);
  const auto servers = WebRtcIceUrls::toGstreamer(m_configuration.iceServers);
  if (!servers.stunServer.isEmpty())
    g_object_set(webrtc, "stun-server", servers.stunServer.toUtf8().constData(), nullptr);
  for (const QString& turn : servers.turnServers) {
    gboolean added = FALSE;
    g_signal_emit_by_name(webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
  }
  if (m_configuration.iceTransportPolicy == QLatin1String("relay"))
    g_object_set(webrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
  // The connection's own list, else the setting (empty in production).
  const QStringList localAddresses =
      !m_configuration.iceLocalAddresses.isEmpty()
          ? m_configuration.iceLocalAddresses
          : BuildSettings::instance()
                .string(QStringLiteral("iceLocalAddresses"))
                .split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
  if (!localAddresses.isEmpty()) {
    GObject* agent = nullptr;
    g_object_get(webrtc, "ice-agent", &agent, nullptr);
    if (agent) {
      for (const QString& address : localAddresses) {
        gboolean added = FALSE;
        g_signal_emit_by_name(agent, "add-local-ip-address", address.toUtf8().constData(), &added);
      }
      g_object_unref(agent);
    }
  }
  if (m_configuration.quickStart) {
    GObject* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (ice && g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
      GObject* agent = nullptr;
      g_object_get(ice, "agent", &agent, nullptr);
      if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
        g_object_set(agent, "upnp", FALSE, nullptr);
      if (agent) g_object_unref(agent);
    }
    if (ice) g_object_unref(ice);
    g_signal_connect(webrtc, "deep-element-added", G_CALLBACK(WebRtcPeerConnectionCallbacks::onQuickStartElement),
                     nullptr);
  }
  g_signal_connect(webrtc, "on-ice-candidate", G_CALLBACK(WebRtcPeerConnectionCallbacks::onIceCandidate),
                   m_native.get());
  g_signal_connect(webrtc, "on-data-channel", G_CALLBACK(WebRtcPeerConnectionDataChannels::onDataChannel),
                   m_native.get());
  g_signal_connect(webrtc, "pad-added", G_CALLBACK(WebRtcPeerConnectionCallbacks::onPadAdded), m_native.get());
  for (const char* property : {"notify::ice-connection-state", "notify::connection-state", "notify::signaling-state"})
    g_signal_connect(webrtc, property, G_CALLBACK(WebRtcPeerConnectionCallbacks::onStateNotify), m_native.get());
  g_signal_connect(webrtc, "notify::ice-gathering-state", G_CALLBACK(WebRtcPeerConnectionCallbacks::onGatheringNotify),
                   m_native.get());
  gst_bin_add(GST_BIN(m_native->pipeline), webrtc);
  return webrtc;
}

WebRtcPeerConnection::~WebRtcPeerConnection() {
  liveConnections().remove(this);
  close();
  {
    std::lock_guard<std::mutex> hold(m_native->lock);
    m_native->owner = nullptr;
  }
  if (m_native->pipeline) {
    GstBus* bus = gst_element_get_bus(m_native->pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    g_signal_handlers_disconnect_by_data(m_native->webrtc, m_native.get());
    if (m_native->retiring) g_signal_handlers_disconnect_by_data(m_native->retiring, m_native.get());
    g_signal_handlers_disconnect_by_data(m_native->pipeline, m_native.get());
    for (VideoRenderer* renderer : std::as_const(m_native->renderers)) delete renderer;
    for (GstElement* sink : std::as_const(m_native->videoSinks)) gst_object_unref(sink);
    QVector<std::shared_ptr<Sender>> held = m_senders + m_parked;
    for (const Native::Leaving& leaving : std::as_const(m_native->leaving)) {
      g_signal_handlers_disconnect_by_data(leaving.webrtc, m_native.get());
      for (GstPad* out : leaving.outputs) gst_object_unref(out);
      held += leaving.parked;
    }
    for (const auto& sender : std::as_const(held)) {
      if (sender->webrtcPad) gst_object_unref(sender->webrtcPad);
      if (sender->selectorPad) gst_object_unref(sender->selectorPad);
      if (sender->nextPad) gst_object_unref(sender->nextPad);
    }
    gst_object_unref(m_native->pipeline);
    // The call's frames and codec buffers were freed on its streaming
    // threads; what the allocator keeps of them goes back once they ended.
    MemoryReturn::soon();
  }
}

void WebRtcPeerConnection::connectNotify(const QMetaMethod& signal) {
  if (signal == QMetaMethod::fromSignal(&WebRtcPeerConnection::remoteAudioLevel)) setMetering(true);
}

void WebRtcPeerConnection::disconnectNotify(const QMetaMethod& signal) {
  // An invalid method: everything was disconnected at once.
  if (signal.isValid() && signal != QMetaMethod::fromSignal(&WebRtcPeerConnection::remoteAudioLevel)) return;
  // Asked on the next turn: Qt calls this with a connection lock held (a
  // listener being destroyed holds its own), and the lock it would take to
  // ask now may be that very one.
  QMetaObject::invokeMethod(
      this, [this] { setMetering(isSignalConnected(QMetaMethod::fromSignal(&WebRtcPeerConnection::remoteAudioLevel))); },
      Qt::QueuedConnection);
}

// Opens or closes the valve before the level and the spectrum of every far
// voice, those to come included.
void WebRtcPeerConnection::setMetering(bool on) {
  if (!m_native || m_native->metering.exchange(on) == on) return;
  std::lock_guard<std::mutex> hold(m_native->linesLock);
  for (const Native::Branch& branch : std::as_const(m_native->branches)) {
    if (!GST_IS_BIN(branch.bin)) continue;
    GstIterator* valves = gst_bin_iterate_all_by_element_factory_name(GST_BIN(branch.bin), "valve");
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(valves, &item) == GST_ITERATOR_OK) {
      GstElement* valve = GST_ELEMENT(g_value_get_object(&item));
      if (g_str_has_prefix(GST_OBJECT_NAME(valve), "meter-")) g_object_set(valve, "drop", !on, nullptr);
      g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(valves);
  }
}

void WebRtcPeerConnection::close() {
  if (m_closed) return;
  m_closed = true;
  m_watch.stop();
  m_dtmfTimer.stop();
  m_dtmfQueue.clear();
  if (m_native->pipeline) gst_element_set_state(m_native->pipeline, GST_STATE_NULL);
  // Its streaming threads are stopped: the far voices leave the output.
  for (const auto& far : std::as_const(m_native->farAudio)) {
    if (far.appsink) {
      GstAppSinkCallbacks none{};
      gst_app_sink_set_callbacks(GST_APP_SINK(far.appsink), &none, nullptr, nullptr);
      gst_object_unref(far.appsink);
    }
    if (far.input) {
      m_native->mixer->removeInput(far.input);
      gst_object_unref(far.input);
    }
  }
  m_native->farAudio.clear();
  m_native->mixer.reset();
  // Their SCTP association went with the pipeline.
  for (const auto& channel : std::as_const(m_dataChannels)) {
    if (channel) channel->detach();
  }
  for (VideoRenderer* renderer : std::as_const(m_native->renderers)) renderer->dispose();
  for (const auto& sender : std::as_const(m_senders)) {
    if (sender->track) disconnect(sender->track, nullptr, this, nullptr);
    if (sender->preview) sender->preview->dispose();
  }
  m_iceState = QStringLiteral("closed");
  m_signalingState = QStringLiteral("closed");
  setConnectionState(QStringLiteral("closed"));
}

namespace {

// The input is live and holds up to 200 ms: the mixer, asking what comes
// before it, waits no longer for it than for any other live input.
GstPadProbeReturn answerFarLatency(GstPad*, GstPadProbeInfo* info, gpointer) {
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
  if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY) return GST_PAD_PROBE_OK;
  gst_query_set_latency(query, TRUE, 0, 200 * GST_MSECOND);
  return GST_PAD_PROBE_HANDLED;
}

// The far side's decoded voice, handed on as it comes (the same memory).
GstFlowReturn forwardFarAudio(GstAppSink* sink, gpointer data) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  if (GstBuffer* buffer = gst_sample_get_buffer(sample)) static_cast<FarVoiceFeed*>(data)->push(buffer);
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

}  // namespace

FarVoiceFeed::FarVoiceFeed(GstElement* element)
    : entry(GST_ELEMENT(gst_object_ref(element))), pad(gst_element_get_static_pad(element, "sink")) {
  if (pad) gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, answerFarLatency, nullptr, nullptr);
}

FarVoiceFeed::~FarVoiceFeed() {
  if (pad) gst_object_unref(pad);
  gst_object_unref(entry);
}

// The events a stream begins with, once the input is playing (before
// that its pad refuses them, and the next buffer tries again).
bool FarVoiceFeed::start() {
  if (started) return true;
  if (!pad || !gst_pad_is_active(pad)) return false;
  GstEvent* streamStart = gst_event_new_stream_start("halvix-far-voice");
  gst_event_set_group_id(streamStart, gst_util_group_id_next());
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  GstCaps* caps = gst_caps_from_string(AudioOutputMixer::mixFormat());
  started = gst_pad_send_event(pad, streamStart) && gst_pad_send_event(pad, gst_event_new_caps(caps)) &&
            gst_pad_send_event(pad, gst_event_new_segment(&segment));
  gst_caps_unref(caps);
  return started;
}

// A live source's time: the mixer's clock when the samples arrive. An
// input that is being taken out refuses the push (flushing); a mixer
// that fell behind holds it until its latency has room.
void FarVoiceFeed::push(GstBuffer* buffer) {
  std::lock_guard<std::mutex> hold(lock);
  if (!start()) return;
  GstClock* clock = gst_element_get_clock(entry);
  if (!clock) return;
  const GstClockTime now = gst_clock_get_time(clock);
  gst_object_unref(clock);
  const GstClockTime base = gst_element_get_base_time(entry);
  if (now < base) return;
  GstBuffer* stamped = gst_buffer_copy(buffer);
  GST_BUFFER_PTS(stamped) = now - base;
  GST_BUFFER_DTS(stamped) = GST_CLOCK_TIME_NONE;
  gst_pad_chain(pad, stamped);
}

// Takes `appsink`'s reference. After an ICE restart the m-line's new branch
// feeds the same mixer input.
void WebRtcPeerConnection::playFarAudio(int mline, GstElement* appsink) {
  if (!m_configuration.playsFarAudio) {
    gst_object_unref(appsink);
    return;
  }
  auto& far = m_native->farAudio[mline];
  if (far.appsink) {
    GstAppSinkCallbacks none{};
    gst_app_sink_set_callbacks(GST_APP_SINK(far.appsink), &none, nullptr, nullptr);
    gst_object_unref(far.appsink);
  }
  far.appsink = appsink;
  if (!far.input) {
    if (!m_native->mixer) m_native->mixer = AudioOutputMixer::shared();
    // Without an audio output the far side is measured but not heard.
    if (!m_native->mixer) return;
    GstElement* input = gst_bin_new(nullptr);
    GstElement* volume = gst_element_factory_make("volume", "farvolume");
    GstPad* out = volume ? gst_element_get_static_pad(volume, "src") : nullptr;
    bool made = false;
    if (out) {
      gst_bin_add(GST_BIN(input), volume);
      made = gst_element_add_pad(input, gst_ghost_pad_new("src", out));
      gst_object_unref(out);
    } else if (volume) {
      gst_object_unref(volume);
    }
    if (!made) {
      gst_object_unref(input);
      return;
    }
    g_object_set(volume, "mute", m_remoteAudioMuted, nullptr);
    auto feed = std::make_shared<FarVoiceFeed>(volume);
    gst_object_ref(input);
    if (!m_native->mixer->addInput(input, false)) {
      gst_object_unref(input);
      return;
    }
    far.input = input;
    far.feed = std::move(feed);
  }
  if (!far.feed) return;
  // The feed stays while the connection does: a delivery of the branch
  // that an ICE restart replaced may still be on its way through it.
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = forwardFarAudio;
  gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, far.feed.get(), nullptr);
}

namespace {

// A track's own part of a sender: its source, converted to what the encoder
// takes, and the element that mutes it. It ends in the sender's
// input-selector, which never waits (an input that is not selected is
// dropped), and a leaky queue follows the selector, so the source's thread
// never blocks and the branch can stop at any time.
QString sourceChain(const WebRtcCaptureTrack& track) {
  if (track.kind() == QLatin1String("audio"))
    return QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! volume name=mute")
        .arg(track.sourceDescription());
  // A camera also feeds the user's own picture: a branch closed until a
  // view asks for it, scaled to that view's size on the camera's thread
  // (a small picture costs less than the hand-over to a thread of its own,
  // and its sink drops what the view has not taken).
  return QStringLiteral("%1 ! videoconvert ! videobalance name=mute ! tee name=split allow-not-linked=true "
                        "split. ! valve name=preview-gate drop=true ! "
                        "videoscale ! capsfilter name=preview-shrink caps=video/x-raw ! videoconvert ! videoscale ! "
                        "appsink name=preview caps=video/x-raw,format=BGRx max-buffers=1 "
                        "drop=true sync=false async=false "
                        "split. ! identity name=out")
      .arg(track.sourceDescription());
}

void applyEnabled(GstElement* source, const QString& kind, bool enabled) {
  GstElement* mute = childByName(source, "mute");
  if (!mute) return;
  if (kind == QLatin1String("audio")) {
    g_object_set(mute, "mute", !enabled, nullptr);
  } else {
    // Black: no light, no contrast, no colour.
    g_object_set(mute, "brightness", enabled ? 0.0 : -1.0, "contrast", enabled ? 1.0 : 0.0, "saturation",
                 enabled ? 1.0 : 0.0, nullptr);
  }
  gst_object_unref(mute);
}

// Noise suppression, echo cancellation and gain control of a microphone
// that passes webrtcdsp; echo cancellation only where the microphone could
// cancel echo when it was opened (an output to listen to).
void applyProcessing(GstElement* source, bool on) {
  GstElement* dsp = childByName(source, "dsp");
  if (!dsp) return;
  static const char* kEchoKey = "halvix-echo-cancel";
  if (!g_object_get_data(G_OBJECT(dsp), kEchoKey)) {
    gboolean echo = FALSE;
    g_object_get(dsp, "echo-cancel", &echo, nullptr);
    g_object_set_data(G_OBJECT(dsp), kEchoKey, GINT_TO_POINTER(echo ? 2 : 1));
  }
  const bool echo = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dsp), kEchoKey)) == 2;
  g_object_set(dsp, "noise-suppression", on, "gain-control", on, "echo-cancel", on && echo, nullptr);
  gst_object_unref(dsp);
}

// A source negotiates its format on its first pass, when its pad says it
// needs to; a reconfigure that reaches it before then (the selector
// switching to it, webrtcbin renegotiating) is taken by pulsesrc as its own
// and clears that mark, and its ring buffer is never acquired: it reads
// "flushing" once and stops. Such early reconfigures are held back until
// the source has a format; later ones pass as they are.
GstPadProbeReturn holdEarlyReconfigure(GstPad* pad, GstPadProbeInfo* info, gpointer) {
  if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_RECONFIGURE) return GST_PAD_PROBE_OK;
  return gst_pad_has_current_caps(pad) ? GST_PAD_PROBE_REMOVE : GST_PAD_PROBE_DROP;
}

void holdEarlyReconfigures(GstElement* chain) {
  GstIterator* sources = gst_bin_iterate_sources(GST_BIN(chain));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(sources, &item) == GST_ITERATOR_OK) {
    if (GstPad* pad = gst_element_get_static_pad(GST_ELEMENT(g_value_get_object(&item)), "src")) {
      gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, holdEarlyReconfigure, nullptr, nullptr);
      gst_object_unref(pad);
    }
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(sources);
}

}  // namespace

void WebRtcPeerConnection::attachSource(const std::shared_ptr<Sender>& sender, WebRtcCaptureTrack* track) {
  GError* error = nullptr;
  GstElement* source = gst_parse_bin_from_description(sourceChain(*track).toUtf8().constData(), TRUE, &error);
  if (!source) {
    const QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown element");
    if (error) g_error_free(error);
    throw WebRtcError(QStringLiteral("the track's source cannot be built: %1").arg(message).toStdString());
  }
  if (error) g_error_free(error);
  applyEnabled(source, sender->kind, track->enabled());
  applyProcessing(source, track->voiceProcessing());
  holdEarlyReconfigures(source);
  gst_bin_add(GST_BIN(m_native->pipeline), source);
  GstPad* input = gst_element_request_pad_simple(sender->selector, "sink_%u");
  GstPad* out = gst_element_get_static_pad(source, "src");
  const bool linked = input && out && gst_pad_link(out, input) == GST_PAD_LINK_OK;
  if (out) gst_object_unref(out);
  if (!linked) {
    if (input) {
      gst_element_release_request_pad(sender->selector, input);
      gst_object_unref(input);
    }
    gst_bin_remove(GST_BIN(m_native->pipeline), source);
    throw WebRtcError("the track cannot be sent");
  }
  gst_element_sync_state_with_parent(source);
  g_object_set(sender->selector, "active-pad", input, nullptr);
  // The track it carried until now: its source stops, which frees its device.
  detachSource(*sender);
  sender->source = source;
  sender->selectorPad = input;
  sender->track = track;
  connect(track, &WebRtcCaptureTrack::enabledChanged, this, [sender, source](bool enabled) {
    if (sender->source == source) applyEnabled(source, sender->kind, enabled);
  });
  connect(track, &WebRtcCaptureTrack::voiceProcessingChanged, this, [sender, source](bool on) {
    if (sender->source == source) applyProcessing(source, on);
  });
  connect(track, &WebRtcCaptureTrack::stoppedChanged, this, [this, sender, source] {
    if (sender->source != source) return;
    // Nothing flows from this sender until another track replaces it.
    detachSource(*sender);
    setGate(*sender);
  });
}

void WebRtcPeerConnection::detachSource(Sender& sender) {
  if (sender.track) disconnect(sender.track, nullptr, this, nullptr);
  sender.track = nullptr;
  // The picture goes with its source; a view holding it sees it go.
  if (VideoRenderer* preview = std::exchange(sender.preview, nullptr)) {
    preview->dispose();
    preview->deleteLater();
  }
  if (!sender.source) return;
  GstElement* source = std::exchange(sender.source, nullptr);
  GstPad* input = std::exchange(sender.selectorPad, nullptr);
  if (m_native->pipeline) {
    gst_element_set_locked_state(source, TRUE);
    gst_element_set_state(source, GST_STATE_NULL);
    gst_element_release_request_pad(sender.selector, input);
    gst_bin_remove(GST_BIN(m_native->pipeline), source);
  }
  gst_object_unref(input);
}

void WebRtcPeerConnection::setGate(const Sender& sender) {
  if (GstElement* gate = childByName(sender.bin, "gate")) {
    g_object_set(gate, "drop", sender.sending && sender.source ? FALSE : TRUE, nullptr);
    gst_object_unref(gate);
  }
}

QString WebRtcPeerConnection::addTrack(WebRtcCaptureTrack* track, const QString& streamId) {
  if (m_closed) throw WebRtcError("the peer connection is closed");
  if (!track || track->stopped()) throw WebRtcError("the track has ended");
  const bool audio = track->kind() == QLatin1String("audio");
  // Under the test capture a lossy link is made after each payloader.
  // The VP8 encoder runs on its streaming thread alone: libvpx's worker
  // threads wait for each other by spinning, which at a call's sizes costs
  // several times the encoding itself and gains no frame.
  const QString loss =
      testCapture() ? QStringLiteral("identity name=loss drop-probability=%1 ! ").arg(testLoss()) : QString();
  const QString chain =
      // The telephone events of DTMF join the voice's packets (same SSRC and
      // sequence) in the mux, which holds the voice back while one plays.
      audio ? QStringLiteral("queue max-size-buffers=3 leaky=downstream ! valve name=gate ! "
                             "opusenc bitrate=32000 frame-size=20 ! rtpopuspay pt=111 ssrc=%1 ! %2capsfilter "
                             "caps=\"application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000\" ! "
                             "rtpdtmfmux name=dtmfmux ssrc=%1 ! capsfilter caps=\"application/x-rtp,media=audio\" "
                             "rtpdtmfsrc name=dtmf pt=101 clock-rate=48000 ssrc=%1 ! dtmfmux.priority_sink_0")
                  .arg(QStringLiteral("%1"), loss)
            : QStringLiteral("queue max-size-buffers=2 leaky=downstream ! valve name=gate ! "
                             "videoscale name=scaler ! capsfilter name=scale caps=video/x-raw ! "
                             "videorate name=rate drop-only=true ! "
                             "vp8enc name=encoder deadline=1 cpu-used=8 threads=1 target-bitrate=%2 "
                             "keyframe-max-dist=60 error-resilient=partitions ! "
                             "rtpvp8pay pt=96 picture-id-mode=15-bit ssrc=%1 ! %3capsfilter "
                             "caps=\"application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000\"")
                  .arg(QStringLiteral("%1"), QString::number(kDefaultVideoBitrate), loss);
  GError* error = nullptr;
  // The SSRC is fixed before the first packet so the offer can carry the
  // msid on an "a=ssrc:" line even when no caps reached webrtcbin yet.
  const quint32 ssrc = QRandomGenerator::global()->bounded(1u, 0xffffffffu);
  GstElement* bin = gst_parse_bin_from_description(chain.arg(ssrc).toUtf8().constData(), TRUE, &error);
  if (error) g_error_free(error);
  // Before anything flows: the events' caps never reach webrtcbin.
  if (bin && audio) keepVoiceCaps(bin, ssrc);
  GstElement* selector = gst_element_factory_make("input-selector", nullptr);
  if (!bin || !selector) {
    if (bin) gst_object_unref(bin);
    if (selector) gst_object_unref(selector);
    throw WebRtcError("the track's encoder cannot be built");
  }
  g_object_set(selector, "sync-streams", FALSE, nullptr);
  gst_bin_add_many(GST_BIN(m_native->pipeline), selector, bin, nullptr);
  GstPad* pad = gst_element_request_pad_simple(m_native->webrtc, "sink_%u");
  if (!streamId.isEmpty()) g_object_set(pad, "msid", streamId.toUtf8().constData(), nullptr);
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  g_object_get(pad, "transceiver", &transceiver, nullptr);
  if (transceiver) {
    GstCaps* caps = senderCaps(audio);
    gst_caps_set_simple(caps, "ssrc", G_TYPE_UINT, ssrc, nullptr);
    g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, "codec-preferences", caps,
                 nullptr);
    gst_caps_unref(caps);
    gst_object_unref(transceiver);
  }
  GstPad* src = gst_element_get_static_pad(bin, "src");
  const bool linked = gst_element_link(selector, bin) && gst_pad_link(src, pad) == GST_PAD_LINK_OK;
  gst_object_unref(src);
  if (!linked) {
    gst_element_release_request_pad(m_native->webrtc, pad);
    gst_object_unref(pad);
    gst_bin_remove_many(GST_BIN(m_native->pipeline), selector, bin, nullptr);
    throw WebRtcError("the track cannot be sent");
  }
  gst_element_sync_state_with_parent(bin);
  gst_element_sync_state_with_parent(selector);

  auto sender = std::make_shared<Sender>();
  sender->id = QStringLiteral("sender-%1").arg(m_nextSender++);
  sender->kind = track->kind();
  sender->streamId = streamId;
  sender->ssrc = ssrc;
  sender->bin = bin;
  sender->selector = selector;
  sender->webrtcPad = pad;
  if (!audio) {
    sender->parameters.encodings = {WebRtcEncodingParameters{}};
    sender->scale = std::make_shared<ScaleState>();
    GstElement* filter = childByName(bin, "scale");
    sender->scale->filter = filter;
    if (GstElement* scaler = childByName(bin, "scaler")) {
      GstPad* sink = gst_element_get_static_pad(scaler, "sink");
      gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, watchSourceSize,
                        new std::shared_ptr<ScaleState>(sender->scale), dropScaleState);
      gst_object_unref(sink);
      gst_object_unref(scaler);
    }
    // The bin holds the filter for as long as the probe may run.
    if (filter) gst_object_unref(filter);
  }
  try {
    attachSource(sender, track);
  } catch (const WebRtcError&) {
    gst_element_set_locked_state(bin, TRUE);
    gst_element_set_locked_state(selector, TRUE);
    gst_element_set_state(bin, GST_STATE_NULL);
    gst_element_set_state(selector, GST_STATE_NULL);
    gst_element_release_request_pad(m_native->webrtc, pad);
    gst_object_unref(pad);
    gst_bin_remove_many(GST_BIN(m_native->pipeline), selector, bin, nullptr);
    throw;
  }
  m_senders.append(sender);
  return sender->id;
}

void WebRtcPeerConnection::replaceTrack(const QString& senderId, WebRtcCaptureTrack* track) {
  for (const auto& sender : std::as_const(m_senders)) {
    if (sender->id != senderId) continue;
    if (track && track != sender->track) {
      if (track->stopped()) throw WebRtcError("the track has ended");
      if (track->kind() != sender->kind) throw WebRtcError("a sender carries tracks of one kind");
      if (m_closed) throw WebRtcError("the peer connection is closed");
      attachSource(sender, track);
    }
    sender->sending = track != nullptr;
    setGate(*sender);
    return;
  }
  throw WebRtcError("no such sender");
}

namespace {

GstPadProbeReturn dropAll(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }

// Runs once nothing is being pushed through the branch's output (at once
// when idle, else right after the push in flight): then it can be unlinked.
GstPadProbeReturn unlinkWhenIdle(GstPad* pad, GstPadProbeInfo*, gpointer) {
  if (GstPad* peer = gst_pad_get_peer(pad)) {
    gst_pad_unlink(pad, peer);
    gst_object_unref(peer);
  }
  return GST_PAD_PROBE_REMOVE;
}

}  // namespace

void WebRtcPeerConnection::removeTrack(const QString& senderId) {
  for (qsizetype i = 0; i < m_senders.size(); ++i) {
    const auto sender = m_senders[i];
    if (sender->id != senderId) continue;
    if (m_native->retiring) throw WebRtcError("a track can be removed once the restart is answered");
    m_senders.removeAt(i);
    // The device goes first; its branch never waits on the rest.
    detachSource(*sender);
    if (m_closed || !m_native->pipeline) return;
    // Whatever the encoder still makes is dropped before webrtcbin, the link
    // goes once no push is in flight, and only then the encoder stops and
    // the request pad is released; the direction changes last.
    GstPad* out = gst_element_get_static_pad(sender->bin, "src");
    sender->dropProbe = gst_pad_add_probe(
        out, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), dropAll, nullptr, nullptr);
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_IDLE, unlinkWhenIdle, nullptr, nullptr);
    for (int spins = 0; gst_pad_is_linked(out) && spins < 200; ++spins) g_usleep(1000);
    const bool unlinked = !gst_pad_is_linked(out);
    gst_object_unref(out);
    if (!unlinked) {
      // Its push is held inside webrtcbin (an input it has not negotiated
      // yet): the encoder stays, dropping everything, until the connection
      // closes; stopping it now would wait on that push for ever.
      m_parked.append(sender);
      return;
    }
    for (GstElement* element : {sender->selector, sender->bin}) {
      gst_element_set_locked_state(element, TRUE);
      gst_element_set_state(element, GST_STATE_NULL);
      gst_bin_remove(GST_BIN(m_native->pipeline), element);
    }
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(sender->webrtcPad, "transceiver", &transceiver, nullptr);
    gst_element_release_request_pad(m_native->webrtc, sender->webrtcPad);
    gst_object_unref(sender->webrtcPad);
    sender->webrtcPad = nullptr;
    if (transceiver) {
      g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, nullptr);
      gst_object_unref(transceiver);
    }
    return;
  }
  throw WebRtcError("no such sender");
}

void WebRtcPeerConnection::addReceiveOnlyTransceiver(const QString& kind) {
  if (m_closed) throw WebRtcError("the peer connection is closed");
  if (kind != QLatin1String("audio") && kind != QLatin1String("video")) throw WebRtcError("no such kind of track");
  GstCaps* caps = senderCaps(kind == QLatin1String("audio"));
  GstWebRTCRTPTransceiver* added = nullptr;
  g_signal_emit_by_name(m_native->webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &added);
  gst_caps_unref(caps);
  if (!added) throw WebRtcError("webrtcbin refused the transceiver");
  gst_object_unref(added);
}

QVector<WebRtcSenderInfo> WebRtcPeerConnection::senders() const {
  QVector<WebRtcSenderInfo> out;
  for (const auto& sender : std::as_const(m_senders))
    out.append({sender->id, sender->kind, sender->track ? sender->track->id() : QString(), sender->streamId});
  return out;
}

WebRtcSendParameters WebRtcPeerConnection::parameters(const QString& senderId) const {
  for (const auto& sender : std::as_const(m_senders)) {
    if (sender->id == senderId) return sender->parameters;
  }
  throw WebRtcError("no such sender");
}

void WebRtcPeerConnection::setParameters(const QString& senderId, const WebRtcSendParameters& parameters) {
  std::shared_ptr<Sender> sender;
  for (const auto& s : std::as_const(m_senders)) {
    if (s->id == senderId) sender = s;
  }
  if (!sender) throw WebRtcError("no such sender");
  if (parameters.encodings.size() != sender->parameters.encodings.size())
    throw WebRtcError("the parameters must keep the sender's encodings");
  for (const WebRtcEncodingParameters& encoding : parameters.encodings) {
    if ((encoding.maxBitrate && *encoding.maxBitrate <= 0) || (encoding.maxFramerate && *encoding.maxFramerate <= 0) ||
        (encoding.scaleResolutionDownBy && !(*encoding.scaleResolutionDownBy >= 1.0)))
      throw WebRtcError("an encoding's limits are out of range");
  }
  sender->parameters = parameters;
  if (parameters.encodings.isEmpty() || m_closed) return;
  const WebRtcEncodingParameters& encoding = parameters.encodings.first();
  if (GstElement* encoder = childByName(sender->bin, "encoder")) {
    setEncoder(encoder, encoding.maxBitrate.value_or(kDefaultVideoBitrate));
    gst_object_unref(encoder);
  }
  if (GstElement* rate = childByName(sender->bin, "rate")) {
    g_object_set(rate, "max-rate", encoding.maxFramerate.value_or(G_MAXINT), nullptr);
    gst_object_unref(rate);
  }
  if (sender->scale) {
    {
      std::lock_guard<std::mutex> hold(sender->scale->lock);
      sender->scale->factor = encoding.scaleResolutionDownBy.value_or(1.0);
    }
    applyScale(*sender->scale);
  }
}

void WebRtcPeerConnection::setTestLoss(std::optional<double> probability) {
  if (probability)
    testLossOverride() = std::clamp(*probability, 0.0, 1.0);
  else
    testLossOverride().reset();
  const double now = testLoss();
  for (WebRtcPeerConnection* connection : std::as_const(liveConnections())) {
    for (const auto& sender : std::as_const(connection->m_senders)) {
      if (GstElement* loss = childByName(sender->bin, "loss")) {
        g_object_set(loss, "drop-probability", gfloat(now), nullptr);
        gst_object_unref(loss);
      }
    }
  }
}

namespace {

// A statistics value GStreamer hands as a GValue; none for what the
// standard's report has no form of (nested structures).
QVariant statsValue(const GValue* value) {
  const GType type = G_VALUE_TYPE(value);
  if (G_TYPE_IS_ENUM(type)) {
    GEnumClass* enumClass = static_cast<GEnumClass*>(g_type_class_ref(type));
    const GEnumValue* found = g_enum_get_value(enumClass, g_value_get_enum(value));
    QVariant out = found ? QVariant(QString::fromUtf8(found->value_nick)) : QVariant();
    g_type_class_unref(enumClass);
    return out;
  }
  switch (G_TYPE_FUNDAMENTAL(type)) {
    case G_TYPE_STRING: return QString::fromUtf8(g_value_get_string(value));
    case G_TYPE_BOOLEAN: return bool(g_value_get_boolean(value));
    case G_TYPE_INT: return g_value_get_int(value);
    case G_TYPE_UINT: return g_value_get_uint(value);
    case G_TYPE_INT64: return qint64(g_value_get_int64(value));
    case G_TYPE_UINT64: return quint64(g_value_get_uint64(value));
    case G_TYPE_DOUBLE: return g_value_get_double(value);
    case G_TYPE_FLOAT: return double(g_value_get_float(value));
    default: return {};
  }
}

WebRtcStatsReport statsReportOf(const GstStructure* reply) {
  WebRtcStatsReport out;
  const int fields = gst_structure_n_fields(reply);
  for (int i = 0; i < fields; ++i) {
    const gchar* name = gst_structure_nth_field_name(reply, guint(i));
    const GValue* value = gst_structure_get_value(reply, name);
    if (!value || !GST_VALUE_HOLDS_STRUCTURE(value)) continue;
    const GstStructure* stats = gst_value_get_structure(value);
    QVariantMap map;
    for (int f = 0; f < gst_structure_n_fields(stats); ++f) {
      const gchar* key = gst_structure_nth_field_name(stats, guint(f));
      const QVariant v = statsValue(gst_structure_get_value(stats, key));
      if (v.isValid()) map.insert(QString::fromUtf8(key), v);
    }
    const QString id = map.value(QStringLiteral("id"), QString::fromUtf8(name)).toString();
    out.append(WebRtcStats::fromWebrtcbin(id, map.value(QStringLiteral("type")).toString(), map));
  }
  return out;
}

class StatsWaiter : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
signals:
  void settled(const WebRtcStatsReport& report, bool ok);
};

void onStatsReply(GstPromise* promise, gpointer data) {
  auto* waiter = static_cast<StatsWaiter*>(data);
  WebRtcStatsReport report;
  bool ok = false;
  if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
    if (const GstStructure* reply = gst_promise_get_reply(promise)) {
      report = statsReportOf(reply);
      ok = true;
    }
  }
  QMetaObject::invokeMethod(
      waiter, [waiter, report, ok] { emit waiter->settled(report, ok); }, Qt::QueuedConnection);
}

}  // namespace

QCoro::Task<WebRtcStatsReport> WebRtcPeerConnection::getStats() {
  if (m_closed) throw WebRtcError("the peer connection is closed");
  auto owned = std::make_unique<StatsWaiter>();
  StatsWaiter* waiter = owned.get();
  GstPromise* promise = gst_promise_new_with_change_func(onStatsReply, waiter, nullptr);
  g_signal_emit_by_name(m_native->webrtc, "get-stats", nullptr, promise);
  gst_promise_unref(promise);
  QPointer<WebRtcPeerConnection> self(this);
  const auto [report, ok] = co_await qCoro(waiter, &StatsWaiter::settled);
  if (!self || self->m_closed) throw WebRtcError("the peer connection is closed");
  if (!ok) throw WebRtcError("the peer connection gave no statistics");
  QHash<quint32, QString> kinds;
  for (const auto& sender : std::as_const(m_senders)) kinds.insert(sender->ssrc, sender->kind);
  // What webrtcbin leaves out: the far side's report on each other sender,
  // with the round trip of the one it gives (a bundle has one path).
  WebRtcStatsReport complete = report;
  std::optional<QVariant> roundTrip;
  QSet<quint32> reported;
  for (const WebRtcStatsEntry& entry : std::as_const(report)) {
    if (entry.type != QLatin1String("remote-inbound-rtp")) continue;
    if (const auto ssrc = entry.number(QStringLiteral("ssrc"))) reported.insert(quint32(*ssrc));
    if (entry.values.contains(QStringLiteral("roundTripTime"))) roundTrip = entry.values.value(QStringLiteral("roundTripTime"));
  }
  {
    std::lock_guard<std::mutex> hold(m_native->reportsLock);
    for (const auto& sender : std::as_const(m_senders)) {
      const auto block = m_native->reports.constFind(sender->ssrc);
      if (reported.contains(sender->ssrc) || block == m_native->reports.constEnd()) continue;
      QVariantMap values{{QStringLiteral("ssrc"), sender->ssrc},
                         {QStringLiteral("fractionLost"), block->fractionLost},
                         {QStringLiteral("packetsLost"), block->packetsLost}};
      if (roundTrip) values.insert(QStringLiteral("roundTripTime"), *roundTrip);
      complete.append({QStringLiteral("rtp-remote-inbound-stream-stats_%1").arg(sender->ssrc),
                       QStringLiteral("remote-inbound-rtp"), values});
    }
  }
  {
    std::lock_guard<std::mutex> hold(m_native->linesLock);
    for (const MediaLine& line : std::as_const(m_native->remoteLines)) {
      for (quint32 ssrc : line.ssrcs) kinds.insert(ssrc, line.kind);
    }
  }
  co_return WebRtcStats::withKinds(complete, kinds);
}

void WebRtcPeerConnection::setIceServers(const QJsonArray& servers) { m_configuration.iceServers = servers; }

void WebRtcPeerConnection::restartIce() {
  if (m_closed) throw WebRtcError("the peer connection is closed");
  // An offer of ours the far side has not answered (a restart's or not)
  // gives way to this one: the fresh transport starts from the media the
  // connection carries now.
  if (m_signalingState != QLatin1String("stable") && m_signalingState != QLatin1String("have-local-offer"))
    throw WebRtcError("a restart needs a stable connection or an offer of its own");
  // The fresh transport would carry the media lines only: a channel would
  // lose its association, and an offer of channels alone would be empty.
  for (const auto& channel : std::as_const(m_dataChannels)) {
    if (channel && channel->readyState() != QLatin1String("closed"))
      throw WebRtcError("a connection with a data channel cannot restart its transport");
  }
  if (m_native->retiring) abortRestart();
  beginRestart();
}

namespace {

// RFC 4733's numbering of the tones.
int dtmfEvent(QChar tone) {
  static const QString tones = QStringLiteral("0123456789*#ABCD");
  return int(tones.indexOf(tone.toUpper()));
}

void sendDtmfEvent(GstElement* source, int event, bool start) {
  GstStructure* structure = start ? gst_structure_new("dtmf-event", "type", G_TYPE_INT, 1, "number", G_TYPE_INT, event,
                                                      "volume", G_TYPE_INT, 10, "start", G_TYPE_BOOLEAN, TRUE, nullptr)
                                  : gst_structure_new("dtmf-event", "type", G_TYPE_INT, 1, "start", G_TYPE_BOOLEAN,
                                                      FALSE, nullptr);
  // A source takes it on its pad (its element drops custom events).
  GstPad* pad = gst_element_get_static_pad(source, "src");
  if (!pad) {
    gst_structure_free(structure);
    return;
  }
  gst_pad_send_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, structure));
  gst_object_unref(pad);
}

}  // namespace

bool WebRtcPeerConnection::insertDtmf(const QString& senderId, const QString& tones, int durationMs, int gapMs) {
  if (m_closed || tones.isEmpty()) return false;
  for (QChar tone : tones)
    if (tone != QLatin1Char(',') && dtmfEvent(tone) < 0) return false;
  std::shared_ptr<Sender> sender;
  for (const auto& s : std::as_const(m_senders))
    if (s->id == senderId && s->kind == QLatin1String("audio")) sender = s;
  if (!sender) return false;
  // New tones take the place of those still waiting.
  m_dtmfSender = sender;
  m_dtmfQueue = tones;
  m_dtmfDuration = std::max(40, durationMs);
  m_dtmfGap = std::max(30, gapMs);
  if (!m_dtmfTimer.isActive()) playNextDtmf();
  return true;
}

void WebRtcPeerConnection::playNextDtmf() {
  const std::shared_ptr<Sender> sender = m_dtmfSender.lock();
  GstElement* source = sender && !m_closed ? childByName(sender->bin, "dtmf") : nullptr;
  if (!source || m_dtmfQueue.isEmpty()) {
    if (source) gst_object_unref(source);
    m_dtmfQueue.clear();
    return;
  }
  const QChar tone = m_dtmfQueue.front();
  m_dtmfQueue.remove(0, 1);
  if (tone == QLatin1Char(',')) {
    // A comma is a pause of two seconds.
    gst_object_unref(source);
    m_dtmfTimer.start(2000);
    return;
  }
  sendDtmfEvent(source, dtmfEvent(tone), true);
  gst_object_unref(source);
  QTimer::singleShot(m_dtmfDuration, this, [this, sender] {
    if (GstElement* playing = m_closed ? nullptr : childByName(sender->bin, "dtmf")) {
      sendDtmfEvent(playing, 0, false);
      gst_object_unref(playing);
    }
    m_dtmfTimer.start(m_dtmfGap);
  });
  m_dtmfTimer.start(m_dtmfDuration + m_dtmfGap + 1000);
}

bool WebRtcPeerConnection::isPlayingDtmf() const { return m_dtmfTimer.isActive(); }

std::uint64_t WebRtcPeerConnection::inboundDtmfPackets() const { return m_native->dtmfPackets.load(); }

void WebRtcPeerConnection::setRemoteAudioMuted(bool muted) {
  m_remoteAudioMuted = muted;
  for (const auto& far : std::as_const(m_native->farAudio)) {
    if (!far.input) continue;
    if (GstElement* volume = childByName(far.input, "farvolume")) {
      g_object_set(volume, "mute", muted, nullptr);
      gst_object_unref(volume);
    }
  }
}

int WebRtcPeerConnection::transports() const { return m_native->retiring ? 2 : 1; }

bool WebRtcPeerConnection::dropUnansweredRestart() {
  if (m_closed || !m_native->retiring || m_signalingState != QLatin1String("have-local-offer")) return false;
  abortRestart();
  return true;
}

// The fresh webrtcbin gets the m-lines of the one in use, in their order:
// each sender's with its stream id, SSRC and codec, the rest receive-only.
// Its senders' encoders move over once it has both descriptions.
void WebRtcPeerConnection::beginRestart() {
  GstElement* old = m_native->webrtc;
  GstElement* fresh = makeWebrtcbin();
  if (!fresh) throw WebRtcError("webrtcbin is not installed");
  GArray* transceivers = nullptr;
  g_signal_emit_by_name(old, "get-transceivers", &transceivers);
  for (guint i = 0; transceivers && i < transceivers->len; ++i) {
    auto* transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver*, i);
    std::shared_ptr<Sender> owner;
    for (const auto& sender : std::as_const(m_senders)) {
      GstWebRTCRTPTransceiver* own = nullptr;
      g_object_get(sender->webrtcPad, "transceiver", &own, nullptr);
      if (own == transceiver) owner = sender;
      if (own) gst_object_unref(own);
    }
    if (owner) {
      GstPad* pad = gst_element_request_pad_simple(fresh, "sink_%u");
      if (!owner->streamId.isEmpty()) g_object_set(pad, "msid", owner->streamId.toUtf8().constData(), nullptr);
      GstWebRTCRTPTransceiver* next = nullptr;
      g_object_get(pad, "transceiver", &next, nullptr);
      if (next) {
        GstCaps* caps = senderCaps(owner->kind == QLatin1String("audio"));
        gst_caps_set_simple(caps, "ssrc", G_TYPE_UINT, owner->ssrc, nullptr);
        g_object_set(next, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, "codec-preferences", caps,
                     nullptr);
        gst_caps_unref(caps);
        gst_object_unref(next);
      }
      owner->nextPad = pad;
      continue;
    }
    GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
    g_object_get(transceiver, "kind", &kind, nullptr);
    GstCaps* caps = senderCaps(kind != GST_WEBRTC_KIND_VIDEO);
    GstWebRTCRTPTransceiver* added = nullptr;
    g_signal_emit_by_name(fresh, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &added);
    gst_caps_unref(caps);
    if (added) gst_object_unref(added);
  }
  if (transceivers) g_array_unref(transceivers);
  gst_element_sync_state_with_parent(fresh);
  m_native->retiring = old;
  m_native->retiringGeneration = m_native->generation;
  m_native->webrtc = fresh;
  m_native->generation = generationOf(fresh);
  m_native->localApplied = false;
  m_native->heldCandidates.clear();
}

namespace {

// Moves an encoder's output to the fresh webrtcbin between two pushes.
GstPadProbeReturn relinkWhenIdle(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  unlinkWhenIdle(pad, info, nullptr);
  gst_pad_link(pad, static_cast<GstPad*>(data));
  return GST_PAD_PROBE_REMOVE;
}

// Stops an element that hangs on a webrtcbin that goes and takes it out.
void dropFromPipeline(GstElement* pipeline, GstElement* element) {
  gst_element_set_locked_state(element, TRUE);
  gst_element_set_state(element, GST_STATE_NULL);
  gst_bin_remove(GST_BIN(pipeline), element);
}

}  // namespace

// Drops a webrtcbin of a restart with its receiving branches; the senders'
// inputs on it go with it.
void WebRtcPeerConnection::dropWebrtcbin(GstElement* webrtc) {
  g_signal_handlers_disconnect_by_data(webrtc, m_native.get());
  QVector<GstElement*> branches;
  {
    std::lock_guard<std::mutex> hold(m_native->linesLock);
    for (qsizetype i = m_native->branches.size() - 1; i >= 0; --i) {
      if (m_native->branches[i].webrtc != webrtc) continue;
      branches.append(m_native->branches[i].bin);
      m_native->branches.removeAt(i);
    }
  }
  // The branches first: a push of the webrtcbin's waiting in one of them
  // returns, so the webrtcbin can stop.
  for (GstElement* branch : std::as_const(branches)) dropFromPipeline(m_native->pipeline, branch);
  dropFromPipeline(m_native->pipeline, webrtc);
}

void WebRtcPeerConnection::abortRestart() {
  GstElement* fresh = m_native->webrtc;
  for (const auto& sender : std::as_const(m_senders)) {
    if (sender->nextPad) gst_object_unref(std::exchange(sender->nextPad, nullptr));
  }
  m_native->webrtc = std::exchange(m_native->retiring, nullptr);
  m_native->generation = std::exchange(m_native->retiringGeneration, -1);
  m_native->localApplied = true;
  m_native->heldCandidates.clear();
  dropWebrtcbin(fresh);
  refreshSignalingState();
}

// Each encoder's output moves to the fresh webrtcbin between two pushes; the
// old webrtcbin goes once all have moved. Stopped under a push still on its
// way, it would answer that push "flushing", which stops the encoder's queue
// and so the sender for good.
void WebRtcPeerConnection::finishRestart() {
  Native::Leaving leaving;
  for (const auto& sender : std::as_const(m_senders)) {
    if (!sender->nextPad) continue;
    GstPad* out = gst_element_get_static_pad(sender->bin, "src");
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_IDLE, relinkWhenIdle, sender->nextPad, nullptr);
    leaving.outputs.append(out);
    gst_object_unref(sender->webrtcPad);
    sender->webrtcPad = std::exchange(sender->nextPad, nullptr);
  }
  leaving.webrtc = std::exchange(m_native->retiring, nullptr);
  m_native->retiringGeneration = -1;
  g_signal_handlers_disconnect_by_data(leaving.webrtc, m_native.get());
  leaving.parked = std::exchange(m_parked, {});
  // An output whose push is held inside the old webrtcbin for this long
  // would wait for ever: the webrtcbin goes anyway.
  leaving.until = QDeadlineTimer(3000);
  m_native->leaving.append(std::move(leaving));
  dropLeftWebrtcbins();
  int ice = 0, connection = 0;
  g_object_get(m_native->webrtc, "ice-connection-state", &ice, "connection-state", &connection, nullptr);
  m_webrtcbinIce = iceName(ice);
  m_webrtcbinState = connectionName(connection);
  m_restarting = true;
  m_watch.stop();
  watchInbound();
}

void WebRtcPeerConnection::dropLeftWebrtcbins() {
  m_native->leavingLooked = false;
  if (m_closed) return;
  for (qsizetype i = m_native->leaving.size() - 1; i >= 0; --i) {
    Native::Leaving& leaving = m_native->leaving[i];
    const bool moved = std::none_of(leaving.outputs.cbegin(), leaving.outputs.cend(), [&](GstPad* out) {
      GstPad* peer = gst_pad_get_peer(out);
      const bool onOld = peer && GST_OBJECT_PARENT(peer) == GST_OBJECT(leaving.webrtc);
      if (peer) gst_object_unref(peer);
      return onOld;
    });
    if (!moved && !leaving.until.hasExpired()) continue;
    Native::Leaving done = m_native->leaving.takeAt(i);
    for (GstPad* out : std::as_const(done.outputs)) gst_object_unref(out);
    dropWebrtcbin(done.webrtc);
    // Removed tracks whose encoder was held inside the old webrtcbin are free now.
    for (const auto& sender : std::as_const(done.parked)) {
      for (GstElement* element : {sender->selector, sender->bin}) dropFromPipeline(m_native->pipeline, element);
      if (sender->webrtcPad) gst_object_unref(std::exchange(sender->webrtcPad, nullptr));
    }
  }
  if (m_native->leaving.isEmpty() || m_native->leavingLooked) return;
  m_native->leavingLooked = true;
  QTimer::singleShot(5, this, &WebRtcPeerConnection::dropLeftWebrtcbins);
}

QCoro::Task<WebRtcSessionDescription> WebRtcPeerConnection::createOffer() {
  if (m_closed) throw WebRtcError("the peer connection is closed");
  auto* waiter = new PromiseWaiter;
  GstPromise* promise =
      gst_promise_new_with_change_func(onPromiseReply, new PromiseData{waiter, "offer"}, freePromiseData);
  g_signal_emit_by_name(m_native->webrtc, "create-offer", nullptr, promise);
  gst_promise_unref(promise);
  QPointer<WebRtcPeerConnection> self(this);
  const QString sdp = co_await awaitPromise(waiter);
  if (!self || self->m_closed) throw WebRtcError("the peer connection is closed");
  co_return WebRtcSessionDescription{QStringLiteral("offer"), withTelephoneEvents(sdp, nullptr)};
}

QCoro::Task<WebRtcSessionDescription> WebRtcPeerConnection::createAnswer() {
  if (m_closed) throw WebRtcError("the peer connection is closed");
  if (m_signalingState != QLatin1String("have-remote-offer")) throw WebRtcError("there is no offer to answer");
  auto* waiter = new PromiseWaiter;
  GstPromise* promise =
      gst_promise_new_with_change_func(onPromiseReply, new PromiseData{waiter, "answer"}, freePromiseData);
  g_signal_emit_by_name(m_native->webrtc, "create-answer", nullptr, promise);
  gst_promise_unref(promise);
  QPointer<WebRtcPeerConnection> self(this);
  const QString sdp = co_await awaitPromise(waiter);
  if (!self || self->m_closed) throw WebRtcError("the peer connection is closed");
  QVector<int> offered;
  {
    std::lock_guard<std::mutex> hold(m_native->linesLock);
    for (const MediaLine& line : std::as_const(m_native->remoteLines)) offered.append(line.eventPayload);
  }
  co_return WebRtcSessionDescription{QStringLiteral("answer"), withTelephoneEvents(sdp, &offered)};
}

namespace {

GstWebRTCSDPType sdpType(const QString& type) {
  if (type == QLatin1String("offer")) return GST_WEBRTC_SDP_TYPE_OFFER;
  if (type == QLatin1String("answer")) return GST_WEBRTC_SDP_TYPE_ANSWER;
  throw WebRtcError("a description is an offer or an answer");
}

}  // namespace

QCoro::Task<> WebRtcPeerConnection::setLocalDescription(const WebRtcSessionDescription& description) {
  if (m_closed) throw WebRtcError("the peer connection is closed");
  if (descriptionTooLarge(description.sdp)) throw WebRtcError("the session description is too large");
  const GstWebRTCSDPType type = sdpType(description.type);
  GstSDPMessage* sdp = parseSdp(description.sdp);
  if (!sdp) throw WebRtcError("the session description is malformed");
  if (type == GST_WEBRTC_SDP_TYPE_ANSWER && m_signalingState != QLatin1String("have-remote-offer")) {
    gst_sdp_message_free(sdp);
    throw WebRtcError("there is no offer to answer");
  }
  m_native->localLines = mediaLines(sdp);
  m_localUfrag = firstUfrag(sdp);
  GstWebRTCSessionDescription* native = gst_webrtc_session_description_new(type, sdp);
  auto* waiter = new PromiseWaiter;
  GstPromise* promise =
      gst_promise_new_with_change_func(onPromiseReply, new PromiseData{waiter, nullptr}, freePromiseData);
  g_signal_emit_by_name(m_native->webrtc, "set-local-description", native, promise);
  gst_promise_unref(promise);
  gst_webrtc_session_description_free(native);
  QPointer<WebRtcPeerConnection> self(this);
  co_await awaitPromise(waiter);
  if (!self || self->m_closed) throw WebRtcError("the peer connection is closed");
  refreshSignalingState();
  if (!m_native->localApplied) {
    m_native->localApplied = true;
    // After whoever awaited this has sent the description on.
    QMetaObject::invokeMethod(
        this,
        [this] {
          for (const auto& candidate : std::exchange(m_native->heldCandidates, {})) emit iceCandidate(candidate);
        },
        Qt::QueuedConnection);
  }
  if (m_native->retiring && m_signalingState == QLatin1String("stable")) finishRestart();
}

QCoro::Task<> WebRtcPeerConnection::setRemoteDescription(const WebRtcSessionDescription& description) {
  if (m_closed) throw WebRtcError("the peer connection is closed");
  if (descriptionTooLarge(description.sdp)) throw WebRtcError("the session description is too large");
  const GstWebRTCSDPType type = sdpType(description.type);
  GstSDPMessage* sdp = parseSdp(description.sdp);
  if (!sdp) throw WebRtcError("the session description is malformed");
  const bool fits = type == GST_WEBRTC_SDP_TYPE_OFFER ? m_signalingState == QLatin1String("stable")
                                                      : m_signalingState == QLatin1String("have-local-offer");
  if (!fits) {
    gst_sdp_message_free(sdp);
    throw WebRtcError(type == GST_WEBRTC_SDP_TYPE_OFFER ? "an offer needs a stable connection"
                                                        : "an answer needs a local offer");
  }
  // webrtcbin cannot restart ICE (a changed remote ufrag restarts nothing):
  // a far side's restart is answered from a fresh webrtcbin.
  const QString ufrag = firstUfrag(sdp);
  const bool restarted = type == GST_WEBRTC_SDP_TYPE_OFFER && !m_native->retiring && !m_remoteUfrag.isEmpty() &&
                         ufrag != m_remoteUfrag;
  if (restarted) {
    try {
      beginRestart();
    } catch (const WebRtcError&) {
      gst_sdp_message_free(sdp);
      throw;
    }
  }
  const QVector<MediaLine> previousLines = m_native->remoteLines;
  {
    std::lock_guard<std::mutex> hold(m_native->linesLock);
    m_native->remoteLines = mediaLines(sdp);
  }
  GstWebRTCSessionDescription* native = gst_webrtc_session_description_new(type, sdp);
  auto* waiter = new PromiseWaiter;
  GstPromise* promise =
      gst_promise_new_with_change_func(onPromiseReply, new PromiseData{waiter, nullptr}, freePromiseData);
  g_signal_emit_by_name(m_native->webrtc, "set-remote-description", native, promise);
  gst_promise_unref(promise);
  gst_webrtc_session_description_free(native);
  QPointer<WebRtcPeerConnection> self(this);
  try {
    co_await awaitPromise(waiter);
  } catch (const WebRtcError&) {
    if (self && restarted && !self->m_closed) {
      self->abortRestart();
      std::lock_guard<std::mutex> hold(self->m_native->linesLock);
      self->m_native->remoteLines = previousLines;
    }
    throw;
  }
  if (!self || self->m_closed) throw WebRtcError("the peer connection is closed");
  m_remoteUfrag = ufrag;
  // Tones go out with the payload type the far side names for them.
  for (const MediaLine& line : std::as_const(m_native->remoteLines)) {
    if (line.eventPayload < 0) continue;
    for (const auto& sender : std::as_const(m_senders)) {
      if (GstElement* dtmf = sender->kind == QLatin1String("audio") ? childByName(sender->bin, "dtmf") : nullptr) {
        g_object_set(dtmf, "pt", guint(line.eventPayload), nullptr);
        gst_object_unref(dtmf);
      }
    }
    break;
  }
  refreshSignalingState();
  dropEndedRemoteTracks();
  if (m_native->retiring && m_signalingState == QLatin1String("stable")) finishRestart();
}

bool WebRtcPeerConnection::descriptionTooLarge(const QString& sdp) {
  // A UTF-16 unit is one to three bytes of UTF-8.
  if (sdp.size() > maxDescriptionBytes) return true;
  if (sdp.size() * 3 <= maxDescriptionBytes) return false;
  return sdp.toUtf8().size() > maxDescriptionBytes;
}

void WebRtcPeerConnection::addIceCandidate(const WebRtcIceCandidate& candidate) {
  if (m_closed) throw WebRtcError("the peer connection is closed");
  if (m_remoteCandidates >= maxRemoteCandidates) throw WebRtcError("the far side sent too many candidates");
  QVector<MediaLine> lines;
  {
    std::lock_guard<std::mutex> hold(m_native->linesLock);
    lines = m_native->remoteLines;
  }
  if (lines.isEmpty()) throw WebRtcError("a candidate needs the far side's description");
  int index = -1;
  if (!candidate.sdpMid.isEmpty()) {
    for (int i = 0; i < lines.size(); ++i) {
      if (lines[i].mid == candidate.sdpMid) index = i;
    }
  } else if (candidate.sdpMLineIndex >= 0 && candidate.sdpMLineIndex < lines.size()) {
    index = candidate.sdpMLineIndex;
  }
  if (index < 0) throw WebRtcError("the candidate is for an m-line that does not exist");
  QString text = candidate.candidate;
  if (text.startsWith(QLatin1String("a="))) text = text.mid(2);
  if (!text.startsWith(QLatin1String("candidate:"))) throw WebRtcError("the candidate is malformed");
  ++m_remoteCandidates;
  g_signal_emit_by_name(m_native->webrtc, "add-ice-candidate", guint(index), text.toUtf8().constData());
}

QVector<std::uint64_t> WebRtcPeerConnection::inboundRtpPackets() const {
  QVector<std::uint64_t> out;
  const int lines = std::max(m_native->localLines.size(), m_native->remoteLines.size());
  for (int i = 0; i < lines && i < kMaxLines; ++i) out.append(m_native->rtp[size_t(i)].load());
  return out;
}

bool WebRtcPeerConnection::hasRemoteDescription() const {
  std::lock_guard<std::mutex> hold(m_native->linesLock);
  return !m_native->remoteLines.isEmpty();
}

VideoRenderer* WebRtcPeerConnection::remoteVideo(const QString& trackId) const {
  return m_native->renderers.value(trackId);
}

VideoRenderer* WebRtcPeerConnection::localVideo(const QString& trackId) {
  if (m_closed) return nullptr;
  for (const auto& sender : std::as_const(m_senders)) {
    if (sender->kind != QLatin1String("video") || !sender->source || !sender->track || sender->track->id() != trackId)
      continue;
    if (sender->preview) return sender->preview;
    GstElement* sink = childByName(sender->source, "preview");
    GstElement* gate = childByName(sender->source, "preview-gate");
    if (!sink || !gate) {
      if (sink) gst_object_unref(sink);
      if (gate) gst_object_unref(gate);
      return nullptr;
    }
    sender->preview = new VideoRenderer(QUuid::createUuid().toString(QUuid::WithoutBraces), trackId, this);
    sender->preview->attach(sink);
    g_object_set(gate, "drop", FALSE, nullptr);
    gst_object_unref(gate);
    gst_object_unref(sink);  // the source holds it for as long as the renderer does
    return sender->preview;
  }
  return nullptr;
}

void WebRtcPeerConnection::dropEndedRemoteTracks() {
  QVector<MediaLine> lines;
  {
    std::lock_guard<std::mutex> hold(m_native->linesLock);
    lines = m_native->remoteLines;
  }
  for (qsizetype i = m_remoteTracks.size() - 1; i >= 0; --i) {
    const WebRtcRemoteTrack track = m_remoteTracks[i];
    if (track.mLineIndex < lines.size() && lines[track.mLineIndex].sends) continue;
    m_remoteTracks.removeAt(i);
    if (VideoRenderer* renderer = m_native->renderers.value(track.id)) renderer->dispose();
    emit trackRemoved(track);
  }
}

void WebRtcPeerConnection::refreshSignalingState() {
  int signaling = 0;
  g_object_get(m_native->webrtc, "signaling-state", &signaling, nullptr);
  const QString state = signalingName(signaling);
  if (state == m_signalingState) return;
  m_signalingState = state;
  emit signalingStateChanged(state);
}

// webrtcbin's states, except once a path is up: then the silence of inbound
// packets decides. A path is up as soon as ICE connects, before DTLS has
// finished: a peer that goes away in that moment leaves webrtcbin
// connecting for good, and only the silence tells.
void WebRtcPeerConnection::watchInbound() {
  if (m_closed) return;
  QString ice = m_webrtcbinIce;
  QString connection = m_webrtcbinState;
  bool restarted = false;
  if (m_restarting) {
    // A restart's fresh webrtcbin checking its paths: what was reported
    // stands until it connects or fails.
    if (connection == QLatin1String("new") || connection == QLatin1String("connecting")) {
      m_watch.stop();
      return;
    }
    m_restarting = false;
    restarted = true;
  }
  const bool iceUp = ice == QLatin1String("connected") || ice == QLatin1String("completed");
  if (connection == QLatin1String("connected") || (iceUp && connection == QLatin1String("connecting"))) {
    if (!m_watch.isActive()) {
      m_watch.start();
      m_connectedAtMs = monotonicMs();
    }
    const qint64 last = std::max(m_native->lastInboundMs.load(), m_connectedAtMs);
    const qint64 silence = monotonicMs() - last;
    setInboundStalled(silence >= m_configuration.stalledAfterMs);
    // Failed stays failed, until a restart connects again.
    if ((m_connectionState == QLatin1String("failed") && !restarted) ||
        silence >= qint64(m_configuration.disconnectedAfterMs) + m_configuration.failedAfterMs) {
      ice = connection = QStringLiteral("failed");
      m_watch.stop();
    } else if (silence >= m_configuration.disconnectedAfterMs) {
      ice = connection = QStringLiteral("disconnected");
    }
  } else {
    m_watch.stop();
    setInboundStalled(false);
  }
  if (ice != m_iceState) {
    m_iceState = ice;
    emit iceConnectionStateChanged(ice);
  }
  setConnectionState(connection);
}

void WebRtcPeerConnection::setInboundStalled(bool stalled) {
  if (stalled == m_inboundStalled) return;
  m_inboundStalled = stalled;
  emit inboundStalledChanged(stalled);
}

void WebRtcPeerConnection::setConnectionState(const QString& state) {
  if (state == m_connectionState) return;
  m_connectionState = state;
  emit connectionStateChanged(state);
}

WebRtcDataChannel* WebRtcPeerConnection::createDataChannel(const QString& label, const WebRtcDataChannelInit& init) {
  if (m_closed) throw WebRtcError("the peer connection is closed");
  GstStructure* options = gst_structure_new("data-channel-options", "ordered", G_TYPE_BOOLEAN, gboolean(init.ordered),
                                            "max-retransmits", G_TYPE_INT, init.maxRetransmits, "max-packet-lifetime",
                                            G_TYPE_INT, init.maxPacketLifeTimeMs, "negotiated", G_TYPE_BOOLEAN,
                                            gboolean(init.negotiated), nullptr);
  if (init.negotiated) gst_structure_set(options, "id", G_TYPE_INT, init.id, nullptr);
  if (!init.protocol.isEmpty())
    gst_structure_set(options, "protocol", G_TYPE_STRING, init.protocol.toUtf8().constData(), nullptr);
  GstWebRTCDataChannel* native = nullptr;
  g_signal_emit_by_name(m_native->webrtc, "create-data-channel", label.toUtf8().constData(), options, &native);
  gst_structure_free(options);
  if (!native) throw WebRtcError("the data channel cannot be made");
  WebRtcDataChannel* channel =
      WebRtcDataChannel::makeLocal(native, WebRtcPeerConnectionDataChannels::postOf(m_native.get()), this);
  m_dataChannels.append(channel);
  return channel;
}

#include "webrtc_peer_connection.moc"
