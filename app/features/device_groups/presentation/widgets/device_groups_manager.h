#pragma once

// The device groups component: a header with "Add group" and one row per
// group. Standalone it is its page's scrolling content; embedded it is a
// plain column as tall as its rows inside the host's list.

#include <QWidget>

#include <memory>

class QueuedRebuild;
class DeviceGroupsManagerController;
class DeviceGroupsPrompt;
class QVBoxLayout;

class DeviceGroupsManager : public QWidget {
  Q_OBJECT
public:
  // Without a prompt, the dialogs and sheets of the design system ask.
  explicit DeviceGroupsManager(bool standalone, std::shared_ptr<DeviceGroupsPrompt> prompt = nullptr,
                               QWidget* parent = nullptr);
  ~DeviceGroupsManager() override;

  DeviceGroupsManagerController* controller() const { return m_controller; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void rebuild();

  DeviceGroupsManagerController* m_controller = nullptr;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_layout = nullptr;
  bool m_started = false;
  QueuedRebuild* m_rebuilds = nullptr;
};
