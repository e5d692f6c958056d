#pragma once

// Named method channels to native code, in process. A channel whose native
// side registered no handler answers MissingPluginException, which callers
// treat as "not available on this platform".

#include "platform/method_channel_types.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <stdexcept>

class MissingPluginException : public std::runtime_error {
public:
  explicit MissingPluginException(const QString& what) : std::runtime_error(what.toStdString()) {}
};

class PlatformException : public std::runtime_error {
public:
  PlatformException(QString code, QString message, QVariant details = {})
      : std::runtime_error(QStringLiteral("PlatformException(%1, %2)").arg(code, message).toStdString()),
        code(std::move(code)), message(std::move(message)), details(std::move(details)) {}
  QString code;
  QString message;
  QVariant details;
};

class MethodChannelRegistry {
  friend class AppRoot;
public:
  static MethodChannelRegistry& instance();

  void setHandler(const QString& channel, NativeMethodHandler handler);  // empty handler removes
  bool hasHandler(const QString& channel) const;
  NativeMethodHandler handler(const QString& channel) const;
  void clear();

  // The application's own side of a channel on which native code calls in
  // (a car head unit): the handler answers with the same call and result
  // types. An empty handler removes.
  void setAppHandler(const QString& channel, NativeMethodHandler handler);
  bool hasAppHandler(const QString& channel) const;
  // A call from the native side, or a test standing in for it. A channel
  // without an application handler answers notImplemented.
  void invokeApp(const QString& channel, const MethodCall& call, std::unique_ptr<MethodResult> result) const;

private:
  QHash<QString, NativeMethodHandler> m_handlers;
  QHash<QString, NativeMethodHandler> m_appHandlers;
};

class MethodChannel {
public:
  explicit MethodChannel(QString name) : m_name(std::move(name)) {}
  const QString& name() const { return m_name; }

  // The native side's answer. Throws MissingPluginException when the channel
  // has no native side or the method is not implemented, PlatformException on
  // an error answer.
  QCoro::Task<QVariant> invokeMethod(const QString& method, const QVariant& arguments = QVariant()) const;

private:
  QString m_name;
};
