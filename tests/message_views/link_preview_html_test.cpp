// The head of a web page read as a preview: which tag wins each part, how
// values are unescaped, cleaned and cut, and how image and icon addresses
// resolve against the page the head came from.

#include "features/messages/data/link_preview_html.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace {
// The page lies two folders deep, so a relative address and one starting with a slash resolve to
// different places.
const QUrl kPage(QStringLiteral("https://news.example.com/a/b/story.html"));

// Wraps the tags in a complete page so that a case states just what it is about. Tests about the
// head's own boundaries call the parser directly instead.
std::optional<LinkPreviewData> parse(const QString& head, const QUrl& page = kPage) {
  return parseLinkPreviewHtml(QStringLiteral("<html><head>") + head + QStringLiteral("</head><body></body></html>"), page);
}
}  // namespace

TEST(LinkPreviewHtml, EachPartTakesTheFirstTagThatHasIt) {
  struct Case {
    const char* name;
    QString head;
    std::optional<QString> title;
    QString description;
  };
  // The kind of tag decides before the position: the open graph title wins even when it stands
  // after the title tag, then comes the card title, then the title tag, then the site name. An
  // empty title tag still blocks the site name, whereas a meta tag with empty content is passed
  // over for the next. Values are unescaped once, so an escaped ampersand does not go on to form a
  // second entity.
  const std::vector<Case> cases = {
      {"open graph before the title tag", R"(<title>Plain</title><meta property="og:title" content="OG">)", "OG", ""},
      {"the card title next", R"(<meta name="twitter:title" content="Card"><title>Plain</title>)", "Card", ""},
      {"the site name when nothing else", R"(<meta property="og:site_name" content="Site"><meta name="description" content="D">)",
       "Site", "D"},
      {"an empty title tag still counts", R"(<title></title><meta property="og:site_name" content="Site"><meta name="description" content="D">)",
       "", "D"},
      {"descriptions in their order", R"(<meta name="description" content="plain"><meta name="twitter:description" content="card">)",
       "", "card"},
      {"the first of a kind wins", R"(<meta property="og:title" content="one"><meta property="og:title" content="two">)", "one", ""},
      {"an empty content is skipped", R"(<meta property="og:title" content=""><meta property="og:title" content="two">)", "two", ""},
      {"name in any case, single quotes", R"(<META NAME='DESCRIPTION' CONTENT='quiet'>)", "", "quiet"},
      {"nothing to show", R"(<meta property="og:image" content="https://x/i.png">)", std::nullopt, ""},
      {"white space folded", "<title>\n  Two \t words  </title>", "Two words", ""},
      {"entities, and only these", R"(<meta property="og:title" content="Tom &amp; Jerry&#39;s &eacute; &amp;lt;">)",
       "Tom & Jerry's &eacute; &lt;", ""},
  };
  for (const Case& c : cases) {
    const auto p = parse(c.head);
    // A missing title in the table means that no preview is expected at all, which differs from a
    // preview whose title is empty. Checking this first makes the dereferences below valid.
    ASSERT_EQ(p.has_value(), c.title.has_value()) << c.name;
    if (!p) continue;
    EXPECT_EQ(p->title, *c.title) << c.name;
    EXPECT_EQ(p->description, c.description) << c.name;
    EXPECT_TRUE(p->isRenderable()) << c.name;
    EXPECT_EQ(p->host, "news.example.com") << c.name;
  }
}

TEST(LinkPreviewHtml, LongTextsAreCutAtACharacter) {
  // Folding the three spaces leaves 118 + 1 + 10 = 129 characters, which is too long. The cut
  // falls around the space, and that space is dropped, so the ellipsis directly follows the last
  // "a".
  const QString title = QString(118, u'a') + QStringLiteral("   bbbbbbbbbb");
  auto p = parse(QStringLiteral("<title>%1</title>").arg(title));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->title, QString(118, u'a') + QChar(0x2026));
  // Emoji are two code units each: the cut counts characters and keeps pairs whole.
  QString emoji;
  for (int i = 0; i < 300; ++i) emoji += QString::fromUcs4(U"\U0001F600");
  p = parse(QStringLiteral(R"(<meta name="description" content="%1">)").arg(emoji));
  ASSERT_TRUE(p);
  // The ellipsis is included in the limit, and the length is counted in whole characters. Counting
  // code units would cut the emoji text at about half of that.
  EXPECT_EQ(p->description.toUcs4().size(), linkPreviewDescriptionLimit);
  // The unit before the ellipsis must be the second half of a pair; a first half there would mean
  // that an emoji was split.
  EXPECT_FALSE(p->description.at(p->description.size() - 2).isHighSurrogate());
  EXPECT_EQ(p->description.back(), QChar(0x2026));
  // A title of exactly 120 characters still fits and gets no ellipsis.
  p = parse(QStringLiteral("<title>%1</title>").arg(QString(120, u'c')));
  EXPECT_EQ(p->title, QString(120, u'c'));
}

TEST(LinkPreviewHtml, ImagesAndIconsResolveAgainstThePage) {
  const QUrl redirected(QStringLiteral("https://cdn.example.org/final/page"));
  struct Case {
    const char* name;
    QString head;
    QUrl page;
    QString image;
    QString icon;
  };
  // An image or icon alone is not enough for a preview, so each case needs this title to have a
  // result to look at.
  const QString t = QStringLiteral("<title>T</title>");
  // Without an icon link the address falls back to favicon.ico at the root of the page's host. A
  // plain icon beats a touch icon that comes earlier, and among plain icons the first wins. In the
  // case with no web scheme, the first image tag is chosen and then rejected; the parser does not
  // go on to the second, which would have resolved against the page.
  const std::vector<Case> cases = {
      {"relative against the page", t + R"(<meta property="og:image" content="img/a.png"><link rel="icon" href="/i.ico">)", kPage,
       "https://news.example.com/a/b/img/a.png", "https://news.example.com/i.ico"},
      {"against the page reached", t + R"(<meta property="og:image" content="/a.png">)", redirected,
       "https://cdn.example.org/a.png", "https://cdn.example.org/favicon.ico"},
      {"scheme-relative", t + R"(<meta name="twitter:image" content="//img.example.net/x.jpg">)", kPage,
       "https://img.example.net/x.jpg", "https://news.example.com/favicon.ico"},
      {"a card image after the open graph one", t + R"(<meta name="twitter:image" content="https://c/2.png"><meta property="og:image:secure_url" content="https://o/1.png">)",
       kPage, "https://o/1.png", "https://news.example.com/favicon.ico"},
      {"no web scheme, no image", t + R"(<meta property="og:image" content="javascript:void"><meta property="og:image" content="x">)",
       kPage, "", "https://news.example.com/favicon.ico"},
      {"a plain icon wins over a touch icon", t + R"(<link rel="apple-touch-icon" href="/t.png"><link rel="icon" href="/i.png"><link rel="icon" href="/later.png">)",
       kPage, "", "https://news.example.com/i.png"},
      {"a touch icon alone", t + R"(<link rel="apple-touch-icon" href="/t.png">)", kPage, "", "https://news.example.com/t.png"},
  };
  for (const Case& c : cases) {
    const auto p = parse(c.head, c.page);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(p->imageUrl, c.image) << c.name;
    EXPECT_EQ(p->faviconUrl, c.icon) << c.name;
    // The host shown is that of the page passed in, whatever host the image or icon is on.
    EXPECT_EQ(p->host, c.page.host()) << c.name;
  }
}

TEST(LinkPreviewHtml, OnlyTheHeadCounts) {
  // The closing tag is in capitals and must still end the head, otherwise the description from the
  // body would be picked up.
  const auto p = parseLinkPreviewHtml(
      QStringLiteral("<head><title>Head</title></HEAD><body><meta name=\"description\" content=\"body\"></body>"), kPage);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->title, "Head");
  EXPECT_EQ(p->description, "");
}

TEST(LinkPreviewHtml, TheScanNeedsARealHead) {
  const QString meta = R"(<title>Title</title><meta name="description" content="About">)";
  // Tags count just between an opening head tag and its end. A closing tag before any opening one
  // is ignored, and a header element is not mistaken for a head. A head that is never closed runs
  // on to the end of the text, and one written as self-closing still opens it.
  const QList<std::pair<QString, std::optional<QString>>> cases = {
      {"</head>" + meta, std::nullopt},
      {"<html><body>" + meta + "</body></html>", std::nullopt},
      {"<header>" + meta + "</header>", std::nullopt},
      {"</head><head>" + meta + "</head><body><title>Body</title></body>", "Title"},
      {"<HEAD lang=\"en\">" + meta, "Title"},
      {"<head/>" + meta, "Title"},
  };
  for (const auto& [html, title] : cases) {
    const auto p = parseLinkPreviewHtml(html, kPage);
    // Turns the result into an optional title, so that "no preview" and "this title" are checked
    // by a single comparison.
    EXPECT_EQ(p ? std::optional<QString>(p->title) : std::nullopt, title) << qPrintable(html);
  }
}

TEST(LinkPreviewHtml, TextsLoseControlCharacters) {
  // Kept as a QString because a zero character inside a plain literal would end the text when it
  // is converted.
  const QString nul(QChar(0));
  const QString head = "<title>A" + nul + "B\x01 C\x1c\x1d\x1e\x1f D\x7f\u0085</title><meta name=\"description\" content=\"\x01\tx" +
                       nul + "\ny\x1b[31m\">";
  const auto p = parseLinkPreviewHtml("<head>" + head + "</head>", kPage);
  ASSERT_TRUE(p);
  // Control characters are removed without leaving a gap, so "A" and "B" close up, while tabs and
  // line breaks count as white space and fold into one space.
  EXPECT_EQ(p->title, "AB C D");
  // Just the escape character goes; the printable rest of the sequence, "[31m", stays in the text.
  EXPECT_EQ(p->description, "x y[31m");
  for (const QString& text : {p->title, p->description})
    for (const QChar c : text) EXPECT_NE(c.category(), QChar::Other_Control) << int(c.unicode());
}

TEST(LinkPreviewHtml, RandomPagesNeverFailAndKeepTheirLimits) {
  // Fragments of tags, loose quotes and half of a surrogate pair. Joined at random they give
  // unclosed tags, misplaced attributes and broken characters as well as some valid pages.
  const QStringList pieces = {"<head>", "</head>", "<meta ", "property=", "name=", "content=", "\"", "'", ">", "<title>",
                              "</title>", "<link rel=icon href=", "og:title", "description", "og:image", "&amp;",
                              "&#39;", " ", "\n", "x", "\U0001F600", QString(QChar(0xD83D)), "//", "https://a.b/", "=",
                              "<", "twitter:title", "og:site_name"};
  // The fixed seed gives the same pages on each run, so a failure can be repeated.
  QRandomGenerator random(10106);
  for (int round = 0; round < 2000; ++round) {
    QString html;
    // The upper bound is exclusive, so a page has 1 to 59 pieces.
    const int n = int(random.bounded(1, 60));
    for (int i = 0; i < n; ++i) html += pieces[int(random.bounded(pieces.size()))];
    const auto p = parseLinkPreviewHtml(html, kPage);
    // Finding no preview is a valid outcome for a random page; the rules below apply to those that
    // give one.
    if (!p) continue;
    EXPECT_TRUE(p->isRenderable()) << qPrintable(html);
    EXPECT_LE(p->title.toUcs4().size(), linkPreviewTitleLimit) << qPrintable(html);
    EXPECT_LE(p->description.toUcs4().size(), linkPreviewDescriptionLimit) << qPrintable(html);
    // Either address may be empty, but one that is set must be absolute and use a web scheme,
    // whatever the page contained.
    for (const QString& url : {p->imageUrl, p->faviconUrl}) {
      if (!url.isEmpty()) {
        EXPECT_TRUE(url.startsWith("http://") || url.startsWith("https://")) << qPrintable(url);
      }
    }
  }
}
