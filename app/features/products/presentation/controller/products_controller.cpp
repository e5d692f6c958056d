/*
 * Loads the catalogue, entitlements and subscriptions into one snapshot and turns them into cards
 * for the products page. A load first shows what the user's cache holds, then asks the backend and
 * swaps the three lists together; changed() tells listeners to read the state again. Loads may
 * overlap, since a load suspends at several points, so a number taken at its start decides whether
 * it may still write. Cards are made afresh from the snapshot on request and hold copies, so they
 * outlive a later swap.
 */
#include "features/products/presentation/controller/products_controller.h"

#include "core/config/app_env.h"
#include "core/runtime/async.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/clock_text.h"
#include "features/billing/domain/subscription_text.h"
#include "l10n/keys/ext.h"
#include "l10n/keys/mcp.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace {

// Rethrowing is the way to reach the type behind an exception_ptr. Handlers are tried in order, so
// the most specific one stands first.
QString productsFailureText(const std::exception_ptr& failure) {
  try {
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

QCoro::Task<QString> productsUserId() {
  try {
    const AuthSession session = co_await AuthStorage::read();
    co_return session.userId.value_or(QString());
  } catch (...) {
    // An unreadable session is no user: nothing is cached and no subscriptions are asked for.
    co_return QString();
  }
}

// A start that does not read counts as midnight of 1 January 1970, local
// time, so it sorts after every dated one.
qint64 productsStartMs(const QString& text) {
  // A text without an offset is read as local time, so its place among texts that carry one
  // depends on the machine's time zone.
  const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
  if (parsed.isValid()) return parsed.toMSecsSinceEpoch();
  return QDateTime(QDate(1970, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
}

// Keys and dates read left to right inside a right-to-left text as well.
QString productsIsolated(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }

// Gives -1 for other schemes, which is also QUrl's value for "no port", so the comparison in
// normalizeMediaUrl then changes nothing.
int productsDefaultPort(const QString& scheme) {
  if (scheme == u"https") return 443;
  if (scheme == u"http") return 80;
  return -1;
}

}  // namespace

ProductsController::ProductsController(QObject* parent) : QObject(parent) {}

void ProductsController::show(ProductsSnapshot snapshot) {
  m_snapshot = std::move(snapshot);
  m_loading = false;
  m_error.reset();
  Q_EMIT changed();
}

// An empty restored list leaves the present one alone, so a partly filled cache entry cannot blank
// lists that an earlier load has already put on the page.
void ProductsController::applyRestored(const ProductsSnapshot& restored) {
  if (!restored.catalog.isEmpty()) m_snapshot.catalog = restored.catalog;
  if (!restored.entitlements.isEmpty()) m_snapshot.entitlements = restored.entitlements;
  if (!restored.subscriptions.isEmpty()) m_snapshot.subscriptions = restored.subscriptions;
}

QCoro::Task<> ProductsController::load() {
  QPointer<ProductsController> self(this);
  // A second load makes the running one stale: load 1 wakes with number 1 against m_loadNumber 2
  // and leaves without touching the lists, m_error or m_loading, which now belong to load 2. The
  // test follows each co_await, with self first because the controller may have been deleted
  // meanwhile and its members could not be read.
  const int number = ++m_loadNumber;
  m_loading = true;
  m_error.reset();
  Q_EMIT changed();

  const QString userId = co_await productsUserId();
  if (!self || number != m_loadNumber) co_return;
  const std::optional<ProductsSnapshot> restored = co_await ProductsCache::read(userId);
  if (!self || number != m_loadNumber) co_return;
  // m_loading stays true here: the lists are on show while the backend is still being asked.
  if (restored && !restored->isEmpty()) {
    applyRestored(*restored);
    Q_EMIT changed();
  }

  std::exception_ptr failure;
  try {
    // The answers gather in a local snapshot, so a failure in the second or third request leaves
    // the earlier lists whole instead of mixing a new catalogue with old entitlements.
    ProductsSnapshot answers;
    answers.catalog = co_await ProductsService::getCatalog();
    if (!self || number != m_loadNumber) co_return;
    answers.entitlements = co_await ProductsService::getMyEntitlements();
    if (!self || number != m_loadNumber) co_return;
    if (!userId.isEmpty()) {
      answers.subscriptions = co_await BillingService::listActive();
      if (!self || number != m_loadNumber) co_return;
    }
    m_snapshot = std::move(answers);
    // User and snapshot are passed as by-value parameters because the coroutine's frame keeps
    // those; captures would go with the temporary lambda at the end of this statement, while the
    // write is still waiting.
    if (!userId.isEmpty()) {
      // A failed write leaves the older entry; the page has its answers already.
      fireAndForget([](QString user, ProductsSnapshot snapshot) -> QCoro::Task<> {
        const bool stored = co_await ProductsCache::write(user, snapshot);
        Q_UNUSED(stored);
      }(userId, m_snapshot), QStringLiteral("products.cache"));
    }
  } catch (...) {
    // Shown as the page's error below, in place of the lists.
    failure = std::current_exception();
  }
  // A request that throws jumps over the check behind its co_await, so the test is needed once
  // more before any member is touched.
  if (!self || number != m_loadNumber) co_return;
  if (failure) m_error = productsFailureText(failure);
  m_loading = false;
  Q_EMIT changed();
}

// The pointer leads into m_snapshot.catalog and holds until the snapshot is next replaced, so
// don't keep it across a co_await or a show().
const ProductWithPlansDto* ProductsController::productFor(const QString& productId) const {
  for (const ProductWithPlansDto& entry : m_snapshot.catalog)
    if (entry.product.id == productId) return &entry;
  return nullptr;
}

std::optional<QString> ProductsController::pictureFor(const UserEntitlement& entitlement) const {
  const ProductWithPlansDto* entry = productFor(entitlement.productId);
  if (!entry) return std::nullopt;
  const QString address = entry->product.pictureUrl.value_or(QString());
  if (address.isEmpty()) return std::nullopt;
  return normalizeMediaUrl(address).value_or(address);
}

std::optional<QString> ProductsController::normalizeMediaUrl(const QString& url) {
  return normalizeMediaUrl(url, QUrl(AppEnv::apiBaseUrl()));
}

// Path and query stay as they are, and the endpoint's own path is ignored. For example, http on
// localhost:9000 with an https endpoint on host "api" that names no port becomes https on
// api:9000; if the endpoint names 8443, that port wins, and if it names 443, the port is left out
// as the default of https.
std::optional<QString> ProductsController::normalizeMediaUrl(const QString& url, const QUrl& endpoint) {
  const QString trimmed = url.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  QUrl parsed(trimmed, QUrl::StrictMode);
  // A relative path has no scheme and comes back here as trimmed text, as does one that strict
  // parsing rejects.
  if (!parsed.isValid() || parsed.scheme().isEmpty()) return trimmed;
  const QString host = parsed.host().toLower();
  if (host != u"localhost" && host != u"127.0.0.1") return trimmed;
  if (!endpoint.isValid() || endpoint.scheme().isEmpty() || endpoint.host().isEmpty()) return trimmed;
  const QString scheme = endpoint.scheme().toLower();
  int port = endpoint.port() >= 0 ? endpoint.port() : parsed.port();
  if (port == productsDefaultPort(scheme)) port = -1;
  parsed.setScheme(scheme);
  parsed.setHost(endpoint.host());
  parsed.setPort(port);
  return parsed.toString(QUrl::FullyEncoded);
}

QList<ProductCard> ProductsController::cards(const AppLocalizations& t) const {
  // Sorting works on a copy, so the snapshot keeps the backend's order; the stable sort keeps that
  // order among equal starts too.
  QList<UserEntitlement> sorted = m_snapshot.entitlements;
  std::stable_sort(sorted.begin(), sorted.end(), [](const UserEntitlement& a, const UserEntitlement& b) {
    return productsStartMs(a.startsAt) > productsStartMs(b.startsAt);
  });
  QList<ProductCard> out;
  QSet<QString> shown;
  const QString dot = QStringLiteral(" \u2022 ");
  for (const UserEntitlement& e : sorted) {
    if (e.productId.isEmpty()) continue;
    // The set is filled in this loop alone: it stops a subscription from repeating an
    // entitlement's product, but two entitlements of one product still give two cards, and so do
    // two subscriptions.
    shown.insert(e.productId);
    ProductCard card;
    card.kind = ProductCard::Kind::entitlement;
    card.productId = e.productId;
    const ProductWithPlansDto* entry = productFor(e.productId);
    if (!e.name.isEmpty()) card.title = e.name;
    else if (entry && !entry->product.name.isEmpty()) card.title = entry->product.name;
    else card.title = e.productId;
    // The service key names the product for the code, not for its owner.
    card.subtitle = t.text(tx::extProductsExpires, productsIsolated(ClockText::backendDay(e.expiresAt, QStringLiteral("-"))));
    if (e.tokens) card.subtitle += t.text(tx::extProductsTokensRemainingSuffix, e.tokens->remainingTokens);
    card.pictureUrl = pictureFor(e);
    // These keys are the arguments ProductDetailArgs is read from, so a renamed key has to change
    // on both sides. An entitlement without a subscription part is passed on as active.
    card.arguments = QVariantMap{{QStringLiteral("productId"), e.productId},
                                 {QStringLiteral("title"), card.title},
                                 {QStringLiteral("serviceKey"), e.serviceKey},
                                 {QStringLiteral("subscriptionType"), QStringLiteral("Subscription")},
                                 {QStringLiteral("startDate"), e.startsAt},
                                 {QStringLiteral("endDate"), e.expiresAt},
                                 {QStringLiteral("isActive"), e.subscription ? e.subscription->isActive : true}};
    out.append(card);
  }
  for (const Subscription& s : m_snapshot.subscriptions) {
    if (s.productId.isEmpty() || shown.contains(s.productId)) continue;
    ProductCard card;
    card.kind = ProductCard::Kind::subscription;
    card.productId = s.productId;
    const QString name = s.productName.value_or(QString());
    card.title = name.isEmpty() ? s.productId : name;
    card.subtitle = SubscriptionText::kind(t, s.subscriptionType) + dot + SubscriptionText::period(s.startDate, s.endDate);
    card.arguments = QVariantMap{{QStringLiteral("productId"), s.productId},
                                 {QStringLiteral("title"), card.title},
                                 {QStringLiteral("serviceKey"), QString()},
                                 {QStringLiteral("subscriptionType"), s.subscriptionType},
                                 {QStringLiteral("startDate"), s.startDate},
                                 {QStringLiteral("endDate"), s.endDate},
                                 {QStringLiteral("isActive"), s.isActive}};
    out.append(card);
  }
  return out;
}
