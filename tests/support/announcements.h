#pragma once

// What is announced to assistive technology while one lives, in order.

#include "core/design_system/halvix_accessible.h"

#include <QObject>
#include <QStringList>

class Announcements {
public:
  Announcements() {
    QObject::connect(&HalvixAnnouncer::instance(), &HalvixAnnouncer::announced, &m_context,
                     [this](const QString& text) { m_said << text; });
  }
  Announcements(const Announcements&) = delete;
  Announcements& operator=(const Announcements&) = delete;

  const QStringList& all() const { return m_said; }
  bool contains(const QString& text) const { return m_said.contains(text); }

private:
  QObject m_context;  // the connection goes with it
  QStringList m_said;
};
