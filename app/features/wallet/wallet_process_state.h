#pragma once

// What the process keeps for the wallet. Listed in the app root's services; each state is made on first use and
// goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"
#include "features/wallet/presentation/face_payment_auth.h"

class WalletProcessState {
public:
  explicit WalletProcessState(AppRoot::Key);
  static WalletProcessState& instance();

  // The capture page the face check opens; tests put a stand-in in its place.
  LazyState<FacePaymentCapture> faceCapture;
};
