#pragma once

// A page that shows a webcam of this computer and hands back one still, as
// PNG bytes: the preview area as it is on screen, at a pixel ratio of 1.
// One stream is open at a time (1280 × 720, 30 fps, no audio); the frames
// go through one pipeline made on the first opening and kept for the page.
// A stream that opens after the page closed is stopped at once.

#include "core/runtime/clock.h"
#include "platform/media/video_pipeline.h"
#include "platform/webrtc/capture_device_provider.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class HalvixButton;
class HalvixSpinner;
class Navigator;
class QComboBox;
class QLabel;
class QToolButton;

struct CameraCapturePorts {
  // This computer's video inputs; a list that cannot be read throws.
  std::function<QList<CaptureDevice>()> listCameras;
  // Null or a throw when the camera cannot be opened.
  std::function<QCoro::Task<std::unique_ptr<WebRtcCaptureTrack>>(QString deviceId)> openCamera;
};

// The 16:9 area the still is taken from.
class CameraCapturePreview : public QWidget {
public:
  explicit CameraCapturePreview(QWidget* parent = nullptr);
  void showFrame(const QImage& frame);
  void setWaiting(bool waiting);
  bool waiting() const { return m_waiting; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QImage m_frame;
  bool m_waiting = true;
};

class CameraCaptureScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr QSize streamSize{1280, 720};
  static constexpr int streamFps = 30;

  // Pushes the page (or a full-screen dialog) and answers the PNG, or
  // nothing after Cancel or back.
  static QCoro::Task<std::optional<QByteArray>> pick(Navigator& navigator, bool fullScreen,
                                                     CameraCapturePorts ports);
  static QCoro::Task<std::optional<QByteArray>> pick(Navigator& navigator, bool fullScreen) {
    CameraCapturePorts ports;
    return pick(navigator, fullScreen, std::move(ports));
  }

  explicit CameraCaptureScreen(CameraCapturePorts ports = {}, bool fullScreen = false, QWidget* parent = nullptr);
  ~CameraCaptureScreen() override;

  bool loading() const { return m_loading; }
  std::optional<QString> error() const { return m_error; }
  const QList<CaptureDevice>& devices() const { return m_devices; }
  std::optional<QString> selectedDeviceId() const { return m_selected; }
  bool streamReady() const { return m_streamReady; }
  bool hasStream() const { return m_track != nullptr; }
  int pipelinesMade() const { return m_pipelinesMade; }
  CameraCapturePreview* preview() const { return m_preview; }
  QComboBox* deviceChoice() const { return m_choice; }

  // The Retry button's opening, and a choice in the drop-down.
  QCoro::Task<> openCamera();
  QCoro::Task<> switchDevice(QString deviceId);
  // The still of the preview area; none (with the error) when it fails.
  std::optional<QByteArray> captureStill();
  // Capture: the still closes the page with it.
  void capture();
  void cancel();

Q_SIGNALS:
  void changed();
  // The page's answer, once: the bytes, or none.
  void finished(std::optional<QByteArray> bytes);

private:
  QCoro::Task<> startStream(QString deviceId);
  void stopStream();
  void refreshView();
  void finish(std::optional<QByteArray> bytes);

  CameraCapturePorts m_ports;
  std::unique_ptr<VideoPipeline> m_pipeline;
  std::unique_ptr<WebRtcCaptureTrack> m_track;
  QList<CaptureDevice> m_devices;
  std::optional<QString> m_selected;
  bool m_streamReady = false;
  bool m_loading = true;
  bool m_finished = false;
  std::optional<QString> m_error;
  int m_pipelinesMade = 0;
  bool m_fullScreen = false;

  QLabel* m_title = nullptr;
  QToolButton* m_back = nullptr;
  HalvixSpinner* m_spinner = nullptr;
  QWidget* m_errorBox = nullptr;
  QLabel* m_errorText = nullptr;
  HalvixButton* m_retry = nullptr;
  QWidget* m_showing = nullptr;
  QWidget* m_previewArea = nullptr;
  CameraCapturePreview* m_preview = nullptr;
  QWidget* m_choiceRow = nullptr;
  QLabel* m_choiceLabel = nullptr;
  QComboBox* m_choice = nullptr;
  HalvixButton* m_cancel = nullptr;
  HalvixButton* m_captureButton = nullptr;
};
