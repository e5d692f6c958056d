#pragma once

// The Relay tab: choose a connection and a kind of relay, write the
// message, and ask the agent to relay it word for word; then the outcome:
// held for confirmation, delivered, denied or failed.

#include "features/agent_relay/domain/relay_models.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AgentRelayController;
class HalvixTextField;
class QVBoxLayout;

class RelaySendTab final : public QWidget {
  Q_OBJECT
public:
  RelaySendTab(AgentRelayController* controller, std::function<void()> openPermissions, QWidget* parent = nullptr);

  const std::optional<QString>& selectedPerson() const { return m_person; }
  RelayMessageType selectedType() const { return m_type; }
  HalvixTextField* messageField() const { return m_field; }

private:
  void rebuild();
  QString message() const;
  QWidget* buildResultArea();

  QPointer<AgentRelayController> m_controller;
  std::function<void()> m_openPermissions;
  QVBoxLayout* m_list = nullptr;
  HalvixTextField* m_field = nullptr;
  std::optional<QString> m_person;
  RelayMessageType m_type = RelayMessageType::relayText;
};
