#pragma once

// The amber warning above the presence section while location is allowed
// only while the app is in use; "Fix" runs the given callback.

#include <QWidget>

#include <functional>

class DegradedLocationBanner final : public QWidget {
  Q_OBJECT
public:
  explicit DegradedLocationBanner(std::function<void()> onFix, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};
