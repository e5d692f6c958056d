#pragma once

// The hub switcher's content: a spinner, the error view with Retry, the
// empty view, or the hint and one card per hub, the active one marked.

#include <QWidget>

class HalvixPageState;
class HubSwitcherController;
class QueuedRebuild;

class HubSwitcherList : public QWidget {
  Q_OBJECT
public:
  explicit HubSwitcherList(QWidget* parent = nullptr);
  ~HubSwitcherList() override;

  HubSwitcherController* controller() const { return m_controller; }
  void reload();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void rebuild();

  HubSwitcherController* m_controller = nullptr;
  HalvixPageState* m_page = nullptr;
  bool m_started = false;
  QueuedRebuild* m_rebuilds = nullptr;
};
