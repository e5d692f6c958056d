// The account page against the fake backend: the profile load with its key
// fallbacks and the three ways a 401 can end, moving picture addresses onto
// the API endpoint, the handle's live check (debounce, stale answers), the
// handle and profile saves, the phone gate and verification, and the
// password tab.

#include "account_world.h"

#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "features/settings/presentation/controller/account_controller.h"
#include "features/settings/presentation/screens/account_screen.h"
#include "l10n/keys/settings.h"

#include <QStackedWidget>

#include <memory>
#include <vector>

namespace {

// Opens the account page against the fake backend and checks it from both ends: requests and
// controller state, and the widgets. The page starts loading when it is opened, so a test
// registers its profile reply before open. Messages, routes, session recovery and phone checks go
// through ports that write to shown, pushed, recoveries, codeRequests and sheets, while recovery
// and codeSends choose two of the answers. Delays such as the handle's debounce run on the test's
// clock: a test advances it and then drives the event loop until the awaited state is there.
class AccountScreenTest : public AccountWorld {
protected:
  void TearDown() override {
    page.reset();
    AccountWorld::TearDown();
  }
  // Opens the page with recording ports and waits for the first load.
  void open(bool waitForLoad = true) {
    AccountPorts ports;
    ports.showMessage = [this](const QString& text) { shown.append(text); };
    // Reads recovery at the time of the call, so a test can change it before it opens the page
    // again.
    ports.recoverSession = [this]() -> QCoro::Task<RecoveryOutcome> {
      ++recoveries;
      co_return recovery;
    };
    ports.requestPhoneCode = [this](QString phone) -> QCoro::Task<bool> {
      codeRequests.append(phone);
      co_return codeSends;
    };
    // The sheet always succeeds; a test makes verification fail one step earlier, through
    // codeSends.
    ports.verifyPhone = [this](QString phone) -> QCoro::Task<bool> {
      sheets.append(phone);
      co_return true;
    };
    ports.pushRoute = [this](const QString& route) { pushed.append(route); };
    page = std::make_unique<AccountScreen>(std::move(ports), nullptr);
    page->resize(720, 900);
    page->show();
    // A test whose load never answers, or that waits for more than the end of loading, passes
    // false and does its own waiting.
    if (waitForLoad) {
      ASSERT_TRUE(drive([&] { return !c()->isLoading(); }));
    }
    settle();
  }
  AccountController* c() const { return page->controller(); }
  // Opens a tab as a reader does, by its segment.
  void openTab(int index) {
    auto* tabs = find<HalvixSegmented>(page.get(), "account-tabs");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(index).center().toPoint());
    ASSERT_EQ(page->selectedTab(), index);
  }
  static QJsonObject profile(const QJsonObject& extra = {}) {
    QJsonObject p{{"firstName", "Ann"}, {"lastName", "Lee"}, {"email", "ann@example.test"}, {"accountName", "garden"},
                  {"hasPassword", true}, {"phone", "+447911123456"}, {"phoneNumberConfirmed", true}};
    // An insert replaces the value of a key that is there already, so extra both adds and
    // overrides: accountName "ann" takes the place of "garden".
    for (auto it = extra.begin(); it != extra.end(); ++it) p.insert(it.key(), it.value());
    return p;
  }
  const AppLocalizations& t() const { return AppLocalizations::of(nullptr); }

  std::unique_ptr<AccountScreen> page;
  QStringList shown;
  QStringList codeRequests;
  QStringList sheets;
  QStringList pushed;
  bool codeSends = true;
  RecoveryOutcome recovery = RecoveryOutcome::transient;
  int recoveries = 0;
};

TEST_F(AccountScreenTest, TheLoadTakesTheFirstKeyThatHoldsAValueAndOnlyBooleanTrueCounts) {
  // A null or missing lower-case key is passed over for its capitalised twin: firstName is null,
  // so FirstName gives Zoë. The phone's confirmation falls through the same way but meets the text
  // "true", not a boolean.
  backend.on("GET", "/user/get",
             ok(QJsonObject{{"firstName", QJsonValue::Null}, {"FirstName", "Zoë"}, {"LastName", "Brun"},
                            {"phone", QJsonValue::Null}, {"PhoneNumber", "+33612345678"},
                            {"phoneNumberConfirmed", QJsonValue::Null}, {"PhoneNumberConfirmed", "true"},
                            {"Email", "zoe@example.test"}, {"AccountName", " zoe "},
                            {"pictureURL", "http://localhost:5000/uploads/z.jpg"}, {"HasPassword", true}}));
  open();
  EXPECT_EQ(c()->firstName(), "Zoë");
  EXPECT_EQ(c()->lastName(), "Brun");
  EXPECT_EQ(c()->savedPhone(), "+33612345678");
  EXPECT_FALSE(c()->isPhoneConfirmed()) << "the text true is no confirmation";
  EXPECT_EQ(c()->savedHandle(), "zoe");
  EXPECT_TRUE(c()->hasPassword());
  // The localhost address moves onto the backend's own host and port, and keeps its path.
  EXPECT_EQ(c()->pictureUrl(), backend.url("/uploads/z.jpg").toString());
  EXPECT_EQ(c()->initials(), "ZB");
  EXPECT_EQ(find<QLabel>(page.get(), "account-subline")->text(), "@zoe");
  EXPECT_EQ(backend.requestsTo("/user/get").front().query.queryItemValue("UserId"), "u1");
}

TEST_F(AccountScreenTest, AProfileWithoutAPasswordFlagOffersTheEmailedCodeThatLeadsToTheResetPage) {
  // A missing hasPassword key counts as no password. The spaces round the address must be gone in
  // the request and in the message below.
  backend.on("GET", "/user/get", ok(QJsonObject{{"email", " ann@example.test "}}));
  backend.on("POST", "/Password/ForgetPassword", ok());
  open();
  EXPECT_FALSE(c()->hasPassword());
  openTab(1);
  EXPECT_EQ(find<QStackedWidget>(page.get(), "account-password")->currentIndex(), 1);
  runTask(c()->setPasswordViaEmail());
  ASSERT_EQ(sent("/Password/ForgetPassword"), 1);
  EXPECT_EQ(backend.requestsTo("/Password/ForgetPassword").front().json(), (QJsonObject{{"email", "ann@example.test"}}));
  EXPECT_EQ(shown.back(), t().text(tx::settingsResetCodeSent, "ann@example.test"));
  EXPECT_EQ(pushed, QStringList{"/reset-password"});
}

TEST_F(AccountScreenTest, SetAPasswordWithoutAnAddressSendsNothing) {
  backend.on("GET", "/user/get", ok(QJsonObject{{"firstName", "Ann"}}));
  open();
  runTask(c()->setPasswordViaEmail());
  EXPECT_EQ(sent("/Password/ForgetPassword"), 0);
  EXPECT_EQ(shown.back(), t().text(tx::settingsEmailUnknown));
}

TEST_F(AccountScreenTest, EachWayA401EndsTheLoad) {
  struct Case {
    RecoveryOutcome outcome;
    int loads;
    bool retryPanel;
  };
  // The loads field counts the page's loads, not requests: a refused load costs two requests, so
  // recovered makes 2 + 1 = 3 and the others 2.
  const std::vector<Case> cases{
      {RecoveryOutcome::recovered, 2, false},
      {RecoveryOutcome::transient, 1, true},
      {RecoveryOutcome::routed, 1, false},
  };
  // The refresh succeeds, yet the retried request is refused as well; that second 401 is what
  // brings in the recoverSession port.
  backend.on("POST", "/token/refresh", refreshAnswer("access-2"));
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.outcome));
    page.reset();
    // The reply below and the checks count from zero, so the log is emptied for each case, after
    // the old page is gone.
    backend.clearLog();
    recovery = k.outcome;
    recoveries = 0;
    // The first load is refused twice (its own try and the client's retry after a refresh).
    backend.on("GET", "/user/get", [this](const RecordedRequest&) {
      // The request being answered is already in the log: the first and second see 1 and 2 and are
      // refused; the third, made after a recovery, sees 3 and gets the profile.
      return sent("/user/get") <= 2 ? refused(401) : ok(profile());
    });
    open(false);
    ASSERT_TRUE(drive([&] { return !c()->isLoading() && recoveries == 1; }));
    settle();
    EXPECT_EQ(c()->hasLoaded(), k.loads == 2);
    EXPECT_EQ(sent("/user/get"), k.loads == 2 ? 3 : 2);
    EXPECT_EQ(c()->loadFailed(), k.retryPanel);
    // Routed counts as neither loaded nor failed, so no retry panel is offered though no profile
    // came.
    EXPECT_EQ(find<QStackedWidget>(page.get(), "account-profile")->currentIndex(), k.retryPanel ? 1 : 2);
    EXPECT_TRUE(shown.isEmpty());
  }
}

TEST_F(AccountScreenTest, AFailedLoadLeavesBothSavesOffSoNothingOverwritesTheProfile) {
  backend.on("GET", "/user/get", refused(500, "Server error"));
  backend.on("PUT", "/user/update", ok());
  open();
  EXPECT_EQ(shown.back(), t().text(tx::settingsAccountLoadFailed));
  EXPECT_FALSE(find<HalvixButton>(page.get(), "account-save-profile")->isEnabled());
  type(find<HalvixTextField>(page.get(), "account-handle"), "garden2");
  backend.on("GET", "/User/CheckAccountName", ok(QJsonObject{{"available", true}}));
  clock.advance(AccountController::handleDebounce);
  ASSERT_TRUE(drive([&] { return c()->handleStatus() == AccountController::HandleStatus::available; }));
  // The handle is new and available, so only the failed load can hold the save back.
  EXPECT_FALSE(c()->canSaveHandle());
  // Called straight on the controller, past the disabled button, to show that the controller
  // itself refuses.
  runTask(c()->saveProfile());
  runTask(c()->saveHandle());
  EXPECT_EQ(sent("/user/update"), 0);
  EXPECT_EQ(sent("/User/UpdateAccountName"), 0);
}

TEST_F(AccountScreenTest, ALoadThatNeverAnswersEndsWithinFifteenSeconds) {
  backend.on("GET", "/user/get", FakeReply::never());
  open(false);
  ASSERT_TRUE(backend.waitForRequest("/user/get"));
  EXPECT_TRUE(c()->isLoading());
  clock.advance(AccountController::loadTimeout);
  ASSERT_TRUE(drive([&] { return !c()->isLoading(); }, 2000));
  EXPECT_FALSE(shown.isEmpty());
  EXPECT_FALSE(c()->canSaveProfile());
}

TEST(AccountMediaUrlTest, OnlyLoopbackAndPortBearingAddressesMoveAndOnlyOntoTheEndpoint) {
  const QUrl plain(QStringLiteral("https://api.halvix.test"));
  const QUrl ported(QStringLiteral("https://api.halvix.test:8443/api"));
  struct Case {
    QString in;
    QUrl endpoint;
    std::optional<QString> out;
  };
  // A loopback host or an explicit port makes an address move: scheme, host and port come from the
  // endpoint, while path, query and fragment stay. The ported endpoint gives its :8443 but not its
  // own path /api. User info goes with the old host, a relative address stays as it is, and blank
  // text gives none.
  const std::vector<Case> cases{
      {"http://localhost:5000/uploads/a.jpg", plain, "https://api.halvix.test/uploads/a.jpg"},
      {"http://127.0.0.1/uploads/a.jpg?v=2#top", plain, "https://api.halvix.test/uploads/a.jpg?v=2#top"},
      {"https://cdn.example.test:9000/p.png", plain, "https://api.halvix.test/p.png"},
      {"http://localhost:5000/uploads/a.jpg", ported, "https://api.halvix.test:8443/uploads/a.jpg"},
      {"/uploads/a.jpg", plain, "/uploads/a.jpg"},
      {"https://cdn.example.test/p.png", plain, "https://cdn.example.test/p.png"},
      {"https://evil@localhost:5000/p.png", plain, "https://api.halvix.test/p.png"},
      {"   ", plain, std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.in.toStdString());
    EXPECT_EQ(AccountController::normalizeMediaUrl(k.in, k.endpoint), k.out);
  }
}

TEST_F(AccountScreenTest, TheHandleIsCheckedFourHundredFiftyMillisecondsAfterTheLastKeystroke) {
  backend.on("GET", "/user/get", ok(profile()));
  backend.on("GET", "/User/CheckAccountName", ok(QJsonObject{{"available", true}}));
  open();
  auto* field = find<HalvixTextField>(page.get(), "account-handle");
  // Without its @ and in lower case this is the saved "garden", so no check is due, even after the
  // 1000 ms below, well past the debounce.
  type(field, "@Garden");
  EXPECT_EQ(c()->handleStatus(), AccountController::HandleStatus::none);
  clock.advance(Millis(1000));
  QCoreApplication::processEvents();
  EXPECT_EQ(sent("/User/CheckAccountName"), 0) << "the saved handle in another case is no new handle";

  type(field, "@garden2");
  EXPECT_EQ(c()->handleStatus(), AccountController::HandleStatus::checking);
  // One millisecond short there must be no request yet; the next millisecond sends it.
  clock.advance(AccountController::handleDebounce - Millis(1));
  QCoreApplication::processEvents();
  EXPECT_EQ(sent("/User/CheckAccountName"), 0);
  clock.advance(Millis(1));
  ASSERT_TRUE(backend.waitForRequest("/User/CheckAccountName"));
  EXPECT_EQ(backend.requestsTo("/User/CheckAccountName").front().query.queryItemValue("accountName"), "garden2");
  ASSERT_TRUE(drive([&] { return c()->handleStatus() == AccountController::HandleStatus::available; }));
  EXPECT_TRUE(find<HalvixButton>(page.get(), "account-save-handle")->isVisibleTo(page.get()));
}

TEST_F(AccountScreenTest, AnAnswerForAHandleNoLongerTypedIsDropped) {
  // The default profile's handle is "garden", which would count as saved and never be checked.
  backend.on("GET", "/user/get", ok(profile(QJsonObject{{"accountName", "ann"}})));
  Completer<FakeReply> gardenAnswer;
  // The answers differ on purpose: garden will be available, garden2 is taken, so a mixed-up
  // answer shows. The reply for garden waits on the completer copied into the lambda; copies share
  // one future, so completing another copy releases it.
  backend.on("GET", "/User/CheckAccountName", [gardenAnswer](const RecordedRequest& r) {
    if (r.query.queryItemValue("accountName") == u"garden")
      return FakeReply::deferred([gardenAnswer]() -> QCoro::Task<FakeReply> {
        FakeReply reply = co_await gardenAnswer.future();
        co_return reply;
      });
    return ok(QJsonObject{{"available", false}});
  });
  open();
  auto* field = find<HalvixTextField>(page.get(), "account-handle");
  type(field, "garden");
  clock.advance(AccountController::handleDebounce);
  ASSERT_TRUE(backend.waitForRequest("/User/CheckAccountName"));
  // Typed while the first check is still open, which makes that check's answer stale.
  type(field, "garden2");
  Completer<FakeReply>(gardenAnswer).complete(ok(QJsonObject{{"available", true}}));
  settle();
  EXPECT_EQ(c()->handleStatus(), AccountController::HandleStatus::checking) << "garden's answer says nothing of garden2";
  EXPECT_FALSE(c()->canSaveHandle());
  clock.advance(AccountController::handleDebounce);
  ASSERT_TRUE(drive([&] { return c()->handleStatus() == AccountController::HandleStatus::taken; }));
}

TEST_F(AccountScreenTest, ARefusedHandleSaveMarksTheHandleAndSaysWhy) {
  struct Case {
    int status;
    AccountController::HandleStatus mark;
    QString message;
  };
  // 409 and 400 judge the handle itself and change its mark; 500 says nothing of it, so the mark
  // stays available.
  const std::vector<Case> cases{
      {409, AccountController::HandleStatus::taken, t().text(tx::settingsAccountNameTaken)},
      {400, AccountController::HandleStatus::invalid, t().text(tx::settingsInvalidAccountName)},
      {500, AccountController::HandleStatus::available, t().text(tx::settingsAccountNameSaveFailed)},
  };
  backend.on("GET", "/user/get", ok(profile()));
  backend.on("GET", "/User/CheckAccountName", ok(QJsonObject{{"available", true}}));
  open();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.status);
    backend.on("PUT", "/User/UpdateAccountName", refused(k.status));
    // A different handle each time (ann409, ann400, ann500) starts a fresh check, which replaces
    // the mark the last refusal left.
    type(find<HalvixTextField>(page.get(), "account-handle"), QStringLiteral("ann%1").arg(k.status));
    clock.advance(AccountController::handleDebounce);
    ASSERT_TRUE(drive([&] { return c()->canSaveHandle(); }));
    runTask(c()->saveHandle());
    EXPECT_EQ(shown.back(), k.message);
    EXPECT_EQ(c()->handleStatus(), k.mark);
    EXPECT_EQ(c()->savedHandle(), "garden");
    EXPECT_FALSE(c()->isSavingHandle());
  }
  // The server's spelling wins: ann_l is sent, and Ann_L becomes both the saved handle and the
  // field's text.
  backend.on("PUT", "/User/UpdateAccountName", ok(QJsonObject{{"accountName", "Ann_L"}}));
  type(find<HalvixTextField>(page.get(), "account-handle"), "ann_l");
  clock.advance(AccountController::handleDebounce);
  ASSERT_TRUE(drive([&] { return c()->canSaveHandle(); }));
  runTask(c()->saveHandle());
  EXPECT_EQ(backend.requestsTo("/User/UpdateAccountName").back().json(), (QJsonObject{{"accountName", "ann_l"}}));
  EXPECT_EQ(c()->savedHandle(), "Ann_L");
  EXPECT_EQ(find<HalvixTextField>(page.get(), "account-handle")->text(), "Ann_L");
  EXPECT_EQ(shown.back(), t().text(tx::settingsAccountNameSaved));
}

TEST_F(AccountScreenTest, ThePhoneGateAndTheVerificationAfterAChangedNumber) {
  backend.on("GET", "/user/get", ok(profile(QJsonObject{{"phone", "+447911123456"}})));
  backend.on("PUT", "/user/update", ok());
  open();
  // A fixed-line number is no mobile number.
  c()->setPhone("+442079460958");
  // The gate comes before the request, so the names are not saved either while the phone is
  // refused.
  runTask(c()->saveProfile());
  EXPECT_EQ(shown.back(), t().text(tx::settingsPhoneCountryCodeHint));
  EXPECT_EQ(sent("/user/update"), 0);

  // An unchanged phone is saved without a new verification.
  c()->setPhone("+447911123456");
  runTask(c()->saveProfile());
  ASSERT_EQ(sent("/user/update"), 1);
  EXPECT_TRUE(codeRequests.isEmpty());
  EXPECT_TRUE(c()->isPhoneConfirmed());

  // One digit differs from the saved number, so the save is followed by a code request and then
  // the sheet, both for the new number.
  c()->setPhone("+447911123457");
  runTask(c()->saveProfile());
  ASSERT_EQ(sent("/user/update"), 2);
  const RecordedRequest update = backend.requestsTo("/user/update").back();
  EXPECT_EQ(update.query.queryItemValue("UserId"), "u1");
  // The body holds these three fields alone; email and handle are not sent along.
  EXPECT_EQ(update.json(), (QJsonObject{{"firstName", "Ann"}, {"lastName", "Lee"}, {"phone", "+447911123457"}}));
  EXPECT_EQ(codeRequests, QStringList{"+447911123457"});
  EXPECT_EQ(sheets, QStringList{"+447911123457"});
  EXPECT_TRUE(c()->isPhoneConfirmed());
  EXPECT_EQ(shown.back(), t().text(tx::settingsPhoneNumberVerified));

  // A code that could not be sent opens no sheet.
  codeSends = false;
  c()->setPhone("+447911123458");
  runTask(c()->saveProfile());
  // Still the one sheet for the number ending in 57; the number ending in 58 is left unconfirmed.
  EXPECT_EQ(sheets.size(), 1);
  EXPECT_FALSE(c()->isPhoneConfirmed());
  EXPECT_EQ(shown.back(), t().text(tx::settingsVerificationCodeSendFailed));

  // Verify with an edited, unsaved number asks to save first.
  c()->setPhone("+447911123459");
  runTask(c()->verifySavedPhone());
  EXPECT_EQ(shown.back(), t().text(tx::settingsSaveProfileFirst));
  // The two codes asked for earlier, for the numbers ending in 57 and 58; this call adds none.
  EXPECT_EQ(codeRequests.size(), 2);
}

TEST(AccountPasswordRulesTest, MissingRulesInOrder) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  struct Case {
    QString password;
    QStringList missing;
  };
  // "Ab1!" has a capital, a small letter, a digit and a special character and lacks only length.
  // In "ÄBCDEFGH1" the B meets the capital rule and Ä, being outside A to Z, is what counts as
  // special, so only the small letter is missing.
  const std::vector<Case> cases{
      {"abcdefgh", {t.text(tx::settingsPasswordRuleUppercase), t.text(tx::settingsPasswordRuleSpecial), t.text(tx::settingsPasswordRuleDigit)}},
      {"Ab1!", {t.text(tx::settingsPasswordRuleLength)}},
      {"Abcdefg1!", {}},
      {QString::fromUtf8("ÄBCDEFGH1"), {t.text(tx::settingsPasswordRuleLowercase)}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.password.toStdString());
    EXPECT_EQ(AccountController::missingPasswordRules(k.password, t), k.missing);
  }
}

TEST_F(AccountScreenTest, PasswordChecksStopBeforeTheRequestAndFailuresMapToTheirMessages) {
  backend.on("GET", "/user/get", ok(profile()));
  open();
  // These three calls each break one check: the repeat differs, the current password is empty, the
  // new one is too weak.
  runTask(c()->changePassword("old", "Abcdefg1!", "Abcdefg1?"));
  EXPECT_EQ(shown.back(), t().text(tx::settingsPasswordsMismatch));
  runTask(c()->changePassword("", "Abcdefg1!", "Abcdefg1!"));
  EXPECT_EQ(shown.back(), t().text(tx::settingsPasswordFillAll));
  runTask(c()->changePassword("old", "abcdefgh", "abcdefgh"));
  EXPECT_EQ(shown.back(), t().text(tx::settingsPasswordMustHave, QStringList{t().text(tx::settingsPasswordRuleUppercase),
                                                                   t().text(tx::settingsPasswordRuleSpecial),
                                                                   t().text(tx::settingsPasswordRuleDigit)}
                                                           .join(", ")));
  EXPECT_EQ(sent("/password/changepassword"), 0);

  struct Case {
    FakeReply reply;
    QString message;
  };
  // Here 401 means a wrong current password and gets the page's own text; for 400 the server's
  // words are shown as they came.
  const std::vector<Case> cases{
      {refused(401, "Unauthorized"), t().text(tx::settingsCurrentPasswordIncorrect)},
      {refused(400, "Password was used before"), "Password was used before"},
  };
  for (const Case& k : cases) {
    backend.on("PUT", "/password/changepassword", k.reply);
    runTask(c()->changePassword("old pw", "Abcdefg1!", "Abcdefg1!"));
    EXPECT_EQ(shown.back(), k.message);
    EXPECT_FALSE(c()->isPasswordBusy());
  }
  // In the profile load a 401 makes the client refresh its token; this request must stay out of
  // that.
  EXPECT_EQ(sent("/token/refresh"), 0) << "a wrong current password does not touch the session";
  EXPECT_EQ(session().token, "access-1");

  backend.on("PUT", "/password/changepassword", ok());
  // From here the form itself is used, since the clearing of its fields after success shows only
  // there.
  openTab(1);
  auto* current = find<HalvixTextField>(page.get(), "account-current-password");
  type(current, "old pw");
  type(find<HalvixTextField>(page.get(), "account-new-password"), "Abcdefg1!");
  type(find<HalvixTextField>(page.get(), "account-confirm-password"), "Abcdefg1!");
  click(find<HalvixButton>(page.get(), "account-change-password"));
  // The list already holds the earlier failures, so back() is valid while the answer is awaited,
  // and only a new message can match.
  ASSERT_TRUE(drive([&] { return shown.back() == t().text(tx::settingsPasswordChanged); }));
  const RecordedRequest change = backend.requestsTo("/password/changepassword").back();
  EXPECT_EQ(change.query.queryItemValue("userId"), "u1");
  EXPECT_EQ(change.json(), (QJsonObject{{"currentPassword", "old pw"}, {"newPassword", "Abcdefg1!"},
                                        {"confirmNewPassword", "Abcdefg1!"}}));
  settle();
  EXPECT_TRUE(current->text().isEmpty());
}

}  // namespace
