#pragma once

// One alert rule on its screen: a header with the summary line and the
// enabled pill that folds the card, and the editor of the whole rule below
// it. It renders an `AlertRuleCardController`; typing in a field updates the
// summary in place, every other change lays the card out again.

#include "features/devices/presentation/controller/alert_rule_card_controller.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLayout;
class QLabel;
class QVBoxLayout;

class AlertRuleCard : public QWidget {
  Q_OBJECT
public:
  // With `pendingHeight`, the open card is that tall, its editor's place held
  // by a space until `build` (a card far below what is in view).
  AlertRuleCard(quint64 row, const OrderedJson& rule, AlertRuleCardInputs inputs, QWidget* parent = nullptr,
                std::optional<int> pendingHeight = std::nullopt);

  std::function<void(quint64 row, const OrderedJson& rule)> onChanged;
  std::function<void(quint64 row)> onDelete;
  std::function<void()> onGoToAccount;

  quint64 row() const { return m_row; }
  AlertRuleCardController& controller() { return m_controller; }
  // The screen's current rule and lists; laid out again only when they differ.
  void update(const OrderedJson& rule, const AlertRuleCardInputs& inputs);
  bool expanded() const { return m_expanded; }
  void setExpanded(bool expanded);
  // Whether the editor waits for `build`.
  bool pending() const { return m_pending; }
  void build();
  // Lays the card out for its copy now.
  void rebuild();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void changed(bool relayout);
  void refreshSummary();
  // Each part is made inside the card's body: a part moved under another
  // later has every styled control in it polished again. The controls a
  // locked card disables are gathered in `lockable`.
  QLayout* conditionRow(QWidget* body, QList<QWidget*>& lockable);
  void recipients(QWidget* body, QBoxLayout* into, QList<QWidget*>& lockable, const char* list, const QString& caption,
                  const QString& hint);
  QLayout* actionSwitches(QWidget* body, QList<QWidget*>& lockable);
  QLayout* socketSection(QWidget* body, QList<QWidget*>& lockable);
  QWidget* contactWarning(QWidget* parent);
  QWidget* numberField(QWidget* parent, const char* key, const QString& label);

  quint64 m_row;
  AlertRuleCardController m_controller;
  bool m_expanded = true;
  bool m_pending = false;
  int m_pendingHeight = 0;
  bool m_rebuildQueued = false;
  QWidget* m_header = nullptr;
  QWidget* m_summary = nullptr;
  QLabel* m_pill = nullptr;
  QLabel* m_arrow = nullptr;
  QWidget* m_whenSummary = nullptr;
  QPointer<QWidget> m_body;
  QVBoxLayout* m_layout = nullptr;
};
