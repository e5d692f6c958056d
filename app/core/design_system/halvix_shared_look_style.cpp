#include "core/design_system/halvix_shared_look_style.h"

#include <QPainter>
#include <QStyleOption>
#include <QStyleOptionComplex>
#include <QWidget>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {
// A theme's light and dark looks, a few tints of each, and the steps of a
// theme change on its way through.
constexpr std::size_t kKeptLooks = 24;
}  // namespace

HalvixSharedLookStyle::HalvixSharedLookStyle(QStyle* base) : QProxyStyle(base) {}

QPalette HalvixSharedLookStyle::shared(const QPalette& palette) const {
  auto found = std::find_if(m_looks.begin(), m_looks.end(),
                            [&palette](const QPalette& look) { return look.isCopyOf(palette) || look == palette; });
  if (found == m_looks.end()) {
    if (m_looks.size() >= kKeptLooks) m_looks.pop_back();
    m_looks.insert(m_looks.begin(), palette);
    found = m_looks.begin();
  } else if (found != m_looks.begin()) {
    std::rotate(m_looks.begin(), found, found + 1);
    found = m_looks.begin();
  }
  QPalette look = *found;
  look.setCurrentColorGroup(palette.currentColorGroup());
  return look;
}

// The caller's option holds the shared palette while Fusion draws and its
// own again after: options are the caller's own copies, made for the one
// call, and a copy of the right kind for each control would cost more than
// the drawing it spares.
template <typename Draw>
void HalvixSharedLookStyle::withSharedLook(const QStyleOption* option, Draw draw) const {
  if (!option) {
    draw();
    return;
  }
  auto* held = const_cast<QStyleOption*>(option);
  QPalette own = std::exchange(held->palette, shared(option->palette));
  draw();
  held->palette = std::move(own);
}

void HalvixSharedLookStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                          const QWidget* widget) const {
  withSharedLook(option, [&] { QProxyStyle::drawPrimitive(element, option, painter, widget); });
}

void HalvixSharedLookStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                        const QWidget* widget) const {
  withSharedLook(option, [&] { QProxyStyle::drawControl(element, option, painter, widget); });
}

void HalvixSharedLookStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                               QPainter* painter, const QWidget* widget) const {
  withSharedLook(option, [&] { QProxyStyle::drawComplexControl(control, option, painter, widget); });
}
