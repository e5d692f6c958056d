#pragma once

// What the application root does with the theme: builds the light and dark
// themes of the current choice, hands them with the mode to the theme host,
// and keeps the host in step with the choice and the desktop's appearance.

#include <QObject>

class SystemAppearance;

class AppThemeRoot : public QObject {
  Q_OBJECT
public:
  // `appearance` is the desktop's (SystemAppearance::instance() when null).
  explicit AppThemeRoot(QObject* parent = nullptr, SystemAppearance* appearance = nullptr);

  // Applies the current choice now and follows every later change of it and
  // of the desktop's appearance (which it starts reading).
  void start();
  // Builds both themes again and hands them over (every AppTheme change).
  void rebuild();

private:
  SystemAppearance* m_appearance;
};
