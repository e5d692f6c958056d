#pragma once

// What the detector and temperature rule screens share: the device area with
// its switch and Save, the error line, one card per held rule (kept by the
// rule's row key, so a card's edits stay with its rule when rules are added,
// removed or reloaded), and the add and delete-all row.

#include "core/runtime/clock.h"
#include "features/devices/presentation/controller/alert_rules_controller.h"
#include "features/devices/presentation/widgets/alert_rule_card.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class DashboardScaffold;
class QScrollArea;
class QVBoxLayout;

class AlertRulesScreen : public QWidget {
  Q_OBJECT
public:
  DashboardScaffold* scaffold() const { return m_scaffold; }
  AlertRuleCard* card(quint64 row) const { return m_cards.value(row); }
  // Lays the page out for the controller's state now.
  void rebuild();

protected:
  AlertRulesScreen(const QString& objectName, QWidget* parent = nullptr);
  // Builds the scaffold around the column; called once by the subclass.
  void setUp(AlertRulesController* controller, const QString& route);
  AlertRulesPrompts prompts();
  virtual QString title() const = 0;
  // Above the device row: the detector screen's type picker.
  virtual QWidget* topSection() { return nullptr; }
  virtual QString pickerLabel() const = 0;
  virtual QString emptyText() const = 0;
  virtual AlertRuleCardInputs cardInputs() const;
  void scheduleRender();

private:
  // What the sections around the cards show; they are built again only when it changes.
  QString shownState() const;
  QWidget* deviceRow();
  QWidget* footRow();
  void syncCards();
  // Editors of cards far below the view are built once near it, and the
  // rest one per turn of the event loop.
  bool nearView(int top) const;
  void buildInView();
  void schedulePendingBuild();
  QCoro::Task<bool> askDeleteAll();

  AlertRulesController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QVBoxLayout* m_topLayout = nullptr;
  QPointer<QWidget> m_top;
  QVBoxLayout* m_cardsLayout = nullptr;
  QPointer<QWidget> m_foot;
  QVBoxLayout* m_footLayout = nullptr;
  QScrollArea* m_scroll = nullptr;
  QHash<quint64, AlertRuleCard*> m_cards;
  bool m_renderQueued = false;
  bool m_pendingBuildQueued = false;
  ClockTimer m_pendingBuild;
  QString m_shown;
};
