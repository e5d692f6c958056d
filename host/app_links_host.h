#pragma once

// The native side of app links on the desktop. The program is the one
// instance per user profile: a later launch hands its link to the running
// one over a local socket and exits. The launch link and the handed-over
// links reach the application over the app-links channel.

#include "platform/engine_api.h"
#include "single_instance.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class HostAppLinks final : public QObject {
public:
  static HostAppLinks& instance();

  // The first argument that is a link of the app's scheme, else empty.
  static QString linkFromArguments(const QStringList& arguments);
  // Becomes the running instance, or hands `link` (empty: just show
  // yourself) to the one that runs.
  SingleInstance::Outcome claim(const QString& link);
  // Gives up being the running instance: the socket goes, the lock is free.
  void release();
  void setInitialLink(const QString& link) { m_initial = link; }
  // Called when a later launch knocked (to bring the window up).
  void setOnKnock(std::function<void()> onKnock) { m_onKnock = std::move(onKnock); }

  // Serves the channel to the application.
  void attach(Engine* engine);
  // Answers a waiting call before the engine goes.
  void detach();

private:
  HostAppLinks() = default;
  void deliver(const QString& link);
  void answerWaiting();

  void serve(LinkServer* server);

  std::unique_ptr<SingleInstance> m_instance;
  QString m_initial;
  QStringList m_queue;
  std::unique_ptr<MethodResult> m_waiting;
  std::function<void()> m_onKnock;
};
