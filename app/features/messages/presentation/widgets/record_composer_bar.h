#pragma once

// The composer's row while a recording runs: a blinking dot and the timer,
// then either the slide-to-cancel hint (finger on the button) or, once
// locked, delete, the live waveform, stop-and-review and send. It only reads
// the controller and calls its locked commands.

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

class HoldToRecordController;
class LiveWaveform;
class QLabel;

// The timer's text: "0:07,3" under an hour, "1:02:03,4" from an hour, all
// parts truncated.
QString formatRecordElapsed(qint64 elapsedMs);

class RecordComposerBar : public QWidget {
public:
  static constexpr int barHeight = 44;
  // At most this wide, the slide hint is smaller and keeps still.
  static constexpr int narrowWidth = 320;

  explicit RecordComposerBar(HoldToRecordController& controller, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {360, barHeight}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void rebuild();
  void layoutChildren();
  void applyTexts();
  // The dot's opacity for the time the take has run: lit, then a short fade
  // to dark once a second.
  double dotOpacity() const;
  QRectF visual(const QRectF& ltr) const;

  QPointer<HoldToRecordController> m_controller;
  QLabel* m_timer = nullptr;
  QWidget* m_hint = nullptr;
  LiveWaveform* m_waveform = nullptr;
  QWidget* m_delete = nullptr;
  QWidget* m_stop = nullptr;
  QWidget* m_send = nullptr;
  bool m_locked = false;
  // Where the slide area starts, in left-to-right terms.
  double m_restLeft = 0;
};
