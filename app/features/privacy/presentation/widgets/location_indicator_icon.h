#pragma once

// An app-bar action that is there only while this computer reports the
// user's location: a location icon that opens the sharing settings.

#include <QWidget>

class LocationIndicatorIcon : public QWidget {
public:
  explicit LocationIndicatorIcon(QWidget* parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void follow();
};
