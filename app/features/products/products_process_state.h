#pragma once

// What the process keeps for the products catalogue. Listed in the app root's services; each state is made on first
// use and goes with the root.

#include "core/runtime/lazy_state.h"
#include "core/runtime/service_owner.h"

#include <QByteArray>
#include <QHash>
#include <QString>

class ProductsProcessState {
public:
  explicit ProductsProcessState(AppRoot::Key);
  static ProductsProcessState& instance();

  // A catalogue's pictures are the same for every account, as NetworkImage's are.
  LazyState<QHash<QString, QByteArray>> svgs;
};
