#pragma once

#include <QPixmap>
#include <QWidget>

class QHBoxLayout;

// A row that draws its glyph in the room a spacer keeps for it at its start,
// at its top or centred in its height, where a picture label stood: under
// the application's style sheet a label costs more to make and style than
// its glyph costs to draw. The row's content goes into `row()`.
class GlyphRow final : public QWidget {
public:
  GlyphRow(const QPixmap& glyph, int gap, Qt::Alignment vertical, QWidget* parent);
  QHBoxLayout* row() const { return m_row; }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QPixmap m_glyph;
  Qt::Alignment m_vertical;
  QHBoxLayout* m_row = nullptr;
};
