#pragma once

// What the process keeps for a browser sign-in in progress. Listed in the app root's services; each state is made
// on first use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"

struct PkcePair;

class OAuthProcessState {
public:
  explicit OAuthProcessState(AppRoot::Key);
  static OAuthProcessState& instance();

  // A sign-in in progress, before any account is signed in.
  LazyState<PkcePair> backendPkce;
  // A sign-in in progress, before any account is signed in.
  LazyState<PkcePair> githubPkce;
};
