/*
 * Runs one settle() loop at a time, which repeats until m_on matches m_wanted; set() during a step
 * merely changes the goal.
 */
#include "core/runtime/settled_switch.h"

#include "core/runtime/async.h"

#include <QPointer>

#include <exception>
#include <utility>

SettledSwitch::SettledSwitch(Step start, Step stop, QString site, QObject* owner)
    : QObject(owner), m_start(std::move(start)), m_stop(std::move(stop)), m_site(std::move(site)) {}

void SettledSwitch::set(bool on) {
  m_wanted = on;
  if (!m_running && m_on != on) fireAndForget(settle(), m_site);
}

QCoro::Task<> SettledSwitch::settle() {
  QPointer<SettledSwitch> self(this);
  m_running = true;
  while (m_on != m_wanted) {
    const bool on = m_wanted;
    // A copy, so the callable outlives the switch if that is deleted during the await.
    const Step step = on ? m_start : m_stop;
    std::exception_ptr failure;
    try {
      if (step) co_await step();
    } catch (...) {
      failure = std::current_exception();
    }
    // Past this point members are touched, so a deleted switch must leave here.
    if (!self) co_return;
    m_on = on;
    if (failure) GuardedZone::report(failure, m_site);
  }
  m_running = false;
}
