#include "core/shared/services/company_access.h"

#include "core/app_root/account_session.h"
#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/auth/auth_storage.h"

#include <QJsonArray>

namespace {
CompanyAccessState& companyState() { return AccountSession::current().get<CompanyAccessState>(); }
}  // namespace

const QList<UserOrg>& CompanyAccess::companies() { return companyState().companies; }
ValueNotifier<bool>& CompanyAccess::hasCompany() { return companyState().hasCompany; }
std::optional<QString> CompanyAccess::loadedUser() { return companyState().loadedUser; }
bool CompanyAccess::knownToHaveNone() { return companyState().answered && companyState().companies.isEmpty(); }

QCoro::Task<> CompanyAccess::ensureLoaded() {
  QString userId;
  try {
    const auto signedIn = co_await AuthStorage::getUserId();
    userId = signedIn.value_or(QString());
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("company.session_user"));
  }
  auto& state = companyState();
  if (state.loadedUser && *state.loadedUser == userId) co_return;
  state.loadedUser = userId;
  co_await refresh();
}

QCoro::Task<bool> CompanyAccess::refresh() {
  const SessionGuard account;
  try {
    ApiRequestOptions options;
    options.allowRetry = false;
    options.autoHandleUnauthorized = false;
    const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/orgs"), std::move(options));
    // Another account's companies never land in this one's list.
    if (!account) co_return companyState().hasCompany.value();
    QList<UserOrg> orgs;
    const QJsonObject data = answer.data.value_or(QJsonObject());
    for (const char* key : {"value", "data", "orgs", "Orgs"}) {
      const auto it = data.constFind(QLatin1String(key));
      if (it == data.constEnd()) continue;
      if (it->isArray()) {
        for (const auto& item : it->toArray()) {
          if (!item.isObject()) continue;
          UserOrg org = UserOrg::fromJson(item.toObject());
          if (!org.id.isEmpty()) orgs.append(org);
        }
      }
      break;
    }
    auto& state = companyState();
    state.companies = orgs;
    state.answered = true;
    state.hasCompany.setValue(!orgs.isEmpty());
    co_return !orgs.isEmpty();
  } catch (...) {
    // Offline or refused: the last known answer stands.
  }
  co_return companyState().hasCompany.value();
}

std::optional<UserOrg> CompanyAccess::primary(const std::optional<QString>& userId) {
  const auto& list = companyState().companies;
  if (list.isEmpty()) return std::nullopt;
  for (const auto& org : list)
    if (org.isOwnedBy(userId)) return org;
  return list.first();
}

void CompanyAccess::reset() {
  auto& state = companyState();
  state.loadedUser.reset();
  state.companies.clear();
  state.answered = false;
  state.hasCompany.setValue(false);
}
