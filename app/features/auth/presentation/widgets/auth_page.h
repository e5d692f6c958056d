#pragma once

// The frame the sign-in screens share: an optional app bar over a scrolling
// page whose content is a centred column of at most a given width, plain
// text labels in the theme's colours, and the rate-limit warning that the
// sign-in and second-factor screens show while their countdown runs.

#include <QColor>
#include <QFont>
#include <QString>

class HalvixAppBar;
class HalvixBanner;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace AuthPage {

struct Frame {
  HalvixAppBar* bar = nullptr;  // null without a title
  QWidget* content = nullptr;   // the centred column's widget
};

// Lays `screen` out; `title` empty: no app bar. `scrollBars` false hides
// the vertical scroll bar too.
Frame build(QWidget* screen, const QString& title, int maxWidth, bool scrollBars = true);
// Re-applies the app bar's title after a language change.
void retitle(HalvixAppBar* bar, const QString& title);

// Plain text, word-wrapped, in `font` and `color`.
QLabel* text(const QString& text, const char* objectName, const QFont& font, const QColor& color, QWidget* parent,
             Qt::Alignment align = Qt::AlignLeading);
void setColor(QLabel* label, const QColor& color);

}  // namespace AuthPage

// The "Too many attempts" warning in a slot of its own: shown with the
// remaining seconds while a countdown runs, gone when it is over.
class RateLimitBanner {
public:
  RateLimitBanner(QWidget* parent, const QString& objectPrefix);
  QWidget* slot() const { return m_slot; }
  void show(int remaining);

private:
  QWidget* m_slot;
  QString m_prefix;
  HalvixBanner* m_banner = nullptr;
  int m_seconds = -1;
};
