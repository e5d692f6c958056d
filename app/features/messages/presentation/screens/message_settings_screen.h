#pragma once

// The message settings hub: search everything, folders, the archive,
// blocked people, the default disappearing timer, how many chats are muted,
// and media auto-download. Its counts are those its opener took.

#include "features/messages/presentation/controller/messages_home_handoffs.h"

#include <QWidget>

#include <memory>

class MessageSettingsController;

class MessageSettingsScreen : public QWidget {
  Q_OBJECT
public:
  explicit MessageSettingsScreen(std::shared_ptr<MessageSettingsHandoff> handoff, QWidget* parent = nullptr);
  ~MessageSettingsScreen() override;

  MessageSettingsController* controller() const { return m_controller; }

private:
  MessageSettingsController* m_controller;
};
