#pragma once

// One alert rule on its screen: a header with the summary line and the
// enabled pill that folds the card, and the editor of the whole rule below
// it. It renders an `AlertRuleCardController`; typing in a field updates the
// summary in place, every other change lays the card out again.

#include "features/devices/presentation/controller/alert_rule_card_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

class AlertRuleCard : public QWidget {
  Q_OBJECT
public:
  AlertRuleCard(quint64 row, const OrderedJson& rule, AlertRuleCardInputs inputs, QWidget* parent = nullptr);

  std::function<void(quint64 row, const OrderedJson& rule)> onChanged;
  std::function<void(quint64 row)> onDelete;
  std::function<void()> onGoToAccount;

  quint64 row() const { return m_row; }
  AlertRuleCardController& controller() { return m_controller; }
  // The screen's current rule and lists; laid out again only when they differ.
  void update(const OrderedJson& rule, const AlertRuleCardInputs& inputs);
  bool expanded() const { return m_expanded; }
  void setExpanded(bool expanded);
  // Lays the card out for its copy now.
  void rebuild();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void changed(bool relayout);
  void refreshSummary();
  QWidget* conditionRow();
  void recipients(QBoxLayout* into, const char* list, const QString& caption, const QString& hint);
  QWidget* actionSwitches();
  QWidget* socketSection();
  QWidget* contactWarning();
  QWidget* numberField(const char* key, const QString& label);

  quint64 m_row;
  AlertRuleCardController m_controller;
  bool m_expanded = true;
  bool m_rebuildQueued = false;
  QWidget* m_header = nullptr;
  QWidget* m_summary = nullptr;
  QLabel* m_pill = nullptr;
  QLabel* m_arrow = nullptr;
  QWidget* m_whenSummary = nullptr;
  QPointer<QWidget> m_body;
  QVBoxLayout* m_layout = nullptr;
};
