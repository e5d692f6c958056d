/*
 * Holds the state behind a product's detail page: the arguments the page was opened with, and what
 * load() fetches on top of them. load() asks for the catalog, the user's entitlements and the
 * product's AI models in turn, and emits changed() when it starts and when it ends. The getters
 * combine both sources, so they have an answer before loading and after a failed load. The title
 * and service key prefer the arguments, while the dates and the active state prefer the fetched
 * subscription.
 */
#include "features/products/presentation/controller/product_detail_controller.h"

#include "core/services/cameras/ai_models_service.h"
#include "core/shared/services/api/api_exceptions.h"
#include "l10n/keys/ext.h"
#include "l10n/keys/mcp.h"
#include "l10n/keys/products.h"

#include <QPointer>
#include <QVariantMap>

#include <exception>
#include <initializer_list>

namespace {

QString detailFailureText(const std::exception_ptr& failure) {
  try {
    // Throwing the stored exception again is how its type is found. The pointer must not be null,
    // which is why load() calls this only when a failure was caught.
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    // Nothing more is known of a failure that is no exception class.
    return AppLocalizations::of(nullptr).text(tx::mcpSrvUnknownError);
  }
}

// An absent count gives an empty text, while a count of 0 gives "0".
QString detailCount(const std::optional<qint64>& count) {
  return count ? ProductDetailController::formatInt(*count) : QString();
}

// The parts match anywhere in the key and case matters, so the caller passes a key in lower case.
bool detailHasAny(const QString& key, std::initializer_list<const char*> parts) {
  for (const char* part : parts)
    if (key.contains(QLatin1String(part))) return true;
  return false;
}

}  // namespace

ProductDetailArgs ProductDetailArgs::read(const QVariant& arguments) {
  ProductDetailArgs a;
  // Anything but a QVariantMap, an invalid variant included, leaves all fields at their defaults.
  if (arguments.typeId() != QMetaType::QVariantMap) return a;
  const QVariantMap map = arguments.toMap();
  auto text = [&map](const char* key, QString& into) {
    const auto it = map.constFind(QLatin1String(key));
    // Converts other types where Qt can, so a number 7 becomes "7". A missing key leaves the field
    // untouched.
    if (it != map.constEnd()) into = it->toString();
  };
  text("productId", a.productId);
  // "id" stands in only when "productId" is missing. If "productId" is there but empty, the id
  // stays empty and load() asks the server for nothing.
  if (!map.contains(QStringLiteral("productId"))) text("id", a.productId);
  text("title", a.title);
  text("serviceKey", a.serviceKey);
  text("subscriptionType", a.subscriptionType);
  text("startDate", a.startDate);
  text("endDate", a.endDate);
  // Only a real bool true counts as active: the text "true" or the number 1 gives false. Without
  // the key the default stays.
  if (const auto it = map.constFind(QStringLiteral("isActive")); it != map.constEnd())
    a.isActive = it->typeId() == QMetaType::Bool && it->toBool();
  return a;
}

ProductDetailController::ProductDetailController(const QVariant& arguments, QObject* parent)
    : QObject(parent), m_args(ProductDetailArgs::read(arguments)) {}

QCoro::Task<> ProductDetailController::load() {
  // The page can be closed while a request is pending, which may destroy the controller. After
  // each await the pointer is checked before any member is touched.
  QPointer<ProductDetailController> self(this);
  m_loading = true;
  m_error.reset();
  Q_EMIT changed();
  std::exception_ptr failure;
  const QString id = m_args.productId;
  // Without an id there is nothing to look up, so loading ends at once with no error and the
  // fetched fields stay as they were.
  if (!id.isEmpty()) {
    try {
      const QList<ProductWithPlansDto> catalog = co_await ProductsService::getCatalog();
      if (!self) co_return;
      // Cleared only once the new catalog is here, so a failed reload keeps the product shown
      // before. The first entry with the id wins, and none leaves it empty.
      m_product.reset();
      for (const ProductWithPlansDto& entry : catalog)
        if (entry.product.id == id) {
          m_product = entry;
          break;
        }
      const QList<UserEntitlement> entitlements = co_await ProductsService::getMyEntitlements();
      if (!self) co_return;
      // If this request or the next one fails, the product found above stays stored beside the
      // error.
      m_entitlement.reset();
      for (const UserEntitlement& e : entitlements)
        if (e.productId == id) {
          m_entitlement = e;
          break;
        }
      const QList<AiModelDto> models = co_await AiModelsService::listByProductId(id);
      if (!self) co_return;
      m_models = models;
    } catch (...) {
      // Shown in place of the panels below.
      failure = std::current_exception();
    }
    // An exception jumps over the checks inside the try block, so the controller has to be checked
    // once more before the error is stored.
    if (!self) co_return;
  }
  if (failure) m_error = detailFailureText(failure);
  m_loading = false;
  Q_EMIT changed();
}

QString ProductDetailController::title(const AppLocalizations& t) const {
  if (!m_args.title.isEmpty()) return m_args.title;
  if (m_product && !m_product->product.name.isEmpty()) return m_product->product.name;
  return t.text(tx::productsFallbackTitle);
}

QString ProductDetailController::serviceKey() const {
  if (!m_args.serviceKey.isEmpty()) return m_args.serviceKey;
  return m_product ? m_product->product.serviceKey : QString();
}

// Each date falls back on its own: a subscription with a start but no end gives its own start and
// the end from the arguments.
QString ProductDetailController::startDate() const {
  if (m_entitlement && m_entitlement->subscription && m_entitlement->subscription->startsAt)
    return *m_entitlement->subscription->startsAt;
  return m_args.startDate;
}

QString ProductDetailController::endDate() const {
  if (m_entitlement && m_entitlement->subscription && m_entitlement->subscription->expiresAt)
    return *m_entitlement->subscription->expiresAt;
  return m_args.endDate;
}

bool ProductDetailController::isActive() const {
  // A fetched subscription decides alone, so an inactive one overrides an isActive of true in the
  // arguments. An entitlement without a subscription doesn't count here.
  if (m_entitlement && m_entitlement->subscription) return m_entitlement->subscription->isActive;
  return m_args.isActive;
}

std::optional<QString> ProductDetailController::launchPath() const {
  // An inactive product has no path, even if its service key is known.
  if (!isActive()) return std::nullopt;
  return resolveLaunchPath(serviceKey());
}

QList<ProductTokenRow> ProductDetailController::tokenRows(const AppLocalizations& t) const {
  // Without token data there are no rows at all. With it there are always 19, where absent counts
  // have an empty value instead of being left out.
  if (!m_entitlement || !m_entitlement->tokens) return {};
  const UserEntitlementTokens& k = *m_entitlement->tokens;
  return {
      {t.text(tx::extProductsTokensGranted), formatInt(k.totalTokensGranted)},
      {t.text(tx::extProductsTokensUsed), formatInt(k.totalTokensUsed)},
      {t.text(tx::extProductsTokensRemainingLabel), formatInt(k.remainingTokens)},
      {t.text(tx::extProductsSentIncluded), detailCount(k.sentTokensIncluded)},
      {t.text(tx::extProductsReceivedIncluded), detailCount(k.receivedTokensIncluded)},
      {t.text(tx::extProductsSentUsed), detailCount(k.sentTokensUsed)},
      {t.text(tx::extProductsReceivedUsed), detailCount(k.receivedTokensUsed)},
      {t.text(tx::extProductsSentRemaining), detailCount(k.sentTokensRemaining)},
      {t.text(tx::extProductsReceivedRemaining), detailCount(k.receivedTokensRemaining)},
      {t.text(tx::extProductsPureSent), detailCount(k.pureSentTokenCount)},
      {t.text(tx::extProductsPureReceived), detailCount(k.pureReceivedTokenCount)},
      {t.text(tx::extProductsPureTotal), detailCount(k.pureTotalTokenCount)},
      {t.text(tx::extProductsChatPureSent), detailCount(k.chatRoomPureSentTokensUsed)},
      {t.text(tx::extProductsChatPureReceived), detailCount(k.chatRoomPureReceivedTokensUsed)},
      {t.text(tx::extProductsWholeSentUsed), detailCount(k.wholeSentTokensUsed)},
      {t.text(tx::extProductsWholeReceivedUsed), detailCount(k.wholeReceivedTokensUsed)},
      {t.text(tx::extProductsApiPromptUsed), detailCount(k.apiPromptTokenCount)},
      {t.text(tx::extProductsApiCompletionUsed), detailCount(k.apiCompletionTokenCount)},
      {t.text(tx::extProductsApiTotalUsed), detailCount(k.apiTotalTokenCount)},
  };
}

QString ProductDetailController::formatInt(qint64 value) {
  // The magnitude as unsigned, so the smallest value has one too.
  const bool negative = value < 0;
  // Unsigned subtraction wraps round, which gives the magnitude without the overflow that negating
  // the smallest qint64 would cause: -1500 gives 1500.
  const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
  const QString digits = QString::number(magnitude);
  QString out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // A comma goes in when the number of digits still to come is a multiple of three, but never in
    // front. 1234567 has 7 digits, so commas fall before index 1 (6 left) and index 4 (3 left):
    // 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.append(QLatin1Char(','));
    out.append(digits.at(i));
  }
  return negative ? QLatin1Char('-') + out : out;
}

std::optional<QString> ProductDetailController::resolveLaunchPath(const QString& serviceKey) {
  // The tests below run on the lower-case key and the first match wins, so their order matters.
  // "AI-Camera" holds both "ai" and "camera" and leads to the cameras page because that test comes
  // first.
  const QString key = serviceKey.toLower();
  if (key.contains(u"camera")) return QStringLiteral("/dashboard/cameras");
  if (detailHasAny(key, {"detector", "vision", "face"})) return QStringLiteral("/dashboard/ai-detector");
  if (key.contains(u"edge")) return QStringLiteral("/dashboard/edge-ai");
  if (detailHasAny(key, {"agent", "qov"})) return QStringLiteral("/dashboard/qov-agent");
  if (detailHasAny(key, {"call", "voip"})) return QStringLiteral("/dashboard/messages");
  if (detailHasAny(key, {"company", "business"})) return QStringLiteral("/dashboard/company");
  // "ai" is short enough to occur inside longer words, so it is tried after the more specific
  // parts. A key that matches nothing, such as an empty one, has no path.
  if (detailHasAny(key, {"ai", "chat", "assistant"})) return QStringLiteral("/dashboard/ai");
  return std::nullopt;
}
