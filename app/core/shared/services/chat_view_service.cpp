#include "core/shared/services/chat_view_service.h"

ChatViewService& ChatViewService::instance() { return AccountSession::current().get<ChatViewService>(); }

void ChatViewService::setActiveConversation(bool active, const std::optional<QString>& peerId) {
  m_active = active;
  m_peerId = active ? peerId : std::nullopt;
}

bool ChatViewService::isViewingThread(const QString& peerId) const {
  return m_active && !peerId.isEmpty() && m_peerId && *m_peerId == peerId;
}
