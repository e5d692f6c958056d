#pragma once

// The application's push button. Its look is derived from the active tokens
// on every paint, so design, palette and brightness changes restyle it.

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_motion.h"

#include <QElapsedTimer>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class HalvixShadowLayer;

enum class HalvixButtonVariant { primary, gradient, secondary, ghost, danger };
enum class HalvixButtonSize { sm, md, lg };

struct HalvixButtonMetrics {
  int height;
  qreal fontSize;
  qreal iconSize;
  qreal spinnerBox;
  int horizontalPadding;
  static HalvixButtonMetrics of(HalvixButtonSize size);
};

struct HalvixButtonLook {
  qreal radius = 0;  // 999 draws a pill
  bool gradientFill = false;
  QColor fill;
  QColor border;
  qreal borderWidth = 0;
  QColor content;
  HalvixShadows shadows;
  qreal pressedScale = 0.96;
  QString family;
  qreal letterSpacing = 0;

  static qreal radiusFor(const HalvixStructure& s);
  static HalvixButtonLook resolve(const HalvixColors& colors, HalvixButtonVariant variant, bool pressed,
                                  bool focusHighlight, bool enabled);
};

// What a button at rest looks like, all of it: two buttons that agree on it
// draw the same pixels.
struct HalvixButtonRestLook {
  QSize size;
  qreal ratio = 0;
  QRgb fill = 0;
  QRgb border = 0;
  qreal borderWidth = 0;
  qreal radius = 0;
  QRgb content = 0;
  QString label;
  qint64 icon = 0;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  HalvixButtonSize buttonSize = HalvixButtonSize::md;
  QFont font;
  bool operator==(const HalvixButtonRestLook&) const = default;
};
size_t qHash(const HalvixButtonRestLook& look, size_t seed = 0) noexcept;

class HalvixButton : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  explicit HalvixButton(const QString& label, std::function<void()> onPressed = {},
                        HalvixButtonVariant variant = HalvixButtonVariant::primary,
                        HalvixButtonSize size = HalvixButtonSize::md, QWidget* parent = nullptr);
  ~HalvixButton() override;

  void setLabel(const QString& label);
  QString label() const { return m_label; }
  void setOnPressed(std::function<void()> onPressed);
  void setVariant(HalvixButtonVariant variant);
  HalvixButtonVariant variant() const { return m_variant; }
  void setButtonSize(HalvixButtonSize size);
  HalvixButtonSize buttonSize() const { return m_size; }
  void setIcon(const QIcon& icon);
  void setFullWidth(bool fullWidth);
  bool isFullWidth() const { return m_fullWidth; }
  void setLoading(bool loading);
  bool isLoading() const { return m_loading; }

  // No action, loading, or switched off with setEnabled(false) (its own or
  // an ancestor's): one state, which input, focus and paint all follow.
  bool isDisabled() const { return !m_onPressed || m_loading || !isEnabled(); }
  bool isPressed() const { return m_pressed; }
  bool hasFocusHighlight() const { return m_focusHighlight; }
  qreal scale() const { return m_scale.value(); }
  // How many rest pictures the process keeps for buttons drawn again.
  static int keptPictures();
  HalvixButtonLook look() const;

  // Keyboard and accessibility activation: runs the action unless disabled.
  void activate();
  HalvixAccessibleState accessibleState() const override {
    return {QAccessible::Button, m_label, {}, false, false, m_pressed, m_loading};
  }
  void accessibleActivate() override { activate(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void setPressed(bool pressed);
  void setFocusHighlight(bool on);
  void refresh();
  void applyEnabled();

  QString m_label;
  std::function<void()> m_onPressed;
  HalvixButtonVariant m_variant;
  HalvixButtonSize m_size;
  QIcon m_icon;
  bool m_fullWidth = false;
  bool m_loading = false;
  bool m_pressed = false;
  bool m_focusHighlight = false;
  // setEnabled(false) from outside, kept while the action or loading changes.
  bool m_switchedOff = false;
  bool m_applyingEnabled = false;
  HalvixTween m_scale;
  HalvixTween m_pressFill;  // 0 at rest, 1 pressed: blends the fill
  QPointer<HalvixShadowLayer> m_shadowLayer;
  QTimer m_spinTimer;
  QElapsedTimer m_spinClock;
  // The button at rest, as last drawn, and what it was drawn for.
  HalvixButtonRestLook m_restKey;
  QPixmap m_rest;
};
