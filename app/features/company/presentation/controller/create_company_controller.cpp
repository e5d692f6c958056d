/*
 * Creates a company from a typed name and then moves the user into it. The name is checked and
 * normalised before the request; after a successful create, the identity list is refreshed and
 * searched for the new organisation, and a match becomes the active scope. Failures of the name
 * check or the request come back inside the outcome.
 */
#include "features/company/presentation/controller/create_company_controller.h"

#include "features/spaces/domain/company_creation_rules.h"

#include "core/identity/context_switcher.h"
#include "core/identity/identity_context.h"

#include <exception>

CreateCompanyController::CreateCompanyController(std::shared_ptr<SpacesGateway> gateway, Refresh refresh,
                                                 SwitchTo switchTo)
    : m_gateway(std::move(gateway)), m_refresh(std::move(refresh)), m_switchTo(std::move(switchTo)) {}

std::shared_ptr<CreateCompanyController> CreateCompanyController::standard() {
  return std::make_shared<CreateCompanyController>(
      std::make_shared<HttpSpacesGateway>(), [] { return ContextSwitcher::refresh(); },
      [](const IdentityScope& scope) { ContextSwitcher::switchTo(scope); });
}

QCoro::Task<CreateCompanyOutcome> CreateCompanyController::create(QString typedName) {
  CreateCompanyOutcome outcome;
  if (CompanyCreationRules::validateName(typedName)) {
    outcome.failure = SpacesFailure{QStringLiteral("A company name must be between 2 and 80 characters."), 400,
                                    QStringLiteral("company_name_invalid")};
    co_return outcome;
  }
  const QString name = CompanyCreationRules::normalizeName(typedName);
  // The controller may be released by its form while the request runs.
  const std::shared_ptr<SpacesGateway> gateway = m_gateway;
  // These copies live in the coroutine's frame, so the steps after the await use no members.
  const Refresh refresh = m_refresh;
  const SwitchTo switchTo = m_switchTo;
  UserSpace space;
  try {
    space = co_await gateway->createOrg(name);
  } catch (const SpacesFailure& failure) {
    outcome.failure = failure;
  } catch (const std::exception& e) {
    // Other exceptions keep only their message, without a status or code.
    outcome.failure = SpacesFailure{QString::fromUtf8(e.what()), std::nullopt, std::nullopt};
  }
  if (outcome.failure) co_return outcome;

  // Must finish before the search below, which reads the list it rebuilds.
  auto rebuilt = refresh();
  (void)co_await std::move(rebuilt);
  // Set even if no matching scope is found; then the scope stays unset and no switch happens.
  outcome.space = space;
  for (const IdentityScope& scope : IdentityContext::instance().available()) {
    if (scope.kind == IdentityScopeKind::org && scope.id == space.id) {
      outcome.scope = scope;
      switchTo(scope);
      break;
    }
  }
  co_return outcome;
}
