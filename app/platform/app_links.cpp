#include "platform/app_links.h"

#include "core/runtime/async.h"
#include "platform/method_channel.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace {
// The host serves the channel once the engine it started is handed back to
// it; the first calls wait one turn of the event loop for that.
QCoro::Task<> appLinksNextTurn() {
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

class ChannelAppLinkSource final : public AppLinkSource {
public:
  QCoro::Task<std::optional<QUrl>> initialLink() override {
    co_await appLinksNextTurn();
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

private:
  static QCoro::Task<> pump(QPointer<ChannelAppLinkSource> self) {
    co_await appLinksNextTurn();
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
