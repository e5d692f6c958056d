// The send preview: what it offers for each pick, reordering, removing,
// adding more, the caption and quality it returns, and shots.

#include "messages_compose/compose_world.h"

#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/halvix_tokens.h"
#include "core/i18n/locale_controller.h"
#include "features/messages/presentation/screens/media_send_preview_screen.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

namespace {

// The tests drive the preview's controller, and at the end the real screen, through picking,
// reordering, adding and removing, then read back the request. Both ways out shown here go through
// the finished signal: sending passes a request, and removing the last item passes an empty
// optional. The tests therefore keep the result as an optional inside an optional, where the outer
// one tells whether the signal came and the inner one whether there is anything to send.
// Connecting to finished has to come before the action that ends the preview.
class MediaPreviewTest : public TestWorld {
protected:
  MediaSendItem image(const QString& name) {
    const QString path = dir.filePath(name);
    QImage picture(320, 200, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before it is saved as a real JPEG.
    picture.fill(QColor(0x2a, 0x9d, 0x8f));
    EXPECT_TRUE(picture.save(path, "JPG"));
    return MediaSendItem::fromPath(path, ChatAttachmentKind::image);
  }
  static QStringList names(const QList<MediaSendItem>& items) {
    QStringList out;
    for (const auto& i : items) out << i.displayName;
    return out;
  }
  // A source that adds nothing, for tests that need only the offer to add more.
  static QCoro::Task<QList<MediaSendItem>> none() { co_return QList<MediaSendItem>{}; }
};

}  // namespace

TEST_F(MediaPreviewTest, EachPickOffersItsStripAndQualityAndTitle) {
  struct Case {
    const char* name;
    QList<MediaSendItem> items;
    bool addMore;
    QString recipient;
    bool strip, quality;
    QString title;
  };
  const MediaSendItem audio{"/m/a.mp3", "a.mp3", ChatAttachmentKind::audio};
  const MediaSendItem doc{"/m/d.pdf", "d.pdf", ChatAttachmentKind::file};
  // The strip shows with several items or when more can be added, so a single photo has one only
  // in the third case. Quality is offered as soon as one item is an image, even beside a document.
  // A recipient of blanks counts as none, and three items without a recipient are counted in the
  // title.
  const Case cases[] = {
      {"one audio file", {audio}, false, "Mia", false, false, "Send to Mia"},
      {"one image picked as a file", {image("f.jpg")}, false, "", false, true, "Send media"},
      {"one photo", {image("p.jpg")}, true, " ", true, true, "Send media"},
      {"three items", {image("x.jpg"), doc, audio}, false, "", true, true, "Send 3 items"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaSendPreviewController preview(c.items, c.addMore ? MediaSendPreviewController::AddMore(&none) : nullptr,
                                       c.recipient);
    EXPECT_EQ(preview.showsStrip(), c.strip);
    EXPECT_EQ(preview.hasImages(), c.quality);
    EXPECT_EQ(preview.title(), c.title);
  }
}

TEST_F(MediaPreviewTest, ReorderRemoveAddAndSendGiveTheRequestAsShown) {
  const QList<MediaSendItem> picked{image("1.jpg"), image("2.jpg"), image("3.jpg")};
  QList<MediaSendItem> more{image("4.jpg"), image("5.jpg")};
  // more is captured by copy, but a coroutine lambda keeps its captures in the lambda object and
  // not in the running task. The preview holds that object, so it has to live until addMore has
  // finished.
  MediaSendPreviewController preview(picked, [more]() -> QCoro::Task<QList<MediaSendItem>> { co_return more; });
  std::optional<std::optional<MediaSendRequest>> result;
  QObject::connect(&preview, &MediaSendPreviewController::finished, &preview,
                   [&](const std::optional<MediaSendRequest>& r) { result = r; });

  // Item 0 ends at index 2 and the two behind it move up. The target is the index after the move,
  // not a gap before it, and the moved item is the current one afterwards.
  preview.reorder(0, 2);
  EXPECT_EQ(names(preview.items()), (QStringList{"2.jpg", "3.jpg", "1.jpg"})) << "it lands where it was dropped";
  EXPECT_EQ(preview.current(), 2);
  taskResult(preview.addMore());
  EXPECT_EQ(names(preview.items()), (QStringList{"2.jpg", "3.jpg", "1.jpg", "4.jpg", "5.jpg"}));
  // Two items were added behind three, and the last of them, index 4, becomes current.
  EXPECT_EQ(preview.current(), 4);
  preview.removeAt(4);
  EXPECT_EQ(preview.current(), 3) << "removing the last, current item makes the new last current";
  preview.setCaption("   ");
  // One toggle leads to original, so the preview does not start there.
  preview.toggleQuality();
  preview.send();
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(names((*result)->items), (QStringList{"2.jpg", "3.jpg", "1.jpg", "4.jpg"}));
  EXPECT_EQ((*result)->caption, "");
  EXPECT_EQ((*result)->quality, ImageSendQuality::original);
}

TEST_F(MediaPreviewTest, RemovingTheLastItemClosesWithNothing) {
  MediaSendPreviewScreen screen({MediaSendItem{"/m/d.pdf", "d.pdf", ChatAttachmentKind::file}});
  std::optional<std::optional<MediaSendRequest>> result;
  QObject::connect(&screen.controller(), &MediaSendPreviewController::finished, &screen,
                   [&](const std::optional<MediaSendRequest>& r) { result = r; });
  screen.controller().removeAt(0);
  ASSERT_TRUE(result);
  // The signal came but carries no request, which tells the caller that there is nothing to send.
  EXPECT_FALSE(*result);
}

TEST_F(MediaPreviewTest, TheScreenSendsByItsKeysAndShots) {
  MediaSendPreviewScreen screen({image("beach.jpg"), image("dunes.jpg"),
                                 MediaSendItem{"/m/plan.pdf", "plan.pdf", ChatAttachmentKind::file}},
                                &none, "Mia Stone");
  // The widget is laid out and counts as visible without a window appearing, which the isVisible
  // check and the grabs below rely on.
  screen.setAttribute(Qt::WA_DontShowOnScreen);
  screen.resize(420, 640);
  screen.show();
  QCoreApplication::processEvents();
  std::optional<std::optional<MediaSendRequest>> result;
  QObject::connect(&screen.controller(), &MediaSendPreviewController::finished, &screen,
                   [&](const std::optional<MediaSendRequest>& r) { result = r; });
  ASSERT_TRUE(screen.findChild<QWidget*>("media-preview-add-more"));
  EXPECT_TRUE(screen.findChild<QToolButton*>("media-preview-quality")->isVisible());
  EXPECT_EQ(screen.findChild<QLabel*>("media-preview-title")->text(), "Send to Mia Stone");

  // The shots go to the folder named by HALVIX_SHOT_DIR, or to the temporary folder when it is
  // unset. From here on dir means this folder and hides the fixture's dir that image() writes to.
  const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("messages_composer"));
  QDir().mkpath(dir.path());
  auto& host = HalvixThemeHost::instance();
  const auto light = HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::light);
  const auto dark = HalvixTokens::themeFor(HalvixDesign::tidal, HalvixPalette::tidal, HalvixBrightness::dark);
  for (const auto& [look, mode, language] : {std::tuple{"light", HalvixThemeMode::light, "en"},
                                             std::tuple{"dark", HalvixThemeMode::dark, "en"},
                                             std::tuple{"rtl", HalvixThemeMode::light, "ar"}}) {
    runTask(LocaleController::instance().setLocale(AppLocale(QString::fromLatin1(language))));
    host.setThemes(light, dark, mode);
    screen.setLayoutDirection(QLatin1String(language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    // look is a plain char pointer, so it is compared through std::string; == on two pointers
    // would compare addresses. The dark shot shows the document at index 2, the other two the
    // first photo.
    screen.controller().select(look == std::string("dark") ? 2 : 0);
    QTest::qWait(50);
    EXPECT_TRUE(screen.grab().save(dir.filePath(QStringLiteral("send_preview_%1.png").arg(QLatin1String(look)))));
  }
  // The locale belongs to a shared instance, so it is put back for whatever runs next.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  screen.setLayoutDirection(Qt::LeftToRight);

  // A thumbnail's object name holds its index and its path. Keeping the first path lets the check
  // after the removal tell that the same picture is still at index 0.
  const QString first = screen.controller().items().first().path;
  QTest::mouseClick(screen.findChild<QToolButton*>("media-thumb-remove-1"), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(screen.controller().items().size(), 2);
  EXPECT_TRUE(screen.findChild<QWidget*>("media-thumb-0-" + first));
  // Typed with blanks at both ends to show that the request carries the trimmed caption.
  QTest::keyClicks(screen.findChild<QPlainTextEdit*>("media-preview-caption"), " two files ");
  QTest::mouseClick(screen.findChild<QToolButton*>("media-preview-send"), Qt::LeftButton);
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->caption, "two files");
  EXPECT_EQ((*result)->items.size(), 2);
}
