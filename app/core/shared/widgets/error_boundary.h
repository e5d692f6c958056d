#pragma once

// Builds screens so that one which throws while building is replaced by
// AppErrorScreen instead of taking the window down.

#include <QString>
#include <QWidget>

#include <functional>

class ErrorBoundary {
public:
  using Builder = std::function<QWidget*(QWidget* parent)>;
  // The widget `build` made, or the error page when it threw. `library`
  // names who built it ("widgets" unless said).
  static QWidget* build(const Builder& build, QWidget* parent = nullptr,
                        const QString& library = QStringLiteral("widgets"));
  // Replaces what is shown for a failed build (tests, or a later design).
  using ErrorBuilder = std::function<QWidget*(const QString& error, QWidget* parent)>;
  static void setErrorBuilder(ErrorBuilder builder);
};

// Makes AppErrorScreen the page shown for every screen that fails to build.
void installGlobalErrorBoundary();
