#pragma once

// A one-line label of the energy cards: plain text at the start edge, cut
// with an ellipsis when its room is too small.

#include "core/design_system/halvix_text_label.h"

#include <QColor>
#include <QString>

class EnergyRowLabel final : public HalvixTextLabel {
public:
  EnergyRowLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
  QString fullText() const { return m_full; }
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void elide();
  QString m_full;
};

// A short muted line of a card ("+3 more sockets", a legend entry), named `objectName`.
QLabel* energyNoteLabel(const QString& text, const QString& objectName, const QColor& color, QWidget* parent,
                        int weight = 400, qreal pixelSize = 12);
