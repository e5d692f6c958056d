/*
 * Keeps the user's homes, the open cards and a cache of members by home id. Opening a card fills
 * the cache the first time, and a successful member action reads that home's members again.
 * Creating a home and changing or removing a member share one busy flag, so a second change is
 * dropped while one runs. After a wait, a QPointer tells whether the controller still exists
 * before its fields are used.
 */
#include "features/sharing/presentation/controller/home_family_controller.h"

#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/message_service.h"
#include "l10n/keys/comm.h"

#include <QPointer>

#include <exception>

namespace {
// Turns a caught exception into text for the user: the API's own message, else what(), else a
// fixed sentence. It needs a non-null pointer, so it is called from inside a catch block.
QString homeFailureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Request failed");
  }
}
}  // namespace

HomeFamilyController::HomeFamilyController(QObject* parent) : QObject(parent) {}

// No value and an empty list differ: the first means that no read has ended yet, the second that
// the home has no members or that its first read failed.
std::optional<QList<HomeMember>> HomeFamilyController::membersOf(const QString& homeId) const {
  const auto it = m_members.constFind(homeId);
  if (it == m_members.constEnd()) return std::nullopt;
  return *it;
}

QCoro::Task<> HomeFamilyController::load() {
  QPointer<HomeFamilyController> self(this);
  m_loading = true;
  m_error.reset();
  emit changed();
  try {
    const QList<Home> homes = co_await SharingAccessApi::myHomes();
    if (!self) co_return;
    // Replaced only on success, so a failed reload keeps the homes already shown beside the error.
    m_homes = homes;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("home_family.load"));
    if (!self) co_return;
    m_error = homeFailureText(std::current_exception());
  }
  m_loading = false;
  emit changed();
}

QCoro::Task<bool> HomeFamilyController::createHome(QString name) {
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  const QString trimmed = name.trimmed();
  // The blank check comes before the busy check, so its message shows even while another change
  // runs. The trimmed name is what gets sent: " Beach house " becomes "Beach house".
  if (trimmed.isEmpty()) {
    MessageService::show(t.text(tx::commShareAdminEnterHomeName));
    co_return false;
  }
  if (m_busy) co_return false;
  QPointer<HomeFamilyController> self(this);
  m_busy = true;
  emit changed();
  bool made = false;
  try {
    const Home home = co_await SharingAccessApi::createHome(trimmed);
    (void)home;
    made = true;
    MessageService::show(t.text(tx::commShareAdminHomeCreated, trimmed));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("home_family.create"));
    MessageService::show(homeFailureText(std::current_exception()));
  }
  // Busy stays set during the reload, so the list has been read again before another change can
  // start. A failed reload sets the error but leaves the result true, because the home was made.
  if (made && self) co_await load();
  if (!self) co_return made;
  m_busy = false;
  emit changed();
  co_return made;
}

QCoro::Task<> HomeFamilyController::toggleOpen(QString homeId) {
  // Closing a card keeps its members in the cache, so opening it again needs no request.
  if (m_open.contains(homeId)) {
    m_open.remove(homeId);
    emit changed();
    co_return;
  }
  // Marked open before the read, so the card opens at once and membersOf() gives no value until
  // the members arrive.
  m_open.insert(homeId);
  emit changed();
  if (m_members.contains(homeId)) co_return;
  QPointer<HomeFamilyController> self(this);
  QList<HomeMember> members;
  try {
    members = co_await SharingAccessApi::homeMembers(homeId);
  } catch (...) {
    // The card shows no members; opening it again does not retry.
    AppErrors::reportCaught(QStringLiteral("home_family.members"));
  }
  if (!self) co_return;
  m_members.insert(homeId, members);
  emit changed();
}

QCoro::Task<> HomeFamilyController::reloadMembers(QString homeId) {
  QPointer<HomeFamilyController> self(this);
  try {
    const QList<HomeMember> members = co_await SharingAccessApi::homeMembers(homeId);
    if (!self) co_return;
    // Replaces the cached list whole, and only once the new one has arrived.
    m_members.insert(homeId, members);
    emit changed();
  } catch (...) {
    // No check of `self` is needed here: only the services are used, not the controller's fields.
    AppErrors::reportCaught(QStringLiteral("home_family.reload_members"));
    MessageService::show(homeFailureText(std::current_exception()));
  }
}

// The shared path of the member actions: take the busy flag, run the action, show its outcome,
// read the members again. A failure skips the read, since the list has not been changed by it.
QCoro::Task<> HomeFamilyController::memberAction(QString homeId, std::function<QCoro::Task<>()> action,
                                                 QString success, QString site) {
  if (m_busy) co_return;
  QPointer<HomeFamilyController> self(this);
  m_busy = true;
  emit changed();
  bool ok = false;
  try {
    co_await action();
    ok = true;
    MessageService::show(success);
  } catch (...) {
    AppErrors::reportCaught(site);
    MessageService::show(homeFailureText(std::current_exception()));
  }
  // reloadMembers() catches its own failures, so a failed read still comes back here and the busy
  // flag is cleared.
  if (ok && self) co_await reloadMembers(homeId);
  if (!self) co_return;
  m_busy = false;
  emit changed();
}

QCoro::Task<> HomeFamilyController::changeRole(QString homeId, HomeMember member, QString role) {
  // Picking the role the member already has sends nothing and shows no message.
  if (role == member.role) co_return;
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  const QString success = t.text(tx::commShareAdminMemberNowRole, member.displayName, HomeRoles::label(t, role));
  // The member's own window goes with the new role, so a change of role never widens or ends it.
  const std::optional<QDateTime> from = member.validFromUtc;
  const std::optional<QDateTime> until = member.expiresAtUtc;
  std::function<QCoro::Task<>()> action = [homeId, member, role, from, until]() {
    return SharingAccessApi::updateHomeMember(homeId, member.userId, role, from, until);
  };
  const QString site = QStringLiteral("home_family.change_role");
  co_await memberAction(homeId, action, success, site);
}

QCoro::Task<> HomeFamilyController::removeMember(QString homeId, HomeMember member) {
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  const QString success = t.text(tx::commShareAdminMemberRemoved, member.displayName);
  // The lambda holds copies, as it runs later inside memberAction(). The member leaves the list
  // through the read that follows, not by being struck out here.
  std::function<QCoro::Task<>()> action = [homeId, member]() {
    return SharingAccessApi::removeHomeMember(homeId, member.userId);
  };
  const QString site = QStringLiteral("home_family.remove_member");
  co_await memberAction(homeId, action, success, site);
}
