/*
 * Looks up the current chrome through LayerPort on each call.
 */
#include "core/widgets/dashboard/dashboard_chrome.h"

#include "core/di/layer_port.h"

DashboardChrome& DashboardChrome::current() { return LayerPort<DashboardChrome>::current<DashboardChrome>(); }
