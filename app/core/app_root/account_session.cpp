#include "core/app_root/account_session.h"

#include "core/di/app_modules.h"
#include "core/observability/app_errors.h"
#include "core/shared/services/api/shared_network.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {
// A misuse of the sessions: a debug build stops here; release reports it
// and goes on as it would have.
void sessionFault(const QString& what, const QString& site) {
  Q_ASSERT_X(false, "AccountSession", qPrintable(what));
  AppErrors::message(what, site, QStringLiteral("warning"));
}
}  // namespace

// The holder of the live session, a service of the root.
class AccountSessionSlot {
public:
  AccountSessionSlot() {
    // The network's exchanges end before the session: their waiters hear
    // "aborted" while the services they belong to are still there.
    AppRoot::current().atClose([this] {
      SharedNetwork::endAll();
      endCurrent();
    });
  }
  ~AccountSessionSlot() { endCurrent(); }

  AccountSession* currentIfAny() const { return m_current.get(); }
  bool ending() const { return m_ending; }

  AccountSession& current() {
    if (!m_current) {
      // Asked for while the last session is being destroyed: what is made
      // now belongs to the next account, not to the one that is going.
      if (m_ending)
        sessionFault(QStringLiteral("a per-account service was asked for while its session went"),
                     QStringLiteral("account_session.current"));
      m_current = make(m_nextNumber, m_nextUserId);
    }
    return *m_current;
  }

  void begin(quint64 number, const QString& userId) {
    m_nextNumber = number;
    m_nextUserId = userId;
    // A destructor that changes the account again while the old session
    // goes only updates what the next session will be.
    if (m_ending) return;
    endCurrent();
    m_current = make(m_nextNumber, m_nextUserId);
    Q_EMIT events.began(m_current.get());
  }

  AccountSessionEvents events;

private:
  static std::unique_ptr<AccountSession> make(quint64 number, const QString& userId);

  void endCurrent() {
    if (!m_current || m_ending) return;
    m_ending = true;
    m_current->end();
    m_current.reset();
    m_ending = false;
  }

  std::unique_ptr<AccountSession> m_current;
  quint64 m_nextNumber = 0;
  QString m_nextUserId;
  bool m_ending = false;
};

namespace {
AccountSessionSlot& sessionSlot() { return AppRoot::current().get<AccountSessionSlot>(); }
}  // namespace

std::unique_ptr<AccountSession> AccountSessionSlot::make(quint64 number, const QString& userId) {
  return std::unique_ptr<AccountSession>(new AccountSession(number, userId));
}

AccountSession::AccountSession(quint64 number, QString userId) : m_number(number), m_userId(std::move(userId).trimmed()) {
  setObjectName(QStringLiteral("account-session-%1").arg(m_number));
}

AccountSession::~AccountSession() { end(); }

namespace {
struct ClosingFirst {
  int rank = 0;
  QString name;
  std::function<void(AccountSession&)> close;
};

// Core's connections and the features', by rank.
std::vector<ClosingFirst> closingFirst() {
  std::vector<ClosingFirst> closing;
#define HALVIX_CLOSE(T, rank) \
  closing.push_back({rank, QStringLiteral(#T), [](AccountSession& s) { s.destroy<T>(); }});
  HALVIX_ACCOUNT_TEARDOWN(HALVIX_CLOSE)
#undef HALVIX_CLOSE
  for (const ModuleAccountService& service : AppModules::accountServices())
    if (service.closeRank) closing.push_back({*service.closeRank, service.name(), service.close});
  std::stable_sort(closing.begin(), closing.end(),
                   [](const ClosingFirst& a, const ClosingFirst& b) { return a.rank < b.rank; });
  return closing;
}
}  // namespace

QStringList AccountSession::closingFirstOrder() {
  QStringList names;
  for (const ClosingFirst& c : closingFirst()) names << c.name;
  return names;
}

void AccountSession::end() {
  m_ending = true;
  // The connections close first, in their order, then the rest newest first.
  for (const ClosingFirst& c : closingFirst()) c.close(*this);
  destroyAll();
}

void AccountSession::noteMaking(std::size_t slot, const std::type_info& type) {
  if (slot >= m_made.size()) m_made.resize(slot + 1, false);
  if (m_ending && m_made[slot])
    sessionFault(ServiceSlots::typeName(type) + QStringLiteral(" was made again while its session ended"),
                 QStringLiteral("account_session.made_again"));
  m_made[slot] = true;
}

AccountSession& AccountSession::current() {
  // While the root closes, its session has ended or is ending: one made now
  // would belong to nobody.
  AppRoot& root = AppRoot::current();
  if (root.isClosing()) {
    const AccountSessionSlot* slot = root.find<AccountSessionSlot>();
    if (!slot || (!slot->currentIfAny() && !slot->ending()))
      sessionFault(QStringLiteral("a per-account service was asked for after the last session ended"),
                   QStringLiteral("account_session.none"));
  }
  return sessionSlot().current();
}

AccountSession* AccountSession::currentIfAny() {
  AppRoot* root = AppRoot::currentOrNull();
  if (!root) return nullptr;
  AccountSessionSlot* slot = root->find<AccountSessionSlot>();
  return slot ? slot->currentIfAny() : nullptr;
}

bool AccountSession::isCurrent(quint64 number) { return current().number() == number; }

void AccountSession::begin(quint64 number, const QString& userId) { sessionSlot().begin(number, userId); }

void AccountSession::adoptUser(const QString& userId) {
  AccountSession& session = current();
  if (!session.m_userId.isEmpty() || userId.trimmed().isEmpty()) return;
  session.m_userId = userId.trimmed();
  emit events().userAdopted(&session);
}

AccountSessionEvents& AccountSession::events() { return sessionSlot().events; }

void AccountSession::forEachSession(QObject* context, std::function<void(AccountSession&)> bind) {
  bind(current());
  QObject::connect(&events(), &AccountSessionEvents::began, context,
                   [bind = std::move(bind)](AccountSession* session) { bind(*session); });
}
