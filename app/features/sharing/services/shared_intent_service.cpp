#include "features/sharing/services/shared_intent_service.h"

#include "core/runtime/service_owner.h"
#include "platform/method_channel.h"

#include <QVariantMap>

SharedIntentService& SharedIntentService::instance() { return AppRoot::current().get<SharedIntentService>(); }

void SharedIntentService::initialize() { m_initialized = true; }

QCoro::Task<> SharedIntentService::checkInitialShare() {
  QVariant answer;
  try {
    answer = co_await MethodChannel(QString::fromLatin1(channelName)).invokeMethod(QStringLiteral("getInitialShare"));
  } catch (...) {
    // No native side, or nothing it could give.
    co_return;
  }
  const QVariantMap map = answer.toMap();
  SharedPayload payload;
  payload.text = map.value(QStringLiteral("text")).toString().trimmed();
  for (const QVariant& f : map.value(QStringLiteral("files")).toList()) {
    const QString path = f.toString().trimmed();
    if (!path.isEmpty()) payload.files.append(path);
  }
  if (!payload.isEmpty()) present(std::move(payload));
}

void SharedIntentService::flushBuffered() {
  if (!m_buffered || !m_presenter) return;
  SharedPayload payload = std::move(*m_buffered);
  m_buffered.reset();
  m_presenter(std::move(payload));
}

void SharedIntentService::present(SharedPayload payload) {
  if (m_presenter)
    m_presenter(std::move(payload));
  else
    m_buffered = std::move(payload);
}
