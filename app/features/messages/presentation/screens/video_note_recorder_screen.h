#pragma once

// Records one round video note with the hold-to-record gesture over the
// round camera overlay. A take that ends normally closes the screen with its
// file; a cancelled or too short one is deleted and the screen stays for
// another. Back during a take deletes the take and closes with nothing.

#include "features/messages/presentation/controller/hold_to_record_controller.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class RecordComposerBar;
class RoundVideoNoteOverlay;
class RoundVideoNoteSession;

class VideoNoteRecorderScreen : public QWidget {
public:
  static constexpr int defaultMaxSeconds = 60;
  using Closed = std::function<void(std::optional<QString>)>;
  using Notice = std::function<void(const QString&)>;
  using SessionFactory = std::function<std::unique_ptr<RoundVideoNoteSession>()>;

  static QString routeName();
  // The page of routeName(), appearing and leaving at once: the route
  // completes with the path of the take, or with nothing. Back during a take
  // is refused until the take is deleted, then closes. The platform camera
  // unless `makeSession` gives another.
  static void registerRoute(SessionFactory makeSession = {});

  // `session` is the camera's (the platform's when none); `notice` shows a
  // snack-bar text (the app's messenger when none).
  VideoNoteRecorderScreen(std::unique_ptr<RoundVideoNoteSession> session, Closed closed, Notice notice = {},
                          int maxSeconds = defaultMaxSeconds, QWidget* parent = nullptr);
  ~VideoNoteRecorderScreen() override;

  HoldToRecordController& controller() { return *m_controller; }
  RoundVideoNoteSession& session() { return *m_session; }
  // The system back gesture; a take running is thrown away first.
  void requestBack();
  std::optional<QString> errorText() const { return m_error; }

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  double gestureX(double x) const;
  QCoro::Task<> init();
  QCoro::Task<> onAction(HoldToRecordAction action);
  QCoro::Task<> back();
  void close(std::optional<QString> result);
  void showNotice(const QString& text);
  void render();

  std::unique_ptr<RoundVideoNoteSession> m_session;
  std::unique_ptr<HoldToRecordController> m_controller;
  Closed m_closed;
  Notice m_notice;
  RoundVideoNoteOverlay* m_overlay = nullptr;
  QLabel* m_hint = nullptr;
  QLabel* m_errorLabel = nullptr;
  RecordComposerBar* m_bar = nullptr;
  std::optional<QString> m_error;
  bool m_popped = false;
  bool m_pressed = false;
};
