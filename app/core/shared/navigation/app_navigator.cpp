#include "core/shared/navigation/app_navigator.h"

namespace {
AppNavigator* g_appNavigator = nullptr;
}

AppNavigator* AppNavigator::key() { return g_appNavigator; }

void AppNavigator::setKey(AppNavigator* navigator) { g_appNavigator = navigator; }
