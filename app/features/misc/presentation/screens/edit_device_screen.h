#pragma once

// The page for editing a device, which holds one line until it is built.

#include <QWidget>

class EditDeviceScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  explicit EditDeviceScreen(QWidget* parent = nullptr);
};
