#include "core/services/remote_control/remote_input_injector.h"

#include "core/observability/app_errors.h"

QCoro::Task<bool> RemoteInputInjector::ensureReady() {
  try {
    const QVariant answer = co_await m_channel.invokeMethod(QStringLiteral("ensureReady"));
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
  } catch (const PlatformException&) {
    co_return false;
  } catch (const MissingPluginException&) {
    co_return false;
  }
}

QCoro::Task<> RemoteInputInjector::inject(RemoteControlEvent event) {
  if (!event.isInputPlane()) co_return;
  try {
    (void)co_await m_channel.invokeMethod(QStringLiteral("inject"), event.toJson().toVariantMap());
  } catch (const PlatformException&) {
    AppErrors::reportCaught(QStringLiteral("remote_input_injector.inject"));
  } catch (const MissingPluginException&) {
    // No input plugin here: ensureReady() answered so before any event, and this one has nowhere to go.
  }
}
