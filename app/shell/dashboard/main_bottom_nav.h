#pragma once

// The bottom bar of a dashboard page: Home and the pinned destinations, as
// icons with their labels as tooltips. The messages destination carries the
// unread count; holding an AI destination talks to the assistant.

#include "core/runtime/clock.h"
#include "core/shared/navigation/nav_item.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class HoldToTalkController;
class QHBoxLayout;

class MainBottomNav final : public QWidget {
  Q_OBJECT
public:
  static constexpr int barHeight = 66;
  static constexpr Millis holdDelay{500};

  explicit MainBottomNav(const QString& currentRoute, QWidget* parent = nullptr);
  ~MainBottomNav() override;

  QString currentRoute() const { return m_currentRoute; }
  const QList<NavItem>& destinations() const { return m_items; }
  // The position of the selected destination: the longest pinned route that
  // is the route of the page's section or a path prefix of it; Home (0)
  // when none is. A page that is no section of its own belongs to the one
  // it was opened from (DashboardNavigation::sectionOf).
  // The destination lit: the page's section's, Home only for Home's own
  // section (Home and the pages opened from it); -1 for none.
  int selectedIndex() const;
  static int selectedIndexFor(const QList<NavItem>& items, const QString& currentRoute);
  static bool isHoldToTalk(const QString& route);
  QWidget* destinationWidget(const QString& route) const;
  HoldToTalkController* hold() const { return m_hold.get(); }
  bool isListening() const;

  void tap(const QString& route);
  void startHold(const QString& route);
  void endHold();

  QSize sizeHint() const override { return {600, barHeight}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void rebuild();
  HoldToTalkController& holdController();

  QString m_currentRoute;
  QString m_section;
  QList<NavItem> m_items;
  QHBoxLayout* m_row = nullptr;
  QList<QWidget*> m_buttons;
  std::unique_ptr<HoldToTalkController> m_hold;
  // A held destination stays until it is let go: a rebuild asked for
  // meanwhile (the language changed, say) waits for the release.
  bool m_holding = false;
  bool m_rebuildAfterHold = false;
};
