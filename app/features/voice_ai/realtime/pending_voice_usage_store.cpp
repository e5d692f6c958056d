/*
 * Posts usage reports and keeps the undelivered ones as JSON texts in one preference list.
 * reportOrQueue falls back to add when its post fails, and flush posts what waits and then takes
 * out what went. That list is the only shared state; it is read anew through queued() after the
 * awaits in flush, before anything is written back.
 */
#include "features/voice_ai/realtime/pending_voice_usage_store.h"

#include "features/voice_ai/voice_errors.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/storage/preferences.h"

#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <exception>

namespace {

const QString kUsagePath = QStringLiteral("/AiPlatform/voice/realtime/usage");

// Gives an empty string when the id is missing or not a string; add then replaces nothing and just
// appends.
QString sessionIdOf(const OrderedJson& report) {
  const auto it = report.find("sessionId");
  return it != report.end() && it->is_string() ? OrderedJsonIo::toQString(*it) : QString();
}

QStringList storedTexts() {
  return Preferences::instance().getStringList(QString::fromLatin1(PendingVoiceUsageStore::preferenceKey)).value_or(QStringList());
}

// Keeps the newest entries; a text that is not an object goes.
void write(const QList<OrderedJson>& reports) {
  QStringList texts;
  // The oldest entries go first: with 53 reports the copy starts at index 3.
  const qsizetype from = std::max<qsizetype>(0, reports.size() - PendingVoiceUsageStore::maxQueued);
  for (qsizetype i = from; i < reports.size(); ++i) texts.append(QString::fromUtf8(OrderedJsonIo::toBytes(reports[i])));
  Preferences::instance().setStringList(QString::fromLatin1(PendingVoiceUsageStore::preferenceKey), texts);
}

QCoro::Task<> post(OrderedJson report) {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(report);
  options.allowRetry = false;
  (void)co_await ApiClient::request(kUsagePath, std::move(options));
}

}  // namespace

QList<OrderedJson> PendingVoiceUsageStore::queued() {
  QList<OrderedJson> out;
  for (const QString& text : storedTexts()) {
    const auto parsed = OrderedJsonIo::parse(text.toUtf8());
    // An unreadable entry is skipped here and disappears from the preferences at the next write,
    // which starts from this list.
    if (parsed && parsed->is_object()) out.append(*parsed);
  }
  return out;
}

void PendingVoiceUsageStore::add(const OrderedJson& report) {
  try {
    QList<OrderedJson> reports = queued();
    const QString id = sessionIdOf(report);
    // The replacement is appended at the end, so a conversation that reports again counts as the
    // newest when the list is cut.
    if (!id.isEmpty()) reports.removeIf([&id](const OrderedJson& queuedReport) { return sessionIdOf(queuedReport) == id; });
    reports.append(report);
    write(reports);
  } catch (...) {
    // A queue that cannot be written loses this report only.
  }
}

QCoro::Task<bool> PendingVoiceUsageStore::reportOrQueue(OrderedJson report) {
  std::exception_ptr failure;
  try {
    co_await post(report);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return true;
  // add swallows its own errors, so false means "not delivered" and does not promise that the
  // report was stored.
  add(report);
  AppErrors::breadcrumb(QStringLiteral("voice usage not delivered; queued for retry"), QStringLiteral("billing"),
                        QVariantMap{{QStringLiteral("sessionId"), sessionIdOf(report)},
                                    {QStringLiteral("error"), VoiceErrors::textOf(failure)}});
  co_return false;
}

QCoro::Task<> PendingVoiceUsageStore::flush() {
  const QList<OrderedJson> reports = queued();
  if (reports.isEmpty()) co_return;
  QList<OrderedJson> delivered;
  // Reports go out one after another, and a failed one does not stop those behind it.
  for (const OrderedJson& report : reports) {
    try {
      co_await post(report);
      delivered.append(report);
    } catch (...) {
      // It stays for the next flush.
    }
  }
  // What is queued now, less what went out: a report queued meanwhile stays.
  QList<OrderedJson> now = queued();
  for (const OrderedJson& sent : std::as_const(delivered)) {
    // The whole report is compared, not just its id: if newer counters for the same conversation
    // were queued during the posts, they differ and stay.
    const qsizetype at = now.indexOf(sent);
    if (at >= 0) now.removeAt(at);
  }
  try {
    write(now);
  } catch (...) {
    // Delivered reports that could not be taken out go again next time.
  }
}
