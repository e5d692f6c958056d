#pragma once

// The remaining building blocks: the app bar, avatar, tinted SVG icon, icon
// button, small section label and the keypad of an infrared remote.

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_tokens.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class HalvixShadowLayer;

class HalvixAppBar : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 58;
  HalvixAppBar(const QString& title, QWidget* leading = nullptr, const QList<QWidget*>& actions = {},
               QWidget* parent = nullptr);
  ~HalvixAppBar() override;

  // How the bar asks whether it can go back and asks to go back (the route
  // may refuse). By default what the shell installed (the navigator that
  // holds the bar); an empty value restores that.
  struct Navigation {
    std::function<bool(const QWidget* bar)> canPop;
    std::function<void(QWidget* bar)> maybePop;
  };
  static void setNavigation(Navigation navigation);
  static void setDefaultNavigation(Navigation navigation);

  QWidget* leading() const { return m_leading; }
  QWidget* backButton() const { return m_back; }
  QSize sizeHint() const override { return {600, kHeight}; }
  // Re-reads whether a back button belongs here (after the route changed).
  void refreshLeading();
  // A bar in a colour of its own (a page that carries the colour of the card
  // that opened it): filled with `background`, its title in `foreground`,
  // with no glass and no bottom line.
  void setTint(const QColor& background, const QColor& foreground);
  std::optional<QColor> tint() const { return m_tint; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void restyle();
  QHBoxLayout* m_row;
  QPointer<QWidget> m_leading;
  QPointer<QWidget> m_back;
  QLabel* m_title;
  QImage m_backdrop;
  std::optional<QColor> m_tint;
  QColor m_tintForeground;
};

class HalvixAvatar : public QWidget {
public:
  HalvixAvatar(const std::optional<QString>& initials, const QImage& image = {}, int size = 40,
               QWidget* parent = nullptr);
  // A picture that failed to load counts as none.
  void setImage(const QImage& image);
  bool showsImage() const { return !m_image.isNull(); }
  QSize sizeHint() const override { return {m_size, m_size}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::optional<QString> m_initials;
  QImage m_image;
  int m_size;
};

class HalvixIcon : public QWidget {
public:
  HalvixIcon(const QString& asset, int size = 24, std::optional<QColor> color = std::nullopt,
             QWidget* parent = nullptr);
  QSize sizeHint() const override { return {m_size, m_size}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_asset;
  int m_size;
  std::optional<QColor> m_color;
};

struct HalvixIconButtonOptions {
  QIcon icon;
  QString asset;
  std::function<void()> onPressed;
  std::optional<QColor> color;
  bool filled = false;
  int size = 40;
  std::optional<QString> tooltip;
  // The icon points along the reading direction (a back arrow): drawn
  // mirrored right to left.
  bool followsReading = false;
};

class HalvixIconButton : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  using Options = HalvixIconButtonOptions;
  // Named by its tooltip, else by its asset's name; a glyph needs a tooltip.
  HalvixAccessibleState accessibleState() const override;
  void accessibleActivate() override {
    if (m_options.onPressed) m_options.onPressed();
  }
  explicit HalvixIconButton(Options options, QWidget* parent = nullptr);
  ~HalvixIconButton() override;
  bool isCircle() const;
  QSize sizeHint() const override { return {m_options.size, m_options.size}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  Options m_options;
  QPointer<HalvixShadowLayer> m_shadowLayer;
};

class HvLabel : public QWidget {
public:
  explicit HvLabel(const QString& label, QWidget* parent = nullptr);
  QString shownText() const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_label;
};

struct HalvixRemoteKey {
  QString label;
  QIcon icon;
  std::function<void()> onPressed;
};

class HalvixIrRemote : public QWidget {
  Q_OBJECT
public:
  HalvixIrRemote(QList<HalvixRemoteKey> keys, std::function<void()> onPower, const QString& title,
                 QWidget* parent = nullptr);
  ~HalvixIrRemote() override;
  QList<QWidget*> keyWidgets() const { return m_keys; }
  QWidget* powerButton() const { return m_power; }
  // Row and column of the index-th key.
  static std::pair<int, int> cellOf(int index) { return {index / 3, index % 3}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QList<QWidget*> m_keys;
  QWidget* m_power;
  QLabel* m_title;
  QString m_titleText;
  QPointer<HalvixShadowLayer> m_shadowLayer;
};
