// Previews fetched from pages on the TLS fake backend (whose API authority
// the destination policy lets through): what a page gives, what an answer
// that is no page gives, the size and time limits, one request for many
// callers, the remembered outcomes, and the redirects that are refused.

#include "features/messages/data/link_preview_service.h"
#include "features/messages/presentation/widgets/link_preview_card.h"
#include "features/messages/presentation/widgets/message_text.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <optional>

namespace {

// The head goes in as given, so a test decides which tags there are to read. The body is a fixed
// "hi" and the status is 200, which leaves the head as the only thing that differs between pages
// made here.
FakeReply page(const QByteArray& head) {
  return FakeReply::raw(200, "<html><head>" + head + "</head><body>hi</body></html>", "text/html; charset=utf-8");
}

// Location is sent as given, so a test can pass a whole address or just a path such as
// "/deep/page". The body is empty: there is no page to read unless the redirect is followed.
FakeReply redirectTo(const QByteArray& location) { return FakeReply::raw(302, {}, "text/html").withHeader("Location", location); }

// Collects a fetch that runs while the test moves the clock.
struct Fetch {
  // Kept apart from `value` because a finished fetch may well have found nothing: nullopt alone
  // cannot tell "no preview" from "not there yet".
  bool done = false;
  std::optional<LinkPreviewData> value;
};
// Both parameters are taken by value, since the coroutine goes on after start() has returned and a
// reference to the caller's string could be gone by then. `done` is set last, so whoever sees it
// true can read `value`.
QCoro::Task<> collect(QString url, std::shared_ptr<Fetch> out) {
  out->value = co_await LinkPreviewService::instance().fetch(url);
  out->done = true;
}
// The task is dropped on purpose. A QCoro task begins to run when it is called and goes on without
// its handle, and its frame shares ownership of the Fetch, so a late answer still has somewhere to
// go.
std::shared_ptr<Fetch> start(const QString& url) {
  auto out = std::make_shared<Fetch>();
  collect(url, out);
  return out;
}

}  // namespace

// Fetches run against the fake backend and on the fake clock. start() sets one going, driveUntil()
// moves the clock until it ends, and requestsTo() then tells how often the backend was really
// asked, which is how sharing and remembering are proved.
class LinkPreviewFetch : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    signIn();
  }
  QString at(const char* path) const { return backend.url(QString::fromLatin1(path)).toString(); }
  // Returns nullopt both for "no preview" and for a fetch that never ended. The second case has
  // already failed the expectation inside, with the address in the message, so the two are not
  // confused in a test report.
  std::optional<LinkPreviewData> fetchNow(const QString& url) {
    auto f = start(url);
    EXPECT_TRUE(driveUntil(clock, [&] { return f->done; })) << qPrintable(url);
    return f->value;
  }
  int requestsTo(const char* path) const { return int(backend.requestsTo(QString::fromLatin1(path)).size()); }
};

TEST_F(LinkPreviewFetch, APageGivesItsPreviewAndWhatIsNoPageGivesNone) {
  // Both titles are there so that the choice shows: og:title wins over <title>. The description
  // comes from the plain meta tag, as there is no Open Graph one.
  backend.on("GET", "/story", page(R"(<title>Plain</title><meta property="og:title" content="Open graph"><meta name="description" content="About">)"));
  backend.on("GET", "/json", FakeReply::json(QJsonObject{{"title", "x"}}));
  // The body has a title that could be shown, so it is the 404 alone that makes this no preview.
  backend.on("GET", "/missing", FakeReply::raw(404, "<title>Not found</title>", "text/html"));
  // A proper HTML page with nothing to show: neither title nor description.
  backend.on("GET", "/bare", page("<meta charset=utf-8>"));
  const auto story = fetchNow(at("/story"));
  ASSERT_TRUE(story);
  EXPECT_EQ(story->title, "Open graph");
  EXPECT_EQ(story->description, "About");
  // The host stands without the port, though the address asked for has one.
  EXPECT_EQ(story->host, "127.0.0.1");
  // The page names no icon, so the address falls back to /favicon.ico on the same origin.
  EXPECT_EQ(story->faviconUrl, at("/favicon.ico"));
  const RecordedRequest sent = backend.requestsTo("/story").first();
  EXPECT_TRUE(sent.header("User-Agent").startsWith("Mozilla/5.0 (compatible; Halvix/1.0; +"));
  EXPECT_EQ(sent.header("Accept"), "text/html,application/xhtml+xml");
  EXPECT_FALSE(sent.hasHeader("Cookie"));
  EXPECT_FALSE(sent.hasHeader("Authorization"));
  for (const char* path : {"/json", "/missing", "/bare"}) {
    EXPECT_EQ(fetchNow(at(path)), std::nullopt) << path;
    // Remembered: asked again, nothing is sent.
    EXPECT_TRUE(LinkPreviewService::instance().isResolved(at(path))) << path;
    EXPECT_EQ(fetchNow(at(path)), std::nullopt) << path;
    // Two fetches, one request: a failed outcome is remembered just as a found one is.
    EXPECT_EQ(requestsTo(path), 1) << path;
  }
  EXPECT_EQ(LinkPreviewService::instance().cachedPreview(at("/story")), story);
}

TEST_F(LinkPreviewFetch, OnlyTheFirst128KiBAreRead) {
  // The title comes first and the description only after 1 MiB of filler, eight times the limit.
  // Reaching the limit is no failure: what was read by then still makes a preview, just without
  // the description.
  QByteArray head = "<title>Big</title>";
  while (head.size() < 1024 * 1024) head += "<meta name=\"filler\" content=\"0123456789abcdef0123456789abcdef\">";
  head += "<meta name=\"description\" content=\"past the limit\">";
  backend.on("GET", "/big", page(head));
  const auto big = fetchNow(at("/big"));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->title, "Big");
  EXPECT_EQ(big->description, "");
}

TEST_F(LinkPreviewFetch, SlowHeadersAndAStalledBodyEndInNone) {
  // 300 ms lies between the waits used below: 1000 ms is too long for /slow and /stall, while the
  // 200 ms pause of /steady fits.
  LinkPreviewService::instance().setLimits({Millis(300), 128 * 1024, 3, 120});
  backend.on("GET", "/slow", page("<title>Slow</title>").after(Millis(1000)));
  // The pause falls in the middle of the title. When time runs out the half read so far is thrown
  // away: the outcome is none and not a preview called "Sta".
  backend.on("GET", "/stall", FakeReply::raw(200, "<html><head><title>Sta", "text/html")
                                   .thenChunk("lled</title></head>", Millis(1000))
                                   .withoutContentLength());
  // Cut inside the title as well, so "Steady" can only come out if the pieces are joined before
  // the page is read.
  backend.on("GET", "/steady", FakeReply::raw(200, "<html><head><title>Ste", "text/html")
                                    .thenChunk("ady</title></head>", Millis(200))
                                    .withoutContentLength());
  EXPECT_EQ(fetchNow(at("/slow")), std::nullopt);
  EXPECT_EQ(fetchNow(at("/stall")), std::nullopt);
  const auto steady = fetchNow(at("/steady"));
  ASSERT_TRUE(steady);
  EXPECT_EQ(steady->title, "Steady");
}

TEST_F(LinkPreviewFetch, CallersShareOneRequestAndTheOldestOutcomeGoesFirst) {
  // The 50 ms delay keeps the first request open while the second caller arrives; without it there
  // might be nothing left to share.
  backend.on("GET", "/shared", page("<title>Shared</title>").after(Millis(50)));
  auto a = start(at("/shared"));
  auto b = start(at("/shared"));
  ASSERT_TRUE(driveUntil(clock, [&] { return a->done && b->done; }));
  EXPECT_EQ(a->value, b->value);
  ASSERT_TRUE(a->value);
  EXPECT_EQ(requestsTo("/shared"), 1);

  // Addresses that are no web pages are remembered as no preview, without a request.
  auto& service = LinkPreviewService::instance();
  // With 120 outcomes kept, /shared and the first 119 of these fill the store, and the last one (i
  // = 119) pushes /shared out as the oldest. ftp 0 is then the oldest one left.
  for (int i = 0; i < 120; ++i) EXPECT_EQ(fetchNow(QStringLiteral("ftp://files.example.com/%1").arg(i)), std::nullopt);
  EXPECT_FALSE(service.isResolved(at("/shared")));
  EXPECT_TRUE(service.isResolved(QStringLiteral("ftp://files.example.com/0")));
  EXPECT_EQ(fetchNow(at("/shared"))->title, "Shared");
  // Forgotten, so it was asked for again. Remembering it anew pushes out ftp 0, which the next
  // line checks.
  EXPECT_EQ(requestsTo("/shared"), 2);
  EXPECT_FALSE(service.isResolved(QStringLiteral("ftp://files.example.com/0")));
}

TEST_F(LinkPreviewFetch, RedirectsAreJudgedHopByHop) {
  // A second server on the same loopback host but with a port of its own, so it is another
  // authority than the one let through.
  FakeBackend elsewhere;
  // The trap would give a perfectly good preview. None as the outcome therefore means the redirect
  // was refused, and the empty request list below shows that the server was not even contacted.
  elsewhere.on("GET", "/trap", page("<title>Internal</title>"));
  const QByteArray origin = backend.baseUrl().toString().toUtf8();
  // /r1, /r2 and /r3 make three redirects before /deep/page, which is still allowed; starting from
  // /r0 makes it four. The last hop gives only a path, so it has to be resolved against the
  // address that sent it.
  backend.on("GET", "/r1", redirectTo(origin + "/r2"));
  backend.on("GET", "/r2", redirectTo(origin + "/r3"));
  backend.on("GET", "/r3", redirectTo("/deep/page"));
  backend.on("GET", "/r0", redirectTo(origin + "/r1"));
  backend.on("GET", "/deep/page", page(R"(<title>Deep</title><meta property="og:image" content="img.png">)"));
  backend.on("GET", "/away", redirectTo(elsewhere.baseUrl().toString().toUtf8() + "/trap"));
  // Same host, port and page as a fetch that succeeds; only the scheme steps down.
  backend.on("GET", "/down", redirectTo("http://127.0.0.1:" + QByteArray::number(backend.port()) + "/deep/page"));

  const auto three = fetchNow(at("/r1"));
  ASSERT_TRUE(three);
  EXPECT_EQ(three->title, "Deep");
  // The image stands beside the page that was reached, not the one asked for.
  EXPECT_EQ(three->imageUrl, at("/deep/img.png"));
  EXPECT_EQ(fetchNow(at("/r0")), std::nullopt) << "a fourth redirect";
  EXPECT_EQ(fetchNow(at("/away")), std::nullopt) << "a loopback address of another server";
  EXPECT_TRUE(elsewhere.requests().isEmpty());
  EXPECT_EQ(fetchNow(at("/down")), std::nullopt) << "https to http";
}

TEST_F(LinkPreviewFetch, TheCardShowsAKnownPreviewAtOnceAndNeverASupersededOne) {
  backend.on("GET", "/story", page(R"(<meta property="og:title" content="Story"><meta name="description" content="About it">)"));
  backend.on("GET", "/late", page("<title>Late</title>").after(Millis(200)));
  // An image with no title or description is not enough for a preview.
  backend.on("GET", "/image-only", page(R"(<meta property="og:image" content="https://x/i.png">)"));
  // Fetched before any widget exists, so the card below can find the outcome already remembered.
  ASSERT_TRUE(fetchNow(at("/story")));
  EXPECT_EQ(fetchNow(at("/image-only")), std::nullopt);

  // Known already: the card has it in the first frame and the text makes room.
  QWidget window;
  MessageText plain(QStringLiteral("no link here"), false, &window);
  // Two links in one body: the card takes the first, and /other, for which the backend has no
  // answer set, is not the one shown.
  MessageText linked(QStringLiteral("read ") + at("/story") + QStringLiteral(" and ") + at("/other"), false, &window);
  ASSERT_NE(linked.previewCard(), nullptr);
  EXPECT_EQ(linked.previewCard()->url(), at("/story"));
  ASSERT_TRUE(linked.previewCard()->data());
  EXPECT_EQ(linked.previewCard()->data()->title, "Story");
  EXPECT_GT(linked.heightForWidth(280), plain.heightForWidth(280) + 40);
  EXPECT_EQ(plain.previewCard(), nullptr);

  // No renderable preview: no room taken.
  LinkPreviewCard none(at("/image-only"), false, {}, &window);
  EXPECT_EQ(none.heightForWidth(280), 0);

  // The fetch for an address the card has left is dropped.
  LinkPreviewCard card(at("/late"), true, {}, &window);
  EXPECT_FALSE(card.data());
  card.setUrl(at("/story"));
  EXPECT_EQ(card.data()->title, "Story");
  // Waits until the late answer has really come in, and then lets queued events run. Checking
  // sooner would pass simply because nothing had arrived that could replace "Story".
  ASSERT_TRUE(driveUntil(clock, [&] { return LinkPreviewService::instance().isResolved(at("/late")); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(card.data()->title, "Story");
}
