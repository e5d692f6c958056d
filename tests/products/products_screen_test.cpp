// The products page: the cache shown before the answers and replaced by
// them, an unreadable cache treated as none, what is asked without a user,
// the cards in their order with their texts, picture addresses and the
// pictures themselves, and the page offscreen.

#include "products_world.h"

#include "core/design_system/hv_surface.h"
#include "core/i18n/app_locale.h"
#include "core/i18n/locale_controller.h"
#include "core/shared/services/app_data_cache.h"
#include "core/shared/services/storage/preferences.h"
#include "features/products/presentation/controller/products_controller.h"
#include "features/products/presentation/screens/products_screens.h"
#include "features/products/presentation/widgets/product_net_image.h"
#include "l10n/keys/ext.h"

#include <QBuffer>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace {

class ProductsScreenTest : public ProductsWorld {
protected:
  void load(ProductsController& c) { runTask(c.load(), Millis(10000)); }
  const AppLocalizations& en() const { return AppLocalizations::of(nullptr); }

  std::optional<QJsonObject> cached(const QString& user = QStringLiteral("u1")) {
    // Two optionals are folded into one: the outer is empty when the task did not finish in time,
    // the inner when there is no readable entry. Callers see std::nullopt for both.
    return runTask(AppDataCache::instance().readJson(ProductsCache::keyFor(user)), Millis(5000)).value_or(std::nullopt);
  }
  void seedCache(const QJsonObject& entry) {
    // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper but not
    // the test that called it.
    ASSERT_TRUE(runTask(AppDataCache::instance().writeJson(ProductsCache::keyFor("u1"), entry), Millis(5000)).value_or(false));
  }
  static QJsonObject tokens(int remaining) { return {{"remainingTokens", remaining}}; }
  // The card tests compare with these exact dates and with the kind "Subscription" in their
  // translated forms, so a change here has to be carried over to the texts expected there.
  static Subscription subscription(const QString& productId, const QString& name) {
    Subscription s;
    s.productId = productId;
    s.productName = name;
    s.subscriptionType = QStringLiteral("Subscription");
    s.startDate = QStringLiteral("2026-01-01");
    s.endDate = QStringLiteral("2026-12-31");
    s.isActive = true;
    return s;
  }
};

TEST_F(ProductsScreenTest, CachedCardsShowAtOnceThenAFailedRequestTakesTheirPlace) {
  ProductsSnapshot earlier;
  earlier.entitlements.append(UserEntitlement::fromMap(entitlement("p1", "2026-01-01T00:00:00Z", tokens(3))));
  seedCache(ProductsCache::toJson(earlier));
  // The catalogue is the first request of a load, so its failure leaves the one entitlement from
  // the cache as the sole data the controller ever has.
  backend.on("GET", "/products", failure("catalogue is down"));

  ProductsController c;
  std::vector<std::pair<bool, qsizetype>> seen;  // loading, entitlements, at each change
  // Connected before the load starts, so that the very first change is recorded and the indexes
  // into seen hold.
  QObject::connect(&c, &ProductsController::changed, &c, [&] { seen.emplace_back(c.loading(), c.entitlements().size()); });
  load(c);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[1], (std::pair<bool, qsizetype>{true, 1}));  // the cache, before any answer
  ASSERT_TRUE(c.error());
  EXPECT_TRUE(c.error()->contains("catalogue is down")) << c.error()->toStdString();
  // The failure ends the sequence before the entitlements are asked, which also proves that the
  // one seen above came from the cache.
  EXPECT_EQ(requestsTo("/entitlements/me"), 0);

  // The page is given a controller that has already failed. Its cached entitlement would be enough
  // for a card, but the error takes precedence over it.
  auto* screen = new ProductsScreen(&c);
  show(screen);
  EXPECT_EQ(screen->shownState(), "error");
  EXPECT_FALSE(find<HvSurface>("products-card-p1"));
  // The cache is neither cleared nor rewritten by a failed load.
  EXPECT_EQ(cached(), ProductsCache::toJson(earlier));
}

TEST_F(ProductsScreenTest, AnUnreadableCacheCountsAsNoneAndIsReplaced) {
  const QJsonObject good = QJsonObject{{"product", product("p1", "k", "Good")}};
  // One wrong value spoils an entry. In the first three a readable value sits beside the fault,
  // such as the entitlement p9 or the product "Good", and none of it may turn up in the result.
  const std::vector<std::pair<const char*, QJsonObject>> entries = {
      {"catalog not a list", QJsonObject{{"catalog", "x"}, {"entitlements", QJsonArray{entitlement("p9", "")}}}},
      {"product not an object", QJsonObject{{"catalog", QJsonArray{QJsonObject{{"product", 5}}, good}}}},
      {"plan price not whole", QJsonObject{{"catalog", QJsonArray{QJsonObject{
                                   {"product", product("p1", "k", "Good")},
                                   {"plans", QJsonArray{QJsonObject{{"priceMinor", "a lot"}}}}}}}}},
      {"subscriptions an object", QJsonObject{{"subscriptions", QJsonObject{}}}},
  };
  // The id p2 and the name "Fresh" occur in none of the seeded entries, so finding them means the
  // data came from the backend.
  serve({QJsonObject{{"product", product("p2", "camera", "Fresh")}}},
        {entitlement("p2", "2026-02-01T00:00:00Z", tokens(2),
                     QJsonObject{{"startsAt", "2026-02-01"}, {"expiresAt", "2026-03-01"}, {"isActive", true}})});
  for (const auto& [what, entry] : entries) {
    // Seeded anew in each round, because the load of the round before has replaced the entry with
    // a good one.
    seedCache(entry);
    ProductsController c;
    load(c);
    EXPECT_FALSE(c.error()) << what;
    ASSERT_EQ(c.entitlements().size(), 1) << what;
    EXPECT_EQ(c.entitlements().first().productId, "p2") << what;
    ASSERT_TRUE(driveUntil([this] { return cached() && cached()->value("catalog").toArray().size() == 1; })) << what;
    const QJsonObject rewritten = *cached();
    EXPECT_EQ(rewritten.value("catalog")[0]["product"]["name"], "Fresh") << what;
    // The list of subscriptions is built from the subscription part inside the served entitlement;
    // there is no separate answer for it.
    EXPECT_EQ(rewritten.value("subscriptions").toArray().size(), 1) << what;
  }

  // Text that is not JSON at all.
  const QString full = runTask(AppDataCache::instance().fullKey(ProductsCache::keyFor("u1"))).value_or(QString());
  // writeJson takes an object and cannot store broken text, so it is put straight into the
  // preferences, under the full key the cache itself would use for this user.
  Preferences::instance().setString(full, QStringLiteral("{not json"));
  ProductsController c;
  load(c);
  EXPECT_FALSE(c.error());
  EXPECT_EQ(c.entitlements().size(), 1);
  // The broken text reads as no entry, so a value here means that the load has written a new one
  // over it.
  ASSERT_TRUE(driveUntil([this] { return cached().has_value(); }));
}

TEST_F(ProductsScreenTest, WithoutAUserNothingIsCachedAndNoSubscriptionsAreAsked) {
  signIn(QString());
  // The entitlement has an active subscription part, so a list of subscriptions would not be empty
  // if it were asked for. That makes the empty list below meaningful.
  serve({}, {entitlement("p1", "", QJsonValue(), QJsonObject{{"isActive", true}})});
  backend.clearLog();
  ProductsController c;
  load(c);
  EXPECT_FALSE(c.error());
  EXPECT_EQ(c.entitlements().size(), 1);
  EXPECT_TRUE(c.subscriptions().isEmpty());
  // The subscriptions would be read from a second entitlements request.
  EXPECT_EQ(requestsTo("/entitlements/me"), 1);
  EXPECT_EQ(requestsTo("/products"), 1);
  settle();
  // Without a user there is no single key to look under, so the whole cache is searched for a
  // products entry. The settle before it gives a late write the chance to show up.
  EXPECT_TRUE(Preferences::instance().keysWithPrefix(QString::fromLatin1(AppDataCache::prefix)).filter("products:").isEmpty());
}

TEST_F(ProductsScreenTest, CardsNewestFirstOnePerProductWithTheirTexts) {
  ProductsSnapshot s;
  s.catalog.append(ProductWithPlansDto::fromMap(QJsonObject{{"product", product("p2", "k", "Catalogue name")}}));
  // Neither its start nor its expiry can be read as a date. It must still get a card, placed after
  // the dated entitlements, with "-" where the expiry would be.
  QJsonObject undated = entitlement("p0", "not a date", tokens(1));
  undated.insert("expiresAt", "");
  undated.insert("serviceKey", "storage");
  // Given out of order on purpose of the sort: undated, January, September and March. The
  // September one is the newest but has no product id, so it gets no card. The offset counts too:
  // midnight on 1 March at +01:00 is 23:00 UTC on 28 February, still later than p1.
  s.entitlements = {UserEntitlement::fromMap(undated),
                    UserEntitlement::fromMap(entitlement("p1", "2026-01-01T00:00:00Z", tokens(2))),
                    UserEntitlement::fromMap(entitlement("", "2026-09-01T00:00:00Z")),
                    UserEntitlement::fromMap(entitlement("p2", "2026-03-01T00:00:00+01:00"))};
  // p1 already has a card from its entitlement, so its subscription adds none, and the one without
  // a product id is dropped. That leaves p3, whose empty name is replaced by its id.
  s.subscriptions = {subscription("p1", "Same product"), subscription("p3", ""), subscription("", "No product")};
  ProductsController c;
  c.show(s);
  // The locale belongs to a controller shared by the whole process, so it is set just for making
  // the cards and put back before the checks.
  runTask(LocaleController::instance().setLocale(AppLocale(QStringLiteral("en"))));
  const QList<ProductCard> cards = c.cards(en());
  runTask(LocaleController::instance().setLocale(std::nullopt));
  QStringList ids;
  for (const ProductCard& card : cards) ids.append(card.productId);
  // The pieces that read left to right are isolated; compared without the marks.
  const auto plain = [](QString text) { return text.remove(QChar(0x2068)).remove(QChar(0x2069)); };
  // Entitlements come first, newest to oldest with the undated one last; the remaining
  // subscription follows them.
  EXPECT_EQ(ids, (QStringList{"p2", "p1", "p0", "p3"}));

  EXPECT_EQ(cards[0].title, "Catalogue name");  // no name of its own
  // The expiry is midnight in UTC, so its local day depends on the zone.
  const bool east = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime().date() == QDate(2027, 1, 1);
  // The day at that instant where the test runs: one hour east of UTC it is 1 January 2027, five
  // hours west it is still 31 December 2026.
  const QString expiry = east ? QStringLiteral("Jan 1, 2027") : QStringLiteral("Dec 31, 2026");
  // No service key: it names the product for the code, not for its owner.
  EXPECT_EQ(plain(cards[0].subtitle), "Expires " + expiry);  // no tokens part, no suffix
  // The count comes from the entitlement's own tokens. p2 was made without any, which is why the
  // card before this one ends after the date.
  EXPECT_EQ(plain(cards[1].subtitle), "Expires " + expiry + " \u2022 2 tokens remaining");
  // With neither a name of its own nor a catalogue entry, the product id serves as the title.
  EXPECT_EQ(cards[2].title, "p0");
  EXPECT_EQ(plain(cards[2].subtitle), "Expires - \u2022 1 token remaining");
  EXPECT_EQ(cards[3].kind, ProductCard::Kind::subscription);
  EXPECT_EQ(cards[3].title, "p3");
  // A date alone is that day wherever the reader is.
  EXPECT_EQ(plain(cards[3].subtitle), "Subscription \u2022 Jan 1, 2026 \u2192 Dec 31, 2026");

  // What the detail page is opened with. The dates are handed on as they were received, not in the
  // formatted form of the subtitle, and the title is the one on the card, here the id.
  EXPECT_EQ(cards[1].arguments, (QVariantMap{{"productId", "p1"}, {"title", "p1"}, {"serviceKey", "key_p1"},
                                             {"subscriptionType", "Subscription"},
                                             {"startDate", "2026-01-01T00:00:00Z"},
                                             {"endDate", "2027-01-01T00:00:00Z"}, {"isActive", true}}));
  // A subscription carries no service key, so the detail page receives an empty one and has to
  // take the key from the catalogue if it is to offer a launch.
  EXPECT_EQ(cards[3].arguments.value("serviceKey"), "");
}

TEST_F(ProductsScreenTest, DaysAreTheReadersInEachLanguage) {
  // Midday in UTC: the same local day in every zone a reader is likely in.
  QJsonObject e = entitlement("p1", "2026-01-01T00:00:00Z");
  // With a fraction of a second, a form the other dates in these tests do not have; it must be
  // read as well as the plain one.
  e.insert("expiresAt", "2027-01-28T12:04:45.141Z");
  // A real key that must not reach the card's text; the loop below looks for it in both lines.
  e.insert("serviceKey", "camera_ai");
  ProductsSnapshot s;
  s.entitlements = {UserEntitlement::fromMap(e)};
  s.subscriptions = {subscription("p3", "Storage")};
  ProductsController c;
  c.show(s);
  struct Case {
    const char* language;
    QString expiry;  // the day as its reader writes it
    QString period;  // the subscription's kind in the reader's words, then its days
  };
  const std::vector<Case> cases = {
      {"en", "Jan 28, 2027", "Subscription \u2022 Jan 1, 2026 \u2192 Dec 31, 2026"},
      {"de", "28.01.2027", "Abonnement \u2022 01.01.2026 \u2192 31.12.2026"},
      // Persian digits, in the Gregorian calendar of the app's other dates;
      // the arrow points from the first day to the last, right to left.
      {"fa", "\u06F2\u06F8 \u0698\u0627\u0646\u0648\u06CC\u0647 \u06F2\u06F0\u06F2\u06F7",
       "\u0627\u0634\u062A\u0631\u0627\u06A9 \u2022 \u06F1 \u0698\u0627\u0646\u0648\u06CC\u0647 \u06F2\u06F0\u06F2\u06F6 \u2190 "
       "\u06F3\u06F1 \u062F\u0633\u0627\u0645\u0628\u0631 \u06F2\u06F0\u06F2\u06F6"},
  };
  const auto plain = [](QString text) { return text.remove(QChar(0x2068)).remove(QChar(0x2069)); };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.language);
    const AppLocale locale{QString::fromLatin1(k.language)};
    // Both are switched for each language: the shared locale here and the set of strings passed to
    // cards below. They have to agree, or words and dates could come out in different languages.
    runTask(LocaleController::instance().setLocale(locale));
    const std::unique_ptr<AppLocalizations> t = lookupAppLocalizations(locale);
    const QList<ProductCard> cards = c.cards(*t);
    // The entitlement's card comes first and the subscription's second; the lines below rely on
    // this order.
    ASSERT_EQ(cards.size(), 2);
    const QString expiry = plain(cards[0].subtitle);
    const QString period = plain(cards[1].subtitle);
    // The words around the expiry differ by language, so just the date is looked for; the period
    // line is known in full and compared as a whole.
    EXPECT_TRUE(expiry.contains(k.expiry)) << expiry.toStdString();
    EXPECT_EQ(period, k.period);
    for (const QString& line : {expiry, period}) {
      // Here \d stands for ASCII digits, so this catches a stored date such as 2027-01-28 that
      // reached the card without being formatted.
      EXPECT_FALSE(line.contains(QRegularExpression(QStringLiteral("\\d{4}-\\d{2}-\\d{2}")))) << line.toStdString();
      EXPECT_FALSE(line.contains(QStringLiteral("camera_ai"))) << line.toStdString();
      // The language is a plain char pointer; through string_view the text is compared and not the
      // address.
      if (k.language == std::string_view("fa")) {
        // The class [0-9] does not cover the Persian digits U+06F0 to U+06F9, so a correct line
        // passes and a single Latin digit fails.
        EXPECT_FALSE(line.contains(QRegularExpression(QStringLiteral("[0-9]")))) << line.toStdString();
      }
    }
  }
  runTask(LocaleController::instance().setLocale(std::nullopt));
}

TEST_F(ProductsScreenTest, RemainingTokensTakeTheLanguagesPluralForm) {
  const std::unique_ptr<AppLocalizations> ar = lookupAppLocalizations(AppLocale("ar"));
  const std::unique_ptr<AppLocalizations> de = lookupAppLocalizations(AppLocale("de"));
  std::set<QString> arabic;
  // These counts fall into six different plural categories of Arabic: 3 is few, 11 is many and 100
  // is back to the general form. The set keeps equal texts once, so its size is the number of
  // distinct forms.
  for (int n : {0, 1, 2, 3, 11, 100}) arabic.insert(ar->text(tx::extProductsTokensRemainingSuffix, n));
  EXPECT_EQ(arabic.size(), 6u);  // zero, one, two, few, many and other all differ
  EXPECT_TRUE(ar->text(tx::extProductsTokensRemainingSuffix, 3).contains(QStringLiteral("رموز")));
  // The separator belongs to the translated text, because the suffix is put straight after the
  // expiry on a card. Moving it into the code that joins them would double it.
  EXPECT_EQ(de->text(tx::extProductsTokensRemainingSuffix, 1), " \u2022 1 Token übrig");
  // Counts are grouped as the reader groups them.
  EXPECT_EQ(de->text(tx::extProductsTokensRemainingSuffix, 49999), " \u2022 49.999 Tokens übrig");
  EXPECT_EQ(en().text(tx::extProductsTokensRemainingSuffix, 49999), " \u2022 49,999 tokens remaining");
  EXPECT_EQ(en().text(tx::extProductsTokensRemainingSuffix, 1), " \u2022 1 token remaining");
}

TEST(ProductMediaUrl, LoopbackAddressesMoveToTheEndpoint) {
  const QUrl withPort(QStringLiteral("https://api.halvix.test:8443/api"));
  const QUrl noPort(QStringLiteral("https://api.halvix.test/api"));
  struct Case {
    const char* in;
    QUrl endpoint;
    std::optional<QString> out;
  };
  // A loopback address takes the endpoint's scheme and host. The port is the endpoint's when it
  // has one, so 5000 becomes 8443; otherwise the address keeps its own, so 5000 stays, except that
  // 443 is dropped as the default of https. The host is compared without regard to case. Other
  // hosts keep their port and path, and blank text gives no address at all.
  const std::vector<Case> cases = {
      {"  ", noPort, std::nullopt},
      {"http://localhost:5000/media/a.png?x=1", noPort, QStringLiteral("https://api.halvix.test:5000/media/a.png?x=1")},
      {"http://127.0.0.1:5000/a.png", withPort, QStringLiteral("https://api.halvix.test:8443/a.png")},
      {"http://LOCALHOST:443/a.png", noPort, QStringLiteral("https://api.halvix.test/a.png")},  // the new scheme's default
      {"https://cdn.halvix.test:9000/a.png", noPort, QStringLiteral("https://cdn.halvix.test:9000/a.png")},
      {" /media/a.png ", noPort, QStringLiteral("/media/a.png")},  // no scheme: as trimmed
      {"http://local host/a", noPort, QStringLiteral("http://local host/a")},  // not an address
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProductsController::normalizeMediaUrl(QString::fromLatin1(c.in), c.endpoint), c.out) << c.in;
}

TEST_F(ProductsScreenTest, PicturesByKindWithTheFallbackUntilShownAndWhenRefused) {
  // The kind is decided by the end of the path, in either case. A query after it does not hide it,
  // and ".svg" inside a query does not count.
  EXPECT_TRUE(ProductNetImage::isSvgAddress("https://h/p/PIC.SVG?x=1"));
  EXPECT_FALSE(ProductNetImage::isSvgAddress("https://h/p/pic.png?f=.svg"));

  // A small PNG made in memory by a lambda that is called on the spot, so the test needs no
  // picture file.
  backend.on("GET", "/pic/a.png", FakeReply::raw(200, [] {
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
  }(), "image/png"));
  backend.on("GET", "/pic/b.SVG", FakeReply::raw(200, "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 8 4'/>",
                                                  "image/svg+xml"));
  // Named and typed as SVG but with content that is not, so the failure has to come from reading
  // the picture and not from the request.
  backend.on("GET", "/pic/broken.svg", FakeReply::raw(200, "not a picture", "image/svg+xml"));
  struct Case {
    QString url;
    bool svg;
    ProductNetImage::State state;
  };
  // The kind and the outcome are independent: the last two addresses count as SVG by their ending,
  // yet fail because of their scheme. Port 1 stands for a server that refuses the connection.
  const std::vector<Case> cases = {
      {backend.url("/pic/a.png").toString(), false, ProductNetImage::State::shown},
      {backend.url("/pic/b.SVG?v=2").toString(), true, ProductNetImage::State::shown},
      {backend.url("/pic/broken.svg").toString(), true, ProductNetImage::State::failed},
      {backend.url("/pic/missing.png").toString(), false, ProductNetImage::State::failed},
      {"http://127.0.0.1:1/pic/a.png", false, ProductNetImage::State::failed},
      {"file:///etc/hostname.svg", true, ProductNetImage::State::failed},
      {"qrc:/halvix/assets/icons/wallet.svg", true, ProductNetImage::State::failed},
  };
  for (const Case& c : cases) {
    auto* fallback = new QLabel("fallback");
    std::unique_ptr<ProductNetImage> image(productNetImage(c.url, fallback, Qt::KeepAspectRatioByExpanding, 32, 32));
    image->show();
    EXPECT_EQ(image->isSvg(), c.svg) << c.url.toStdString();
    // Checked before the event loop turns, so a picture that will load is still showing its
    // fallback, as is one that will fail.
    EXPECT_TRUE(image->showsFallback()) << "while loading " << c.url.toStdString();
    ASSERT_TRUE(driveUntil([&] { return image->state() != ProductNetImage::State::loading; })) << c.url.toStdString();
    EXPECT_EQ(image->state(), c.state) << c.url.toStdString();
    EXPECT_EQ(fallback->isVisible(), c.state != ProductNetImage::State::shown) << c.url.toStdString();
    // The size asked for holds whatever the outcome; the 8 by 4 picture does not shrink it, nor
    // does the fallback's text stretch it.
    EXPECT_EQ(image->size(), QSize(32, 32));
  }
  // Nothing was asked for the addresses that are not https.
  for (const RecordedRequest& r : backend.requests()) EXPECT_FALSE(r.path.contains("hostname")) << r.path.toStdString();
}

TEST_F(ProductsScreenTest, ThePageListsTheCardsAndOpensTheDetail) {
  backend.on("GET", "/pic/cam.svg",
             FakeReply::raw(200,
                            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32'><circle cx='16' cy='16' r='16' "
                            "fill='#0F766E'/></svg>",
                            "image/svg+xml"));
  // Port and path stay the backend's own; just the host becomes localhost, one of the names that
  // normalizeMediaUrl moves to the endpoint.
  QUrl local = backend.url("/pic/cam.svg");
  local.setHost("localhost");
  serve({QJsonObject{{"product", product("p1", "camera_ai", "Camera AI", local.toString())}},
         QJsonObject{{"product", product("p2", "ai_assistant", "Home Assistant Plus")}}},
        {entitlement("p1", "2026-05-02T00:00:00Z", tokens(48750),
                     QJsonObject{{"startsAt", "2026-05-02"}, {"expiresAt", "2026-06-02"}, {"isActive", true}}),
         entitlement("p2", "2026-04-01T00:00:00Z", tokens(1))});
  auto* screen = new ProductsScreen;
  show(screen);
  // Read straight after showing, before the answers have been handled; waiting first would miss
  // this state.
  EXPECT_EQ(screen->shownState(), "loading");
  ASSERT_TRUE(driveUntil([screen] { return !screen->controller()->loading(); }));
  settle();
  EXPECT_EQ(screen->shownState(), "content");
  auto* first = find<HvSurface>("products-card-p1");
  ASSERT_TRUE(first);
  EXPECT_TRUE(find<HvSurface>("products-card-p2"));
  EXPECT_TRUE(find<QWidget>("products-coming-soon"));
  // The loopback picture address was moved to the endpoint and fetched from there.
  auto* picture = first->findChild<ProductNetImage*>();
  ASSERT_TRUE(picture);
  EXPECT_TRUE(picture->url().startsWith(backend.baseUrl().toString())) << picture->url().toStdString();
  // The card is there before its picture, which is fetched separately, so the capture below waits
  // for it.
  ASSERT_TRUE(driveUntil([picture] { return picture->state() == ProductNetImage::State::shown; }));
  settle();
  shoot("products_list");

  // Opens the card through its accessibility action, with no mouse position involved.
  first->accessibleActivate();
  EXPECT_EQ(navigator.pushed, QStringList{"/dashboard/product"});

  // The next visit starts from the cache written after the answers.
  ASSERT_TRUE(driveUntil([this] { return cached().has_value(); }));
  EXPECT_EQ(cached()->value("entitlements").toArray().size(), 2);
}

TEST_F(ProductsScreenTest, ALongListShowsItsFirstScreenAndMakesTheRestAsItScrolls) {
  QJsonArray catalog, held;
  constexpr int count = 60;
  for (int i = 0; i < count; ++i) {
    // Padded to two digits, so 7 gives p07 and names sort like numbers. The dates below run the
    // other way: p00 is 60 days after 1 January 2026 and p59 one day after, which makes the order
    // on the page p00 to p59.
    const QString id = QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
    catalog.append(QJsonObject{{"product", product(id, "key_" + id, "Product " + id)}});
    // Newest first: p00 is the newest.
    held.append(entitlement(id, QDateTime(QDate(2026, 1, 1), QTime(), Qt::UTC).addDays(count - i).toString(Qt::ISODate)));
  }
  serve(catalog, held);
  auto* screen = new ProductsScreen;
  show(screen, QSize(900, 900));
  ASSERT_TRUE(driveUntil([screen] { return !screen->controller()->loading(); }));
  settle();
  // Counts the cards that exist as widgets at the moment of the call, told apart from other
  // surfaces by their object name; it has to be called again after each scroll.
  const auto cards = [this] {
    QList<HvSurface*> made;
    for (HvSurface* s : page->findChildren<HvSurface*>())
      if (s->objectName().startsWith("products-card-")) made.append(s);
    return made;
  };
  const qsizetype first = cards().size();
  EXPECT_GT(first, 10);  // the window's height of them, and more
  // Fewer than 60 shows that the rest has not been made yet. Without this check a page that makes
  // all its cards at once would pass the test.
  EXPECT_LT(first, count);

  auto* scroll = page->findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  // Reaching the end makes more cards, which moves the end further down, so the maximum is read
  // again in each round. The limit of 60 rounds is enough at one new card per round and stops the
  // loop if none are added.
  for (int round = 0; round < count && cards().size() < count; ++round) {
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
  }
  const QList<HvSurface*> all = cards();
  ASSERT_EQ(all.size(), count);
  // In their order down the page, each after the one before in the Tab order,
  // with the coming-soon panel still below the last of them.
  QWidget* list = scroll->widget();
  // Measured against the scrolled content and not the window, so the positions do not depend on
  // how far the page is scrolled.
  const auto top = [list](QWidget* w) { return w->mapTo(list, QPoint(0, 0)).y(); };
  for (int i = 0; i < count; ++i) {
    auto* card = find<HvSurface>(QStringLiteral("products-card-p%1").arg(i, 2, 10, QLatin1Char('0')));
    ASSERT_TRUE(card) << i;
    if (i == 0) continue;
    auto* before = find<HvSurface>(QStringLiteral("products-card-p%1").arg(i - 1, 2, 10, QLatin1Char('0')));
    EXPECT_GT(top(card), top(before)) << i;
    // Walks past widgets that Tab does not stop at, such as labels, so the check is that no other
    // Tab stop lies between two neighbouring cards. Cards made later must therefore be linked in
    // after the earlier ones.
    QWidget* next = before->nextInFocusChain();
    while (next && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    EXPECT_EQ(next, card) << i;
  }
  EXPECT_GT(top(find<QWidget>("products-coming-soon")), top(all.last()));
}

TEST_F(ProductsScreenTest, TheBuyPageShowsOnlyTheComingSoonPanel) {
  show(new BuyProductsScreen);
  EXPECT_TRUE(find<QWidget>("products-coming-soon"));
  bool saysSoon = false;
  for (QLabel* l : page->findChildren<QLabel*>()) saysSoon = saysSoon || l->text() == "Coming soon";
  EXPECT_TRUE(saysSoon);
  // The page must not load the catalogue, although it belongs to the same feature as the list that
  // does.
  EXPECT_EQ(requestsTo("/products"), 0);

  // Made again in the new language, once.
  setLook(HalvixThemeMode::dark, "de");
  // Collects the visible titles in both languages. An English one left over or a second German
  // panel would make the list differ from the single title expected.
  QStringList titles;
  for (QLabel* l : page->findChildren<QLabel*>())
    if (l->isVisibleTo(page.get()) && (l->text() == "Coming soon" || l->text() == QStringLiteral("Demnächst verfügbar"))) titles.append(l->text());
  EXPECT_EQ(titles, QStringList{QStringLiteral("Demnächst verfügbar")});
}

}  // namespace
