/*
 * Drives one remote camera tile through a RemoteCameraLink and reports what happens by changed().
 * start() and setShown() go through the SettledSwitch, which runs startStream() or restStream(),
 * while retry() calls startStream() directly. The outcome of an attempt comes back three ways: an
 * exception from the link, a state notice in onLinkChanged(), or the watchdog. Each of them ends
 * m_connecting. The renderer setup must succeed first, because that is where the link's notices
 * are connected.
 */
#include "features/cameras/presentation/controller/remote_camera_tile_state.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"
#include "core/shared/services/api/api_exceptions.h"
#include "features/camera_streaming/services/camera_webrtc_manager.h"
#include "l10n/keys/cameras.h"

#include <exception>
#include <utility>

namespace {

class ManagerRemoteCameraLink final : public RemoteCameraLink {
public:
  ManagerRemoteCameraLink() {
    connect(&m_manager, &ChangeNotifier::changed, this, &ChangeNotifier::notifyListeners);
  }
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
  CameraTiles::CameraWebRTCManager m_manager;
};

// The error's own text, without the exception's kind.
QString remoteTileErrorText(std::exception_ptr error) {
  try {
    // Rethrowing is the way to get at the type behind an exception_ptr. ApiException is tried
    // before std::exception so that its own message is the one used.
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return GuardedZone::describe(error);
  }
}

}  // namespace

std::unique_ptr<RemoteCameraLink> makeRemoteCameraLink() { return std::make_unique<ManagerRemoteCameraLink>(); }

RemoteCameraTileState::RemoteCameraTileState(QString cameraId, QString cameraName,
                                             std::unique_ptr<RemoteCameraLink> link, RendererSetup setup,
                                             QObject* parent)
    : QObject(parent),
      m_cameraId(std::move(cameraId)),
      m_cameraName(std::move(cameraName)),
      m_link(std::move(link)),
      m_setup(std::move(setup)) {
  m_stream = new SettledSwitch([this] { return startStream(); }, [this] { return restStream(); },
                               QStringLiteral("cameras.remote_tile.stream"), this);
}

RemoteCameraTileState::~RemoteCameraTileState() {
  m_watchdog.cancel();
  m_keyTimer.cancel();
  // Cut off before the stop below, so notices the link sends while it stops do not reach a
  // half-destroyed tile.
  disconnect(m_link.get(), nullptr, this, nullptr);
  // The host hears that the stream ended; the link goes once it has.
  RemoteCameraLink* link = m_link.release();
  // The coroutine outlives this destructor, so it gets the link as a parameter, which is kept in
  // its frame; a capture would die with the temporary lambda.
  fireAndForget(
      [](RemoteCameraLink* l) -> QCoro::Task<> {
        std::unique_ptr<RemoteCameraLink> owned(l);
        co_await owned->stopStream();
      }(link),
      QStringLiteral("cameras.remote_tile.stop"));
}

bool RemoteCameraTileState::setUpRenderer() {
  QString error;
  // No setup function counts as success. After a failure m_initialized is true but m_listening
  // stays false, which makes setShown() do nothing and retry() come back here.
  if (m_setup && !m_setup(&error)) {
    m_error = AppLocalizationScope::instance().current().text(tx::camerasFailedInitialize, error);
    m_initialized = true;
    emit changed();
    return false;
  }
  if (!m_listening) {
    connect(m_link.get(), &ChangeNotifier::changed, this, &RemoteCameraTileState::onLinkChanged);
    m_listening = true;
  }
  m_initialized = true;
  emit changed();
  return true;
}

void RemoteCameraTileState::start() {
  if (!setUpRenderer()) return;
  m_stream->set(true);
}

void RemoteCameraTileState::setShown(bool shown) {
  // Nothing to let go before the first start, or after a renderer failure.
  if (!m_listening || m_stream->wanted() == shown) return;
  m_stream->set(shown);
}

QCoro::Task<> RemoteCameraTileState::restStream() {
  m_watchdog.cancel();
  m_keyTimer.cancel();
  m_connecting = false;
  co_await m_link->stopStream();
}

void RemoteCameraTileState::retry() {
  // A tile whose renderer failed sets it up again before it asks for a stream.
  if (!m_listening && !setUpRenderer()) return;
  fireAndForget(startStream(), QStringLiteral("cameras.remote_tile.start"));
}

QCoro::Task<> RemoteCameraTileState::startStream() {
  if (!m_initialized) co_return;
  // The tile can be destroyed during either wait below; self is checked before a member is touched
  // again.
  QPointer<RemoteCameraTileState> self(this);
  m_connecting = true;
  m_error.reset();
  emit changed();
  // The time-out counts only while the attempt is still open: connecting, no error yet and no
  // video received.
  m_watchdog.arm(
      [this] { return m_connecting && !m_error && !m_link->remoteStream(); },
      [this] {
        m_error = AppLocalizationScope::instance().current().text(tx::camerasUnreachable);
        m_connecting = false;
        emit changed();
        fireAndForget(m_link->stopStream(), QStringLiteral("cameras.remote_tile.stop"));
      });
  std::exception_ptr failure;
  try {
    co_await m_link->initialize();
    if (!self) co_return;
    const QString id = m_cameraId;
    co_await m_link->startStream(id);
  } catch (...) {
    failure = std::current_exception();
  }
  // A startStream() that returns normally does not end the attempt: m_connecting stays set until
  // the link reports streaming or error, or the watchdog fires.
  if (!self || !failure) co_return;
  m_watchdog.cancel();
  m_error = AppLocalizationScope::instance().current().text(tx::camerasFailedConnect, remoteTileErrorText(failure));
  m_connecting = false;
  emit changed();
}

void RemoteCameraTileState::onLinkChanged() {
  VideoRenderer* stream = m_link->remoteStream();
  // Notices come for many reasons; a new key is made only when the renderer differs from the one
  // last seen.
  if (stream && stream != m_source) {
    m_source = stream;
    QPointer<VideoRenderer> arrived(stream);
    m_keyTimer = Clock::instance().startTimer(streamKeyPause, false, this, [this, arrived] {
      // The renderer may be gone by the time the pause of 100 ms ends.
      if (!arrived) return;
      m_streamKey = arrived->id();
      emit changed();
    });
  }
  switch (m_link->state()) {
    case CameraStreamState::error:
      m_watchdog.cancel();
      m_error = m_link->status().value_or(QString());
      if (m_error->isEmpty()) m_error = AppLocalizationScope::instance().current().text(tx::camerasStreamFailed);
      m_connecting = false;
      break;
    case CameraStreamState::streaming:
      m_watchdog.cancel();
      m_error.reset();
      m_connecting = false;
      break;
    case CameraStreamState::connecting:
      // Only the tile's own start begins an attempt (and clears a failure);
      // a notice while the link still reads connecting, as its stop after a
      // time-out does, leaves the failure shown.
      if (!m_error) m_connecting = true;
      break;
    case CameraStreamState::idle:
      return;
  }
  emit changed();
}

void RemoteCameraTileState::toggleVideo() {
  m_link->setVideoEnabled(!m_link->videoEnabled());
  emit changed();
}

void RemoteCameraTileState::toggleAudio() {
  m_link->setAudioEnabled(!m_link->audioEnabled());
  emit changed();
}
