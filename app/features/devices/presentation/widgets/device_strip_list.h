#pragma once

// The list of power strips with the keyboard: Tab and Shift+Tab walk through
// every strip's header and, on an unfolded strip, each socket's timer button
// and switch (the arrow keys too, without leaving the list); Space or Enter
// presses the part that has the focus ring, as a click would. Leaving the
// last part hands the focus on to the next widget.

#include "core/design_system/halvix_accessible.h"

#include <QListView>
#include <QRect>

class DevicesController;
class DeviceStripDelegate;

class DeviceStripList : public QListView, public HalvixAccessibleParts {
  Q_OBJECT

public:
  enum class Part { header, schedule, toggle };
  struct Target {
    int row = -1;
    Part part = Part::header;
    int socket = -1;
    bool operator==(const Target&) const = default;
  };

  DeviceStripList(const DevicesController* controller, DeviceStripDelegate* delegate, QWidget* parent = nullptr);

  // The part with the focus ring; row -1 when there is none.
  Target target() const { return m_target; }
  // Whether the ring is drawn: the list has the focus from the keyboard.
  bool ringShown() const;

  // Each part (a strip's header, a socket's schedule button and switch) is
  // one control for a screen reader, named after what it acts on.
  int partCount() const override { return int(targets().size()); }
  HalvixAccessibleState partState(int index) const override;
  QRect partRect(int index) const override;
  void activatePart(int index) override;
  int focusedPart() const override;

protected:
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  QList<Target> targets() const;
  QRect targetRect(const Target& target) const;
  void moveTo(const Target& target);
  void activate();

  const DevicesController* m_controller;
  DeviceStripDelegate* m_delegate;
  Target m_target;
  // The ring shows while the list is used from the keyboard, not after a click.
  bool m_keyboard = false;
};
