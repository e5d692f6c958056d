/*
 * Fetches the wallet's state from the current app root on each call.
 */
#include "features/wallet/wallet_process_state.h"

WalletProcessState::WalletProcessState(AppRoot::Key) {}

WalletProcessState& WalletProcessState::instance() { return AppRoot::current().get<WalletProcessState>(); }
