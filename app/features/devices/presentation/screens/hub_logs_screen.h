#pragma once

// The raw entries the user's hubs reported (climate readings and events),
// newest first, with a device id filter and a Load button.

#include <QWidget>

class AppLocalizations;
class DeviceLogList;
class HalvixAppBar;
class HalvixButton;
class HalvixTextField;
class HubLogsController;
class QLabel;
class QVBoxLayout;

class HubLogsScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  explicit HubLogsScreen(QWidget* parent = nullptr);

  HubLogsController* controller() const { return m_controller; }
  // What a record's event code says, in the reader's words.
  static QString eventName(const AppLocalizations& t, const QString& event);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void buildTexts();
  void render();

  HubLogsController* m_controller;
  QVBoxLayout* m_column = nullptr;
  HalvixAppBar* m_bar = nullptr;
  HalvixTextField* m_filter = nullptr;
  HalvixButton* m_load = nullptr;
  QWidget* m_spinner = nullptr;
  QLabel* m_error = nullptr;
  DeviceLogList* m_list = nullptr;
};
