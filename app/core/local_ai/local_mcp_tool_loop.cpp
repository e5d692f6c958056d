/*
 * Picks the loop that answers local turns and supplies the base behaviour, in which nothing local
 * answers. instance() looks at the slot kept in AppRoot on each call, so a loop set later takes
 * effect at the next call.
 */
#include "core/local_ai/local_mcp_tool_loop.h"

#include "core/di/layer_port.h"
#include "core/runtime/service_owner.h"

#include <utility>

// The loop of the process: the one installed, else the program's (the
// shell provides the engines' loop), else one that answers nothing.
class LocalMcpToolLoopSlot {
public:
  // Nothing here deletes this pointer, so whoever installs a loop must keep it alive while it is
  // set. Null brings back the LayerPort's loop.
  LocalMcpToolLoop* installed = nullptr;
};

LocalMcpToolLoop& LocalMcpToolLoop::instance() {
  auto& slot = AppRoot::current().get<LocalMcpToolLoopSlot>();
  return slot.installed ? *slot.installed : LayerPort<LocalMcpToolLoop>::current<LocalMcpToolLoop>();
}

void LocalMcpToolLoop::setInstance(LocalMcpToolLoop* loop) { AppRoot::current().get<LocalMcpToolLoopSlot>().installed = loop; }

// Without the engines' loop nothing local answers.
QCoro::Task<std::optional<LocalTurnResult>> LocalMcpToolLoop::tryAskDetailed(QString) {
  // Cleared so that a take after this turn can't return text left from an earlier one.
  m_selfLimitNotice.clear();
  m_preferredSharedAiId.clear();
  co_return std::nullopt;
}

QCoro::Task<std::optional<LocalTurnResult>> LocalMcpToolLoop::askLocalDetailed(QString, std::optional<QString>) {
  m_selfLimitNotice.clear();
  m_preferredSharedAiId.clear();
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> LocalMcpToolLoop::tryAsk(QString, AiTurnListener) {
  m_selfLimitNotice.clear();
  m_preferredSharedAiId.clear();
  co_return std::nullopt;
}

QCoro::Task<std::optional<SettingsTurnResult>> LocalMcpToolLoop::askSettings(QString text) {
  (void)text;
  co_return std::nullopt;
}

// Reading empties the field, so a notice is delivered once and a second take gives an empty
// string.
QString LocalMcpToolLoop::takeSelfLimitNotice() { return std::exchange(m_selfLimitNotice, QString()); }

QString LocalMcpToolLoop::takePreferredSharedAiId() { return std::exchange(m_preferredSharedAiId, QString()); }
