#pragma once

#include <QPalette>
#include <QProxyStyle>

#include <vector>

class QPainter;
class QStyleOption;
class QStyleOptionComplex;
class QWidget;

// The application's style over Fusion, handing it one palette for controls
// that look alike. Fusion keeps much of what it draws (a button's panel, a
// box's arrow) as pictures in the application's picture cache, named after
// the identity of the palette it is handed; every widget holds a palette of
// its own, and the style sheet hands some a new one for every paint. A
// control made again (on a page opened once more) or painted again would
// draw its pictures anew and leave the old ones in the cache, which nothing
// finds again. Equal palettes are handed over as one, so its pictures are.
class HalvixSharedLookStyle final : public QProxyStyle {
public:
  explicit HalvixSharedLookStyle(QStyle* base);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;

private:
  // `palette`'s look as the palette kept for it, in `palette`'s colour group.
  QPalette shared(const QPalette& palette) const;
  template <typename Draw>
  void withSharedLook(const QStyleOption* option, Draw draw) const;

  // The looks drawn lately, the latest first.
  mutable std::vector<QPalette> m_looks;
};
