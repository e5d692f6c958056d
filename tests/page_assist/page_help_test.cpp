// Guides: the line markup, blocks, the route lookup with its two stopping
// prefixes, and a guide read in the language it is asked in.

#include "dashboard_widgets/widget_world.h"

#include "core/i18n/app_locale.h"
#include "core/page_assist/page_help.h"
#include "core/page_assist/page_help_content.h"
#include "core/page_assist/page_help_registry.h"
#include "l10n/keys/page.h"

#include <gtest/gtest.h>

namespace {

// Checks guide text from the single line up to the route table. PageHelpLine cuts a line into
// label and detail, a block is a run of such lines, and a PageHelp joins a purpose with two
// blocks, controls and tasks. PageHelpRegistry then finds the guide for a route in a given set of
// localizations. The parsing tests work on literal strings, while the lookup tests run in the
// WidgetWorld fixture and compare mostly with the localized texts themselves, so that rewording a
// purpose needs no change here.
TEST(PageHelpLineTest, SplitsAtTheFirstSeparatorInTheOrderTried) {
  struct Case {
    const char* line;
    const char* label;
    const char* detail;
  };
  const Case cases[] = {
      {"Search — finds a device", "Search", "finds a device"},
      {"A - B — C", "A - B", "C"},                       // the spaced em dash is tried before the hyphen
      {"Pin – keeps it first", "Pin", "keeps it first"},  // en dash with spaces
      {"Filter - narrows the list", "Filter", "narrows the list"},
      {"Wi-Fi—the network", "Wi-Fi", "the network"},  // em dash alone
      {"Range–how far", "Range", "how far"},          // en dash alone
      {"roll-up blinds", "roll-up blinds", ""},       // a hyphen inside a word never splits
      {"— leading dash only", "— leading dash only", ""},
      {"—Lead then - split", "—Lead then", "split"},  // the leading em dash is passed over, the hyphen counts
      {"  Plain label  ", "Plain label", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const PageHelpLine line = PageHelpLine::parse(QString::fromUtf8(c.line));
    EXPECT_EQ(line.label, QString::fromUtf8(c.label));
    EXPECT_EQ(line.detail, QString::fromUtf8(c.detail));
  }
}

TEST(PageHelpLineTest, BlocksKeepTheirNonBlankLinesInOrder) {
  EXPECT_TRUE(PageHelpLine::parseBlock(QString()).isEmpty());
  EXPECT_TRUE(PageHelpLine::parseBlock(QStringLiteral("\n  \n\n")).isEmpty());
  // Cut at the line breaks this is five pieces, "", " One — first ", "", "Two" and "", of which
  // the two with text remain, trimmed.
  const QList<PageHelpLine> lines = PageHelpLine::parseBlock(QStringLiteral("\n One — first \n\nTwo\n"));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], (PageHelpLine{"One", "first"}));
  EXPECT_EQ(lines[1], (PageHelpLine{"Two", ""}));
  const PageHelp help = PageHelp::fromStrings(QStringLiteral("  "), QString(), QStringLiteral("Do — it"));
  EXPECT_TRUE(help.purpose.isEmpty());
  EXPECT_TRUE(help.controls.isEmpty());
  EXPECT_EQ(help.tasks.size(), 1);
}

class PageHelpLookupTest : public WidgetWorld {};

TEST_F(PageHelpLookupTest, RoutesFallBackToTheNearestGuideAboveThem) {
  const auto en = lookupAppLocalizations(AppLocale(QStringLiteral("en")));
  struct Case {
    const char* route;
    QString purpose;  // empty: no guide
  };
  // The search drops the last path segment and tries again: "/dashboard/devices/123" has no guide,
  // "/dashboard/devices" has. "/dashboard" gives its own guide when asked for exactly, but ends
  // the search when reached by cutting.
  const Case cases[] = {
      {"/dashboard", en->text(tx::pageHelpHomePurpose)},
      {"/dashboard/devices", en->text(tx::pageHelpDevicesPurpose)},
      {"/dashboard/devices/123", en->text(tx::pageHelpDevicesPurpose)},
      {"/orvane/company/people/7", en->text(tx::pageHelpCoPeoplePurpose)},
      {"/orvane/ai", {}},               // "/orvane" lends nothing
      {"/orvane/ai/agents", en->text(tx::pageHelpCoAgentsPurpose)},
      {"/dashboard/other", {}},         // nor does "/dashboard"
      {"/dashboard/devices?x=1", {}},   // cut at the last slash, the search stops at "/dashboard"
      {"dashboard", {}},
      {"/Dashboard/devices", {}},       // exact, case-sensitive
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    const std::optional<PageHelp> help = PageHelpRegistry::lookup(*en, QString::fromLatin1(c.route));
    // An empty purpose marks a route without a guide, so this relies on the English purposes
    // having text, which the next test checks.
    ASSERT_EQ(help.has_value(), !c.purpose.isEmpty());
    if (help) {
      EXPECT_EQ(help->purpose, c.purpose);
    }
  }
}

TEST_F(PageHelpLookupTest, EveryGuideIsWrittenAndFollowsTheLanguageAskedIn) {
  const auto en = lookupAppLocalizations(AppLocale(QStringLiteral("en")));
  const auto ar = lookupAppLocalizations(AppLocale(QStringLiteral("ar")));
  const QStringList routes = PageHelpContent::routes();
  // Fixed counts, so adding or removing a guide has to be matched here.
  EXPECT_EQ(routes.size(), 48);
  EXPECT_EQ(PageHelpContent::table().size(), 48);
  for (const QString& route : routes) {
    SCOPED_TRACE(route.toStdString());
    const std::optional<PageHelp> help = PageHelpRegistry::lookup(*en, route);
    ASSERT_TRUE(help);
    EXPECT_FALSE(help->purpose.isEmpty());
    EXPECT_FALSE(help->controls.isEmpty());
    // A line without a separator parses to an empty detail, so this finds a control whose dash was
    // left out of the text.
    for (const PageHelpLine& line : help->controls) EXPECT_FALSE(line.detail.isEmpty()) << line.label.toStdString();
  }
  const PageHelp home = *PageHelpRegistry::lookup(*en, QStringLiteral("/dashboard"));
  // Stops the test if the count is off, because element 1 is read next.
  ASSERT_EQ(home.controls.size(), 4);
  EXPECT_EQ(home.controls[1], (PageHelpLine{QStringLiteral("Rooms and groups"),
                                            QStringLiteral("the bands that sort your devices; tap a band's name to see "
                                                           "only its devices.")}));
  EXPECT_EQ(home.tasks.size(), 3);
  const PageHelp arabic = *PageHelpRegistry::lookup(*ar, QStringLiteral("/dashboard"));
  EXPECT_EQ(arabic.purpose, ar->text(tx::pageHelpHomePurpose));
  // The check above takes both sides from the Arabic texts and would also pass if those were the
  // English ones; this one tells the languages apart.
  EXPECT_NE(arabic.purpose, home.purpose);
  EXPECT_EQ(arabic.controls.size(), 4);
}

}  // namespace
