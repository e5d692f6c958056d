// The profile picture's direct requests against the fake backend: what the
// multipart upload carries (and what it does not), the answer's address in
// each form, an answer without one, a refusal, a stalled upload and a
// redirect, and the removal.

#include "account_world.h"

#include "core/runtime/async.h"
#include "features/settings/data/profile_picture_client.h"
#include "features/settings/presentation/controller/account_controller.h"
#include "l10n/keys/settings.h"

#include <QImage>
#include <QImageReader>
#include <QBuffer>
#include <QFile>

#include <memory>
#include <vector>

namespace {

// Runs an AccountController, without a page, against the fake backend and checks what it sends,
// keeps and says. SetUp writes a real PNG and loads a profile, so each test starts with a loaded
// controller whose picture is old.jpg. A test sets pick to what the picker shall return, registers
// the backend's reply, and only then runs the upload or removal. Messages collect in shown, whose
// last entry tells how the latest action ended.
class AccountPictureTest : public AccountWorld {
protected:
  void SetUp() override {
    AccountWorld::SetUp();
    backend.on("GET", "/user/get", ok(QJsonObject{{"firstName", "Ann"}, {"pictureUrl", "https://cdn.example.test/old.jpg"}}));
    picture = dir.filePath("holiday.png");
    // Larger than the upload's limit and half transparent, so the file cannot go out as it is: it
    // has to be scaled and turned into a JPEG, which has no alpha.
    QImage image(3000, 1500, QImage::Format_ARGB32);
    image.fill(QColor(20, 120, 200, 128));
    ASSERT_TRUE(image.save(picture));
    AccountPorts ports;
    ports.showMessage = [this](const QString& text) { shown.append(text); };
    // Reads pick when the controller asks, not when the port is made, so a test can change the
    // answer between uploads; an empty value is a cancelled picker.
    ports.pickPicture = [this]() -> QCoro::Task<std::optional<QString>> { 
      std::optional<QString> picked = pick;
      co_return picked;
    };
    controller = std::make_unique<AccountController>(std::move(ports));
    runTask(controller->load());
    ASSERT_TRUE(controller->hasLoaded());
  }
  void TearDown() override {
    // The controller's ports point into this fixture, so it goes while the world under it still
    // stands.
    controller.reset();
    AccountWorld::TearDown();
  }
  const AppLocalizations& t() const { return AppLocalizations::of(nullptr); }

  QString picture;
  std::optional<QString> pick;
  std::unique_ptr<AccountController> controller;
  QStringList shown;
};

TEST_F(AccountPictureTest, TheUploadCarriesOneFilePartAndTheBearerTokenAndNothingElse) {
  pick = picture;
  backend.on("POST", "/user/picture", ok(QJsonObject{{"pictureUrl", "https://cdn.example.test/new.jpg"}}));
  runTask(controller->pickAndUploadPicture(), Millis(20000));
  ASSERT_EQ(sent("/user/picture"), 1);
  const RecordedRequest r = backend.requestsTo("/user/picture").front();
  EXPECT_EQ(r.query.queryItemValue("userId"), "u1");
  EXPECT_EQ(r.header("Authorization"), "Bearer access-1");
  const QList<QByteArray> usual{"host", "content-type", "content-length", "connection", "accept-encoding",
                                "accept-language", "user-agent", "authorization", "mime-version"};
  // An allow-list, compared in lower case because header names ignore case: a header beyond the
  // transport's usual ones and the token fails here.
  for (const auto& [name, value] : r.headers) EXPECT_TRUE(usual.contains(name.toLower())) << name.toStdString();
  EXPECT_TRUE(r.header("Content-Type").startsWith("multipart/form-data"));
  EXPECT_TRUE(r.body.contains("Content-Disposition: form-data; name=\"file\"; filename=\"holiday.png\""));
  EXPECT_TRUE(r.body.contains("Content-Type: application/octet-stream"));
  // The part is a JPEG that fits 2000 × 2000.
  const qsizetype start = r.body.indexOf("\r\n\r\n") + 4;
  // Searched from the back, since the JPEG's own bytes may hold the same sequence. With one part,
  // the last match is the closing boundary, and its leading line break is not part of the file.
  const qsizetype end = r.body.lastIndexOf("\r\n--");
  QByteArray jpeg = r.body.mid(start, end - start);
  QBuffer buffer(&jpeg);
  QImageReader reader(&buffer);
  // The part still carries a .png name and a general type, so only the bytes show the conversion.
  EXPECT_EQ(reader.format(), "jpeg");
  // 3000 × 1500 is scaled by 2000/3000, which keeps the proportions: 2000 × 1000.
  EXPECT_EQ(reader.size(), QSize(2000, 1000));
  EXPECT_EQ(controller->pictureUrl(), "https://cdn.example.test/new.jpg");
  EXPECT_EQ(shown.back(), t().text(tx::settingsProfilePictureUpdated));
  EXPECT_FALSE(controller->isPictureBusy());
}

TEST_F(AccountPictureTest, TheAddressIsReadFromEveryAnswerShapeAndAMissingOneReloads) {
  pick = picture;
  struct Case {
    const char* name;
    FakeReply reply;
    std::optional<QString> address;  // none: the page loads the profile again
  };
  const std::vector<Case> cases{
      {"camel", FakeReply::json(QByteArray(R"({"pictureUrl":"https:\/\/cdn.example.test\/a.jpg?x=1\u0026y=2"})")),
       "https://cdn.example.test/a.jpg?x=1&y=2"},
      {"pascal", ok(QJsonObject{{"PictureUrl", "https://cdn.example.test/b.jpg"}}), "https://cdn.example.test/b.jpg"},
      {"nested", ok(QJsonObject{{"pictureUrl", "https://cdn.example.test/c.jpg"}}), "https://cdn.example.test/c.jpg"},
      {"text", FakeReply::raw(200, R"(saved; "pictureUrl" : "https://cdn.example.test/d.jpg")", "text/plain"),
       "https://cdn.example.test/d.jpg"},
      {"none", ok(QJsonObject{{"saved", true}}), std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    backend.on("POST", "/user/picture", k.reply);
    const int loads = sent("/user/get");
    runTask(controller->pickAndUploadPicture(), Millis(20000));
    EXPECT_EQ(shown.back(), t().text(tx::settingsProfilePictureUpdated));
    if (k.address) {
      EXPECT_EQ(controller->pictureUrl(), k.address);
      EXPECT_EQ(sent("/user/get"), loads);
    } else {
      EXPECT_EQ(sent("/user/get"), loads + 1);
      // The case before left d.jpg, so old.jpg can only come from the profile loaded again.
      EXPECT_EQ(controller->pictureUrl(), "https://cdn.example.test/old.jpg");
    }
  }
}

TEST_F(AccountPictureTest, FailuresKeepThePictureAndClearTheBusyMark) {
  pick = picture;
  backend.on("POST", "/user/picture", refused(500));
  runTask(controller->pickAndUploadPicture(), Millis(20000));
  EXPECT_EQ(shown.back(), t().text(tx::settingsUploadFailed, 500));

  // A redirect is not followed: the token never goes anywhere else.
  backend.on("POST", "/user/picture",
             FakeReply::raw(307).withHeader("Location", backend.url("/elsewhere").toString().toUtf8()));
  // Would answer with a fresh address, so a followed redirect shows in the request count and in
  // the picture.
  backend.on("POST", "/elsewhere", ok(QJsonObject{{"pictureUrl", "https://x.test/y.jpg"}}));
  runTask(controller->pickAndUploadPicture(), Millis(20000));
  EXPECT_EQ(shown.back(), t().text(tx::settingsUploadFailed, 307));
  EXPECT_EQ(sent("/elsewhere"), 0);

  // A picture that does not decode is not sent.
  const QString broken = dir.filePath("broken.jpg");
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();
  pick = broken;
  // Earlier steps have already logged uploads, so the count is compared, not expected to be zero.
  const int uploads = sent("/user/picture");
  runTask(controller->pickAndUploadPicture(), Millis(20000));
  EXPECT_EQ(shown.back(), t().text(tx::settingsPictureUploadFailed));
  EXPECT_EQ(sent("/user/picture"), uploads);
  EXPECT_EQ(controller->pictureUrl(), "https://cdn.example.test/old.jpg");
  EXPECT_FALSE(controller->isPictureBusy());

  // A cancelled picker changes nothing and says nothing.
  pick.reset();
  // Counted, because the last entry of shown is still the failure from the step before.
  const int messages = int(shown.size());
  runTask(controller->pickAndUploadPicture());
  EXPECT_EQ(shown.size(), messages);
}

TEST_F(AccountPictureTest, AStalledUploadEndsAfterAMinute) {
  pick = picture;
  backend.on("POST", "/user/picture", FakeReply::never());
  // Not awaited: the upload ends only when the test's clock moves, which happens below.
  fireAndForget(controller->pickAndUploadPicture(), QStringLiteral("test.upload"));
  ASSERT_TRUE(drive([&] { return controller->isPictureBusy() && sent("/user/picture") == 1; }));
  // Stops 100 ms short of the limit; the 200 ms that follow end 100 ms past it, so the limit is
  // pinned from both sides.
  clock.advance(ProfilePictureClient::uploadTimeout - Millis(100));
  QCoreApplication::processEvents();
  EXPECT_TRUE(controller->isPictureBusy());
  clock.advance(Millis(200));
  ASSERT_TRUE(drive([&] { return !controller->isPictureBusy(); }));
  EXPECT_EQ(shown.back(), t().text(tx::settingsPictureUploadFailed));
}

TEST_F(AccountPictureTest, RemovalClearsThePictureOnlyWhenTheServerAgrees) {
  backend.on("DELETE", "/user/picture", refused(500));
  runTask(controller->deletePicture());
  EXPECT_EQ(shown.back(), t().text(tx::settingsPictureDeleteFailed));
  // A refused removal keeps the address; only the second, accepted one empties it.
  EXPECT_TRUE(controller->pictureUrl());
  backend.on("DELETE", "/user/picture", ok());
  runTask(controller->deletePicture());
  EXPECT_EQ(shown.back(), t().text(tx::settingsProfilePictureRemoved));
  EXPECT_FALSE(controller->pictureUrl());
  const RecordedRequest r = backend.requestsTo("/user/picture").back();
  EXPECT_EQ(r.header("Authorization"), "Bearer access-1");
  EXPECT_EQ(r.query.queryItemValue("userId"), "u1");
}

}  // namespace
