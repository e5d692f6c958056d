// The intake of shared content: the checks of a share map against a private
// share folder (limits, the text cut, paths that lead out, links, sizes,
// kinds of values), the folder's own checks, the one pending share and the
// channel without a native side.

#include "support/run_task.h"
#include "support/test_world.h"

#include "features/sharing/services/shared_content_presenter.h"
#include "features/sharing/services/shared_intent_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>

namespace {

// These three build the map a share arrives as: a list under "items" whose entries carry a text or
// a path.
QVariantMap textEntry(const QString& text) { return {{"text", text}}; }
QVariantMap fileEntry(const QString& path) { return {{"path", path}}; }
QVariantMap share(const QVariantList& items) { return {{"items", items}}; }

class ShareIntakeTest : public TestWorld {
protected:
  SharedIntentService& intake() { return SharedIntentService::instance(); }
  // Asked anew on each call, because the answer turns empty once the folder's permissions are too
  // open.
  QString root() { return intake().shareRoot(); }
  // A copy of `bytes` bytes in `folder` (the share folder unless told).
  QString copy(const QString& name, qint64 bytes, QString folder = {}) {
    if (folder.isEmpty()) folder = root();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    if (bytes > 0) {
      // Sets the length without writing data, which keeps the 10 MiB cases cheap. With 0 bytes the
      // file stays as open left it, empty.
      f.resize(bytes);
    }
    f.close();
    return path;
  }
};

TEST_F(ShareIntakeTest, TheShareFolderIsPrivateAndItsCopiesAreChecked) {
  ASSERT_FALSE(root().isEmpty());
  // The mask must come out as zero: no reading by group or others and no writing by others.
  EXPECT_EQ(QFileInfo(root()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::WriteOther), 0);

  // The name begins with the share folder's own name, so a prefix comparison without the closing
  // slash would wrongly accept files in it.
  const QString sibling = QFileInfo(root()).absolutePath() + "/halvix_share2";
  const QString outside = copy("secret.txt", 10, QFileInfo(root()).absolutePath());
  const QString link = QDir(root()).filePath("link.txt");
  // The link itself lies inside the folder and only its target is outside, so looking at the
  // path's text is not enough to refuse it.
  ASSERT_TRUE(QFile::link(outside, link));
  // Must exist for two cases: the path that goes through it and back, and the one that names a
  // folder instead of a file.
  QDir().mkpath(QDir(root()).filePath("sub"));
  struct Case {
    const char* what;
    QString path;
    bool accepted;
  };
  // The files are created while the table is built, so one.bin is already there when the dot-dot
  // case refers to it. Accepted sizes run from 1 byte up to and including maxFileBytes.
  const std::vector<Case> cases{
      {"one byte", copy("one.bin", 1), true},
      {"exactly 10 MiB", copy("max.bin", SharedIntentService::maxFileBytes), true},
      {"empty", copy("zero.bin", 0), false},
      {"one byte over 10 MiB", copy("over.bin", SharedIntentService::maxFileBytes + 1), false},
      {"dot-dot back inside", root() + "/sub/../one.bin", true},
      {"dot-dot out of the folder", root() + "/../secret.txt", false},
      {"a sibling sharing the prefix", copy("x.txt", 5, sibling), false},
      {"a link to a file outside", link, false},
      {"the folder itself", root(), false},
      {"a folder inside", QDir(root()).filePath("sub"), false},
      {"missing", QDir(root()).filePath("gone.txt"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each path is shared alone, so refusing it leaves no items and therefore no payload at all.
    const auto payload = intake().sanitize(share({fileEntry(c.path)}));
    EXPECT_EQ(payload.has_value(), c.accepted);
    if (payload && c.accepted) {
      EXPECT_TRUE(payload->items[0].path->startsWith(root() + "/"));
      // The entry carried only a path, so the kind falls back to the general binary type and the
      // name to the file's own name.
      EXPECT_EQ(*payload->items[0].mimeType, "application/octet-stream");
      EXPECT_EQ(*payload->items[0].name, QFileInfo(*payload->items[0].path).fileName());
    }
  }
}

TEST_F(ShareIntakeTest, LimitsCountOnlyAcceptedItemsAndTextsAreCutWhole) {
  QVariantList texts;
  // 25 good texts against a limit of 20: t0 to t19 are kept, the last five are dropped and the
  // share itself still passes.
  for (int i = 0; i < 25; ++i) texts << textEntry(QString("t%1").arg(i));
  auto payload = intake().sanitize(share(texts));
  ASSERT_TRUE(payload);
  ASSERT_EQ(payload->items.size(), 20);
  EXPECT_EQ(*payload->items[19].text, "t19");

  // Ten entries that must be skipped stand before 15 good ones, 25 in all. If skipped entries used
  // up places, the limit of 20 would leave only 10 good ones; all 15 must come through.
  QVariantList mixed{QVariant(5), QVariant("x"), textEntry("   "), fileEntry(""), QVariantMap{{"path", 3}},
                     fileEntry("/etc/passwd"), QVariantMap{{"text", 7}}, QVariantList{}, QVariantMap{}, textEntry("")};
  for (int i = 0; i < 15; ++i) mixed << textEntry(QString("ok%1").arg(i));
  payload = intake().sanitize(share(mixed));
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->items.size(), 15);

  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  const QString longText = QString(19999, QChar('a')) + emoji;  // 20,001 units, the pair across the cut
  payload = intake().sanitize(share({textEntry(longText)}));
  ASSERT_TRUE(payload);
  // The emoji takes two UTF-16 units, at positions 20,000 and 20,001. A cut after 20,000 units
  // would keep half of it, so the text ends one unit earlier, at 19,999.
  EXPECT_EQ(payload->items[0].text->size(), 19999);
  EXPECT_FALSE(payload->items[0].text->back().isHighSurrogate());

  // Spaces for text and a good path beside it: a file item.
  const QString file = copy("note.txt", 4);
  payload = intake().sanitize(share({QVariantMap{{"text", "  "}, {"path", file}, {"mimeType", " text/plain "}, {"name", " Note "}}}));
  ASSERT_TRUE(payload);
  EXPECT_TRUE(payload->items[0].isFile());
  // Kind and name are trimmed of the spaces around them.
  EXPECT_EQ(*payload->items[0].mimeType, "text/plain");
  EXPECT_EQ(*payload->items[0].name, "Note");
}

TEST_F(ShareIntakeTest, ShareMapsOfTheWrongKindGiveNothingAndANumberForAMimeTypeRefusesTheShare) {
  // A null value, a string, items that are no list, a missing items key and an empty list all end
  // quietly without a payload.
  for (const QVariant& bad : {QVariant(), QVariant("items"), QVariant(QVariantMap{{"items", "x"}}),
                              QVariant(QVariantMap{{"files", QVariantList{}}}), QVariant(share({}))})
    EXPECT_FALSE(intake().sanitize(bad));
  const QString file = copy("a.png", 4);
  // Unlike a path or text of the wrong kind, which only loses its own entry, a number as the kind
  // throws and takes the good text beside it down too.
  EXPECT_THROW(intake().sanitize(share({textEntry("hi"), QVariantMap{{"path", file}, {"mimeType", 5}}})),
               std::invalid_argument);
  // Sent by the native side, the refusal goes back to it and nothing is kept.
  EXPECT_THROW(intake().handleNative("onShared", share({QVariantMap{{"path", file}, {"name", QVariantList{}}}})),
               std::invalid_argument);
  EXPECT_FALSE(intake().pending());
}

TEST_F(ShareIntakeTest, AShareFolderOpenToOthersIsRefused) {
  // Gives the path without the permission check that shareRoot() applies, so it stays usable after
  // the folder is opened up.
  const QString folder = SharedIntentService::shareFolderPath();
  ASSERT_TRUE(QDir().mkpath(folder));
  // Sets the read, write and execute bits for everyone.
  ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
  // The folder is passed in because root() is empty by now.
  const QString file = copy("a.txt", 3, folder);
  EXPECT_TRUE(root().isEmpty());
  EXPECT_FALSE(intake().sanitize(share({fileEntry(file)})));
  // A text needs no folder, so it passes even when no file can.
  EXPECT_TRUE(intake().sanitize(share({textEntry("texts still pass")})));
}

TEST_F(ShareIntakeTest, OfTwoSharesBeforeAPresenterOnlyTheSecondWaitsAndTheFirstsCopiesGo) {
  const QString first = copy("first.txt", 3);
  const QString second = copy("second.txt", 3);
  intake().handleNative("onShared", share({fileEntry(first)}));
  // No presenter is set yet, so this share replaces the waiting one. The first share's file is
  // deleted with it, since nothing would use it any more.
  intake().handleNative("onShared", share({fileEntry(second), textEntry("hello")}));
  ASSERT_TRUE(intake().pending());
  // The kept path is the resolved one, so the expected path is resolved as well.
  EXPECT_EQ(*intake().pending()->items[0].path, QFileInfo(second).canonicalFilePath());
  EXPECT_FALSE(QFileInfo::exists(first));
  EXPECT_TRUE(QFileInfo::exists(second));

  QList<SharedPayload> shown;
  intake().setPresenter([&](SharedPayload p) { shown.append(p); });
  intake().flushBuffered();
  ASSERT_EQ(shown.size(), 1);
  // Only text items count here; the file in the same share adds nothing.
  EXPECT_EQ(shown[0].combinedText(), "hello");
  EXPECT_FALSE(intake().pending());
}

TEST_F(ShareIntakeTest, AShareWaitsUntilSomeoneIsSignedIn) {
  SharedPayload payload;
  SharedItem text;
  text.text = "for later";
  payload.items << text;
  // Nobody is signed in, so the presenter hands the payload back to the intake, where it waits as
  // the pending share.
  taskResult(SharedContentPresenter::instance().present(payload));
  ASSERT_TRUE(intake().pending());
  EXPECT_EQ(intake().pending()->combinedText(), "for later");
}

TEST_F(ShareIntakeTest, WithoutANativeSideTheChannelIsSilent) {
  intake().initialize();
  taskResult(intake().checkInitialShare());
  EXPECT_FALSE(intake().pending());
  EXPECT_TRUE(intake().isInitialized());
}

TEST_F(ShareIntakeTest, CopiesOlderThanADayAreSweptAtStart) {
  const QString old = copy("old.txt", 3);
  const QString fresh = copy("fresh.txt", 3);
  QFile f(old);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // Two days before the test clock's time, past the one-day limit. The ages must be set before
  // initialize(), which does the sweeping.
  ASSERT_TRUE(f.setFileTime(clock.nowUtc().addSecs(-2 * 24 * 3600), QFileDevice::FileModificationTime));
  f.close();
  QFile g(fresh);
  ASSERT_TRUE(g.open(QIODevice::ReadWrite));
  ASSERT_TRUE(g.setFileTime(clock.nowUtc(), QFileDevice::FileModificationTime));
  g.close();
  intake().initialize();
  EXPECT_FALSE(QFileInfo::exists(old));
  EXPECT_TRUE(QFileInfo::exists(fresh));
}

}  // namespace
