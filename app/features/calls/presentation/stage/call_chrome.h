#pragma once

// The pieces of a ringing call's stage: the caller's picture or monogram in
// a framed aperture with viewfinder corner marks and a breathing ring, the
// caller's name above a status line, and the brand line at the top.

#include "core/runtime/clock.h"
#include "core/shared/widgets/call_text.h"
#include "features/calls/presentation/stage/call_design.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

// Fills its aperture: the picture from an https address, covering it, else
// (and while it loads, and when it fails) the monogram on the brand's
// diagonal gradient.
class CallApertureAvatar : public QWidget {
  Q_OBJECT
public:
  CallApertureAvatar(QString name, std::optional<QString> pictureUrl, int size, QWidget* parent = nullptr);
  QString monogram() const { return m_monogram; }
  bool fetchesPicture() const { return m_fetches; }
  bool showsPicture() const { return !m_picture.isNull(); }
  void setPicture(const QImage& picture);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_monogram;
  bool m_fetches = false;
  QImage m_picture;
};

// A square of the given side with 44-pixel corners around the avatar, its
// four corner marks, and behind it a ring that grows by a tenth and fades
// once every 1.4 s while motion is on. The widget leaves room around the
// square for the ring (`ringMargin` on every side).
class CallAperture : public QWidget {
  Q_OBJECT
public:
  static constexpr int cornerRadius = 44;
  static constexpr Millis breathPeriod{1400};

  CallAperture(int size, CallVisualState state, CallApertureAvatar* avatar, QWidget* parent = nullptr);
  int squareSize() const { return m_size; }
  int ringMargin() const { return m_margin; }
  bool isBreathing() const { return m_breath.isActive(); }
  // The eased phase of the breath (0 … 1), 0 while still.
  double breathValue() const { return m_breathValue; }
  CallApertureAvatar* avatar() const { return m_avatar; }
  // Where the corner marks go on a square of side `side`: two lines from
  // each of the points 12 inside the corners.
  static QList<QLineF> cornerMarks(qreal side);

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void follow();
  void stepBreath();

  int m_size;
  int m_margin;
  CallVisualState m_state;
  CallApertureAvatar* m_avatar;
  QWidget* m_marks;
  ClockTimer m_breath;
  qint64 m_breathStart = 0;
  double m_breathValue = 0;
};

// The caller's name (28 px, bold, at most two lines) and, 6 px below, the
// status line, centred, with a soft shadow, in the light colours over the
// moving field.
class CallIdentityBlock : public QWidget {
  Q_OBJECT
public:
  CallIdentityBlock(QString name, QString status, QWidget* parent = nullptr);
  QString name() const { return m_name; }
  QString status() const { return m_status; }
  // The lines the name shows at the current width.
  QStringList nameLines() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QList<CallText::Run> runs(int width) const;

  QString m_name;
  QString m_status;
};

// A small brand tile with the call icon, then "HALVIX · " and the label in
// capitals, centred on one line.
class CallBrandLine : public QWidget {
  Q_OBJECT
public:
  explicit CallBrandLine(QString label, QWidget* parent = nullptr);
  QString text() const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_label;
};
