#pragma once

// The basic panel every screen is built from: rounded by the design's card
// radius, bordered, filled with the surface colour (or glass over a blurred
// backdrop in glass designs), with the small shadow or the glow.

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_ink.h"
#include "core/design_system/halvix_tokens.h"

#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class HalvixShadowLayer;
struct HvGlassPicture;
class QPainter;
class QVBoxLayout;

// For a screen reader a panel the user can press is a button named by what
// it shows (its first texts, unless it was given a name); any other panel
// is a group.
class HvSurface : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  explicit HvSurface(QWidget* child = nullptr, QWidget* parent = nullptr);
  ~HvSurface() override;

  void setChild(QWidget* child);
  QWidget* child() const { return m_child; }
  void setPadding(const QMargins& padding);
  QMargins padding() const { return m_padding; }
  void setHighlighted(bool highlighted);
  bool isHighlighted() const { return m_highlighted; }
  void setBackground(std::optional<QColor> color);
  void setBorderColor(std::optional<QColor> color);
  // A tap action makes the whole panel tappable, with a ripple inside its corners.
  void setOnTap(std::function<void()> onTap);
  bool isTappable() const { return static_cast<bool>(m_onTap); }

  // The look resolved from the active tokens.
  struct Look {
    qreal radius = 0;
    QColor fill;
    QColor border;
    qreal borderWidth = 0;
    bool glass = false;
    qreal blurSigma = 0;
    HalvixShadows shadows;
    bool hairline = false;  // the velocity design's white edge over the content
  };
  Look look() const;

  bool isRippling() const { return m_ink.isActive(); }
  // Backdrop content changed behind a glass panel.
  void invalidateBackdrop();
  bool hasBackdrop() const { return !m_backdrop.isNull(); }
  // How many tinted glass pictures the process keeps for pages coming back.
  static int keptGlassPictures();

  static constexpr int kDefaultPadding = 16;

  HalvixAccessibleState accessibleState() const override;
  // A press as the keyboard's would be: what Space does on this panel.
  void accessibleActivate() override;
  bool drawsOwnFocusRing() const override { return false; }

Q_SIGNALS:
  void tapped();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;

  // Subclasses that draw their own fill keep the panel's behaviour.
  virtual void restyle();

private:
  void captureBackdrop(qreal sigma);
  bool takeSharedBackdrop(qreal sigma);
  bool isGlassNow() const;
  // What the glass is drawn from over `need` (widget coordinates), at
  // least: in parts, or as one picture where parts would not meet.
  const HvGlassPicture& glassPicture(const Look& look, const QRect& need, bool inParts);
  void drawGlassInParts(QPainter& p, const HvGlassPicture& glass, const Look& look, const QRect& need) const;
  static void drawBorder(QPainter& p, const QRectF& bounds, const Look& look);
  void tap();

  QVBoxLayout* m_layout;
  QPointer<QWidget> m_child;
  QMargins m_padding{kDefaultPadding, kDefaultPadding, kDefaultPadding, kDefaultPadding};
  bool m_highlighted = false;
  std::optional<QColor> m_background;
  std::optional<QColor> m_borderColor;
  std::function<void()> m_onTap;
  HalvixInk m_ink;
  QPointer<HalvixShadowLayer> m_shadowLayer;
  QWidget* m_hairline = nullptr;
  // The blurred backdrop and the part of it behind this panel (the whole
  // image when it was taken for this panel alone).
  QImage m_backdrop;
  QRectF m_backdropSource;
  // The tinted backdrop and what goes with it: what a steady frame draws.
  std::shared_ptr<const HvGlassPicture> m_glassPicture;
  QSize m_compositeSize;
  QColor m_compositeFill;
  qreal m_compositeRadius = -1;
  QColor m_compositeBorder;
  qreal m_compositeBorderWidth = -1;
  QPoint m_backdropOrigin;
  QSize m_backdropSize;
  quint64 m_backdropGeneration = 0;
  bool m_glass = false;  // as of the last restyle
};
