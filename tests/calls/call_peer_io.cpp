/*
 * Carries the node's traffic over its standard streams and keeps a running picture of what one
 * peer connection receives. Input is event-driven: a socket notifier wakes the reader, which
 * gathers bytes and hands over a command once its newline has arrived. FarSide fills its fields
 * from the connection's signals, and stats combines those latest values with counters it asks the
 * connection for at that moment.
 */
#include "call_peer_io.h"

#include "platform/webrtc/video_renderer.h"
#include "platform/webrtc/webrtc_peer_connection.h"

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>
#include <unistd.h>

void printEvent(const QJsonObject& event) {
  const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
  std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
  // Standard output into a pipe is block-buffered, so without the flush a process waiting for this
  // event could wait indefinitely.
  std::fflush(stdout);
}

void readCommands(QObject* context, std::function<void(const QJsonObject&)> onCommand, std::function<void()> onClosed) {
  auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, context);
  // A read may end in the middle of a line; the shared buffer keeps that part until the next
  // activation.
  auto pending = std::make_shared<QByteArray>();
  QObject::connect(input, &QSocketNotifier::activated, context, [input, pending, onCommand, onClosed] {
    char buffer[65536];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      // At end of input the descriptor stays readable, so an enabled notifier would keep firing
      // and call onClosed again.
      input->setEnabled(false);
      onClosed();
      return;
    }
    pending->append(buffer, qsizetype(n));
    qsizetype end;
    while ((end = pending->indexOf('\n')) >= 0) {
      const QJsonObject command = QJsonDocument::fromJson(pending->left(end)).object();
      pending->remove(0, end + 1);
      // Malformed JSON, blank lines and non-objects all parse to an empty object and are skipped.
      if (!command.isEmpty()) onCommand(command);
    }
  });
}

// The connections made here capture this object's address, so it must stay in place and outlive
// them.
void FarSide::watch(WebRtcPeerConnection* pc, QObject* context) {
  *this = FarSide{};
  if (!pc) return;
  QObject::connect(pc, &WebRtcPeerConnection::remoteAudioLevel, context, [this](const QString&, double db, double hz) {
    level = db;
    peakHz = hz;
  });
  const auto printState = [pc] {
    printEvent({{"event", "state"},
                {"ice", pc->iceConnectionState()},
                {"connection", pc->connectionState()},
                {"signaling", pc->signalingState()}});
  };
  QObject::connect(pc, &WebRtcPeerConnection::iceConnectionStateChanged, context, printState);
  QObject::connect(pc, &WebRtcPeerConnection::connectionStateChanged, context, printState);
  QObject::connect(pc, &WebRtcPeerConnection::signalingStateChanged, context, printState);
  QObject::connect(pc, &WebRtcPeerConnection::remoteDtmf, context,
                   [](const QString& tone) { printEvent({{"event", "dtmf"}, {"tone", tone}}); });
  QObject::connect(pc, &WebRtcPeerConnection::trackAdded, context, [this, pc](const WebRtcRemoteTrack& track) {
    VideoRenderer* renderer = pc->remoteVideo(track.id);
    if (!renderer) return;
    renderer->setTargetSize(QSize(320, 240));
    QObject::connect(renderer, &VideoRenderer::frame, renderer, [this](const QImage& image) {
      ++frames;
      const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
      // Two padded hex digits per channel keep the length at six: red 255, green 10, blue 0 gives
      // "ff0a00".
      colour = QStringLiteral("%1%2%3")
                   .arg(qRed(centre), 2, 16, QLatin1Char('0'))
                   .arg(qGreen(centre), 2, 16, QLatin1Char('0'))
                   .arg(qBlue(centre), 2, 16, QLatin1Char('0'));
    });
  });
}

QJsonObject FarSide::stats(const WebRtcPeerConnection* pc, qint64 ms) const {
  QJsonArray rtp;
  if (pc)
    for (auto count : pc->inboundRtpPackets()) rtp.append(qint64(count));
  return {{"event", "stats"},
          {"rtp", rtp},
          {"level", level},
          {"peakHz", peakHz},
          {"frames", qint64(frames)},
          {"colour", colour},
          {"ufrag", pc ? pc->localIceUfrag() : QString()},
          {"transports", pc ? pc->transports() : 0},
          {"dtmfPackets", pc ? qint64(pc->inboundDtmfPackets()) : 0},
          {"ms", ms}};
}
