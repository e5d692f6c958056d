// Deleting the account and saving the data export: the bodies with the
// password or the code and the texts of a refused one, the resend cooldown
// on the fake clock, the sixth digit submitting and a refused code emptying
// the field; the export file in a temporary home (its name, layout, key
// order, UTF-8, mode, no temporary file left), a cancelled dialog and an
// empty answer.

#include "account_world.h"

#include "core/design_system/widgets/halvix_otp_field.h"
#include "features/privacy/data/account_deletion_service.h"
#include "features/privacy/data/data_export_file.h"
#include "features/privacy/presentation/controller/delete_account_controller.h"
#include "features/privacy/presentation/screens/delete_account_screen.h"
#include "l10n/keys/comm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>
#include <vector>

namespace {

// Expected wording is looked up by key and not written out, so the checks hold when a text is
// reworded.
const AppLocalizations& texts() { return AppLocalizations::of(nullptr); }

class DeletionServiceTest : public AccountWorld {};

TEST_F(DeletionServiceTest, TheBodyCarriesThePasswordOrTheCodeAndARefusalIsNotRefreshed) {
  struct Case {
    std::optional<QString> password, code;
    QJsonObject body;
    QString refusal;
  };
  // The third case passes two empty strings: neither key may appear in the body, which is then
  // confirm alone, and the text is the one for a refused code, as when no password is given.
  const std::vector<Case> cases{
      {"pw 1", std::nullopt, {{"confirm", "DELETE"}, {"password", "pw 1"}}, texts().text(tx::commPrivacyDeletePasswordRejected)},
      {std::nullopt, "123456", {{"confirm", "DELETE"}, {"code", "123456"}}, texts().text(tx::commPrivacyDeleteCodeRejected)},
      {"", "", {{"confirm", "DELETE"}}, texts().text(tx::commPrivacyDeleteCodeRejected)},
  };
  for (const Case& k : cases) {
    // Each case reads the first logged request and counts the refreshes, so the requests of the
    // case before have to go.
    backend.clearLog();
    backend.on("POST", "/Account/delete", refused(401));
    // The case is a parameter by value and so lives in the coroutine's own frame. Message and flag
    // are joined into one string, such as a text followed by "|bad"; an empty result would mean
    // that nothing was thrown.
    const auto outcome = runTask([](Case c) -> QCoro::Task<QString> {
      try {
        co_await AccountDeletionService::deleteAccount(c.password, c.code);
      } catch (const DeleteAccountException& e) {
        co_return e.message() + (e.badCredential() ? "|bad" : "|other");
      }
      co_return QString();
    }(k));
    EXPECT_EQ(outcome, k.refusal + "|bad");
    EXPECT_EQ(backend.requestsTo("/Account/delete").front().json(), k.body);
    // A 401 on this path stands for a wrong password or code and not for an expired session, so it
    // must not set off a token refresh.
    EXPECT_EQ(sent("/token/refresh"), 0);
  }
  // A server error says nothing about the password, so the exception must not carry the flag for a
  // bad credential, even when the server's message is empty.
  backend.on("POST", "/Account/delete", FakeReply::json(QJsonObject{{"success", false}, {"message", ""}}, 500));
  const auto generic = runTask([]() -> QCoro::Task<QString> {
    try {
      co_await AccountDeletionService::deleteAccount(QStringLiteral("pw"), std::nullopt);
    } catch (const DeleteAccountException& e) {
      co_return e.toString();
    }
    co_return QString();
  }());
  EXPECT_TRUE(generic->contains("badCredential=false")) << generic->toStdString();
}

TEST(DeletionCodeInfoTest, CodeRequiredOnlyForTrueAndAnEmptyAddressCountsAsNone) {
  // The capitalised key counts as well as the codeRequired spelling used elsewhere.
  EXPECT_TRUE(AccountDeletionCodeInfo::fromData(QJsonObject{{"CodeRequired", true}, {"SentTo", "a@b.c"}}).codeRequired);
  EXPECT_EQ(AccountDeletionCodeInfo::fromData(QJsonObject{{"sentTo", "a@b.c"}}).sentTo, "a@b.c");
  // The text "true" is not the boolean true, so no code is asked for.
  EXPECT_FALSE(AccountDeletionCodeInfo::fromData(QJsonObject{{"codeRequired", "true"}, {"sentTo", ""}}).codeRequired);
  EXPECT_FALSE(AccountDeletionCodeInfo::fromData(QJsonObject{{"sentTo", ""}}).sentTo);
  EXPECT_FALSE(AccountDeletionCodeInfo::fromData(std::nullopt).codeRequired);
}

class DeleteAccountScreenTest : public AccountWorld {
protected:
  void TearDown() override {
    // The page is destroyed while the presenter and the backend are still set up. As a member it
    // would otherwise live until the fixture itself is destroyed, after TearDown.
    page.reset();
    AccountWorld::TearDown();
  }
  void open() {
    DeleteAccountPorts ports;
    ports.onDeleted = [this] { ++deletions; };
    // Stands in for the save dialog and records each name it is offered. The value "suggested"
    // accepts that name, any other text is used as the path, and no value means that the user
    // cancelled.
    ports.pickExportTarget = [this](QString suggested) -> QCoro::Task<std::optional<QString>> {
      suggestions.append(suggested);
      co_return exportTarget ? std::optional<QString>(*exportTarget == "suggested" ? suggested : *exportTarget)
                             : std::optional<QString>();
    };
    page = std::make_unique<DeleteAccountScreen>(std::move(ports), nullptr);
    page->resize(640, 1000);
    page->show();
    settle();
  }
  DeleteAccountController* c() const { return page->controller(); }
  // Takes a new page up to the reauth step. What that step asks for depends on the answer: with
  // codeRequired false it is the password, in spite of the helper's name.
  void toCodeStep(const QJsonObject& answer) {
    backend.on("POST", "/Account/delete/request-code", ok(answer));
    open();
    // Spaces around the word and small letters must still count as the confirmation, or the button
    // below would stay disabled.
    type(find<HalvixTextField>(page.get(), "delete-confirmation"), "  delete ");
    ASSERT_TRUE(find<HalvixButton>(page.get(), "delete-continue")->isEnabled());
    click(find<HalvixButton>(page.get(), "delete-continue"));
    ASSERT_TRUE(drive([&] { return c()->step() == DeleteAccountController::Step::reauth; }));
    settle();
  }

  std::unique_ptr<DeleteAccountScreen> page;
  int deletions = 0;
  QStringList suggestions;
  std::optional<QString> exportTarget = QStringLiteral("suggested");
};

TEST_F(DeleteAccountScreenTest, OnlyTheWordDeleteOpensTheNextStepWhichFollowsTheServersAnswer) {
  struct Case {
    QJsonObject answer;
    bool code;
    QString sentTo;
  };
  // An address in the answer is named in the label, an empty one gives the general sentence, and
  // without a code the password field shows and the label is not read.
  const std::vector<Case> cases{
      {{{"codeRequired", true}, {"sentTo", "a***@example.test"}}, true, texts().text(tx::commPrivacyCodeSentTo, "a***@example.test")},
      {{{"codeRequired", true}, {"sentTo", ""}}, true, texts().text(tx::commPrivacyCodeSentGeneric)},
      {{{"codeRequired", false}}, false, QString()},
  };
  for (const Case& k : cases) {
    // Assigning the next page would build it before the old one is destroyed; the reset keeps two
    // pages from being alive at once.
    page.reset();
    toCodeStep(k.answer);
    EXPECT_EQ(find<QWidget>(page.get(), "delete-submit-code")->isVisibleTo(page.get()), k.code);
    EXPECT_EQ(find<QWidget>(page.get(), "delete-password")->isVisibleTo(page.get()), !k.code);
    if (k.code) {
      EXPECT_EQ(find<QLabel>(page.get(), "delete-code-sent-to")->text(), k.sentTo);
    }
  }
  page.reset();
  open();
  // The word with one more letter shows that the whole text has to match, not just its beginning.
  type(find<HalvixTextField>(page.get(), "delete-confirmation"), "deleted");
  EXPECT_FALSE(find<HalvixButton>(page.get(), "delete-continue")->isEnabled());
}

TEST_F(DeleteAccountScreenTest, TheResendCooldownCountsDownAndResendsOnlyWhenItIsOver) {
  toCodeStep(QJsonObject{{"codeRequired", true}});
  EXPECT_EQ(sent("/Account/delete/request-code"), 1);
  auto* resend = find<HalvixButton>(page.get(), "delete-resend");
  // Sixty passes of 1000 ms each. The settle in toCodeStep has used 120 ms of the first second, so
  // the first check still reads 60; after the pass for 1 the counter stands at 0.
  for (int left = 60; left >= 1; --left) {
    SCOPED_TRACE(left);
    EXPECT_EQ(c()->resendSeconds(), left);
    EXPECT_FALSE(resend->isEnabled());
    // Calls the controller past the disabled button, so the controller itself has to turn the
    // request down. The count of 1 after the loop shows that none of the sixty calls was sent.
    runTask(c()->resend());
    clock.advance(Millis(1000));
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(sent("/Account/delete/request-code"), 1);
  EXPECT_EQ(c()->resendSeconds(), 0);
  EXPECT_TRUE(resend->isEnabled());
  click(resend);
  // The request is logged before its answer has been handled, so the wait also asks for the
  // controller to be idle; only then is the new cooldown of 60 read.
  ASSERT_TRUE(drive([&] { return sent("/Account/delete/request-code") == 2 && !c()->isBusy(); }));
  EXPECT_EQ(c()->resendSeconds(), 60);
}

TEST_F(DeleteAccountScreenTest, TheSixthDigitSubmitsAndARefusedCodeEmptiesTheField) {
  toCodeStep(QJsonObject{{"codeRequired", true}});
  backend.on("POST", "/Account/delete", refused(401));
  auto* otp = find<HalvixOtpField>(page.get(), "delete-otp-0");
  ASSERT_TRUE(otp);
  // Five digits must send nothing. The sixth sends the code without a button being pressed.
  QTest::keyClicks(otp->input(), "12345");
  settle();
  EXPECT_EQ(sent("/Account/delete"), 0);
  QTest::keyClicks(otp->input(), "6");
  ASSERT_TRUE(drive([&] { return sent("/Account/delete") == 1 && !c()->isBusy(); }));
  settle();
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(backend.requestsTo("/Account/delete").front().json(), (QJsonObject{{"confirm", "DELETE"}, {"code", "123456"}}));
  EXPECT_EQ(find<QLabel>(page.get(), "delete-error")->text(), texts().text(tx::commPrivacyDeleteCodeRejected));
  // After a refusal the entry is found under the next number, delete-otp-1, so the earlier pointer
  // is not used from here on.
  auto* fresh = find<HalvixOtpField>(page.get(), "delete-otp-1");
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->code().isEmpty());
  EXPECT_FALSE(find<HalvixButton>(page.get(), "delete-submit-code")->isEnabled()) << "the refused code cannot go again";

  // This reply takes the place of the refusal for the same path, and the code typed next is
  // accepted.
  backend.on("POST", "/Account/delete", ok());
  QTest::keyClicks(fresh->input(), "654321");
  ASSERT_TRUE(drive([&] { return deletions == 1; }));
}

TEST_F(DeleteAccountScreenTest, AWrongPasswordKeepsItsTextAndADeletionHandsOverToSignOut) {
  toCodeStep(QJsonObject{{"codeRequired", false}});
  backend.on("POST", "/Account/delete", refused(401));
  type(find<HalvixTextField>(page.get(), "delete-password"), "secret pw");
  click(find<HalvixButton>(page.get(), "delete-submit-password"));
  ASSERT_TRUE(drive([&] { return sent("/Account/delete") == 1 && !c()->isBusy(); }));
  settle();
  EXPECT_EQ(find<QLabel>(page.get(), "delete-error")->text(), texts().text(tx::commPrivacyDeletePasswordRejected));
  // Unlike a refused code, the password stays in its field, so the second press below sends it
  // again without any typing.
  EXPECT_EQ(find<HalvixTextField>(page.get(), "delete-password")->text(), "secret pw");
  backend.on("POST", "/Account/delete", ok());
  click(find<HalvixButton>(page.get(), "delete-submit-password"));
  ASSERT_TRUE(drive([&] { return deletions == 1; }));
}

class DataExportTest : public DeleteAccountScreenTest {
protected:
  void SetUp() override {
    DeleteAccountScreenTest::SetUp();
    documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    // The tests compare the whole folder listing, so files left by an earlier test would make them
    // fail.
    for (const QString& name : QDir(documents).entryList(QDir::Files)) QFile::remove(QDir(documents).filePath(name));
  }
  // Hidden and system entries are listed too, so that a temporary file whose name starts with a
  // dot would show up.
  QStringList files() const { return QDir(documents).entryList(QDir::Files | QDir::Hidden | QDir::System); }
  QString exportLine() const { return find<QLabel>(page.get(), "delete-export-text")->text(); }

  QString documents;
};

TEST_F(DataExportTest, TheExportKeepsTheServersOrderInTwoSpacesAsAPrivateUtf8File) {
  // The answer is given as raw bytes because a QJsonObject would sort the keys and turn 2.50 into
  // 2.5. Here zeta comes before alpha and b before a, and the file has to keep both that order and
  // the written number.
  const QByteArray body = R"({"success":true,"data":{"zeta":"Zoë 北京","alpha":[1,2.50,{}],"empty":[],"n":{"b":true,"a":null}},"message":""})";
  backend.on("GET", "/Account/data-export", FakeReply::json(body));
  open();
  click(find<HalvixButton>(page.get(), "delete-export"));
  ASSERT_TRUE(drive([&] { return c()->exportDone(); }));
  settle();
  const QString name = DataExportFile::fileName(clock.nowUtc());
  // The time has dashes where ISO 8601 puts colons, which Windows does not allow in file names.
  EXPECT_TRUE(QRegularExpression("^halvix-data-export-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d\\.json$").match(name).hasMatch());
  ASSERT_EQ(files(), QStringList{name}) << "nothing else, no temporary file, is left";
  QFile file(QDir(documents).filePath(name));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Each level is indented by two spaces, empty lists and objects stay on one line, and the text
  // ends in a line break. The envelope with success and message is not part of the file.
  EXPECT_EQ(QString::fromUtf8(file.readAll()),
            QString::fromUtf8("{\n  \"zeta\": \"Zoë 北京\",\n  \"alpha\": [\n    1,\n    2.50,\n    {}\n  ],\n"
                              "  \"empty\": [],\n  \"n\": {\n    \"b\": true,\n    \"a\": null\n  }\n}\n"));
  // The mask picks out the read and write bits of group and others, and all four have to be off.
  EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                             QFileDevice::WriteOther),
            QFileDevice::Permissions());
  EXPECT_EQ(exportLine(), texts().text(tx::commPrivacyExportSaved, QDir::toNativeSeparators(file.fileName())));
  EXPECT_FALSE(find<HalvixButton>(page.get(), "delete-export")->isEnabled());
  EXPECT_EQ(suggestions.size(), 1);
}

TEST_F(DataExportTest, ACancelledDialogWritesNothingAndAnEmptyAnswerOpensNoDialog) {
  backend.on("GET", "/Account/data-export", ok(QJsonObject{{"user", "ann"}}));
  exportTarget.reset();
  open();
  runTask(c()->requestExport());
  EXPECT_TRUE(files().isEmpty());
  EXPECT_EQ(suggestions.size(), 1);
  EXPECT_FALSE(c()->exportMessage());
  EXPECT_TRUE(find<HalvixButton>(page.get(), "delete-export")->isEnabled());

  backend.on("GET", "/Account/data-export", ok(QJsonObject()));
  runTask(c()->requestExport());
  // The count is still 1 from the cancelled run, so the empty data object was noticed before a
  // dialog was asked for.
  EXPECT_EQ(suggestions.size(), 1);
  EXPECT_EQ(exportLine(), texts().text(tx::commPrivacyExportEmpty));
  EXPECT_TRUE(find<HalvixButton>(page.get(), "delete-export")->isEnabled());
  EXPECT_TRUE(files().isEmpty());
}

}  // namespace
