#pragma once

// Who may see this account's location. The sharing controls come with the
// privacy screens; until then the page shows its frame only.

#include <QWidget>

#include <qcoro/qcorotask.h>

class LocationSharingSettingsScreen : public QWidget {
public:
  static constexpr const char* routeName = "LocationSharingSettingsScreen";
  explicit LocationSharingSettingsScreen(QWidget* parent = nullptr);
  // Pushes the page above `from` and completes when it closes.
  static QCoro::Task<> open(QWidget* from);
};
