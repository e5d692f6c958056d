#pragma once

// What the process keeps for a browser sign-in in progress. Listed in the app root's services; each state is made
// on first use and goes with the root.

#include "core/runtime/kept_state.h"
#include "core/runtime/service_owner.h"

class OAuthProcessState {
public:
  explicit OAuthProcessState(AppRoot::Key);
  static OAuthProcessState& instance();

  // A sign-in in progress, before any account is signed in.
  KeptState backendPkce;
  // A sign-in in progress, before any account is signed in.
  KeptState githubPkce;
};
