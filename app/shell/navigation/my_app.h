#pragma once

// The root component of the application, shown inside the engine's view:
// the one navigator with the route table and its observers, wrapped once
// by the application-wide layers. Theme, locale and language-pack changes
// are applied in place; nothing is rebuilt.

#include "shell/navigation/app_route_table.h"

#include <QList>
#include <QWidget>

class AppThemeRoot;
class InWindowMessenger;
class Navigator;

class MyApp : public QWidget {
  Q_OBJECT
public:
  explicit MyApp(QWidget* parent = nullptr);
  ~MyApp() override;

  Navigator* navigator() const { return m_navigator; }
  // The outermost application layer.
  QWidget* layers() const { return m_layers; }

  // Extra routes of a product edition; none in this one.
  static const QList<NamedRoute>& productRoutes();

  // The layer names from the outside in, the shell's and the features'
  // (their modules' `layer`) by rank; the innermost, the page assist panels,
  // lies right over the navigator.
  static QStringList layerNames();

Q_SIGNALS:
  // The first content has been laid out and can be drawn.
  void firstFrameReady();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  Navigator* m_navigator = nullptr;
  QWidget* m_layers = nullptr;
  AppThemeRoot* m_themeRoot = nullptr;
  InWindowMessenger* m_messenger = nullptr;
};
