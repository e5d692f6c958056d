#pragma once

// The one-time explanation shown before the location-sharing page opens
// for the first time: who, how long, how precise. It only informs: closing
// it in any way counts as seen.

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class LocationSharingConsentSheet final : public QWidget {
  Q_OBJECT
public:
  explicit LocationSharingConsentSheet(std::function<void()> onUnderstood, QWidget* parent = nullptr);

  // Shows the sheet over `context` unless it was seen; true when this call
  // showed it.
  static QCoro::Task<bool> showIfNeeded(QWidget* context);
};
