#pragma once

// Something that starts and stops asynchronously (a stream asked of a host,
// a player), brought to the state last asked for: a start and a stop never
// overlap, and what is asked while one runs is done once it has finished,
// the last ask winning. A step that throws is reported with `site` and
// counts as done. Belongs to its owner, as a child.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class SettledSwitch final : public QObject {
public:
  using Step = std::function<QCoro::Task<>()>;

  SettledSwitch(Step start, Step stop, QString site, QObject* owner);

  // Not awaited; the start (or stop) begins at once when nothing runs.
  void set(bool on);
  bool wanted() const { return m_wanted; }
  // The state the last step that ran left.
  bool isOn() const { return m_on; }

private:
  QCoro::Task<> settle();

  Step m_start;
  Step m_stop;
  QString m_site;
  bool m_wanted = false;
  bool m_on = false;
  bool m_running = false;
};
