// The viewer's manager, renderer and player as the product has them: the
// viewer class's WebRTC manager, a view of the manager's received video,
// and the network player (an address it opens itself, or a LAN camera's
// MJPEG body pushed in from the reply the viewer checked).

#include "features/camera_streaming/services/camera_webrtc_manager.h"
#include "features/cameras/presentation/screens/camera_viewer_state.h"
#include "platform/gst_run.h"
#include "platform/media/network_video_player.h"
#include "platform/media/video_pipeline.h"

#include <gst/app/gstappsrc.h>

#include <QNetworkReply>
#include <QPointer>

#include <utility>

namespace {

// Wraps the manager behind the link interface by plain forwarding. The manager's change notice is
// passed on as the link's own, so a listener needs to know only the link.
class ViewerManagerLink final : public RemoteCameraLink {
public:
  ViewerManagerLink() { connect(&m_manager, &ChangeNotifier::changed, this, &ChangeNotifier::notifyListeners); }
  CameraStreamState state() const override { return m_manager.state(); }
  std::optional<QString> status() const override { return m_manager.status(); }
  VideoRenderer* remoteStream() const override { return m_manager.remoteStream(); }
  bool videoEnabled() const override { return m_manager.videoEnabled(); }
  bool audioEnabled() const override { return m_manager.audioEnabled(); }
  QCoro::Task<> initialize() override { return m_manager.initialize(); }
  QCoro::Task<> startStream(QString cameraId) override { return m_manager.startStream(std::move(cameraId)); }
  QCoro::Task<> stopStream() override { return m_manager.stopStream(); }
  void setVideoEnabled(bool on) override { m_manager.setVideoEnabled(on); }
  void setAudioEnabled(bool on) override { m_manager.setAudioEnabled(on); }

private:
  CameraViewerScreen::CameraWebRTCManager m_manager;
};

// Keeps the latest picture of whichever stream it is given and announces each new one with
// frameArrived().
class ViewerStreamRenderer final : public CameraViewerRenderer {
public:
  QCoro::Task<> initialize() override {
    // Thrown inside a coroutine (the co_return makes it one), so the error reaches whoever awaits
    // the task rather than the plain call.
    if (!GstRun::ready()) throw std::runtime_error("video is not available");
    co_return;
  }
  VideoRenderer* source() const override { return m_source; }
  void setSource(VideoRenderer* stream) override {
    // Dropping the old connection first keeps two streams from feeding one picture, and setting
    // the same stream twice from delivering each frame twice.
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_source = stream;
    // Cleared before the null check, so the old stream's last picture goes away even when the
    // source is set to null.
    m_frame = QImage();
    if (!stream) return;
    connect(stream, &VideoRenderer::frame, this, [this](const QImage& image) {
      if (m_disposed) return;
      // A deep copy, because a QImage can merely wrap memory that its sender reuses after the
      // signal.
      m_frame = image.copy();
      emit frameArrived();
    });
  }
  QImage frame() const override { return m_frame; }
  // Final: the flag makes frames from a source set afterwards ignored too. The last picture stays
  // readable through frame().
  void dispose() override {
    m_disposed = true;
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_source = nullptr;
  }

private:
  // Not owned; the pointer turns null when the stream is destroyed elsewhere, so the disconnects
  // never touch a dead object.
  QPointer<VideoRenderer> m_source;
  QImage m_frame;
  bool m_disposed = false;
};

// A LAN camera's MJPEG body pushed in by the application: appsrc, then
// multipartdemux and jpegdec.
class PushedMjpegPlayer final : public VideoPipeline {
public:
  ~PushedMjpegPlayer() override { close(); }
  // Builds the pipeline without starting it. On failure it returns false and fills `error`, which
  // may be null.
  bool initializePushed(QString* error) {
    if (!GstRun::ready()) {
      if (error) *error = QStringLiteral("GStreamer is not available");
      return false;
    }
    GError* parseError = nullptr;
    // The pushed bytes carry no times, so appsrc stamps them on arrival. The sink neither waits
    // for a clock nor queues: if three pictures are decoded while the reader is busy, only the
    // third is left.
    GstElement* pipeline = gst_parse_launch(
        "appsrc name=body is-live=true format=bytes do-timestamp=true ! multipartdemux ! jpegdec ! videoconvert ! "
        "videoscale ! appsink name=frames sync=false max-buffers=1 drop=true",
        &parseError);
    // gst_parse_launch() can report an error and still return a partly built pipeline, so both are
    // freed.
    if (parseError) {
      if (error) *error = QString::fromUtf8(parseError->message);
      g_error_free(parseError);
      if (pipeline) gst_object_unref(pipeline);
      return false;
    }
    // This lookup returns a new reference, which close() gives back.
    m_source = gst_bin_get_by_name(GST_BIN(pipeline), "body");
    return adopt(pipeline, error);
  }
  bool play(QString* error) {
    if (!isPlaying()) {
      if (error) *error = QStringLiteral("not initialised");
      return false;
    }
    if (!setPlaying()) {
      if (error) *error = QStringLiteral("the stream did not start");
      stop();
      return false;
    }
    return true;
  }
  // Pieces need not match pictures: one of 5000 bytes may come as 3000 and then 2000, and
  // multipartdemux joins them. The bytes are copied into the buffer, which the push takes over, so
  // nothing is freed here.
  void push(const QByteArray& bytes) {
    if (!m_source || bytes.isEmpty()) return;
    gst_app_src_push_buffer(GST_APP_SRC(m_source), gst_buffer_new_memdup(bytes.constData(), gsize(bytes.size())));
  }
  // Can be called repeatedly: the exchange leaves null behind, so the reference is dropped once
  // and later pushes return early.
  void close() {
    stop();
    if (m_source) gst_object_unref(std::exchange(m_source, nullptr));
  }

private:
  GstElement* m_source = nullptr;
};

// The cloud address in the network player, or a LAN camera's body in the
// pushed one.
class ViewerNetworkPlayer final : public CameraStreamPlayer {
public:
  // The new player is opened before the old one is released, so a failed address leaves the
  // current playback untouched.
  bool initialize(const QUrl& address, const QMap<QString, QString>& headers, QString* error) override {
    auto player = std::make_unique<NetworkVideoPlayer>();
    if (!player->initialize(address, headers, error)) return false;
    release();
    m_player = std::move(player);
    m_player->setLooping(m_loop);
    m_player->setVolume(m_volume);
    // The network player's picture holds its decoded buffer of its own: kept as it is.
    connect(m_player.get(), &NetworkVideoPlayer::frame, this, [this](const QImage& image) { keep(image); });
    connect(m_player.get(), &NetworkVideoPlayer::failed, this, [this] { emit failed(); });
    return true;
  }
  // The reply changes hands only on success: from then on this player aborts and deletes it. After
  // a false return it still belongs to the caller.
  bool initializeMjpeg(QNetworkReply* body, QString* error) override {
    if (!body) return false;
    auto player = std::make_unique<PushedMjpegPlayer>();
    if (!player->initializePushed(error)) return false;
    // Must come before m_body is set, or release() would abort the reply just handed in.
    release();
    m_pushed = std::move(player);
    m_body = body;
    body->setParent(this);
    connect(body, &QIODevice::readyRead, this, [this] {
      if (m_pushed && m_body) m_pushed->push(m_body->readAll());
    });
    // A live body is not expected to end, so even a finish without a network error is reported as
    // a failure.
    connect(body, &QNetworkReply::finished, this, [this] { emit failed(); });
    connect(&m_pushed->renderer(), &VideoRenderer::frame, this, [this](const QImage& image) { show(image); });
    connect(m_pushed.get(), &VideoPipeline::failed, this, [this] { emit failed(); });
    return true;
  }
  // The pushed body has no start to go back to, and no sound.
  void setLooping(bool loop) override {
    m_loop = loop;
    if (m_player) m_player->setLooping(loop);
  }
  // Remembered even with no player open: a volume of 0.3 set beforehand is applied by the next
  // initialize().
  void setVolume(double volume) override {
    m_volume = volume;
    if (m_player) m_player->setVolume(volume);
  }
  bool play(QString* error) override {
    if (m_player) return m_player->play(error);
    if (!m_pushed || !m_pushed->play(error)) return false;
    // readyRead announces only new data, so what the reply had already buffered before it was
    // connected is fetched here.
    if (m_body) m_pushed->push(m_body->readAll());
    return true;
  }
  // Disconnecting comes before abort(), which itself emits finished and would otherwise be
  // reported as a failure. The last picture is kept.
  void release() override {
    if (m_body) {
      disconnect(m_body, nullptr, this, nullptr);
      m_body->abort();
      m_body->deleteLater();
    }
    if (m_pushed) {
      disconnect(m_pushed.get(), nullptr, this, nullptr);
      disconnect(&m_pushed->renderer(), nullptr, this, nullptr);
      m_pushed->close();
    }
    if (m_player) {
      disconnect(m_player.get(), nullptr, this, nullptr);
      m_player->release();
    }
  }
  QImage frame() const override { return m_frame; }
  ~ViewerNetworkPlayer() override { release(); }

private:
  // For pictures whose memory belongs to the pipeline's renderer: copied before being kept.
  void show(const QImage& image) { keep(image.copy()); }
  void keep(const QImage& image) {
    m_frame = image;
    emit frameArrived();
  }

  std::unique_ptr<NetworkVideoPlayer> m_player;
  std::unique_ptr<PushedMjpegPlayer> m_pushed;
  QPointer<QNetworkReply> m_body;
  QImage m_frame;
  bool m_loop = false;
  double m_volume = 1.0;
};

}  // namespace

std::unique_ptr<RemoteCameraLink> makeViewerCameraLink() { return std::make_unique<ViewerManagerLink>(); }
std::unique_ptr<CameraViewerRenderer> makeViewerRenderer() { return std::make_unique<ViewerStreamRenderer>(); }
std::unique_ptr<CameraStreamPlayer> makeViewerStreamPlayer() { return std::make_unique<ViewerNetworkPlayer>(); }
