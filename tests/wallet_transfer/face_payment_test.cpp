// The payment face check: who counts as enrolled, what counts as a match,
// the two attempts and their questions, a service that cannot recognise
// faces, a failing request, a page that goes away while the check waits,
// and the nonce a match gives.

#include "wallet_transfer/wallet_transfer_world.h"

#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/camera_capture_screen.h"

#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

namespace {

class FacePaymentTest : public TransferWorld {
protected:
  void SetUp() override {
    TransferWorld::SetUp();
    page = std::make_unique<QWidget>();
    page->resize(400, 600);
    page->show();
  }
  void TearDown() override {
    page.reset();
    TransferWorld::TearDown();
  }
  FacePaymentResult confirm() {
    // A check that never finishes comes back as a match, so tests that expect cancelled or
    // unavailable fail on it. Where a match is expected, "stalled" is too short for the nonce
    // pattern of 43 characters.
    return runTask(FacePaymentAuth::confirm(page.get())).value_or(FacePaymentResult{FacePaymentOutcome::matched, "stalled"});
  }
  std::unique_ptr<QWidget> page;
};

constexpr const char* kNotSetUp = "Face payment not set up";
// The apostrophe is the typographic one. A plain ' would not equal the dialog's title.
constexpr const char* kCouldNotVerify = "Couldn’t verify your face";
constexpr const char* kNotRecognised = "Face not recognised";

TEST_F(FacePaymentTest, OnlyFacesStoredUnderTheUsersIdCountAsEnrolled) {
  enrolled->faces.clear();
  enrol("Eileen");  // the user's name, not the id
  const FacePaymentResult result = confirm();
  EXPECT_EQ(result.outcome, FacePaymentOutcome::unavailable);
  EXPECT_FALSE(result.nonce);
  EXPECT_EQ(dialogs.titles(), QStringList{kNotSetUp});
  EXPECT_EQ(camera.opened, 0);
  EXPECT_EQ(faces->reloads, 1) << "the enrolment check reloads the known faces first";

  // The label is now the right one but has an empty list of vectors, so looking for the key alone
  // would wrongly count as enrolled.
  enrolled->faces.insert("u1", {});  // a label without vectors is no enrolment either
  EXPECT_EQ(confirm().outcome, FacePaymentOutcome::unavailable);
  EXPECT_EQ(camera.opened, 0);
}

TEST_F(FacePaymentTest, AttemptsQuestionsAndOutcomes) {
  const QList<FaceDetectionResult> miss;
  const QList<FaceDetectionResult> stranger{ScriptedFaceRecognizer::face("u2")};
  // The right label with the match flag off: the label alone must not pass.
  const QList<FaceDetectionResult> unmatchedUser{ScriptedFaceRecognizer::face("u1", false)};
  const QList<FaceDetectionResult> crowd{ScriptedFaceRecognizer::face("u2"), ScriptedFaceRecognizer::face("Unknown", false),
                                         ScriptedFaceRecognizer::face("u1")};
  // `found` has one list of faces for each picture taken, and `answers` one reply for each
  // question. When the replies run out, the question counts as dismissed, as in the last case.
  struct Case {
    const char* what;
    QList<QList<FaceDetectionResult>> found;
    std::deque<bool> answers;
    FacePaymentOutcome outcome;
    QStringList questions;  // the bodies asked, in order
    int pictures;
  };
  const QString again = "That didn't match your face. Try again?";
  const QString still = "Still no match. You can cancel this payment.";
  // Two pictures are the limit. In "two misses, then Try once more" the first yes leads to the
  // second picture, while the second yes ends in notMatched with the count still at 2. Saying no
  // to either question gives cancelled instead.
  const std::vector<Case> cases = {
      {"the user among other faces", {crowd}, {}, FacePaymentOutcome::matched, {}, 1},
      {"a match under another label, then Cancel", {stranger}, {false}, FacePaymentOutcome::cancelled, {again}, 1},
      {"the user's label without the match flag", {unmatchedUser}, {false}, FacePaymentOutcome::cancelled, {again}, 1},
      {"no face, Try again, the user", {miss, crowd}, {true}, FacePaymentOutcome::matched, {again}, 2},
      {"two misses, then Try once more", {miss, stranger}, {true, true}, FacePaymentOutcome::notMatched, {again, still}, 2},
      {"two misses, then Cancel", {miss, miss}, {true, false}, FacePaymentOutcome::cancelled, {again, still}, 2},
      {"a miss, the question dismissed", {miss}, {}, FacePaymentOutcome::cancelled, {again}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    faces->answers.assign(c.found.begin(), c.found.end());
    faces->labelsAsked.clear();
    dialogs.shown.clear();
    dialogs.answers = c.answers;
    camera.opened = 0;
    const FacePaymentResult result = confirm();
    EXPECT_EQ(result.outcome, c.outcome);
    // A nonce comes with a match and with no other outcome.
    EXPECT_EQ(result.nonce.has_value(), c.outcome == FacePaymentOutcome::matched);
    EXPECT_EQ(camera.opened, c.pictures);
    // Must stop here on a difference, because the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ(dialogs.shown.size(), c.questions.size());
    for (int i = 0; i < c.questions.size(); ++i) {
      EXPECT_EQ(dialogs.shown[i].title, kNotRecognised);
      EXPECT_TRUE(dialogs.shown[i].text.contains(c.questions[i])) << dialogs.shown[i].text.toStdString();
    }
    // The recognizer is asked about the paying user alone, even when other people are in the
    // picture.
    for (const QStringList& labels : faces->labelsAsked) EXPECT_EQ(labels, QStringList{"u1"});
  }
}

TEST_F(FacePaymentTest, LeavingTheCapturePageCancelsWithoutAQuestion) {
  camera.answer = std::nullopt;  // also what a computer without a camera comes to
  EXPECT_EQ(confirm().outcome, FacePaymentOutcome::cancelled);
  EXPECT_TRUE(dialogs.shown.isEmpty());
  // Without a picture there is nothing to compare, so the recognizer must not have been called.
  EXPECT_TRUE(faces->pictures.isEmpty());
}

TEST_F(FacePaymentTest, AServiceThatCannotRecogniseFacesIsSaidAsSuch) {
  faces->available = false;
  EXPECT_EQ(confirm().outcome, FacePaymentOutcome::unavailable);
  EXPECT_EQ(dialogs.titles(), QStringList{kCouldNotVerify}) << "nothing was compared, so nothing was not recognised";
  EXPECT_EQ(camera.opened, 0) << "no capture page without a service to compare with";

  faces->available = true;
  // Now the service says it is available and fails on the request itself. That shows only after a
  // picture was taken, hence the one opened camera below.
  faces->failing = true;
  dialogs.shown.clear();
  EXPECT_EQ(confirm().outcome, FacePaymentOutcome::unavailable);
  EXPECT_EQ(dialogs.titles(), QStringList{kCouldNotVerify});
  EXPECT_EQ(camera.opened, 1);
}

TEST_F(FacePaymentTest, APageClosedDuringAWaitEndsTheCheckQuietly) {
  camera.hold = true;
  // Copies of a Completer share one result: the coroutine completes its own copy and the test sees
  // it through this one.
  Completer<FacePaymentResult> done;
  auto run = [](QWidget* where, Completer<FacePaymentResult> out) -> QCoro::Task<> {
    FacePaymentResult r = co_await FacePaymentAuth::confirm(where);
    out.complete(r);
  };
  QCoro::Task<> task = run(page.get(), done);
  // The page may be closed only after the check has reached the camera; closed earlier, it would
  // test a different wait.
  ASSERT_TRUE(drive([this] { return camera.waiting(); }));
  // The order matters: the page is deleted while the capture is pending, and the picture arrives
  // afterwards. The check then has to notice that its page is gone before it compares or asks
  // anything.
  page.reset();
  camera.release();
  ASSERT_TRUE(drive([&done] { return done.isCompleted(); }));
  EXPECT_EQ(done.value()->outcome, FacePaymentOutcome::cancelled);
  EXPECT_TRUE(dialogs.shown.isEmpty());
  EXPECT_TRUE(faces->pictures.isEmpty()) << "the picture of a closed page is not compared";
}

TEST_F(FacePaymentTest, EveryMatchGivesANewNonce) {
  // Queues two matching answers, one for each confirm() below.
  matchesUser();
  matchesUser();
  const FacePaymentResult first = confirm();
  const FacePaymentResult second = confirm();
  ASSERT_EQ(first.outcome, FacePaymentOutcome::matched);
  ASSERT_EQ(second.outcome, FacePaymentOutcome::matched);
  // 43 characters are what 32 bytes take in base64url without padding: 256 bits at 6 a character
  // make 42.7, rounded up.
  const QRegularExpression base64url("^[A-Za-z0-9_-]{43}$");
  EXPECT_TRUE(base64url.match(*first.nonce).hasMatch()) << first.nonce->toStdString();
  EXPECT_TRUE(base64url.match(*second.nonce).hasMatch()) << second.nonce->toStdString();
  EXPECT_NE(*first.nonce, *second.nonce) << "the same user at the same millisecond still gets two nonces";
}

}  // namespace

namespace {

// The capture page itself, on the media engine's test camera.
class FacePaymentCameraTest : public TransferWorld {
protected:
  // Selects the test camera, so the capture page gets a stream on a computer without a camera.
  QJsonObject extraSettings() const override { return {{"callCapture", "test"}}; }
};

TEST_F(FacePaymentCameraTest, TheStillOfTheCapturePageIsWhatIsCompared) {
  FacePaymentAuth::setCapture(nullptr);
  Navigator navigator;
  navigator.resize(800, 700);
  navigator.show();
  // pushRoute() waits for the route's result, and the home page stays, so this coroutine remains
  // suspended. It runs up to that wait at once, which is why currentRoute() can be read right
  // after it.
  auto home = [](Navigator* n) -> QCoro::Task<> {
    const RouteSettings settings{QStringLiteral("/dashboard/wallet/transfer"), QVariant()};
    auto route = std::make_unique<Route>(settings, [](Route&) { return new QWidget; });
    (void)co_await n->pushRoute(std::move(route));
  }(&navigator);
  QPointer<QWidget> page = navigator.currentRoute()->page();
  ASSERT_TRUE(page);
  matchesUser();
  Completer<FacePaymentResult> done;
  auto run = [](QWidget* where, Completer<FacePaymentResult> out) -> QCoro::Task<> {
    FacePaymentResult r = co_await FacePaymentAuth::confirm(where);
    out.complete(r);
  };
  QCoro::Task<> task = run(page, done);
  CameraCaptureScreen* capture = nullptr;
  // Looks up the current page anew at each step: the cast gives null while the home page is still
  // on top. The click has to wait for the stream as well, because the still is taken from it.
  ASSERT_TRUE(drive([&] {
    capture = qobject_cast<CameraCaptureScreen*>(navigator.currentRoute()->page());
    return capture && capture->streamReady();
  }));
  auto* button = capture->findChild<QWidget*>(QStringLiteral("camera-capture-capture"));
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  ASSERT_TRUE(drive([&done] { return done.isCompleted(); }));
  EXPECT_EQ(done.value()->outcome, FacePaymentOutcome::matched);
  // Stops here if no picture was compared, since first() needs a list that is not empty.
  ASSERT_EQ(faces->pictures.size(), 1);
  EXPECT_FALSE(QImage::fromData(faces->pictures.first()).isNull()) << "a picture of the test camera";
  // The one route left is the home page, so the check has taken its capture page off the navigator
  // itself.
  EXPECT_EQ(navigator.routes().size(), 1) << "the capture page is gone";
}

}  // namespace
