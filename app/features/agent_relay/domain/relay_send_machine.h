/*
 * Holds the state of a single request as a phase plus the data belonging to it, and does no input
 * or output itself. The owner calls start, sends, then hands the answer to apply; a held request
 * goes through beginConfirm and apply once more.
 */
#pragma once

// One relay request from the user's ask to its outcome: sent, held for the
// user's OK (and released), delivered, denied or failed.

#include "features/agent_relay/domain/relay_models.h"

#include <optional>

enum class RelaySendPhase { idle, sending, needsConfirmation, confirming, delivered, denied, failed };

class RelaySendMachine {
public:
  RelaySendPhase phase() const { return m_phase; }
  const std::optional<RelayDraft>& draft() const { return m_draft; }
  const std::optional<RelayNeedsConfirmation>& pending() const { return m_pending; }
  const std::optional<RelayDelivered>& delivered() const { return m_delivered; }
  const std::optional<QString>& deniedReason() const { return m_deniedReason; }
  const std::optional<QString>& failure() const { return m_failure; }
  bool isBusy() const { return m_phase == RelaySendPhase::sending || m_phase == RelaySendPhase::confirming; }

  // Clears the earlier outcome, so that a phase never appears beside data from the previous
  // request.
  void start(const RelayDraft& draft) {
    m_phase = RelaySendPhase::sending;
    m_draft = draft;
    m_pending.reset();
    m_delivered.reset();
    m_deniedReason.reset();
    m_failure.reset();
  }
  void apply(const RelaySendResult& result);
  // Only a held relay can be released.
  bool beginConfirm() {
    // The phase is tested as well as the token, because a failed confirm leaves m_pending set. It
    // also turns down a second call while the first is still confirming.
    if (m_phase != RelaySendPhase::needsConfirmation || !m_pending) return false;
    m_phase = RelaySendPhase::confirming;
    return true;
  }
  void reset() { *this = RelaySendMachine(); }

private:
  RelaySendPhase m_phase = RelaySendPhase::idle;
  std::optional<RelayDraft> m_draft;
  std::optional<RelayNeedsConfirmation> m_pending;
  std::optional<RelayDelivered> m_delivered;
  std::optional<QString> m_deniedReason;
  std::optional<QString> m_failure;
};
