// A product's page: what it is opened with, what it asks the backend for
// and in which order, which loaded values win over the arguments, the
// launch target of a service key, the token rows and the page offscreen.

#include "products_world.h"

#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/runtime/async.h"
#include "features/products/presentation/controller/product_detail_controller.h"
#include "features/products/presentation/screens/my_product_screen.h"
#include "features/products/presentation/screens/product_detail_screen.h"
#include "features/products/presentation/widgets/product_net_image.h"
#include "l10n/app_localizations.h"
#include "shell/navigation/app_route_table.h"

#include <QLabel>

#include <limits>

namespace {

class ProductDetailTest : public ProductsWorld {
protected:
  void load(ProductDetailController& c) { runTask(c.load(), Millis(10000)); }
  const AppLocalizations& en() const { return AppLocalizations::of(nullptr); }
  // "Given" and "arg-end" differ from the titles and dates the backend serves in these tests, so a
  // check can tell which source won.
  static QVariantMap args(const QString& key, bool active = true) {
    return {{"productId", "p1"}, {"title", "Given"}, {"serviceKey", key}, {"endDate", "arg-end"}, {"isActive", active}};
  }
};

TEST(ProductLaunchPath, FirstMatchingTestInOrderWins) {
  // Keys match by a part of their text and without regard to case: "EDGE" finds the edge page and
  // "mail" the assistant's. Several keys fit more than one test, so reordering the tests in
  // resolveLaunchPath changes results: "Camera AI" would go to /dashboard/ai if "ai" were tried
  // first.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Camera AI", "/dashboard/cameras"},  // "camera" comes before the "ai" test
      {"Face-ID", "/dashboard/ai-detector"},
      {"vision_pro", "/dashboard/ai-detector"},
      {"EDGE", "/dashboard/edge-ai"},
      {"qov", "/dashboard/qov-agent"},
      {"voip_line", "/dashboard/messages"},
      {"business_suite", "/dashboard/company"},
      {"mail", "/dashboard/ai"},  // contains "ai"
      {"assistant", "/dashboard/ai"},
      {"storage", nullptr},
      {"", nullptr},
  };
  for (const auto& [key, path] : cases) {
    const std::optional<QString> got = ProductDetailController::resolveLaunchPath(QString::fromUtf8(key));
    // A null path in the table stands for a key without a launch target, where an empty optional
    // is expected and not an empty string.
    if (path) EXPECT_EQ(got, QString::fromLatin1(path)) << key;
    else EXPECT_FALSE(got) << key;
  }
}

TEST(ProductFormatInt, GroupsOfThreeFromTheRight) {
  // The sign does not count as a digit: -100 stays "-100" and does not become "-,100". The
  // smallest qint64 is here because its positive counterpart does not fit the type, so code that
  // negates the value before grouping would overflow.
  const std::vector<std::pair<qint64, const char*>> cases = {
      {0, "0"},          {100, "100"},         {999, "999"},
      {1000, "1,000"},   {1234567, "1,234,567"}, {-100, "-100"},
      {-1234, "-1,234"}, {std::numeric_limits<qint64>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(ProductDetailController::formatInt(value), text) << value;
}

TEST_F(ProductDetailTest, ArgumentsReadAsTextWithIdStandingInAndTheRoutesIdAlone) {
  // Numbers are taken as text, and "id" is used as no "productId" is present. The flag is
  // stricter: the text "true" does not count as true.
  const ProductDetailArgs a = ProductDetailArgs::read(QVariantMap{{"id", 42}, {"isActive", "true"}, {"startDate", 7}});
  EXPECT_EQ(a.productId, "42");
  EXPECT_EQ(a.startDate, "7");
  EXPECT_FALSE(a.isActive);  // present, but not the boolean true
  // With both keys present "productId" wins. Arguments that are a bare string and not a map give
  // an empty id, with no attempt to take the string as the id.
  EXPECT_EQ(ProductDetailArgs::read(QVariantMap{{"productId", "p"}, {"id", "q"}}).productId, "p");
  EXPECT_EQ(ProductDetailArgs::read(QStringLiteral("p1")).productId, "");

  // The route is opened without arguments, so the "p9" read back below can come from the path
  // alone.
  const std::optional<RouteTarget> target = AppRouteTable::generate(RouteSettings{"/dashboard/products/p9", {}});
  ASSERT_TRUE(target);
  EXPECT_EQ(target->screen, "ProductDetailScreen");
  EXPECT_EQ(ProductDetailArgs::read(target->settings.arguments).productId, "p9");
}

TEST_F(ProductDetailTest, NoArgumentsShowsTheDefaultsAndAsksNothing) {
  // Drops what the set-up asked, so that the empty log at the end speaks for the controller alone.
  backend.clearLog();
  // With no product id the load ends at once, without a request and without an error. A missing
  // active flag counts as active here, whereas one present with the wrong type counts as inactive.
  ProductDetailController c(QVariant{});
  load(c);
  EXPECT_FALSE(c.loading());
  EXPECT_FALSE(c.error());
  EXPECT_EQ(c.title(en()), "Subscription");
  EXPECT_TRUE(c.isActive());
  EXPECT_EQ(c.args().subscriptionType, "Subscription");
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(ProductDetailTest, LoadsCatalogueEntitlementAndModelsInTurn) {
  // p0 comes first in the catalogue, so the product has to be found by its id; taking the first
  // entry would give the title "Other" and the key "other".
  serve({QJsonObject{{"product", product("p0", "other", "Other")}},
         QJsonObject{{"product", product("p1", "camera_ai", "Camera AI")}}},
        {entitlement("p1", "2026-01-01T00:00:00Z", QJsonObject{{"remainingTokens", 5}},
                     QJsonObject{{"startsAt", "sub-start"}, {"expiresAt", "sub-end"}, {"isActive", true}})});
  backend.on("GET", "/ai-models/by-product",
             ok(QJsonArray{QJsonObject{{"modelName", "Gate watch"}, {"version", "1.0"}, {"modelType", "object"}}}));
  backend.clearLog();
  // No title and no service key are passed, which leaves the catalogue as their source. Both dates
  // are passed, so that they can be seen to lose against the subscription part.
  ProductDetailController c(QVariantMap{{"productId", "p1"}, {"endDate", "arg-end"}, {"startDate", "arg-start"}});
  load(c);
  ASSERT_FALSE(c.error()) << c.error()->toStdString();
  QStringList order;
  for (const RecordedRequest& r : backend.requests()) order.append(r.path);
  // Position of the first request whose path ends with the given text, or -1 when there was none.
  // "/ai-models/by-product" does not end with "/products", so the tails cannot be mistaken for one
  // another.
  const auto at = [&order](const char* tail) {
    for (qsizetype i = 0; i < order.size(); ++i)
      if (order.at(i).endsWith(QLatin1String(tail))) return i;
    return qsizetype(-1);
  };
  // A path that was not asked gives -1, which would pass as the smaller side of the comparisons
  // below; the count is therefore checked as well.
  EXPECT_EQ(order.size(), 3) << order.join(' ').toStdString();
  EXPECT_LT(at("/products"), at("/entitlements/me"));
  EXPECT_LT(at("/entitlements/me"), at("/ai-models/by-product"));
  EXPECT_EQ(backend.requestsTo("/ai-models/by-product").last().query.queryItemValue("productId"), "p1");

  EXPECT_EQ(c.title(en()), "Camera AI");  // the catalogue's name, no title given
  EXPECT_EQ(c.serviceKey(), "camera_ai");
  // Three dates compete: the entitlement's 2026-01-01, the argument "arg-start" and the
  // subscription part's "sub-start". The last one is shown.
  EXPECT_EQ(c.startDate(), "sub-start");
  EXPECT_EQ(c.endDate(), "sub-end");  // the subscription part's end over the argument
  EXPECT_EQ(c.launchPath(), "/dashboard/cameras");
  ASSERT_EQ(c.models().size(), 1);
}

TEST_F(ProductDetailTest, WithoutSubscriptionPartTheArgumentsHoldAndInactiveHasNoLaunch) {
  // An empty catalogue and an entitlement with neither tokens nor a subscription part: title, key
  // and end date can come from the arguments alone.
  serve({}, {entitlement("p1", "", QJsonValue(), QJsonValue())});
  backend.on("GET", "/ai-models/by-product", ok(QJsonArray{}));
  ProductDetailController kept(args("camera_ai"));
  load(kept);
  EXPECT_EQ(kept.endDate(), "arg-end");
  EXPECT_EQ(kept.title(en()), "Given");
  EXPECT_EQ(kept.launchPath(), "/dashboard/cameras");

  // Same key and same answers as before, with just the flag changed, so the missing launch path is
  // due to the product being inactive and not to an unknown key.
  ProductDetailController inactive(args("camera_ai", false));
  load(inactive);
  EXPECT_FALSE(inactive.launchPath());

  // An inactive subscription part wins over an active argument.
  serve({}, {entitlement("p1", "", QJsonValue(), QJsonObject{{"isActive", false}})});
  ProductDetailController stopped(args("camera_ai", true));
  load(stopped);
  EXPECT_FALSE(stopped.isActive());
  EXPECT_FALSE(stopped.launchPath());
  EXPECT_EQ(stopped.endDate(), "arg-end");  // the part has no end
}

TEST_F(ProductDetailTest, AFailureStopsTheSequenceAndIsShownInPlaceOfThePanels) {
  // The second of the three steps fails. The third has an answer ready, so a count of zero for it
  // below shows that the sequence stopped.
  backend.on("GET", "/products", ok(QJsonArray{}));
  backend.on("GET", "/entitlements/me", failure("entitlements are down"));
  backend.on("GET", "/ai-models/by-product", ok(QJsonArray{}));
  auto* screen = new ProductDetailScreen(args("camera_ai"));
  show(screen);
  ASSERT_TRUE(driveUntil([screen] { return !screen->controller()->loading(); }));
  settle();
  ASSERT_TRUE(screen->controller()->error());
  EXPECT_TRUE(screen->controller()->error()->contains("entitlements are down"));
  EXPECT_EQ(requestsTo("/ai-models/by-product"), 0);
  EXPECT_EQ(screen->shownState(), "error");
  // The error replaces the content: no panel is made at all, although the arguments alone would
  // have been enough to fill in a title and dates.
  EXPECT_FALSE(find<QWidget>("product-panel"));
  EXPECT_TRUE(find<QLabel>("product-error")->isVisible());
}

TEST_F(ProductDetailTest, TokenRowsFormattedHiddenWhenNotSentAndTheMisspeltKeysRead) {
  // Each value tests one reading rule. The text "1000" is read as a number and grouped; "x" is no
  // number and becomes 0, but its row stays because the key was sent. For the received count two
  // spellings are present, and pureReceivedTokenCount with 4 wins over peurReceivedTokensUsed with
  // 99.
  const QJsonObject tokens{{"totalTokensGranted", 1234567}, {"totalTokensUsed", "1000"}, {"remainingTokens", "x"},
                           {"peurSentTokensUsed", 12}, {"ChatRoomPeurReceivedTokensUsed", 3},
                           {"pureReceivedTokenCount", 4}, {"peurReceivedTokensUsed", 99}};
  serve({QJsonObject{{"product", product("p1", "camera_ai", "Camera AI")}}}, {entitlement("p1", "", tokens)});
  backend.on("GET", "/ai-models/by-product",
             ok(QJsonArray{QJsonObject{{"modelName", "Gate watch"}, {"version", "1.0"}, {"modelType", "object"}},
                           QJsonObject{{"modelName", "Plate reader "}}}));
  auto* screen = new ProductDetailScreen(args("camera_ai"));
  show(screen);
  ASSERT_TRUE(driveUntil([screen] { return !screen->controller()->loading(); }));
  settle();

  QStringList shown;
  // Rows are looked up by number and the numbers without a widget are skipped, so the list holds
  // the rows on the page in number order. The value is read from the row's tool tip and not from
  // its label text.
  for (int i = 0; i < 19; ++i)
    if (auto* row = find<QWidget>(QStringLiteral("product-token-%1").arg(i)))
      shown.append(row->findChild<QLabel*>("product-row-label")->text() + "=" +
                   row->findChild<QLabel*>("product-row-value")->toolTip());
  EXPECT_EQ(shown, (QStringList{"Tokens granted=1,234,567", "Tokens used=1,000", "Tokens remaining=0",
                                "Pure sent=12", "Pure received=4", "Chat pure received=3"}));

  EXPECT_TRUE(find<HalvixButton>("product-launch"));
  EXPECT_TRUE(find<HalvixButton>("product-model-open-1"));
  QStringList models;
  for (QLabel* l : page->findChildren<QLabel*>("product-model-name")) models.append(l->text());
  // The version is added as " v1.0" when there is one. The second model has none, and the space at
  // the end of its name is trimmed, so no stray suffix or blank is left.
  EXPECT_EQ(models, (QStringList{"Gate watch v1.0", "Plate reader"}));
  find<HalvixButton>("product-launch")->activate();
  find<HalvixButton>("product-model-open-0")->activate();
  // The two buttons lead to different places: the product's launch target follows its service key,
  // while opening a model goes to the edge page.
  EXPECT_EQ(navigator.pushed, (QStringList{"/dashboard/cameras", "/dashboard/edge-ai"}));
}

TEST_F(ProductDetailTest, ThePageWithPictureTokensAndModels) {
  backend.on("GET", "/pictures/camera.svg",
             FakeReply::raw(200,
                            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 64 32'><rect width='64' height='32' "
                            "fill='#0F766E'/><circle cx='32' cy='16' r='9' fill='#5EEAD4'/></svg>",
                            "image/svg+xml"));
  serve({QJsonObject{{"product", product("p1", "camera_ai", "Camera AI", backend.url("/pictures/camera.svg").toString())}}},
        {entitlement("p1", "2026-05-01T10:00:00Z",
                     QJsonObject{{"totalTokensGranted", 50000}, {"totalTokensUsed", 1250}, {"remainingTokens", 48750},
                                 {"sentTokensUsed", 500}, {"receivedTokensUsed", 750}},
                     QJsonObject{{"startsAt", "2026-05-01"}, {"expiresAt", "2026-06-01"}, {"isActive", true}})});
  backend.on("GET", "/ai-models/by-product",
             ok(QJsonArray{QJsonObject{{"modelName", "Gate watch"}, {"version", "1.0"}, {"modelType", "object_detection"}},
                           QJsonObject{{"modelName", "Porch video watch"}, {"version", "2.1"}, {"modelType", "video"}}}));
  // Just the id is passed, so the title, dates, tokens and picture on the page all come from the
  // answers.
  auto* screen = new ProductDetailScreen(QVariantMap{{"productId", "p1"}});
  show(screen, QSize(720, 1500));
  ASSERT_TRUE(driveUntil([screen] { return !screen->controller()->loading(); }));
  auto* picture = find<ProductNetImage>("product-image");
  ASSERT_TRUE(picture);
  // The picture is fetched on its own after the controller has its data, so the end of the
  // controller's loading says nothing about it. Without this wait the page could be captured with
  // the fallback in place of the picture.
  ASSERT_TRUE(driveUntil([picture] { return picture->state() != ProductNetImage::State::loading; }));
  EXPECT_EQ(picture->state(), ProductNetImage::State::shown);
  // The served drawing is 64 by 32, so 160 is the height the page gives the picture and not the
  // picture's own.
  EXPECT_EQ(picture->height(), 160);
  settle();
  // The details name the product by its title; its catalogue id is not shown.
  EXPECT_TRUE(find<QWidget>("product-status"));
  EXPECT_FALSE(find<QWidget>("product-id"));
  for (QLabel* label : page->findChildren<QLabel*>()) EXPECT_NE(label->text(), "p1");
  shoot("product_detail");
}

TEST_F(ProductDetailTest, MyProductGivesItsPlaceToTheProductsPage) {
  show(new MyProductScreen);
  // The push is waited for, as it need not have happened by the time show returns.
  ASSERT_TRUE(driveUntil([this] { return !navigator.pushed.isEmpty(); }));
  EXPECT_EQ(navigator.pushed, QStringList{"/dashboard/products"});
}

}  // namespace
