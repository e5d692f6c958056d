#pragma once

// The device groups component: a header with "Add group" and one row per
// group. Standalone it is its page's scrolling content; embedded it is a
// plain column as tall as its rows inside the host's list.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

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
  // A button's place by names: its group's row (none for the header) and its own.
  struct Place {
    QString row;
    QString control;
  };
  void rebuild();
  // Waits for `operation`, started from the button at `from`, and gives that
  // button the keyboard back once the rows are built again, when it is still
  // there: every rebuild while it ran replaced the button that had it.
  QCoro::Task<> returningFocus(QCoro::Task<> operation, Place from);

  DeviceGroupsManagerController* m_controller = nullptr;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_layout = nullptr;
  bool m_started = false;
  QueuedRebuild* m_rebuilds = nullptr;
  std::optional<Place> m_focusBack;
};
