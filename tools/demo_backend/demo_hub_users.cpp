/*
 * Ties hub connections to demo accounts: the constructor's signal handler stores the connection of
 * the latest invocation, caller() resolves that one through userOf(), and sendTo() resolves every
 * live connection by the same rule.
 */
#include "demo_hub_users.h"

#include "support/fake_hub.h"

#include <optional>

DemoHubUsers::DemoHubUsers(FakeHub& hub, DemoUsers::UserOf userOf, QObject* parent)
    : QObject(parent), m_hub(hub), m_userOf(std::move(userOf)) {
  // The hub tells of an invocation before it asks for the answer.
  connect(&m_hub, &FakeHub::invoked, this, [this](const HubInvocation& invocation) { m_current = invocation.connection; });
}

QString DemoHubUsers::userOf(int connection) const {
  const std::optional<RecordedRequest> upgrade = m_hub.upgradeOf(connection);
  // No recorded upgrade, an empty callback and an unknown account all end as an empty string,
  // which becomes the first account.
  const QString user = upgrade && m_userOf ? m_userOf(*upgrade) : QString();
  return user.isEmpty() ? DemoUsers::firstId : user;
}

QString DemoHubUsers::caller() const { return userOf(m_current); }

void DemoHubUsers::sendTo(const QString& userId, const QString& event, const QJsonArray& arguments) {
  for (const int connection : m_hub.liveConnections())
    if (userOf(connection) == userId) m_hub.sendEventTo(connection, event, arguments);
}
