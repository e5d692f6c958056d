#pragma once

// The discovery page ("/dashboard/discover"): the auto-fix switch, the last
// pass's error, the devices found or the scanning and no-devices texts, a
// rescan button that waits for the pass and a health button.

#include "platform/ble_scanner.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QueuedRebuild;
class DiscoverDevicesController;
class QVBoxLayout;

class DiscoverDevicesScreen : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();

  // `push` opens a named route; by default the navigator that holds the page.
  explicit DiscoverDevicesScreen(std::unique_ptr<BleScanner> scanner = nullptr,
                                 std::function<void(QString)> push = {}, QWidget* parent = nullptr);
  ~DiscoverDevicesScreen() override;

  DiscoverDevicesController* controller() const { return m_controller; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void rebuild();

  DiscoverDevicesController* m_controller = nullptr;
  std::function<void(QString)> m_push;
  QWidget* m_bar = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_layout = nullptr;
  bool m_started = false;
  QueuedRebuild* m_rebuilds = nullptr;
};
