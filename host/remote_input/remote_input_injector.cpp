#include "remote_input_injector.h"

#include "remote_event_translation.h"

#include "platform/engine_api.h"

#include <QJsonObject>
#include <QMetaType>

namespace remote_input_injector {

void InjectRemoteEvent(InputBackend& backend, const QVariantMap& event) {
  const auto inputs = TranslateRemoteEvent(event, [&backend](int character) { return backend.keyForCharacter(character); });
  for (const auto& input : inputs) backend.send(input);
}

void HandleRemoteControlCall(InputBackend& backend, const MethodCall& call, std::unique_ptr<MethodResult> result) {
  if (call.method == QLatin1String("ensureReady")) {
    result->success(backend.isAvailable());
    return;
  }
  if (call.method == QLatin1String("screenSize")) {
    const QSize size = backend.screenSize();
    result->success(QVariantMap{{QStringLiteral("width"), static_cast<double>(size.width())},
                                {QStringLiteral("height"), static_cast<double>(size.height())}});
    return;
  }
  if (call.method == QLatin1String("inject")) {
    const QVariant& argument = call.arguments;
    if (argument.typeId() == QMetaType::QVariantMap) {
      InjectRemoteEvent(backend, argument.toMap());
    } else if (argument.typeId() == QMetaType::QJsonObject) {
      InjectRemoteEvent(backend, argument.toJsonObject().toVariantMap());
    }
    result->success(true);
    return;
  }
  result->notImplemented();
}

NativeMethodHandler RemoteControlHandler(std::shared_ptr<InputBackend> backend) {
  return [backend](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    HandleRemoteControlCall(*backend, call, std::move(result));
  };
}

void RegisterRemoteInputInjector(Engine* engine) {
  if (!engine) return;
  // The backend (on X11 a display connection of its own, and the XTest
  // library) is made with the channel's first call, not at start.
  auto backend = std::make_shared<std::unique_ptr<InputBackend>>();
  engine->setNativeHandler(QString::fromLatin1(kChannelName),
                           [backend](const MethodCall& call, std::unique_ptr<MethodResult> result) {
                             if (!*backend) *backend = CreatePlatformInputBackend();
                             HandleRemoteControlCall(**backend, call, std::move(result));
                           });
}

}  // namespace remote_input_injector
