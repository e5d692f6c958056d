#pragma once

// A spoiler run of a message text. Hidden, its text keeps its place in the
// line but is drawn blurred under a veil, and a tap anywhere on it asks the
// owner to reveal it; revealed, the text shows plainly and taps pass
// through. The owner keeps the revealed state (there is no way back) and
// draws the plain text itself; this draws only the hidden look, fading it
// out over the change.

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/runtime/clock.h"

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <functional>

class SpoilerReveal : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  static constexpr Millis kFade{220};
  static constexpr qreal kBlurSigma = 4.5;
  static constexpr qreal kVeilRadius = 4;

  // `number` names the spoiler within its message.
  SpoilerReveal(int number, QWidget* parent);
  ~SpoilerReveal() override;

  int number() const { return m_number; }
  // Where the spoiler's lines stand, in this widget's coordinates, and how
  // its text is drawn plainly there.
  // `ownInk` is what the user's own bubble is drawn with.
  void setArea(const QList<QRectF>& lines, std::function<void(QPainter&)> drawText, bool isMine,
               QColor ownInk = Qt::white);
  void setPlainText(const QString& text) { m_plainText = text; }
  // Hidden to revealed fades over the fade time, or jumps.
  void setRevealed(bool revealed, bool animate);
  bool isRevealed() const { return m_revealed; }
  // 0 while hidden, 1 once revealed, between while fading.
  qreal revealProgress() const { return m_fade.value(); }
  QRegion hitArea() const { return m_region; }

  // The cross-fade time of spoilers made from now on.
  static void setFadeDuration(Millis duration);
  static Millis fadeDuration();

  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override;

Q_SIGNALS:
  void revealRequested(int number);
  void progressChanged();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void applyHitArea();

  int m_number;
  bool m_revealed = false;
  bool m_mine = false;
  QColor m_ownInk = Qt::white;
  bool m_pressed = false;
  QList<QRectF> m_lines;
  QRegion m_region;
  QString m_plainText;
  std::function<void(QPainter&)> m_drawText;
  QImage m_blurred;  // the hidden look, made at first paint after a change
  QColor m_veilColor;
  HalvixTween m_fade;
};
