#include "platform/app_links.h"

#include "core/runtime/async.h"
#include "platform/method_channel.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <utility>

namespace {
class ChannelAppLinkSource final : public AppLinkSource {
public:
  QCoro::Task<std::optional<QUrl>> initialLink() override {
    const QVariant answer =
        co_await MethodChannel(QString::fromLatin1(channelName)).invokeMethod(QStringLiteral("getInitialLink"));
    const QString text = answer.toString().trimmed();
    if (text.isEmpty()) co_return std::nullopt;
    co_return QUrl(text);
  }

  void listen() override {
    if (m_listening) return;
    m_listening = true;
    fireAndForget(pump(QPointer<ChannelAppLinkSource>(this)), QStringLiteral("app_links.listen"));
  }

  // The host serves the channel once the engine it started is handed back to
  // it: the first calls go one turn of the event loop later. A call posted
  // rather than a coroutine asleep, so a program that ends before that turn
  // leaves nothing waiting for it.
  void whenReady(std::function<void()> start) override { QTimer::singleShot(0, this, std::move(start)); }

private:
  static QCoro::Task<> pump(QPointer<ChannelAppLinkSource> self) {
    const MethodChannel channel(QString::fromLatin1(channelName));
    while (self) {
      QVariant answer;
      try {
        answer = co_await channel.invokeMethod(QStringLiteral("nextLink"));
      } catch (...) {
        // No native side (tests, other hosts): no links arrive.
        co_return;
      }
      if (!self) co_return;
      const QString text = answer.toString().trimmed();
      if (!text.isEmpty()) Q_EMIT self->linkReceived(QUrl(text));
    }
  }

  bool m_listening = false;
};
}  // namespace

std::unique_ptr<AppLinkSource> AppLinkSource::fromChannel() { return std::make_unique<ChannelAppLinkSource>(); }
