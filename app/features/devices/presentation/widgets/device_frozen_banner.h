#pragma once

// The panel in the danger colour that says a device is frozen, with the
// backend's reason when it gave one and, for the owner, an Unfreeze button.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class DeviceFrozenBanner : public QWidget {
  Q_OBJECT
public:
  // `onUnfreeze` empty: no button (not the owner). `busy` disables it.
  DeviceFrozenBanner(const std::optional<QString>& reason, std::function<void()> onUnfreeze, bool busy,
                     QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};
