#pragma once

// The infrared commands hubs sent within a typed range, of every remote or
// of the one the route names ({"irId"}), newest first.

#include <QVariant>
#include <QWidget>

class DeviceLogBusyBar;
class DeviceLogList;
class HalvixAppBar;
class HalvixButton;
class HalvixTextField;
class IrLogsController;
class QLabel;
class QVBoxLayout;

class IRLogsScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  explicit IRLogsScreen(QVariant arguments = {}, QWidget* parent = nullptr);

  IrLogsController* controller() const { return m_controller; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void buildTexts();
  void render();
  void load();

  IrLogsController* m_controller;
  QVBoxLayout* m_column = nullptr;
  HalvixAppBar* m_bar = nullptr;
  HalvixTextField* m_from = nullptr;
  HalvixTextField* m_to = nullptr;
  HalvixButton* m_refresh = nullptr;
  DeviceLogBusyBar* m_busy = nullptr;
  QLabel* m_error = nullptr;
  DeviceLogList* m_list = nullptr;
};
