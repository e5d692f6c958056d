#pragma once

// Where app links come from: the link that launched the program and the
// links that later launches hand to the running one. On the desktop the
// program itself owns both (it is the one instance per user and registers
// the scheme); it serves them over the app-links channel.

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppLinkSource : public QObject {
  Q_OBJECT
public:
  virtual QCoro::Task<std::optional<QUrl>> initialLink() = 0;
  // Starts delivering `linkReceived`.
  virtual void listen() = 0;
  // Runs `start` once the source can be asked (at once unless told
  // otherwise); never if the source goes first.
  virtual void whenReady(std::function<void()> start) { start(); }

  // Over the channel below: "getInitialLink" answers the launch link (or
  // nothing), "nextLink" answers once the next link has arrived.
  static constexpr const char* channelName = "com.halvix.halvix/app_links";
  static std::unique_ptr<AppLinkSource> fromChannel();

Q_SIGNALS:
  void linkReceived(const QUrl& link);
};
