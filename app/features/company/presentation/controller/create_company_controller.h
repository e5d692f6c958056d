#pragma once

// Creates a company as a new org space, rebuilds the user's identity scopes
// and switches into the new company when its scope is there. Never fails:
// every failure comes back as an outcome.

#include "features/spaces/data/spaces_gateway.h"
#include "features/spaces/domain/spaces_failure.h"

#include "core/identity/identity_scope.h"
#include "core/shared/models/user_space.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

struct CreateCompanyOutcome {
  std::optional<UserSpace> space;
  // The scope switched to; none when no org scope with the space's id was found.
  std::optional<IdentityScope> scope;
  std::optional<SpacesFailure> failure;

  bool created() const { return space.has_value(); }
};

class CreateCompanyController {
public:
  using Refresh = std::function<QCoro::Task<SpacesResult>()>;
  using SwitchTo = std::function<void(const IdentityScope&)>;

  CreateCompanyController(std::shared_ptr<SpacesGateway> gateway, Refresh refresh, SwitchTo switchTo);
  // Over the backend and the app's context switcher.
  static std::shared_ptr<CreateCompanyController> standard();

  QCoro::Task<CreateCompanyOutcome> create(QString typedName);

private:
  std::shared_ptr<SpacesGateway> m_gateway;
  Refresh m_refresh;
  SwitchTo m_switchTo;
};
