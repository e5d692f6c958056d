#pragma once

// The page of one camera ("/dashboard/camera", "/camera"): the camera's
// picture by the way its state chose, the WebRTC stream's media controls,
// the frame view, and a settings action for a network camera opened with
// its record.

#include "features/cameras/presentation/screens/camera_viewer_state.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

class HalvixSpinner;
class QToolButton;
class StreamFaceOverlay;

// What the body shows, the first case that holds.
enum class CameraViewerShown {
  spinner,
  error,
  player,
  webrtcVideo,
  webrtcConnecting,
  webrtcUnavailable,
  frames,
  liveUnavailable,
  unavailable,
};

class CameraViewerBody : public QWidget {
  Q_OBJECT
public:
  explicit CameraViewerBody(CameraViewerState* state, QWidget* parent = nullptr);

  CameraViewerShown shown() const;
  // The text shown instead of a picture; empty while a picture shows.
  QString shownText() const;
  QWidget* controls() const { return m_controls; }
  QToolButton* videoToggle() const { return m_video; }
  QToolButton* audioToggle() const { return m_audio; }
  StreamFaceOverlay* frameView() const { return m_frameView; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void refreshView();
  void place();

  CameraViewerState* m_state;
  HalvixSpinner* m_spinner = nullptr;
  QWidget* m_controls = nullptr;
  QToolButton* m_video = nullptr;
  QToolButton* m_audio = nullptr;
  StreamFaceOverlay* m_frameView = nullptr;
};

class CameraViewerPage : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/camera";

  explicit CameraViewerPage(QVariant arguments, CameraViewerPorts ports = {}, QWidget* parent = nullptr);
  ~CameraViewerPage() override;

  CameraViewerState& state() { return *m_state; }
  CameraViewerBody* body() const { return m_body; }
  QToolButton* settingsAction() const { return m_settings; }
  static void registerRoutes();

private:
  void retranslate();

  CameraViewerState* m_state = nullptr;
  CameraViewerBody* m_body = nullptr;
  QToolButton* m_settings = nullptr;
  QWidget* m_frame = nullptr;
};
