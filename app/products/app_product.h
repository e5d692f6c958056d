#pragma once

#include "core/di/platform_capabilities.h"

// The product handed to start-up. One product in this build.
struct AppProduct {};

// Makes the product's configuration current, resolves the platform's
// capabilities and registers both.
PlatformCapabilities bootstrapProduct(const AppProduct& product);
