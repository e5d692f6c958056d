#pragma once

// What the process keeps for the page assistant. Listed in the app root's services; each state is made on first use
// and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"

#include <QtGlobal>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

class PageAiButton;
class PageBodyScope;

class PageAssistProcessState {
public:
  explicit PageAssistProcessState(AppRoot::Key);
  static PageAssistProcessState& instance();

  // Numbers requests of the program so that answers never cross.
  quint64 requestCounter = 0;
  // The window's page assistant buttons.
  LazyState<QHash<QString, QPointer<PageAiButton>>> aiButtons;
  // The window's page bodies.
  LazyState<QList<QPointer<PageBodyScope>>> bodyScopes;
};
