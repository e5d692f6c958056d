#pragma once

// The page shown in place of a screen that failed to build. It does not
// follow the app's theme: colours come from the platform's light or dark look.

#include <QWidget>

#include <functional>

// How the error page leaves: filled in by the navigator once it exists.
// Empty functions mean there is no navigator yet, and the buttons do nothing.
struct AppErrorNavigation {
  std::function<bool()> canPop;
  std::function<void()> pop;
  // Opens "/dashboard" and removes every earlier route.
  std::function<void()> resetToDashboard;

  bool exists() const { return static_cast<bool>(resetToDashboard); }
  static AppErrorNavigation& global();
};

class AppErrorScreen : public QWidget {
  Q_OBJECT
public:
  explicit AppErrorScreen(QWidget* parent = nullptr);

  static constexpr const char* accentColor = "#16E0C8";

  void goHome();
  void goBack();
};
