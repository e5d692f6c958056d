#pragma once

// A source of phone lines. Line changes reach the application only through
// `events` and a new `listLines`; dial, answer and hang-up change nothing by
// themselves.

#include "features/phone_lines/domain/phone_line.h"
#include "features/phone_lines/domain/phone_line_event_stream.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class PhoneLineGateway : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  ~PhoneLineGateway() override = default;

  virtual QCoro::Task<QList<PhoneLine>> listLines() = 0;
  // Starts an outgoing call.
  virtual QCoro::Task<> dial(QString lineId, QString number) = 0;
  // Answers a ringing line.
  virtual QCoro::Task<> answer(QString lineId) = 0;
  // Ends a call or refuses a ring.
  virtual QCoro::Task<> hangup(QString lineId) = 0;
  // The gateway's broadcast stream of events.
  virtual PhoneLineEventStream& events() = 0;
  // Releases timers, subscriptions and the stream. Completes without waiting,
  // so the gateway may be destroyed right after.
  virtual QCoro::Task<> dispose() = 0;
  virtual bool isSimulated() const = 0;
};
