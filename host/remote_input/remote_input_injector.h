#pragma once

// The native side of the method channel "com.halvix.halvix/remote_control":
// "ensureReady", "screenSize" and "inject". The events act on the whole
// desktop, so the channel is the only way in and the application reaches it
// only through its remote-control service, which checks consent and peer.

#include "input_backend.h"

#include "platform/method_channel_types.h"

#include <QVariantMap>

#include <memory>

class Engine;

namespace remote_input_injector {

inline constexpr const char* kChannelName = "com.halvix.halvix/remote_control";

// Injects every input of one event, in order.
void InjectRemoteEvent(InputBackend& backend, const QVariantMap& event);
// Answers every call exactly once and never with an error.
void HandleRemoteControlCall(InputBackend& backend, const MethodCall& call, std::unique_ptr<MethodResult> result);
// The handler over `backend`, which it keeps alive.
NativeMethodHandler RemoteControlHandler(std::shared_ptr<InputBackend> backend);

// This platform's backend: XTest on X11, SendInput on Windows; one that is
// unavailable elsewhere (Wayland, no display).
std::unique_ptr<InputBackend> CreatePlatformInputBackend();

// Registers the channel on the engine, whose backend is made with its first
// call; registering again replaces the earlier handler and its backend.
void RegisterRemoteInputInjector(Engine* engine);

}  // namespace remote_input_injector
