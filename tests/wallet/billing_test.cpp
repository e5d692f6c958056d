// The billing page's state: subscriptions with their products' video and
// face models (one request per product), cancelling the AI plan only after
// its quote is confirmed, and a failed load told apart from an empty list.

#include "wallet_world.h"

#include "core/config/app_env.h"
#include "core/config/build_settings.h"
#include "features/wallet/presentation/controller/billing_state.h"
#include "features/wallet/presentation/screens/billing_screen.h"

#include <QLabel>

namespace {

// Runs BillingState, and in two tests the BillingScreen around it, against scripted replies. A
// test registers its replies first, builds a state through the fixture, finishes load(), then
// compares what the state holds with the requests the backend recorded. The fixture's ports take
// the place of dialogs: messages go to one list and the cancellation question gets a fixed answer.
// The states of a test share that list, so it has to be cleared before a second failure is read
// from it.
class BillingTest : public WalletWorld {
protected:
  // The id joins product and service, so two entitlements of one product stay distinct: "cams"
  // gives "ent-camscamera_ai" and "ent-camscamera_ai_extra".
  static QJsonObject entitlement(const char* product, const char* service, const char* name) {
    return QJsonObject{{"id", QString("ent-") + product + service},
                       {"productId", product},
                       {"serviceKey", service},
                       {"name", name},
                       {"startsAt", "2025-01-01"},
                       {"expiresAt", "2025-02-01"},
                       {"subscription", QJsonObject{{"isActive", true}}}};
  }
  // A null version leaves the key out of the object altogether instead of sending an empty or null
  // value.
  static QJsonObject model(const char* name, const char* type, const char* version = nullptr) {
    QJsonObject m{{"id", name}, {"modelName", name}, {"modelType", type}};
    if (version) m.insert("version", version);
    return m;
  }
  void entitlements(const QJsonArray& list) { backend.on("GET", "/entitlements/me", ok(list)); }
  // `asked` may be null when a test has no interest in the quotes; otherwise the list must outlive
  // the returned state. The port is a coroutine lambda whose captures live in the lambda object,
  // not in the coroutine frame, so that object has to exist for as long as the question is being
  // answered.
  std::unique_ptr<BillingState> state(QList<CancellationQuote>* asked = nullptr, CancelChoice answer = CancelChoice::keep) {
    BillingPorts ports;
    ports.showMessage = [this](QString text) { messages << text; };
    ports.confirmCancellation = [asked, answer](CancellationQuote q, QString) -> QCoro::Task<CancelChoice> {
      if (asked) asked->append(q);
      co_return answer;
    };
    return std::make_unique<BillingState>(std::move(ports));
  }
  QStringList messages;
};

TEST_F(BillingTest, ModelsAreAskedOncePerProductAndKeptForVideoAndFaces) {
  // Four entitlements but two requests: "cams" appears twice and is asked once, and the gift's
  // empty product id is skipped.
  entitlements({entitlement("cams", "camera_ai", "Camera AI"), entitlement("cams", "camera_ai_extra", "Camera AI+"),
                entitlement("", "gift", "Gift"), entitlement("plan", "ai_plan", "Halvix AI")});
  backend.on("GET", "/ai-models/by-product", [](const RecordedRequest& r) {
    // Of the three models for "cams" the audio one must be dropped, while "FACE-recognition" is
    // kept despite its capitals and its suffix.
    if (r.query.queryItemValue("productId") == "cams")
      return ok(QJsonArray{model("Doorbell", "FACE-recognition", "2"), model("Motion", "video_motion"),
                           model("Speech", "audio")});
    return ok(QJsonArray{model("Chat", "text")});
  });
  auto billing = state();
  ASSERT_TRUE(runTask(billing->load()));
  EXPECT_FALSE(billing->failed());
  ASSERT_EQ(billing->subscriptions().size(), 4);
  const QList<RecordedRequest> asked = backend.requestsTo("/ai-models/by-product");
  QStringList products;
  for (const RecordedRequest& r : asked) products << r.query.queryItemValue("productId");
  // Sorted because the order in which the products are asked is not part of the check.
  products.sort();
  EXPECT_EQ(products, (QStringList{"cams", "plan"})) << "one request per product, none for an empty id";
  QStringList kept;
  for (const AiModelDto& m : billing->modelsOf("cams")) kept << m.modelName;
  EXPECT_EQ(kept, (QStringList{"Doorbell", "Motion"}));
  // "plan" was asked and its text model filtered out, whereas the empty id below was not asked at
  // all.
  EXPECT_TRUE(billing->modelsOf("plan").isEmpty());
  EXPECT_TRUE(billing->modelsOf("").isEmpty());
}

TEST_F(BillingTest, CancelIsOfferedOnThePlanLineAndSentOnlyWhenConfirmed) {
  // The order matters: index 0 is the product and index 1 the plan, which "billing-line-1" and the
  // cancel calls below rely on.
  entitlements({entitlement("cams", "camera_ai", "Camera AI"), entitlement("plan", "ai_plan", "Halvix AI")});
  backend.on("GET", "/ai-models/by-product", ok(QJsonArray{}));
  backend.on("POST", "/Billing/subscription/cancel/preview", ok(QJsonObject{{"planKey", "pro"}, {"paidDaysRemaining", 12}}));
  backend.on("POST", "/Billing/subscription/cancel", ok(QJsonObject{{"message", "Cancelled"}}));
  {
    BillingScreen screen(BillingPorts{}, true);
    ASSERT_TRUE(drive([&] { return !screen.state()->isLoading(); }));
    settle();
    EXPECT_EQ(screen.findChildren<QWidget*>("billing-cancel").size(), 1);
    auto* line = screen.findChild<QWidget*>("billing-line-1");
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->findChild<QWidget*>("billing-cancel")) << "on the plan's line";
  }

  QList<CancellationQuote> asked;
  auto kept = state(&asked, CancelChoice::keep);
  ASSERT_TRUE(runTask(kept->load()));
  ASSERT_TRUE(runTask(kept->cancel(kept->subscriptions()[0])));
  EXPECT_TRUE(asked.isEmpty()) << "a product line cancels nothing";
  ASSERT_TRUE(runTask(kept->cancel(kept->subscriptions()[1])));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].paidDaysRemaining, 12);
  // The quote's 12 days came from the preview path, which starts with the same text and must not
  // be counted here.
  EXPECT_TRUE(backend.requestsTo("/Billing/subscription/cancel").isEmpty()) << "kept: nothing sent";

  auto confirmed = state(&asked, CancelChoice::atPeriodEnd);
  ASSERT_TRUE(runTask(confirmed->load()));
  // Taken after the first load, so the difference below is the reload alone.
  const int loads = confirmed->loads();
  ASSERT_TRUE(runTask(confirmed->cancel(confirmed->subscriptions()[1])));
  const QList<RecordedRequest> sent = backend.requestsTo("/Billing/subscription/cancel");
  ASSERT_EQ(sent.size(), 1);
  // The default is true, so a body without "immediate" fails too: the key must be sent, and as
  // false.
  EXPECT_EQ(sent[0].json().value("immediate").toBool(true), false);
  EXPECT_EQ(confirmed->loads(), loads + 1) << "reloaded after the cancel";
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(BillingTest, AFailedLoadIsAnErrorAndNoAnswerIsOffline) {
  backend.on("GET", "/entitlements/me", FakeReply::json(QJsonObject{{"success", false}, {"message", "boom"}}, 500));
  auto failing = state();
  // The task finishes even when the load fails, so the outcome is read from failed() and
  // offline().
  ASSERT_TRUE(runTask(failing->load()));
  EXPECT_TRUE(failing->failed());
  EXPECT_FALSE(failing->offline());
  EXPECT_TRUE(failing->subscriptions().isEmpty());
  // The page's own wording is shown, not the backend's "boom".
  EXPECT_EQ(messages.value(0), "Failed to load subscriptions");
  {
    // This port discards its text, so the screen's failed load adds nothing to `messages`.
    BillingScreen screen(BillingPorts{{}, [](QString) {}}, true);
    ASSERT_TRUE(drive([&] { return !screen.state()->isLoading(); }));
    EXPECT_TRUE(screen.findChild<QWidget*>("billing-error"));
    EXPECT_FALSE(screen.findChild<QWidget*>("billing-empty")) << "a failure is not an empty history";
  }

  // Without this, value(0) would still be the message of the first failure.
  messages.clear();
  QJsonObject values = settings->values();
  // A local port where no server is expected, so the connection fails without a reply. The
  // override and the reset both come before the new state is built, so that its load uses this
  // address.
  values.insert("apiBaseUrl", "https://127.0.0.1:1");
  BuildSettings::instance().setOverrides(values);
  AppEnv::reset();
  auto offline = state();
  ASSERT_TRUE(runTask(offline->load()));
  EXPECT_TRUE(offline->failed());
  EXPECT_TRUE(offline->offline());
  EXPECT_EQ(messages.value(0), "Network not connected");
}

}  // namespace
