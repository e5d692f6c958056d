// Credits, packs and purchases of the AI Settings page: the low mark, the
// prices and wallet line per currency, one idempotency key per purchase
// intent until it is paid, the purchase answers, the web checkout hand-offs
// and the custom amount's parsing and estimate.

#include "ai_settings_world.h"

#include "support/recording_url_launcher.h"

#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_provider_models.h"
#include "l10n/keys/settings.h"

#include <QUrlQuery>

namespace {

class AiCreditsTest : public AiSettingsWorld {
protected:
  // The base setup scripts an empty pack list, so the two packs are put in place after it. They
  // must be there before the page opens.
  void SetUp() override {
    AiSettingsWorld::SetUp();
    auto recording = std::make_unique<RecordingUrlLauncher>();
    // The raw pointer is taken before the launcher is moved into the global slot. It stays valid
    // only until another instance is set.
    launcher = recording.get();
    UrlLauncher::setInstance(std::move(recording));
    // Prices are in minor units in the order pounds, dollars, euros: Starter gives 500 credits for
    // 4.99, 5.99 or 5.49. Most price checks below rest on these figures.
    answer("/AiProvider/credits/packs",
           QJsonObject{{"value", QJsonArray{pack("p5", "Starter", 500, 499, 599, 549),
                                            pack("p20", "Plus", 2000, 1499, 1799, 1699, true)}}});
    // This answer is a bare array without the success and data wrapper. One currency code is in
    // lower case so that the upper-casing can be checked.
    backend.on("GET", "/wallet/u1",
               FakeReply::json(QJsonArray{QJsonObject{{"currencyIso", "gbp"}, {"amountMinor", 300}},
                                          QJsonObject{{"currencyIso", "USD"}, {"amountMinor", 1250}}}));
  }
  void TearDown() override {
    UrlLauncher::setInstance(nullptr);
    AiSettingsWorld::TearDown();
  }
  static QJsonObject pack(const char* id, const char* name, int credits, int gbp, int usd, int eur, bool top = false) {
    return QJsonObject{{"id", id}, {"name", name}, {"credits", credits}, {"gbpMinor", gbp},
                       {"usdMinor", usd}, {"eurMinor", eur}, {"highlighted", top}};
  }
  // Packs have a loading flag of their own beside the first phase that open waits for, so both the
  // count and the flag are awaited before prices are used.
  void openWithPacks() {
    open();
    ASSERT_TRUE(settle([&] { return state->packs().size() == 2 && !state->packsLoading(); }));
  }
  // A reference into the page's current pack list, so it should be fetched again after the packs
  // were reloaded.
  const AiCreditPack& starter() const { return state->packs().first(); }
  // A helper that returns a value cannot use ASSERT, so an empty record is reported as a failure
  // and then answered with an empty query to avoid reading the last element of nothing.
  QUrlQuery checkoutQuery() const {
    EXPECT_FALSE(launcher->opened.isEmpty());
    if (launcher->opened.isEmpty()) return {};
    const QUrl url = launcher->opened.last();
    // The page to continue to travels whole, or as the hand-off's "next".
    const QUrlQuery outer(url);
    // If "next" is present, it is resolved against the opened address and its query is the one
    // returned. Without it the opened address is itself the checkout page.
    const QString next = outer.queryItemValue("next", QUrl::FullyDecoded);
    const QUrl target = next.isEmpty() ? url : QUrl(url.resolved(QUrl(next)));
    EXPECT_TRUE(target.path().endsWith("/checkout")) << url.toString().toStdString();
    return QUrlQuery(target);
  }

  RecordingUrlLauncher* launcher = nullptr;
};

TEST_F(AiCreditsTest, LowUnlimitedAndRecordsReadLeniently) {
  struct Case {
    QJsonObject json;
    bool low;
    bool unlimited;
  };
  // The first two rows pin the edge: with 1000 a month, 500 left is low and 501 is not, so the
  // mark is half, inclusive. A total of -1 means unlimited and is not low even with nothing left.
  // Numbers sent as text are read as numbers, while words fall back to the defaults, which count
  // as low.
  const QList<Case> cases{
      {{{"monthlyTotal", 1000}, {"totalRemaining", 500}}, true, false},
      {{{"monthlyTotal", 1000}, {"totalRemaining", 501}}, false, false},
      {{{"monthlyTotal", -1}, {"totalRemaining", 0}}, false, true},
      {{{"monthlyTotal", "1000"}, {"totalRemaining", "501"}}, false, false},  // numbers as text
      {{{"planKey", "pro"}}, true, false},                                     // missing: defaults
      {{{"monthlyTotal", "lots"}, {"totalRemaining", "many"}}, true, false},   // unreadable: defaults
  };
  for (const Case& c : cases) {
    const AiCredits credits = AiCredits::fromJson(c.json);
    EXPECT_EQ(AiProviderScreenState::creditsLow(credits), c.low) << QJsonDocument(c.json).toJson().toStdString();
    EXPECT_EQ(AiProviderScreenState::creditsUnlimited(credits), c.unlimited);
  }
  EXPECT_EQ(AiCredits::fromJson(QJsonObject{}).planKey, "free");
}

TEST_F(AiCreditsTest, PricesAndWalletFollowTheCurrency) {
  openWithPacks();
  EXPECT_EQ(state->walletMinor().value("GBP"), 300) << "currency codes are upper-cased";
  EXPECT_EQ(state->shownCurrency(), "GBP");
  // The code is given in lower case here and stored in upper case.
  state->setCurrency("usd");
  EXPECT_EQ(state->shownCurrency(), "USD");
  // Minor units are divided by a hundred and shown with two digits, so 599 becomes 5.99 and the
  // dollar balance of 1250 becomes 12.50.
  EXPECT_EQ(AiProviderScreenState::amountText(starter().priceMinorFor("USD"), "USD"), "5.99");
  EXPECT_EQ(AiProviderScreenState::amountText(state->walletMinorFor("USD"), "USD"), "12.50");
  // The wallet answer has no euro entry, and a currency without one counts as zero.
  EXPECT_EQ(state->walletMinorFor("EUR"), 0);
  state->setCurrency("JPY");
  EXPECT_EQ(state->shownCurrency(), "GBP") << "an unknown code prices in pounds";
  // This currency is shown without decimals, so 125000 stays as it is. In the next check 5 pence
  // is padded to 0.05.
  EXPECT_EQ(AiProviderScreenState::amountText(125000, "irr"), "125000");
  EXPECT_EQ(AiProviderScreenState::amountText(5, "GBP"), "0.05");
}

// The key lets the server recognise a repeated purchase. As long as the outcome is unknown or
// failed, a retry has to send the same key, or one intent could be charged twice.
TEST_F(AiCreditsTest, OneKeyPerIntentUntilPaid) {
  openWithPacks();
  // No answer at all: the outcome is open, the key stays.
  backend.enqueue("POST", "/AiProvider/credits/purchase", FakeReply::never());
  // Started without waiting, since no answer will come and run would wait in real time. The test
  // first makes sure the request has left, then moves the fake clock until the page gives up and
  // clears the buying mark.
  fireAndForget(state->buyPackWallet(starter()), QStringLiteral("test.buy"));
  ASSERT_TRUE(backend.waitForRequest("/AiProvider/credits/purchase"));
  clock.advance(Millis(12100));
  ASSERT_TRUE(driveUntil(clock, [&] { return !state->buyingPackId(); }));
  // A refused attempt keeps the key as well, so the second and third requests repeat the first
  // one's key. Only the paid answer to the third ends the intent.
  backend.enqueue("POST", "/AiProvider/credits/purchase", failure(503));
  run(state->buyPackWallet(starter()));
  backend.enqueue("POST", "/AiProvider/credits/purchase", ok(QJsonObject{{"paid", true}, {"credits", 500}, {"walletBalanceMinor", 1}}));
  run(state->buyPackWallet(starter()));
  backend.enqueue("POST", "/AiProvider/credits/purchase", ok(QJsonObject{{"paid", true}}));
  // The clock moves on before the next purchase, so a key that takes the time into account cannot
  // come out the same as the last.
  clock.advance(Millis(5));
  run(state->buyPackWallet(starter()));

  // The local list has the same name as the fixture's method, which is why the call needs this->.
  const QList<RecordedRequest> sent = this->sent("POST", "/AiProvider/credits/purchase");
  ASSERT_EQ(sent.size(), 4);
  const QString key = sent[0].json().value("idempotencyKey").toString();
  // The key starts with the pack id and the currency, so different packs or currencies do not
  // share one.
  EXPECT_TRUE(key.startsWith("p5-GBP-")) << key.toStdString();
  EXPECT_EQ(sent[1].json().value("idempotencyKey").toString(), key);
  EXPECT_EQ(sent[2].json().value("idempotencyKey").toString(), key);
  EXPECT_NE(sent[3].json().value("idempotencyKey").toString(), key) << "a paid intent drops its key";
  EXPECT_EQ(keysInOrder(sent[0]), (QStringList{"packId", "currency", "paymentMethod", "idempotencyKey"}));
  EXPECT_FALSE(state->buyingPackId());
}

TEST_F(AiCreditsTest, PurchaseAnswersAndTheirTexts) {
  openWithPacks();
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // The server's wording for too little money is recognised and replaced with the app's own text.
  // The 500 answer after it has no such special case, so its message "Down" is quoted behind the
  // general one.
  backend.enqueue("POST", "/AiProvider/credits/purchase",
                  FakeReply::json(QJsonObject{{"success", false}, {"message", "Insufficient wallet balance"}}, 400));
  run(state->buyPackWallet(starter()));
  EXPECT_EQ(snacks.last(), t.text(tx::settingsAiProviderInsufficientFunds));
  backend.enqueue("POST", "/AiProvider/credits/purchase", failure(500));
  run(state->buyPackWallet(starter()));
  EXPECT_EQ(snacks.last(), "Purchase failed: Down");

  // Opening the page has already read both routes, so later checks compare with these counts and
  // not with zero.
  const int creditReads = count("GET", "/AiProvider/credits");
  const int packReads = count("GET", "/AiProvider/credits/packs");
  state->setCurrency("USD");
  // The message is built from the answer: 2000 is grouped to 2,000, the balance 1250 becomes 12.50
  // and "usd" is upper-cased.
  backend.enqueue("POST", "/AiProvider/credits/purchase",
                  ok(QJsonObject{{"paid", true}, {"credits", 2000}, {"walletBalanceMinor", 1250}, {"currency", "usd"}}));
  run(state->buyPackWallet(state->packs().last()));
  EXPECT_EQ(snacks.last(), "+2,000 credits • wallet balance 12.50 USD");
  EXPECT_EQ(count("GET", "/AiProvider/credits/packs"), packReads + 1) << "a paid purchase reloads packs and balances";
  // The packs are reloaded before the purchase task ends and can be counted at once. The credits
  // read may still be under way, so this check waits for it.
  ASSERT_TRUE(settle([&] { return count("GET", "/AiProvider/credits") == creditReads + 1; }));
  EXPECT_EQ(sent("POST", "/AiProvider/credits/purchase").last().json().value("currency").toString(), "USD");
}

TEST_F(AiCreditsTest, ChoosingAPaymentRunsTheAnsweredWay) {
  // The payment port captures this by reference, so assigning a new value below changes what the
  // next question is answered with.
  std::optional<PaymentMethodChoice> answer = PaymentMethodChoice::wallet;
  QStringList asked;
  QList<std::pair<QString, QVariantMap>> pushed;
  std::function<void()> topUp;
  // The page is opened without waiting because its ports are replaced right after. The new Ports
  // object has just the three functions this test needs, and the packs are awaited afterwards.
  open(false);
  AiProviderScreenState::Ports ports;
  ports.showMessage = [this](const QString& text) { snacks << text; };
  ports.choosePayment = [&](QString currency, int units, std::function<void()> onTopUp, qint64 price, QString title,
                            qint64 balance) -> QCoro::Task<std::optional<PaymentMethodChoice>> {
    // The arguments are flattened into one string, so a single comparison checks them together:
    // currency, minor units per unit, price, title with credits, and balance.
    asked << QStringLiteral("%1 %2 %3 %4 %5").arg(currency).arg(units).arg(price).arg(title).arg(balance);
    topUp = onTopUp;
    co_return answer;
  };
  ports.pushRoute = [&](const QString& route, const QVariantMap& args) { pushed.append({route, args}); };
  state->setPorts(std::move(ports));
  ASSERT_TRUE(settle([&] { return state->packs().size() == 2 && !state->packsLoading(); }));
  state->setCurrency("USD");
  // A standing answer is used in place of a queued one, so an unwanted extra purchase would
  // succeed and show up in the counts below.
  backend.on("POST", "/AiProvider/credits/purchase", ok(QJsonObject{{"paid", true}, {"credits", 500}}));
  run(state->choosePackPayment(starter()));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0], "USD 100 599 Starter • 500 credits 1250");
  EXPECT_EQ(count("POST", "/AiProvider/credits/purchase"), 1);

  answer = std::nullopt;
  run(state->choosePackPayment(starter()));
  EXPECT_EQ(count("POST", "/AiProvider/credits/purchase"), 1) << "no answer buys nothing";
  ASSERT_TRUE(topUp);
  // The top-up callback was kept from the sheet and is called after the question has ended. It
  // still has to carry the currency that was chosen, here USD.
  topUp();
  ASSERT_EQ(pushed.size(), 1);
  EXPECT_EQ(pushed[0].first, "/dashboard/wallet/topup");
  EXPECT_EQ(pushed[0].second, (QVariantMap{{"currency", "USD"}}));

  // Direct payment leaves the purchase count at one, because the wallet route is not used and the
  // browser is opened instead.
  answer = PaymentMethodChoice::direct;
  run(state->choosePackPayment(starter()));
  EXPECT_EQ(count("POST", "/AiProvider/credits/purchase"), 1);
  EXPECT_EQ(launcher->opened.size(), 1) << "direct goes to the web checkout";
}

TEST_F(AiCreditsTest, CheckoutHandOffs) {
  openWithPacks();
  run(state->buyPackDirect(starter()));
  QUrlQuery q = checkoutQuery();
  EXPECT_EQ(q.queryItemValue("userId"), "u1");
  EXPECT_EQ(q.queryItemValue("packId"), "p5");
  EXPECT_EQ(q.queryItemValue("currency"), "GBP");
  EXPECT_EQ(q.queryItemValue("kind"), "ai-credits");
  EXPECT_EQ(q.queryItemValue("returnUrl", QUrl::FullyDecoded), "halvix://wallet/topup/return");
  // A pack's price follows from its id, so no amount is sent with it. The custom top-up below is
  // the reverse: an amount and no pack id.
  EXPECT_FALSE(q.hasQueryItem("amountMinor"));
  // The return address contains "://" inside another query, so it is checked in its encoded form
  // too; the decoded check above would also pass on an unescaped one.
  EXPECT_TRUE(launcher->opened.last().toString(QUrl::FullyEncoded).contains("halvix%3A%2F%2Fwallet"))
      << "the return address is percent-encoded: " << launcher->opened.last().toString(QUrl::FullyEncoded).toStdString();
  EXPECT_FALSE(state->buyingPackId());

  // 12.345 pounds are 1234.5 pence, which round up to 1235.
  state->setCustomAmountText("12.345");
  run(state->startCustomTopup());
  q = checkoutQuery();
  EXPECT_EQ(q.queryItemValue("amountMinor"), "1235");
  EXPECT_EQ(q.queryItemValue("currency"), "GBP");
  EXPECT_EQ(q.queryItemValue("kind"), "ai-credits");
  EXPECT_FALSE(q.hasQueryItem("packId"));
  EXPECT_FALSE(state->customBusy());

  run(state->openPlans());
  EXPECT_TRUE(launcher->opened.last().toString().contains("plans"));

  // This launcher reports failure for each address. Setting it destroys the earlier recorder, so
  // the raw pointer is cleared along with it.
  UrlLauncher::setInstance(std::make_unique<RecordingUrlLauncher>(false));
  launcher = nullptr;
  run(state->buyPackDirect(starter()));
  EXPECT_EQ(snacks.last(), "Unable to open payment gateway");
  // Emptied so the next check cannot be met by the identical message from the pack purchase. The
  // custom amount set earlier is still in the field, so the second attempt gets as far as the
  // launcher.
  snacks.clear();
  run(state->startCustomTopup());
  EXPECT_EQ(snacks.last(), "Unable to open payment gateway");
  // The busy flag has to be dropped on failure as well, or the button would stay blocked.
  EXPECT_FALSE(state->customBusy());
}

TEST_F(AiCreditsTest, CustomAmounts) {
  struct Case {
    const char* text;
    std::optional<qint64> pence;
  };
  // Amounts round to the nearest penny: 0.994 gives 99 and 0.995 gives 100. 1.005 gives 100 and
  // not 101 because the nearest double lies just below it. A value too large for a double has no
  // result. Negative amounts are still parsed, -5 to -500, and are refused later by the top-up
  // itself.
  for (const Case& c : {Case{"", std::nullopt}, Case{"abc", std::nullopt}, Case{"1e400", std::nullopt},
                        Case{"5,00", std::nullopt}, Case{"nan", std::nullopt}, Case{"-5", -500}, Case{"0.994", 99},
                        Case{"0.995", 100}, Case{"1", 100}, Case{" 12.345 ", 1235}, Case{"1.005", 100}})
    EXPECT_EQ(AiProviderScreenState::customAmountMinor(QString::fromUtf8(c.text)), c.pence) << c.text;
  // The second argument picks the language whose separators apply, so the comma refused above as
  // "5,00" is a decimal sign in German. Persian digits with their own decimal mark are read the
  // same way.
  EXPECT_EQ(AiProviderScreenState::customAmountMinor("12,50", "de"), 1250) << "the reader's decimal sign";
  EXPECT_EQ(AiProviderScreenState::customAmountMinor("۱۲٫۵", "fa"), 1250);
  EXPECT_EQ(AiProviderScreenState::customAmountMinor("12.50", "de"), std::nullopt) << "a German point parts thousands";

  openWithPacks();
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  // The negative amount gets the same error as unreadable text, although it can be parsed. None of
  // these reaches the checkout.
  for (const char* text : {"", "abc", "1e400", "-5", "5,00"}) {
    state->setCustomAmountText(QString::fromUtf8(text));
    run(state->startCustomTopup());
    EXPECT_EQ(state->customError(), t.text(tx::settingsAiProviderCustomAmountInvalid)) << text;
  }
  // Both texts come to 99 pence, which is readable but below the minimum, so they get an error of
  // their own.
  for (const char* text : {"0.994", "0.99"}) {
    state->setCustomAmountText(QString::fromUtf8(text));
    run(state->startCustomTopup());
    EXPECT_EQ(state->customError(), t.text(tx::settingsAiProviderCustomAmountMinimum)) << text;
  }
  // 1 pound is 100 pence, the smallest whole amount after the refused 99, and it goes through to
  // the checkout.
  state->setCustomAmountText("1");
  EXPECT_FALSE(state->customError()) << "typing clears the error";
  run(state->startCustomTopup());
  EXPECT_EQ(checkoutQuery().queryItemValue("amountMinor"), "100");
}

TEST_F(AiCreditsTest, EstimateAndTokenFigures) {
  // Pack a gives 1000 credits for 500 pence, or 2 per penny, and pack b about 1.33. The free pack
  // has the most credits but no price, so it cannot give a rate.
  const QList<AiCreditPack> packs{AiCreditPack::fromJson(pack("a", "A", 1000, 500, 0, 0)),
                                  AiCreditPack::fromJson(pack("b", "B", 400, 300, 0, 0)),
                                  AiCreditPack::fromJson(pack("free", "Free", 5000, 0, 0, 0))};
  // 500 pence at 2 credits each make 1000; pack b's rate would give about 667.
  EXPECT_EQ(AiProviderScreenState::estimateCredits(packs, 500), 1000) << "the biggest priced pack sets the rate";
  EXPECT_EQ(AiProviderScreenState::estimateCredits(packs, 0), std::nullopt);
  EXPECT_EQ(AiProviderScreenState::estimateCredits({}, 500), std::nullopt);
  // With no priced pack there is no rate, so the result is empty and not zero.
  EXPECT_EQ(AiProviderScreenState::estimateCredits({packs[2]}, 500), std::nullopt);
  // Groups of three digits are parted by commas, starting from the fourth digit; 999 is the last
  // figure without one.
  EXPECT_EQ(AiProviderScreenState::fmtTokens(1000), "1,000");
  EXPECT_EQ(AiProviderScreenState::fmtTokens(100), "100");
  EXPECT_EQ(AiProviderScreenState::fmtTokens(999), "999");
  EXPECT_EQ(AiProviderScreenState::fmtTokens(1234567), "1,234,567");
}

TEST_F(AiCreditsTest, PacksThatFailToLoadAreReportedAndKept) {
  openWithPacks();
  // These replace the working answers after the page has loaded once, so there are earlier packs
  // and balances for the failed reload to keep or drop.
  backend.on("GET", "/AiProvider/credits/packs", failure(500));
  backend.on("GET", "/wallet/u1", failure(500));
  run(state->loadPacks());
  EXPECT_EQ(state->packs().size(), 2) << "the earlier packs stay";
  // Packs and balances are treated differently on failure: an old price list is still worth
  // showing, while an old balance is dropped.
  EXPECT_TRUE(state->walletMinor().isEmpty()) << "unknown balances count as none";
  EXPECT_FALSE(state->packsLoading());
  // The failure is reported under this label, so the label in the loading code and here must stay
  // the same.
  EXPECT_FALSE(crashes->at("billing.loadPacks").isEmpty());
}

}  // namespace
