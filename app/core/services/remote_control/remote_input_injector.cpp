#include "core/services/remote_control/remote_input_injector.h"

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
  } catch (const MissingPluginException&) {
  }
}
