#pragma once

// One tab of the agent screen: a scrolling column that is built again from
// the controller whenever it changes, keeping the scroll position.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace qov_agent {

class QovAgentController;

class QovTabPage : public QWidget {
  Q_OBJECT
public:
  explicit QovTabPage(QovAgentController* controller, QWidget* parent = nullptr);
  void refresh();
  QovAgentController* controller() const;

  // Awaits one of the controller's changes and shows the sentence it
  // answers; a failure it passes on is reported and answered with
  // "Could not save the change.".
  static QCoro::Task<> runAction(QWidget* from, QCoro::Task<std::optional<QString>> action, QString site);

protected:
  // Fills the freshly made column.
  virtual void build(QVBoxLayout* column) = 0;
  QPointer<QovAgentController> m_controller;

private:
  QScrollArea* m_scroll = nullptr;
};

}  // namespace qov_agent
