#pragma once

// The thin running bar of the log screens while a request is out: a short
// stroke sweeping across a pale track, animated only while it is shown.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class DeviceLogBusyBar final : public QWidget {
public:
  explicit DeviceLogBusyBar(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {200, 3}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  QTimer m_tick;
  QElapsedTimer m_clock;
};
