#pragma once

// A small dot and a bold label on a pale pill of one tone: a server's state
// on its card, a member's status on theirs. The dot stands at the start of
// the reading direction.

#include "core/design_system/widgets/halvix_feedback.h"

#include <QString>
#include <QWidget>

class CompanyTonePill : public QWidget {
public:
  // `points` is the label's size; the pill is `height` tall and its dot and
  // margins follow that height.
  CompanyTonePill(HalvixTone tone, QString label, qreal points, int height, QWidget* parent = nullptr);

  QString label() const { return m_label; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  HalvixTone m_tone;
  QString m_label;
  int m_height;
};
