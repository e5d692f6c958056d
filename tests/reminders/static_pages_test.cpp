// The static pages: the legal documents' paragraphs and column, the
// settings they name, and the release notes in another language.

#include "dashboard_widgets/widget_world.h"

#include "core/config/app_env.h"
#include "core/config/build_settings.h"
#include "features/misc/presentation/screens/legal_screens.h"
#include "features/misc/presentation/screens/legal_text.h"
#include "features/misc/presentation/screens/whats_new_screen.h"
#include "l10n/keys/core.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Puts a legal or release-notes page in a window of fixed size, lets the layout settle, then looks
// children up by object name to check their texts and geometry. show() gives the widget to page,
// which find() and shoot() read, so both need a page that is already in place. One test leaves
// show() out to catch the page before it has settled, and another works on the documents' data
// with no widget at all. TearDown() destroys the page before it puts the look back.
class StaticPagesTest : public WidgetWorld {
protected:
  // The page would otherwise live until the fixture is destroyed, which is after the base class
  // has torn its world down, and would still be there for the change of look.
  void TearDown() override {
    page.reset();
    setLook(HalvixThemeMode::system);
    WidgetWorld::TearDown();
  }
  // Searches the whole tree below the page. Null means no page, no such name or another type than
  // W, so a name has to exist before the result is dereferenced.
  template <typename W = QWidget>
  W* find(const char* name) const {
    return page ? page->findChild<W*>(QLatin1String(name)) : nullptr;
  }
  // Takes ownership of w. A page shown earlier is deleted here, and pointers into it die with it.
  void show(QWidget* w, int width, int height) {
    page.reset(w);
    w->resize(width, height);
    w->show();
    settle();
  }
  // Writes three images: "whats_new" gives whats_new_light.png, whats_new_dark.png and
  // whats_new_ar.png. The page is left in light English, left to right, whatever it had before.
  void shoot(const char* name) {
    const QDir dir = shotDir("reminders");
    for (auto [mode, suffix] : {std::pair{HalvixThemeMode::light, "light"}, std::pair{HalvixThemeMode::dark, "dark"}}) {
      setLook(mode);
      EXPECT_TRUE(page->grab().save(dir.filePath(QStringLiteral("%1_%2.png").arg(name, suffix))));
    }
    setLook(HalvixThemeMode::light, "ar");
    // The direction is set on the page itself and must settle before the grab, or the image could
    // show the layout before mirroring.
    page->setLayoutDirection(Qt::RightToLeft);
    settle();
    EXPECT_TRUE(page->grab().save(dir.filePath(QStringLiteral("%1_ar.png").arg(name))));
    page->setLayoutDirection(Qt::LeftToRight);
    setLook(HalvixThemeMode::light, "en");
  }
  std::unique_ptr<QWidget> page;
};

TEST_F(StaticPagesTest, OnlyABulletWithItsBlankMakesABulletRow) {
  const LegalDocument doc{QStringLiteral("Doc"), QStringLiteral("1 May 2026"),
                          {{QStringLiteral("One"), {QStringLiteral("\u2022x"), QStringLiteral("\u2022 y"),
                                                    QStringLiteral("plain")}}}};
  show(new LegalDocumentView(doc), 800, 600);
  const auto rows = page->findChildren<QWidget*>(QStringLiteral("legal-bullet-item"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]->findChild<LegalText*>(QStringLiteral("legal-paragraph-text"))->text(), "y");
  QStringList plain;
  for (QWidget* p : page->findChildren<QWidget*>(QStringLiteral("legal-paragraph")))
    plain.append(p->findChild<LegalText*>(QStringLiteral("legal-paragraph-text"))->text());
  EXPECT_EQ(plain, (QStringList{"\u2022x", "plain"}));
  EXPECT_EQ(find<LegalText>("legal-updated")->text(), "Last updated: 1 May 2026");
}

TEST_F(StaticPagesTest, TheColumnStaysAt680AndCentredInAWideWindow) {
  show(new PrivacyScreen, 1600, 900);
  QWidget* column = find("legal-column");
  auto* scroll = find<QScrollArea>("legal-scroll");
  ASSERT_TRUE(column && scroll);
  EXPECT_EQ(column->width(), 680);
  // Measured against the viewport, so a scroll bar beside it does not count as margin. In a
  // viewport of 1600 the gaps would be 460 on both sides; an odd remainder makes them differ by
  // one, hence the tolerance.
  const QPoint left = column->mapTo(scroll->viewport(), QPoint(0, 0));
  const int right = scroll->viewport()->width() - (left.x() + column->width());
  EXPECT_LE(std::abs(left.x() - right), 1) << left.x() << " " << right;

  // Narrower than the column: the page margins and no more.
  page->resize(500, 900);
  settle();
  EXPECT_EQ(column->width(), scroll->viewport()->width() - 40);
}

TEST_F(StaticPagesTest, TheDocumentsNameWhatTheSettingsSay) {
  const LegalDocument privacy = LegalContent::privacyPolicy();
  const LegalDocument terms = LegalContent::terms();
  EXPECT_EQ(privacy.sections.size(), 17);
  EXPECT_EQ(terms.sections.size(), 14);
  EXPECT_EQ(privacy.lastUpdated, "28 July 2026");
  EXPECT_EQ(terms.lastUpdated, "28 July 2026");

  // Starts from the overrides already in force, so that the set handed back still holds them
  // beside the three added here.
  QJsonObject overrides = BuildSettings::instance().overrides();
  overrides.insert("legalContactEmail", "dpo@example.test");
  overrides.insert("legalRegulatorUrl", "https://regulator.example.test");
  // Names go by position between the bars: the first and third are replaced, the second is empty.
  overrides.insert("legalProcessors", "PushCo||CloudCo");
  BuildSettings::instance().setOverrides(overrides);
  // Joins the paragraphs and leaves the headings out, so the counts below are about body text.
  const auto text = [](const LegalDocument& d) {
    QString all;
    for (const LegalSection& s : d.sections) all += s.paragraphs.join('\n') + '\n';
    return all;
  };
  const QString p = text(LegalContent::privacyPolicy());
  EXPECT_EQ(p.count("dpo@example.test"), 5);
  EXPECT_TRUE(p.contains("(https://regulator.example.test)"));
  EXPECT_TRUE(p.contains("\u2022 PushCo: push notifications"));
  EXPECT_TRUE(p.contains("\u2022 Sentry: crash diagnostics")) << "an empty name keeps the default";
  EXPECT_TRUE(p.contains("\u2022 CloudCo: hosting"));
  EXPECT_TRUE(text(LegalContent::terms()).contains("dpo@example.test"));
}

TEST_F(StaticPagesTest, ThePrivacyPolicyAt1280) {
  show(new PrivacyScreen, 1280, 900);
  EXPECT_EQ(find("legal-column")->width(), 680);
  EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("legal-section")).size(), 17);
  shoot("privacy_policy");
}

TEST_F(StaticPagesTest, TheFirstFrameShowsMeasuredTextsThatStayPutWhenTheRestIsMeasured) {
  // show() is avoided because its settle() would measure the remaining texts, and nothing guessed
  // would be left to see.
  page.reset(new PrivacyScreen);
  page->resize(1280, 900);
  page->show();
  // The first frame, laid out as the program lays out before it paints,
  // and before any later turn of the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  auto* scroll = find<QScrollArea>("legal-scroll");
  ASSERT_TRUE(scroll);
  const QList<LegalText*> texts = find("legal-column")->findChildren<LegalText*>();
  // The rectangle is in viewport coordinates, so a text pushed down by a taller one above it
  // counts as moved.
  const auto at = [scroll](const LegalText* t) { return QRect(t->mapTo(scroll->viewport(), QPoint(0, 0)), t->size()); };
  QHash<const LegalText*, QRect> shown;
  qsizetype guessed = 0;
  for (const LegalText* t : texts) {
    if (t->guessed()) ++guessed;
    // Texts outside the viewport may still have a guessed height; those that touch it may not.
    if (!at(t).intersects(scroll->viewport()->rect())) continue;
    EXPECT_FALSE(t->guessed()) << t->text().toStdString();
    shown.insert(t, at(t));
  }
  // Without a guessed text here, the checks after settle() would hold trivially.
  EXPECT_GT(guessed, 0);
  EXPECT_GT(shown.size(), 5);
  QImage frame(page->size(), QImage::Format_ARGB32_Premultiplied);
  page->render(&frame);

  settle();
  for (const LegalText* t : texts) EXPECT_FALSE(t->guessed()) << t->text().toStdString();
  for (auto it = shown.cbegin(); it != shown.cend(); ++it) EXPECT_EQ(at(it.key()), it.value()) << it.key()->text().toStdString();
  // As tall as the same page measured whole.
  const int height = find("legal-column")->height();
  std::unique_ptr<QWidget> again(new PrivacyScreen);
  again->resize(1280, 900);
  again->show();
  settle();
  EXPECT_EQ(again->findChild<QWidget*>(QStringLiteral("legal-column"))->height(), height);
}

TEST_F(StaticPagesTest, TheReleaseNotesKeepTheirOrderInTheReadersWordsAndMonths) {
  setLook(HalvixThemeMode::light, "de");
  const std::unique_ptr<AppLocalizations> de = lookupAppLocalizations(AppLocale("de"));
  const QList<WhatsNewScreen::Update> updates = WhatsNewScreen::updates(*de);
  QStringList dates, titles;
  for (const auto& u : updates) {
    dates.append(u.date);
    titles.append(u.title);
  }
  // Nothing that only a phone and its watch do is news on this computer.
  EXPECT_EQ(dates, (QStringList{"August 2026", "Juli 2026", "Juni 2026", "Juni 2026", "Mai 2026"}));
  EXPECT_EQ(titles, (QStringList{de->text(tx::coreWhatsNewCallEndReasonTitle), de->text(tx::coreWhatsNewWebTitle),
                                 de->text(tx::coreWhatsNewThemedTitle), de->text(tx::coreWhatsNewUnifiedTitle),
                                 de->text(tx::coreWhatsNewWalletTitle)}));
  // The expected titles come from the same lookup as the actual ones and would match even if both
  // were English. This rules that out for the first.
  EXPECT_NE(titles[0], "Call history now tells you why a call ended");
  // The web dashboard here is at a bare network address (the test's own
  // backend), which is no address to tell a reader.
  ASSERT_EQ(QUrl(AppEnv::webBaseUrl()).host(), "127.0.0.1");
  EXPECT_EQ(updates[1].body, de->text(tx::coreWhatsNewWebBodyInBrowser));

  show(new WhatsNewScreen, 720, 1100);
  QStringList shown;
  for (QLabel* l : page->findChildren<QLabel*>(QStringLiteral("whats-new-date"))) shown.append(l->text());
  EXPECT_EQ(shown, dates);
  EXPECT_EQ(page->findChildren<QLabel*>(QStringLiteral("whats-new-title")).first()->text(), titles[0]);
  // The first two images of shoot() name no language, so English has to be set beforehand.
  setLook(HalvixThemeMode::light, "en");
  shoot("whats_new");
}

}  // namespace
