#pragma once

// The boundary between the host program and the application library. The host
// loads the library from its data folder, resolves `halvixCreateEngine` and
// drives the engine through this interface only.

#include "platform/method_channel_types.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

class QWidget;

struct EngineProject {
  QString dataPath;                 // the folder the library was loaded from
  QStringList entrypointArguments;  // the program's arguments after its name
};

class Engine {
public:
  virtual ~Engine() = default;
  // The view the application renders into; the host embeds it in its window.
  virtual QWidget* view() = 0;
  // Runs once after the application has drawn its next frame.
  virtual void setNextFrameCallback(std::function<void()> callback) = 0;
  virtual void reloadSystemFonts() = 0;
  // Native side of a method channel; replaces an earlier handler of that name.
  virtual void setNativeHandler(const QString& channel, NativeMethodHandler handler) = 0;
  // A call of the native side into the application's handler of a channel
  // (a car integration; this host has none).
  virtual void invokeAppMethod(const QString& channel, const MethodCall& call, std::unique_ptr<MethodResult> result) = 0;
  // Native side of an event channel; replaces an earlier one of that name.
  virtual void setNativeStreamHandler(const QString& channel, NativeStreamHandler handler) = 0;
  // An exception that escaped an event handler of the host's event loop.
  virtual void handleUncaught(std::exception_ptr error) = 0;
};

// Starts the application on the current (UI) thread. Null when it cannot start.
using CreateEngineFn = Engine* (*)(const EngineProject* project, QSize viewSize);
inline constexpr const char* kCreateEngineSymbol = "halvixCreateEngine";
