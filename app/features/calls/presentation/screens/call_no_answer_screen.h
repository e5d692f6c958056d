#pragma once

// The full page after an outgoing call nobody answered: the person's
// picture or initials, "No answer" (or that they are on another call), a
// message, voice or video message, call again or cancel. It ends with one choice; going back is cancelling.
// "Call again" waits 900 ms after the page opens, so a tap meant for the
// call screen that just closed does not ring again.

#include "core/runtime/clock.h"
#include "features/calls/services/call_no_answer_action.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class HalvixButton;

class CallNoAnswerScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr Millis readyAfter{900};

  CallNoAnswerScreen(QString name, std::optional<QString> pictureUrl, CallUnanswered why = CallUnanswered::noAnswer,
                     QWidget* parent = nullptr);
  // The choice, once; the host closes the page with it.
  std::function<void(CallNoAnswerAction)> onChosen;

  bool isReady() const { return m_ready; }
  // Whether the picture is fetched (an https address) and has come.
  bool fetchesPicture() const { return m_fetches; }
  bool showsPicture() const;
  // The monogram: the first letters of the first and last words, or "?".
  static QString initials(const QString& name);
  // As tall as the window lets a dialog be, as wide as a phone's page: the
  // flexible spaces keep the picture in the middle and the actions low.
  QSize sizeHint() const override { return {480, 760}; }

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void choose(CallNoAnswerAction action);
  void setPicture(const QImage& picture);

  QString m_name;
  bool m_fetches = false;
  QImage m_picture;
  bool m_ready = false;
  ClockTimer m_readyTimer;
  HalvixButton* m_callAgain = nullptr;
  QWidget* m_portrait = nullptr;
};
