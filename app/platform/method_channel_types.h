#pragma once

// Types of the named method channels between the application and native code.
// Header-only: the host program includes it without linking the application.

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

struct MethodCall {
  QString method;
  QVariant arguments;
};

// The answer to one call. The native side gives exactly one of the three.
class MethodResult {
public:
  virtual ~MethodResult() = default;
  virtual void success(const QVariant& value = {}) = 0;
  virtual void error(const QString& code, const QString& message = {}, const QVariant& details = {}) = 0;
  virtual void notImplemented() = 0;
};

using NativeMethodHandler = std::function<void(const MethodCall&, std::unique_ptr<MethodResult>)>;
