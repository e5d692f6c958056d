/*
 * Reads the managed credit balance, answers whether any cloud AI is usable, and writes counts as
 * text. The balance comes from the provider service first and from the platform second, both
 * turned into the same record. The probes give three answers, and the yes/no checks built on them
 * fold "could not tell" into no. The formatters share one process-wide cache without a lock, so
 * they belong on the UI thread.
 */
#include "core/services/ai_platform/ai_platform_credits_api.h"

#include "core/i18n/icu_locale.h"
#include "core/observability/app_errors.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/utils/ordered_json.h"

#include <QJsonObject>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

// Building an ICU formatter costs far more than using one (a page of plans
// writes a dozen counts): one per language and notation, kept for the
// process (UI thread).
const icu::number::LocalizedNumberFormatter& creditsFormatter(const QString& localeName, bool compact) {
  using namespace icu::number;
  static std::unordered_map<std::string, std::unique_ptr<LocalizedNumberFormatter>> kept;
  const std::string key = localeName.toStdString() + (compact ? "|compact" : "|grouped");
  if (auto it = kept.find(key); it != kept.end()) return *it->second;
  const icu::Locale locale = appIcuLocale(localeName, true);
  // ON_ALIGNED groups from 1,000 up even in languages that usually wait for five digits, such as
  // Spanish, where 1234 is written "1.234".
  auto formatter = std::make_unique<LocalizedNumberFormatter>(
      compact ? NumberFormatter::withLocale(locale).notation(Notation::compactShort())
              : NumberFormatter::withLocale(locale).grouping(UNUM_GROUPING_ON_ALIGNED));
  // Clearing comes before the insert, so the new formatter survives. With 65 kept, the next new
  // key empties the map and starts again at one. References returned earlier die here, so callers
  // must use theirs at once and not store it.
  if (kept.size() > 64) kept.clear();
  return *kept.emplace(key, std::move(formatter)).first->second;
}

QString creditsFormatWith(const QString& localeName, qint64 count, bool compact) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = creditsFormatter(localeName, compact).formatInt(count, status).toString(status);
  // One status runs through both ICU calls, so a failure in either ends here and the count is
  // still shown, with plain comma grouping.
  if (U_FAILURE(status)) return groupDigits(count);
  // The length is passed because ICU's buffer need not end in a null; QString copies the text
  // before the ICU string goes away.
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace

QCoro::Task<std::optional<AiPlatformCredits>> AiPlatformCreditsApi::getCredits() {
  try {
    const AiCredits credits = co_await AiProviderApi::getCredits();
    co_return AiPlatformCredits::fromLegacy(credits);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai_platform_credits_api.get_credits"));
  }
  // Reached only when the first read threw. A balance of zero from the first source is a valid
  // answer and does not lead here.
  try {
    const ApiResponse response = co_await ApiClient::request(QStringLiteral("/AiPlatform/credits"));
    co_return AiPlatformCredits::fromJson(response.data.value_or(QJsonObject()));
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("ai_platform_credits_api.get_credits"));
  }
  co_return std::nullopt;
}

QCoro::Task<AvailabilityProbe> AiCloudAvailability::probeByoCloudKey(ConfigFetch getConfig) {
  // An empty function means the real request; passing one replaces the source of the
  // configuration. probeManagedCredits works the same way.
  if (!getConfig) getConfig = [] { return AiProviderApi::getConfig(); };
  try {
    const AiProviderConfig config = co_await getConfig();
    co_return config.hasApiKey ? AvailabilityProbe::available : AvailabilityProbe::unavailable;
  } catch (const std::exception&) {
    co_return AvailabilityProbe::unchecked;
  }
}

QCoro::Task<AvailabilityProbe> AiCloudAvailability::probeManagedCredits(CreditsFetch getCredits) {
  if (!getCredits) getCredits = [] { return AiProviderApi::getCredits(); };
  try {
    const AiCredits credits = co_await getCredits();
    // A negative monthly total means unlimited and is tested first: total -1 with 0 remaining is
    // available, total 100 with 0 remaining is not.
    co_return credits.monthlyTotal < 0 || credits.totalRemaining > 0 ? AvailabilityProbe::available
                                                                     : AvailabilityProbe::unavailable;
  } catch (const std::exception&) {
    co_return AvailabilityProbe::unchecked;
  }
}

// Both unavailable and unchecked become false; callers that must tell a failed request from a
// missing key need the probe itself.
QCoro::Task<bool> AiCloudAvailability::hasByoCloudKey(ConfigFetch getConfig) {
  const AvailabilityProbe probe = co_await probeByoCloudKey(std::move(getConfig));
  co_return probe == AvailabilityProbe::available;
}

QCoro::Task<bool> AiCloudAvailability::hasManagedCredits(CreditsFetch getCredits) {
  const AvailabilityProbe probe = co_await probeManagedCredits(std::move(getCredits));
  co_return probe == AvailabilityProbe::available;
}

QCoro::Task<bool> AiCloudAvailability::hasCloud() {
  const bool ownKey = co_await hasByoCloudKey();
  if (ownKey) co_return true;
  // Asked only when no own key was found or the key check failed, which saves the request for
  // users with a key. Unlimited must be tested beside the total, because such a balance can carry
  // a total of 0.
  const std::optional<AiPlatformCredits> credits = co_await AiPlatformCreditsApi::getCredits();
  co_return credits && (credits->isUnlimited() || credits->totalAvailable > 0);
}

QString groupDigits(qint64 count) {
  // The magnitude as unsigned, so the most negative count has one too.
  const quint64 magnitude = count < 0 ? quint64(0) - quint64(count) : quint64(count);
  const QString digits = QString::number(magnitude);
  QString out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (count < 0) out += u'-';
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one before
    // index 1 (six left) and index 4 (three left). The test on i keeps 123456 from starting with a
    // comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += u',';
    out += digits[i];
  }
  return out;
}

QString formatCreditsCompact(const QString& localeName, qint64 count) {
  // Both signs are compared directly instead of taking an absolute value, which the most negative
  // count does not have.
  return creditsFormatWith(localeName, count, count >= 10000 || count <= -10000);
}

QString formatUsageCount(const QString& localeName, qint64 count) { return creditsFormatWith(localeName, count, false); }

