#include "core/services/lan/connectivity_controller.h"

QString connModeName(ConnMode mode) {
  switch (mode) {
    case ConnMode::online:
      return QStringLiteral("online");
    case ConnMode::localOnly:
      return QStringLiteral("localOnly");
    case ConnMode::offline:
      break;
  }
  return QStringLiteral("offline");
}

ConnectivityController& ConnectivityController::instance() {
  static ConnectivityController controller;
  return controller;
}

void ConnectivityController::start() { m_started = true; }
