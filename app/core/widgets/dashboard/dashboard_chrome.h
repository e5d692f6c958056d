#pragma once

// What the shell puts around every signed-in page's frame: the navigation
// drawer, the bottom bar and the app-wide actions at the end of the app bar
// (the notification bell, the account's avatar, the call status). Without
// the shell a page's frame has none of them.

#include <QList>
#include <QString>
#include <QStringList>

class DashboardScaffold;
class QWidget;

class DashboardChrome {
public:
  virtual ~DashboardChrome() = default;

  // The drawer of a page on `currentRoute`, over its frame; null when there is none.
  virtual QWidget* drawer(const QString& currentRoute, DashboardScaffold* frame) { return nullptr; }
  // How wide the drawer opens at most.
  virtual int drawerWidth() const { return 0; }
  // The bottom bar of a page on `currentRoute`; null when there is none.
  virtual QWidget* bottomBar(const QString& currentRoute, QWidget* parent) { return nullptr; }
  // The actions after the page's own, in their order; the avatar only `withAvatar`.
  virtual QList<QWidget*> appBarActions(QWidget* parent, bool withAvatar) { return {}; }
  // The places the bottom bar shows, in its order: Ctrl+1 opens the first.
  // Empty without the shell, where the tabs stand in.
  virtual QStringList places() const { return {}; }
  // Goes to `route` from `context`, a page on `currentRoute`, as the bottom bar does.
  virtual void openPlace(QWidget* context, const QString& currentRoute, const QString& route) {}

  static DashboardChrome& current();
};
