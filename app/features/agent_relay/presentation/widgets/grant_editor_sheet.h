#pragma once

// The sheet in which the user grants or edits one direction of relay for
// one person: the capabilities, and for outbound grants the autonomy and
// the expiry. An existing expiry is kept unless the user picks another.

#include "features/agent_relay/domain/relay_models.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AgentRelayController;
class QVBoxLayout;

enum class GrantExpiryChoice { keepCurrent, none, day, week, month };

class GrantEditorContent final : public QWidget {
  Q_OBJECT
public:
  GrantEditorContent(AgentRelayController* controller, ConnectionUserLike person, RelayDirection direction,
                     std::function<void(bool saved)> close, QWidget* parent = nullptr);

  const QList<RelayCapability>& capabilities() const { return m_caps; }
  RelayAutonomy autonomy() const { return m_autonomy; }
  GrantExpiryChoice expiry() const { return m_expiry; }
  void toggle(RelayCapability capability, bool on);
  // When the chosen expiry ends; none for no expiry.
  std::optional<QDateTime> expiryTime() const;

private:
  void rebuild();
  QCoro::Task<> save();

  QPointer<AgentRelayController> m_controller;
  ConnectionUserLike m_person;
  RelayDirection m_direction;
  std::function<void(bool)> m_close;
  QList<RelayCapability> m_caps;
  RelayAutonomy m_autonomy = RelayAutonomy::askFirst;
  GrantExpiryChoice m_expiry = GrantExpiryChoice::none;
  std::optional<QString> m_currentExpiry;  // of the grant being edited
  QVBoxLayout* m_column = nullptr;
};

class GrantEditorSheet {
public:
  // True when a grant was saved, false after Cancel, none when dismissed.
  static QCoro::Task<std::optional<bool>> show(QWidget* page, ConnectionUserLike person,
                                               AgentRelayController* controller, RelayDirection direction);
};
