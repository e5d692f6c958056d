#pragma once

// The hub switcher's content: a spinner, the error view with Retry, the
// empty view, or the hint and one card per hub, the active one marked.

#include <QWidget>

class HubSwitcherController;
class QVBoxLayout;

class HubSwitcherList : public QWidget {
  Q_OBJECT
public:
  explicit HubSwitcherList(QWidget* parent = nullptr);
  ~HubSwitcherList() override;

  HubSwitcherController* controller() const { return m_controller; }
  void reload();

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void scheduleRebuild();
  void rebuild();

  HubSwitcherController* m_controller = nullptr;
  QVBoxLayout* m_layout = nullptr;
  bool m_started = false;
  bool m_rebuildQueued = false;
};
