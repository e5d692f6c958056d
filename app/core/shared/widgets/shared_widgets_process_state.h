#pragma once

// What the process keeps for the shared widgets: how the shell lets them navigate, draw errors and ask. Listed in
// the app root's services; each state is made on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "core/shared/widgets/app_error_screen.h"
#include "core/shared/widgets/error_boundary.h"
#include "core/shared/widgets/qr_approval_prompt.h"

class SharedWidgetsProcessState {
public:
  explicit SharedWidgetsProcessState(AppRoot::Key);
  static SharedWidgetsProcessState& instance();

  // How the error screen navigates, set by the shell once at start.
  LazyState<AppErrorNavigation> errorNavigation;
  // How error boundaries draw, set by the shell once at start.
  LazyState<ErrorBoundary::ErrorBuilder> boundaryErrorBuilder;
  // How a QR approval asks, set by the shell once at start (tests install theirs).
  LazyState<QrApprovalPrompt::Ask> qrApprovalAsk;
};
