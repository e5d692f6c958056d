#pragma once

// Around sending and watching several cameras in a video call: the sheet in
// which the user ticks extra cameras to send beside the main one (or stops
// them), and the full page that shows every camera of one sender as a grid
// or one of them large, with wheel zoom and a strip of the others.

#include "features/calls/services/call_media_state.h"
#include "features/calls/services/call_multicam_layout.h"
#include "core/runtime/value_notifier.h"
#include "features/calls/presentation/widgets/multi_cam_tile.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;
class QLabel;
class QVBoxLayout;

// What both screens use of the call manager.
struct MultiCamCalls {
  std::function<QCoro::Task<QList<CameraOption>>()> listCameras;
  // The labels of the cameras the user sends now (none while only the main one goes).
  std::function<QStringList()> sentLabels;
  std::function<QCoro::Task<bool>(QStringList deviceIds)> startMultiCamera;
  std::function<QCoro::Task<>()> stopMultiCamera;
  std::function<QCoro::Task<>()> switchCamera;
  // A sender's video tracks and camera labels ("__self__": the user's own).
  std::function<QList<CallMediaTrack>(const QString& senderId)> tracksOf;
  std::function<QStringList(const QString& senderId)> labelsOf;
  // Calling, connecting or in call.
  std::function<bool()> callLive;
  ChangeNotifier* changes = nullptr;
  std::function<void(const QString& text)> showMessage;
  // The account's call manager.
  static MultiCamCalls ofCallManager();
};

class MultiCameraPickerController : public QObject {
  Q_OBJECT
public:
  MultiCameraPickerController(MultiCamCalls calls, QObject* parent = nullptr);
  // Lists the cameras and ticks those already sent (by short label).
  QCoro::Task<> load();

  bool isLoading() const { return m_loading; }
  bool isBusy() const { return m_busy; }
  const QList<CameraOption>& cameras() const { return m_cameras; }
  const std::optional<MultiCamCapability>& capability() const { return m_capability; }
  // Device ids in the order they were ticked.
  const QStringList& ticked() const { return m_ticked; }
  bool isTicked(const QString& deviceId) const { return m_ticked.contains(deviceId); }
  // The capability's maximum (1 without one) less the main camera, within 0..8.
  int maxExtras() const;
  bool canChange(const QString& deviceId) const;
  void toggle(const QString& deviceId);
  bool available() const { return m_capability && m_capability->available; }
  // "Stop extra cameras" shows while two or more cameras go out.
  bool offersStop() const;
  QString capabilityText(const AppLocalizations& texts) const;
  QString subtitle(const AppLocalizations& texts) const;
  QString primaryLabel(const AppLocalizations& texts) const;

  // Each closes the sheet when the engine has answered; a failure clears
  // busy and says so, leaving the sheet open.
  QCoro::Task<> sendSelected();
  QCoro::Task<> stopExtra();
  QCoro::Task<> switchFrontBack();

  std::function<void()> onClose;

Q_SIGNALS:
  void changed();

private:
  QCoro::Task<> runBusy(std::function<QCoro::Task<>()> work);

  MultiCamCalls m_calls;
  QList<CameraOption> m_cameras;
  std::optional<MultiCamCapability> m_capability;
  QStringList m_ticked;
  bool m_loading = true;
  bool m_busy = false;
};

class MultiCameraPickerSheet : public QWidget {
  Q_OBJECT
public:
  MultiCameraPickerSheet(MultiCameraPickerController* controller, QWidget* parent = nullptr);
  MultiCameraPickerController& controller() { return *m_controller; }
  // Opens the sheet over `context` and completes when it closes.
  static QCoro::Task<> show(QWidget* context, MultiCamCalls calls);

private:
  void render();
  MultiCameraPickerController* m_controller;
  QVBoxLayout* m_column;
  QWidget* m_body = nullptr;
  QLabel* m_subtitle = nullptr;
};

class MultiCamViewerController : public QObject {
  Q_OBJECT
public:
  static constexpr const char* selfId = "__self__";
  MultiCamViewerController(MultiCamCalls calls, QString senderId, std::optional<int> focus,
                           MultiCamRendererBank::Factory factory = {}, QObject* parent = nullptr);
  ~MultiCamViewerController() override;

  QList<CallMediaTrack> tracks() const;
  QStringList labels() const;
  // Label i, else "Camera " + (i + 1).
  QString captionFor(int index, const AppLocalizations& texts) const;
  bool inFocus() const { return m_focus.has_value(); }
  // The focused camera, kept within the tracks there are.
  int focusIndex() const;
  void focus(int index);
  // Focus mode back to the grid; the grid closes the page.
  void back();
  double zoom() const { return m_zoom; }
  // A downward step zooms out by 0.9, any other in by 1.1, within 1..6.
  void wheel(double dy);
  MultiCamRendererBank& bank() { return m_bank; }

  std::function<void()> onClose;

Q_SIGNALS:
  void changed();

private:
  void onCall();

  MultiCamCalls m_calls;
  QString m_sender;
  std::optional<int> m_focus;
  double m_zoom = 1;
  MultiCamRendererBank m_bank;
};

class MultiCamViewerScreen : public QWidget {
  Q_OBJECT
public:
  MultiCamViewerScreen(MultiCamViewerController* controller, QString title, bool mirror, QWidget* parent = nullptr);
  MultiCamViewerController& controller() { return *m_controller; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

private:
  void render();
  void place();

  MultiCamViewerController* m_controller;
  QString m_title;
  bool m_mirror;
  QWidget* m_bar = nullptr;
  QLabel* m_titleLabel = nullptr;
  QString m_shownTitle;  // whole, elided to the bar's width in place()
  class CallRoundControl* m_back = nullptr;
  QWidget* m_body = nullptr;
  MultiCamTile* m_tile = nullptr;
  CallVideoView* m_focusView = nullptr;
  QWidget* m_strip = nullptr;
  QLabel* m_empty = nullptr;
};
