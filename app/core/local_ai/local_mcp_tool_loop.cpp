#include "core/local_ai/local_mcp_tool_loop.h"

#include <utility>

namespace {
LocalMcpToolLoop*& installedLoop() {
  static LocalMcpToolLoop* loop = nullptr;
  return loop;
}
}  // namespace

LocalMcpToolLoop& LocalMcpToolLoop::instance() {
  static LocalMcpToolLoop unavailable;
  LocalMcpToolLoop* loop = installedLoop();
  return loop ? *loop : unavailable;
}

void LocalMcpToolLoop::setInstance(LocalMcpToolLoop* loop) { installedLoop() = loop; }

// No local engine or MCP server is built into this client yet: nothing local answers.
QCoro::Task<std::optional<LocalTurnResult>> LocalMcpToolLoop::tryAskDetailed(QString) {
  m_selfLimitNotice.clear();
  m_preferredSharedAiId.clear();
  co_return std::nullopt;
}

QCoro::Task<std::optional<LocalTurnResult>> LocalMcpToolLoop::askLocalDetailed(QString) {
  m_selfLimitNotice.clear();
  m_preferredSharedAiId.clear();
  co_return std::nullopt;
}

QString LocalMcpToolLoop::takeSelfLimitNotice() { return std::exchange(m_selfLimitNotice, QString()); }

QString LocalMcpToolLoop::takePreferredSharedAiId() { return std::exchange(m_preferredSharedAiId, QString()); }
