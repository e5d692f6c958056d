#pragma once

// Speaks a short text through the assistive technology in use (a screen
// reader). On the desktop it is an accessibility alert on the active window;
// tests install a recording announcer.

#include <QString>
#include <Qt>

#include <memory>

class Announcer {
public:
  virtual ~Announcer() = default;
  virtual void announce(const QString& text, Qt::LayoutDirection direction) = 0;

  static Announcer& instance();
  // Null puts the desktop announcer back.
  static void setInstance(std::unique_ptr<Announcer> announcer);
};
