#pragma once

// The frame of nearly every signed-in page: an app bar with the title, a
// back button when one makes sense, the page's help and assistant, the
// page's actions and the three app-wide actions; the navigation drawer; the page body with refresh; the
// bottom bar; an optional floating button. The drawer, the bar and the
// app-wide actions are the shell's (dashboard_chrome.h).

#include "core/design_system/halvix_focus.h"
#include "core/runtime/clock.h"
#include "core/widgets/pages/wheel_pull.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppLocalizations;
class Navigator;
class PageAssistActions;
class QLabel;
class QToolButton;

struct DashboardScaffoldOptions {
  QString title;
  // The title in the reader's words, in place of `title`: written again when
  // the language changes while the page is open (a catalogue key serves).
  std::function<QString(const AppLocalizations&)> titleText;
  QWidget* titleWidget = nullptr;  // replaces the title text
  QString currentRoute;
  QWidget* body = nullptr;
  // Makes the body inside the frame, in place of `body`: a tree made where it
  // stands is styled once, where one made apart is styled again when it is
  // put in. It runs in the frame's constructor, after the app bar.
  std::function<QWidget*(QWidget* frame)> makeBody;
  QWidget* floatingActionButton = nullptr;
  bool showBack = false;
  bool hideBack = false;
  // Before the title, in the back button's place while it is shown (a
  // selection bar's close button).
  QWidget* leading = nullptr;
  bool hideDrawer = false;
  bool hideBottomNav = false;
  QList<QWidget*> actions;
  bool hideAccountAvatar = false;
  std::function<void()> onBack;
  // Runs when the user pulls to refresh (F5), for pages that reload then.
  std::function<void()> onRefresh;
};

class DashboardScaffold final : public QWidget, public HalvixFocusOrder {
  Q_OBJECT
public:
  static constexpr Millis refreshPause{250};
  // Between the floating button and the bottom (half of it above the button).
  static constexpr int fabGap = 16;
  // Wheel steps over the body, at its top, pull to refresh (see WheelPull).
  static constexpr int pullDistance = WheelPull::distance;
  static constexpr Millis pullPause = WheelPull::pause;

  explicit DashboardScaffold(DashboardScaffoldOptions options, QWidget* parent = nullptr);
  ~DashboardScaffold() override;

  QString currentRoute() const { return m_options.currentRoute; }
  // The title page help speaks of: the given title (or the text its title
  // widget shows), else the edition's title for the route, else the product name.
  QString pageTitle() const;
  // A new title text, for pages that follow the language in place.
  void setTitle(const QString& title);

  QToolButton* backButton() const { return m_back; }
  bool showsBack() const;
  // The shell's bar and drawer (the drawer while it is open); null without them.
  QWidget* bottomNav() const { return m_bottomNav; }
  QWidget* drawer() const { return m_drawer; }
  QWidget* body() const { return m_options.body; }
  PageAssistActions* assistActions() const { return m_assist; }

  void openDrawer();
  void closeDrawer();
  // Goes to a main place (a tab's route) as the bottom bar does.
  void openPlace(const QString& route);
  // Goes to the place at `index` of the bottom bar (Ctrl+1 is the first);
  // without the shell's bar, to the tab at `index`.
  void openPlace(int index);
  // The desktop form of pull to refresh (F5): drops focus and the cached
  // profile, runs the page's own reload if it gave one, then pauses briefly.
  QCoro::Task<> refresh();
  bool isRefreshing() const { return m_refreshing; }

  // The page as it is laid out: the app bar, the body, the floating
  // button, the bottom bar (whatever order its parts were made in).
  QList<QWidget*> focusOrder() const override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Tab along focusOrder(), then what the app's layers show over every page.
  bool focusNextPrevChild(bool next) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void updateBack();
  void layoutOverlays();
  void updateFabBand();
  void restyle();

  DashboardScaffoldOptions m_options;
  QWidget* m_appBar = nullptr;
  QToolButton* m_menu = nullptr;
  QToolButton* m_back = nullptr;
  QLabel* m_title = nullptr;
  PageAssistActions* m_assist = nullptr;
  QWidget* m_bottomNav = nullptr;
  // The strip under the body that holds the floating button, so that the
  // button never lies over a row of the page.
  QWidget* m_fabBand = nullptr;
  QPointer<QWidget> m_drawer;
  QPointer<QWidget> m_scrim;
  // Where the keyboard was before the drawer took it.
  QPointer<QWidget> m_focusBeforeDrawer;
  QPointer<Navigator> m_watchedNavigator;
  bool m_refreshing = false;
};
