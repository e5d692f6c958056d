#pragma once

// Which conversation is on screen (the peer of the open direct thread, or
// the open group), so alerts and unread counts can skip what the user is
// looking at. Belongs to the account's session: a switch of account leaves
// no conversation open.

#include "core/app_root/account_session.h"

#include <QString>

#include <optional>

class ChatViewService {
public:
  explicit ChatViewService(AccountSession::Key) {}
  static ChatViewService& instance();

  // The id is kept only while a conversation is on screen.
  void setActiveConversation(bool active, const std::optional<QString>& peerId = std::nullopt);
  bool isViewingThread(const QString& peerId) const;

private:
  bool m_active = false;
  std::optional<QString> m_peerId;
};
