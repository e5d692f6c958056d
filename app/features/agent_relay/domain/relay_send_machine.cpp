/*
 * Moves the machine to the phase that matches a result and stores what came with it.
 */
#include "features/agent_relay/domain/relay_send_machine.h"

#include <type_traits>

void RelaySendMachine::apply(const RelaySendResult& result) {
  std::visit(
      [this](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, RelayDelivered>) {
          m_phase = RelaySendPhase::delivered;
          m_delivered = r;
          m_pending.reset();
        } else if constexpr (std::is_same_v<T, RelayNeedsConfirmation>) {
          m_phase = RelaySendPhase::needsConfirmation;
          // Replaces any earlier token, so a confirm that is held again can be confirmed with the
          // new one.
          m_pending = r;
        } else if constexpr (std::is_same_v<T, RelayDenied>) {
          m_phase = RelaySendPhase::denied;
          m_deniedReason = r.reason;
          m_pending.reset();
        } else {
          // A failed confirm keeps what it tried to release: "Try again" sends afresh.
          m_phase = RelaySendPhase::failed;
          // This branch takes whatever is left of the variant, so a further alternative would need
          // a message member to compile.
          m_failure = r.message;
        }
      },
      result);
}
