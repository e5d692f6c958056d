/*
 * Draws a 40 by 40 pixel eye from two curves meeting at (4, 20) and (36, 20), with a filled pupil
 * and, when `struck`, a diagonal line.
 */
#include "features/auth/presentation/widgets/password_eye_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon passwordEyeIcon(const QColor& color, bool struck) {
  QPixmap pm(QSize(40, 40));
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, 3);
  p.setPen(pen);
  QPainterPath eye;
  eye.moveTo(4, 20);
  eye.quadTo(20, 4, 36, 20);
  eye.quadTo(20, 36, 4, 20);
  p.drawPath(eye);
  // Set only after the outline is drawn, so that the eye stays hollow and just the pupil is
  // filled.
  p.setBrush(color);
  p.drawEllipse(QPointF(20, 20), 5, 5);
  if (struck) p.drawLine(QPointF(7, 33), QPointF(33, 7));
  return QIcon(pm);
}
