/*
 * Sets the current configuration before resolving the platform's capabilities, then registers
 * both, and five parts of the capabilities on their own, as singletons in the shared registry.
 */
#include "products/app_product.h"

#include "core/config/app_config.h"
#include "core/di/service_registry.h"

#include <memory>

PlatformCapabilities bootstrapProduct(const AppProduct&) {
  AppConfig::setCurrent(AppConfig::app());
  const PlatformCapabilities caps = PlatformCapabilities::resolve();
  auto& registry = ServiceRegistry::instance();
  registry.registerSingleton(std::make_shared<AppConfig>(AppConfig::current()));
  // The registry gets its own copy; the caller gets another.
  registry.registerSingleton(std::make_shared<PlatformCapabilities>(caps));
  registry.registerSingleton(caps.ble);
  registry.registerSingleton(caps.hardwareControl);
  registry.registerSingleton(caps.pythonRuntime);
  registry.registerSingleton(caps.systemMonitor);
  registry.registerSingleton(caps.hostWifi);
  return caps;
}
