// Sending shared content to people over the direct-message hub: the people
// list, files uploaded for each target and announced in order with the
// caption on the first, a refused target counted and kept selected with the
// copies kept, a send that reached everyone deleting them, and no hub.

#include "support/fake_hub.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/i18n/app_localization_scope.h"
#include "features/sharing/presentation/controller/share_to_user_controller.h"
#include "features/sharing/services/shared_intent_service.h"
#include "l10n/keys/comm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <memory>

namespace {

QJsonObject connectedPerson(const QString& id, const QString& first) {
  return {{"connectionId", "c-" + id}, {"user", QJsonObject{{"userId", id}, {"firstName", first}}}};
}

// Signs a user in and prepares the people list and the upload route, but no hub: a test that wants
// one calls hubUp() before it sends.
class ShareSendTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn("me");
    // Four entries for two people: ada comes twice and one entry has no user id.
    backend.on("GET", "/connections/list",
               FakeReply::json(QJsonObject{{"success", true},
                                           {"data", QJsonArray{connectedPerson("bob", "Bob"), connectedPerson("ada", "Ada"),
                                                               connectedPerson("ada", "Ada again"), connectedPerson("", "Nobody")}}}));
    backend.on("POST", "/DirectMessage/attachment", [this](const RecordedRequest&) {
      ++uploads;
      // Every upload gets a URL of its own, f1, f2 and so on, and the counter tells a test how
      // many uploads took place.
      return FakeReply::json(QJsonObject{{"url", QString("https://files.test/f%1").arg(uploads)}});
    });
  }
  QString copy(const QString& name) {
    // The copies must lie in the share folder, or sanitize() would refuse them.
    const QString root = SharedIntentService::instance().shareRoot();
    const QString path = QDir(root).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("data");
    f.close();
    return path;
  }
  // Goes through sanitize(), so the payload is what a real share would give. The second file's
  // shown name differs from its name on disk, which lets a test tell the two apart.
  SharedPayload twoFilesAndAText() {
    QVariantList items{QVariantMap{{"path", copy("a.jpg")}, {"mimeType", "image/jpeg"}},
                       QVariantMap{{"path", copy("b.pdf")}, {"mimeType", "application/pdf"}, {"name", "Report.pdf"}},
                       QVariantMap{{"text", "look at these"}}};
    return *SharedIntentService::instance().sanitize(QVariantMap{{"items", items}});
  }
  // Messages are always accepted; the caller's function decides about each attachment from its
  // arguments.
  void hubUp(std::function<HubAnswer(const QJsonArray&)> attachments) {
    hub = std::make_unique<FakeHub>(backend, QStringLiteral("/ConnectionsChatHub"));
    hub->onInvoke("SendMessage", HubAnswer::ok());
    hub->onInvoke("SendAttachment", std::move(attachments));
  }
  // Keeps the order in which the calls reached the hub.
  QList<HubInvocation> sent(const QString& target) const {
    QList<HubInvocation> out;
    for (const HubInvocation& i : hub->invocations())
      if (i.target == target) out.append(i);
    return out;
  }
  // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // as well.
  void sendAll(ShareToUserController& page) {
    auto sending = startVoid(page.send());
    ASSERT_TRUE(driveUntil(clock, [&] { return sending.done(); }, 20000));
  }
  const AppLocalizations& t() const { return AppLocalizationScope::instance().current(); }
  std::unique_ptr<FakeHub> hub;
  int uploads = 0;
};

TEST_F(ShareSendTest, PeopleAreListedOnceSortedAndFilteredByTheQuery) {
  ShareToUserController page(SharedPayload{});
  taskResult(page.load());
  ASSERT_EQ(page.users().size(), 2);
  EXPECT_EQ(page.users()[0].userId, "ada");
  EXPECT_EQ(page.users()[1].userId, "bob");
  // Spaces around the query and upper or lower case make no difference: " BO " finds Bob.
  page.setQuery(" BO ");
  ASSERT_EQ(page.visibleUsers().size(), 1);
  EXPECT_EQ(page.visibleUsers()[0].userId, "bob");
}

TEST_F(ShareSendTest, ARefusedTargetIsCountedNamedAndKeptWithTheCopies) {
  hubUp([](const QJsonArray& args) {
    // The first argument of an attachment call is the target's user id.
    return args[0].toString() == "bob" ? HubAnswer::fail("refused") : HubAnswer::ok();
  });
  const SharedPayload payload = twoFilesAndAText();
  ShareToUserController page(payload);
  taskResult(page.load());
  // Bob is chosen first, yet Ada is served first below: the order of the list decides, not the
  // order of choosing.
  page.toggle("bob");
  page.toggle("ada");
  QSignalSpy said(&page, &ShareToUserController::message);
  QSignalSpy done(&page, &ShareToUserController::finished);
  ASSERT_NO_FATAL_FAILURE(sendAll(page));

  const QList<HubInvocation> attachments = sent("SendAttachment");
  ASSERT_EQ(attachments.size(), 3) << "Ada's two files, then Bob's first, which is refused";
  EXPECT_EQ(attachments[0].arguments[0].toString(), "ada");
  // The shared text serves as the caption and goes with the first file only; the second file's
  // caption is empty.
  EXPECT_EQ(attachments[0].arguments[2].toString(), "look at these");
  EXPECT_EQ(attachments[1].arguments[0].toString(), "ada");
  EXPECT_EQ(attachments[1].arguments[2].toString(), "");
  EXPECT_EQ(attachments[2].arguments[0].toString(), "bob");
  // The attachment travels as a JSON string inside the arguments, so it is parsed once more. It
  // must carry the shown name and not the path on this machine.
  const QJsonObject wire = QJsonDocument::fromJson(attachments[1].arguments[1].toString().toUtf8()).object();
  EXPECT_EQ(wire.value("fileName"), "Report.pdf");
  EXPECT_FALSE(wire.contains("localPath"));
  // Files are uploaded anew for each target: two for Ada and one for Bob, whose second file is not
  // uploaded after the refusal.
  EXPECT_EQ(uploads, 3);

  ASSERT_EQ(said.size(), 1);
  // One of two targets was reached, and the one that was not is named.
  EXPECT_EQ(said[0][0].toString(), t().text(tx::commShareSharedPartial, 1, 2, "Bob"));
  EXPECT_EQ(done.size(), 0);
  // Only Bob stays selected, so sending again would not reach Ada twice. That retry needs the
  // files, which is why they must still exist.
  EXPECT_EQ(page.selected(), QSet<QString>{"bob"});
  EXPECT_FALSE(page.sending());
  for (const SharedItem& f : payload.files()) EXPECT_TRUE(QFileInfo::exists(*f.path));
}

TEST_F(ShareSendTest, ASendThatReachesEveryoneClosesThePageAndDeletesTheCopies) {
  hubUp([](const QJsonArray&) { return HubAnswer::ok(); });
  const SharedPayload payload = twoFilesAndAText();
  ShareToUserController page(payload);
  taskResult(page.load());
  page.toggle("bob");
  page.toggle("ada");
  QSignalSpy said(&page, &ShareToUserController::message);
  QSignalSpy done(&page, &ShareToUserController::finished);
  ASSERT_NO_FATAL_FAILURE(sendAll(page));
  ASSERT_EQ(done.size(), 1);
  EXPECT_EQ(done[0][0].toString(), "ada") << "the first target in the list's order";
  EXPECT_EQ(said[0][0].toString(), t().text(tx::commShareSharedResult, 2));
  // The page is still alive here, so it is the completed send that deleted the files, not the
  // page's end.
  for (const SharedItem& f : payload.files()) EXPECT_FALSE(QFileInfo::exists(*f.path));
}

TEST_F(ShareSendTest, TextsAloneGoAsOneMessagePerTarget) {
  hubUp([](const QJsonArray&) { return HubAnswer::ok(); });
  const SharedPayload payload = *SharedIntentService::instance().sanitize(
      QVariantMap{{"items", QVariantList{QVariantMap{{"text", "one"}}, QVariantMap{{"text", "two"}}}}});
  ShareToUserController page(payload);
  taskResult(page.load());
  page.toggle("ada");
  // A caption of spaces counts as none, so the message holds just the two texts joined by a line
  // break.
  page.setCaption("  ");
  ASSERT_NO_FATAL_FAILURE(sendAll(page));
  const QList<HubInvocation> texts = sent("SendMessage");
  ASSERT_EQ(texts.size(), 1);
  EXPECT_EQ(texts[0].arguments[1].toString(), "one\ntwo");
}

TEST_F(ShareSendTest, WithoutAHubNothingIsUploadedAndTheCopiesStay) {
  const SharedPayload payload = twoFilesAndAText();
  {
    // The inner block ends the page's life before the payload's, so the files can be checked both
    // during and after it.
    ShareToUserController page(payload);
    taskResult(page.load());
    page.toggle("ada");
    QSignalSpy said(&page, &ShareToUserController::message);
    ASSERT_NO_FATAL_FAILURE(sendAll(page));
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0][0].toString(), t().text(tx::commShareNotConnected));
    // The missing hub is noticed before any upload starts.
    EXPECT_EQ(uploads, 0);
    for (const SharedItem& f : payload.files()) EXPECT_TRUE(QFileInfo::exists(*f.path));
  }
  // After a send that failed, the copies last only as long as the page, whose end deletes them.
  for (const SharedItem& f : payload.files()) EXPECT_FALSE(QFileInfo::exists(*f.path)) << "the page went";
}

}  // namespace
