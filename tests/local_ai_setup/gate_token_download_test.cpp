// The on-device AI switch, the one-time preparation (shared by concurrent
// callers, tried again after a failure, no global folder moved), the order
// in which the access token is found, and the checks a download passes
// before it takes its place, against files served over HTTPS on loopback.

#include "support/test_world.h"

#include "core/config/app_paths.h"
#include "core/local_ai/download_integrity.h"
#include "core/local_ai/on_device_ai_gate.h"
#include "core/local_ai/verified_download.h"
#include "core/runtime/async.h"
#include "core/shared/services/storage/preferences.h"
#include "features/local_ai/data/hf_token_storage.h"
#include "features/local_ai/services/local_ai_bootstrap.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>

#include <qcoro/qcoronetworkreply.h>

#include <stdexcept>

// The tests live beside the code they try, so its names win over the older
// catalogue types of the same names.
namespace localai {

class LocalAiGateTest : public TestWorld {};

TEST_F(LocalAiGateTest, TheSwitchIsOffUntilLoadedAndWritesBeforeItTells) {
  // Stored as on before anything is loaded, so the false below can only come from the gate not
  // having read it yet.
  Preferences::instance().setBool("on_device_ai_enabled", true);
  EXPECT_FALSE(OnDeviceAiGate::isOn()) << "nothing read yet";
  EXPECT_TRUE(runTask(OnDeviceAiGate::ensureLoaded()).value()->value());
  EXPECT_TRUE(OnDeviceAiGate::isOn());

  restartApp();
  // Stays empty as long as no signal arrives, and otherwise keeps what the preferences held at the
  // moment of the signal. That shows both whether listeners were told and whether the write came
  // first.
  std::optional<bool> storedWhenTold;
  // The connections end with this object. It is declared after the variable the lambdas write to
  // and so is destroyed before it.
  QObject context;
  QObject::connect(&OnDeviceAiGate::notifier(), &ChangeNotifier::changed, &context,
                   [&] { storedWhenTold = Preferences::instance().getBool("on_device_ai_enabled"); });
  // After the restart the gate is off again until it loads, so switching it off changes nothing,
  // even though true is still what was last put in the preferences.
  ASSERT_TRUE(runTask(OnDeviceAiGate::setEnabled(false)));
  EXPECT_FALSE(storedWhenTold) << "no change, nobody told";
  // Set to the opposite of what is switched on next: a listener told before the write would record
  // false.
  Preferences::instance().setBool("on_device_ai_enabled", false);
  restartApp();
  QObject::connect(&OnDeviceAiGate::notifier(), &ChangeNotifier::changed, &context,
                   [&] { storedWhenTold = Preferences::instance().getBool("on_device_ai_enabled"); });
  ASSERT_TRUE(runTask(OnDeviceAiGate::setEnabled(true)));
  EXPECT_EQ(storedWhenTold, true) << "listeners read the stored value";
  // Enabled before any load: the load answers true without reading again.
  Preferences::instance().setBool("on_device_ai_enabled", false);
  // The stored value was changed behind the gate's back. setEnabled counts as a load, so true is
  // answered from memory.
  EXPECT_TRUE(runTask(OnDeviceAiGate::ensureLoaded()).value()->value());
}

TEST_F(LocalAiGateTest, ThePreparationRunsOnceForConcurrentCallersAndAgainAfterAFailure) {
  int runs = 0;
  // The first run finds 1 and throws; the second finds 0 and succeeds.
  int failuresLeft = 1;
  std::optional<QString> tokenSeen;
  // Holds a run open until the test lets it go. It sits behind a shared pointer so the test can
  // put in a fresh completer later and the start function, which has its own copy of the pointer,
  // sees the new one.
  auto release = std::make_shared<Completer<bool>>();
  LocalAiEngine::setStart([&, release](std::optional<QString> token) -> QCoro::Task<> {
    ++runs;
    tokenSeen = token;
    // Copied before the wait, so this run stays with the completer it began with even if the
    // shared one is exchanged meanwhile. Completing the original also releases the copy.
    Completer<bool> gate = *release;
    (void)co_await gate.future();
    // Thrown only after the wait, when both callers are already hanging on this run, so the
    // failure has to reach both.
    if (failuresLeft-- > 0) throw std::runtime_error("engine refused");
  });
  store->seed(HfTokenStorage::storageKey, " hf_user ");
  const QString documentsBefore = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString appDocumentsBefore = AppPaths::documentsDir();

  int failed = 0, done = 0;
  // Starts a preparation without waiting for it, so two can be under way together. The counters go
  // in as pointer parameters because the inner lambda is gone before its coroutine ends.
  const auto call = [&]() {
    fireAndForget([](int* ok, int* bad) -> QCoro::Task<> {
      try {
        co_await ensureLocalAiInitialized();
        ++*ok;
      } catch (const std::runtime_error&) {
        ++*bad;
      }
    }(&done, &failed), "test");
  };
  call();
  call();
  ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 3000));
  // A second run would need a moment to start. Without this pause the count could be read before
  // it showed.
  QTest::qWait(20);
  EXPECT_EQ(runs, 1) << "both callers wait on one run";
  release->complete(true);
  // One run failed, but both callers get the exception.
  ASSERT_TRUE(QTest::qWaitFor([&] { return failed == 2; }, 3000));
  // The stored token " hf_user " reaches the engine without its blanks.
  EXPECT_EQ(tokenSeen, "hf_user");

  // Forgotten: the next call runs again, and a success is kept.
  *release = Completer<bool>();
  // Completed in advance, so the next run passes the wait at once.
  release->complete(true);
  ASSERT_TRUE(runTask(ensureLocalAiInitialized()));
  ASSERT_TRUE(runTask(ensureLocalAiInitialized()));
  // One failed run and one successful one. The second of the two calls above found the preparation
  // done and started nothing.
  EXPECT_EQ(runs, 2);
  // Only the two calls through `call` are counted here, and both failed; the later ones went
  // through runTask.
  EXPECT_EQ(done, 0);

  // Nothing global moved; the models have their own folder in the app's data.
  EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documentsBefore);
  EXPECT_EQ(AppPaths::documentsDir(), appDocumentsBefore);
  EXPECT_EQ(LocalAiPaths::modelsDir(), QDir(AppPaths::dataRoot()).filePath("models"));
  // The folder exists by now, with no step in this test that creates it.
  EXPECT_TRUE(QDir(LocalAiPaths::modelsDir()).exists());
}

// The token is read during the preparation, so a store that fails makes the preparation fail with
// the store's own exception. That failure is not remembered: once the fault is gone, the same call
// succeeds.
TEST_F(LocalAiGateTest, AnUnreadableStoreFailsThePreparationUntilItAnswers) {
  store->failOn(FakeSecureStore::Op::read);
  EXPECT_THROW((void)runTask(ensureLocalAiInitialized()), SecureStoreException);
  store->clearFaults();
  EXPECT_TRUE(runTask(ensureLocalAiInitialized()));
}

TEST_F(LocalAiGateTest, TheTokenIsTheUsersThenTheBackendsThenTheDeployments) {
  EXPECT_EQ(HfTokenStorage::buildDefault(), "") << "no token ships in the build";
  // `stored` is the text in the secure store, `remote` the default set at run time, and
  // `deployment` the constructor's argument. They are asked in that order, and a blank one is
  // passed over.
  const struct {
    const char* name;
    std::optional<QString> stored;
    QString remote;
    QString deployment;
    std::optional<QString> token;
    bool override;
  } cases[] = {
      {"the user's", QString(" hf_own "), "hf_remote", "hf_deploy", QString("hf_own"), true},
      {"blank stored falls through", QString("   "), "hf_remote", "hf_deploy", QString("hf_remote"), false},
      {"the deployment's last", std::nullopt, "  ", " hf_deploy ", QString("hf_deploy"), false},
      {"none", std::nullopt, "", "  ", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A row without a stored token puts in empty text, which also overwrites what the row before
    // left in the store.
    store->seed(HfTokenStorage::storageKey, c.stored.value_or(QString()));
    // Static, so it outlives each storage object and has to be set anew in every row.
    HfTokenStorage::setRemoteDefault(c.remote);
    const HfTokenStorage tokens(c.deployment);
    EXPECT_EQ(runTask(tokens.read()).value(), c.token);
    // isSet is true for a token from any of the sources, hasOverride only for a stored one: in the
    // second row the token is "hf_remote", so the first is true and the second false.
    EXPECT_EQ(runTask(tokens.isSet()).value(), c.token.has_value());
    EXPECT_EQ(runTask(tokens.hasOverride()).value(), c.override);
  }
  // Braces, because with round brackets the line would declare a function instead of an object.
  const HfTokenStorage tokens(QString{});
  ASSERT_TRUE(runTask(tokens.write("  hf_new \n")));
  EXPECT_EQ(store->contents().value(HfTokenStorage::storageKey), "hf_new");
  ASSERT_TRUE(runTask(tokens.clear()));
  EXPECT_FALSE(store->contents().contains(HfTokenStorage::storageKey));
  store->failOn(FakeSecureStore::Op::read);
  // A store that cannot be read raises an error and is not mistaken for one without a token.
  EXPECT_THROW((void)runTask(tokens.read()), SecureStoreException);
}

class LocalAiDownloadTest : public TestWorld {
protected:
  // The base comes first, since the folder for the models is made inside the test world's
  // directory.
  void SetUp() override {
    TestWorld::SetUp();
    // The size matters: a minimum of 4096 just passes and 4097 is one byte short.
    body = QByteArray(4096, 'm');
    files.on("GET", "/models/m.task", FakeReply::raw(200, body, "application/octet-stream"));
    folder = dir.filePath("models");
    ASSERT_TRUE(QDir().mkpath(folder));
  }
  // Fetches `path` of the file server under a temporary name in the folder.
  QString fetch(const QString& path, const QString& target) {
    const QString temporary = DownloadIntegrity::temporaryPathFor(target);
    // Declared before the reply so that the reply is destroyed first. Otherwise the manager would
    // delete the reply as its child and the pointer would delete it again.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(files.url(path))));
    // EXPECT and not ASSERT, which returns without a value and so does not compile in a function
    // that returns one. The file is closed, and its bytes written out, when the function ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    QFile out(temporary);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(reply->readAll());
    return temporary;
  }
  // toHex writes small letters, so one row turns the digest into capitals to show that case does
  // not matter.
  static QString digestOf(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  }
  // Turns a refusal into false plus its message, so a test can go on and look at the files. On
  // success `error` is left as it was, and an exception of another type still gets through.
  bool place(const QString& temporary, const QString& target, qint64 minBytes, const QString& url,
             std::optional<QString> sha256, QString* error = nullptr) {
    try {
      (void)runTask(DownloadIntegrity::place(temporary, target, minBytes, url, std::move(sha256)));
      return true;
    } catch (const DownloadIntegrityException& e) {
      if (error) *error = e.message();
      return false;
    }
  }
  FakeBackend files;  // a second TLS server, for the files
  QByteArray body;
  QString folder;
};

// The order shows where a row breaks two rules at once: an http source with a missing file gets
// the message about the source. With the right source and no file it is the missing file, then the
// size, and last the digest.
TEST_F(LocalAiDownloadTest, OriginPresenceSizeAndDigestInThatOrder) {
  const QString target = QDir(folder).filePath("m.task");
  const QString url = files.url("/models/m.task").toString();
  const QString capitals = QString(url).replace("https://", "HTTPS://");
  const QString temporary = fetch("/models/m.task", target);
  // In the same folder the file can take its place by a rename, without being copied across file
  // systems.
  ASSERT_EQ(QFileInfo(temporary).dir(), QDir(folder)) << "beside the target";
  const struct {
    const char* name;
    QString path;
    qint64 minBytes;
    QString url;
    std::optional<QString> sha256;
    QString error;  // empty: passes
  } cases[] = {
      {"HTTPS in capitals", temporary, 4096, capitals, std::nullopt, ""},
      {"http refused before the file", dir.filePath("missing"), 1, "http://127.0.0.1/m.task", std::nullopt,
       "refusing a non-HTTPS download source: http://127.0.0.1/m.task"},
      {"not an address", temporary, 1, "::", std::nullopt, "refusing a non-HTTPS download source: ::"},
      {"no file", dir.filePath("missing"), 1, url, std::nullopt, "download produced no file on disk"},
      {"one byte short", temporary, 4097, url, std::nullopt,
       "downloaded file is too small (4096 B < 4097 B) — truncated or an error page"},
      {"digest in capitals", temporary, 4096, url, digestOf(body).toUpper(), ""},
      {"digest mismatch", temporary, 1, url, digestOf("other"), "downloaded file does not match its SHA-256 digest"},
      {"blank digest", temporary, 1, url, QString("  "), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString error;
    try {
      (void)runTask(DownloadIntegrity::verify(c.path, c.minBytes, c.url, c.sha256));
    } catch (const DownloadIntegrityException& e) {
      error = e.message();
      EXPECT_EQ(e.toString(), "DownloadIntegrityException: " + error);
    }
    // Stays empty when nothing was thrown, so a row that should have been refused but passed fails
    // here as well.
    EXPECT_EQ(error, c.error);
  }
  EXPECT_TRUE(QFile::exists(temporary)) << "verify leaves the file where it is";
}

TEST_F(LocalAiDownloadTest, OnlyAProvenFileTakesItsPlace) {
  const QString target = QDir(folder).filePath("m.task");
  const QString url = files.url("/models/m.task").toString();
  // An older file already lies at the target. A refusal must leave it alone, and a success must
  // replace it.
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("previous");
  old.close();

  QString error;
  QString temporary = fetch("/models/m.task", target);
  // The minimum is one byte, so the size passes and the digest alone decides.
  EXPECT_FALSE(place(temporary, target, 1, url, digestOf("tampered"), &error));
  EXPECT_EQ(error, "downloaded file does not match its SHA-256 digest");
  EXPECT_FALSE(QFile::exists(temporary)) << "the refused download is removed";
  QFile kept(target);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "previous") << "the target is untouched";
  kept.close();

  // Fetched again before each attempt, because a refused file has been deleted.
  temporary = fetch("/models/m.task", target);
  // 4097 bytes asked of 4096, with no digest given: the size alone is enough for a refusal, and
  // the clean-up is the same.
  EXPECT_FALSE(place(temporary, target, body.size() + 1, url, std::nullopt));
  EXPECT_FALSE(QFile::exists(temporary));

  temporary = fetch("/models/m.task", target);
  ASSERT_TRUE(place(temporary, target, body.size(), url, digestOf(body)));
  EXPECT_FALSE(QFile::exists(temporary));
  // Worked out again from the file at the target, so it shows that the old contents "previous" are
  // really gone.
  EXPECT_EQ(VerifiedDownload::sha256Of(target), digestOf(body));
  // Hidden files are listed too, so a temporary file whose name starts with a dot would be
  // counted.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary left behind";
}

}  // namespace localai
