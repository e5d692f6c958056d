#pragma once

// The Permissions tab: every connection with what the user's agent may
// relay to them (outbound) and what the user accepts from theirs
// (inbound), each granted, edited or revoked from its row. A search field
// narrows the list, here and through the backend's people search.

#include "core/runtime/clock.h"
#include "core/services/connections/connections_api.h"
#include "features/agent_relay/domain/relay_models.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AgentRelayController;
class HalvixSearchField;
class QVBoxLayout;

class RelayPermissionsTab final : public QWidget {
  Q_OBJECT
public:
  static constexpr Millis searchDelay{300};

  explicit RelayPermissionsTab(AgentRelayController* controller, QWidget* parent = nullptr);

  HalvixSearchField* searchField() const { return m_search; }
  bool searching() const { return m_searching; }
  const std::optional<QList<ConnectionListItem>>& results() const { return m_results; }

private:
  void rebuild();
  void onQueryChanged();
  QCoro::Task<> runSearch(QString query);
  QWidget* buildCard(const ConnectionUser& user);
  QWidget* buildRow(const ConnectionUser& user, RelayDirection direction);

  QPointer<AgentRelayController> m_controller;
  HalvixSearchField* m_search = nullptr;
  QVBoxLayout* m_list = nullptr;
  ClockTimer m_debounce;
  std::optional<QList<ConnectionListItem>> m_results;
  bool m_searching = false;
};
