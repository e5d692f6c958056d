#pragma once

// A broadcast stream of line events: every listener connected to `event`
// receives every event added after it connected; nothing is replayed. Once
// closed it delivers nothing more.

#include "features/phone_lines/domain/phone_line.h"

#include <QObject>

class PhoneLineEventStream : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  void add(const PhoneLineEvent& event) {
    if (!m_closed) Q_EMIT this->event(event);
  }
  void close() {
    if (m_closed) return;
    m_closed = true;
    Q_EMIT done();
  }
  bool isClosed() const { return m_closed; }

Q_SIGNALS:
  void event(const PhoneLineEvent& event);
  void done();

private:
  bool m_closed = false;
};
