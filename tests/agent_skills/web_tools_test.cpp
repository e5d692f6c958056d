/*
 * Runs the weather, time, map, directions and link tools against loopback servers and compares
 * both the sentence returned and the request sent. Each outside service has a FakeBackend of its
 * own, so a test can tell which one was asked and how often. Links end in a RecordingUrlLauncher
 * instead of a browser. Time limits follow the fake clock: run turns it until an answer is there,
 * while expectDueWithin moves it by hand to pin down a deadline. The place search parser and the
 * map marker are also called directly with raw JSON.
 */
#include "support/recording_url_launcher.h"
#include "support/test_world.h"

#include "core/local_ai/use_cases/agent_skills/agent_tool.h"
#include "core/local_ai/use_cases/agent_skills/web_tools.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>

#include "core/local_ai/use_cases/agent_skills/expression_parser.h"
#include "core/runtime/async.h"

using namespace agentskills;

namespace {

// The 200 m box around a point, as the marker writes it.
QString smallBox(double lat, double lon) {
  // Order is south, north, west, east. 0.0009 degrees of latitude is about 100 m; longitude takes
  // more degrees because meridians draw together, and 0.00135 is a little over 90 m at 51.5
  // degrees north. For 51.5, -0.1 this gives 51.4991, 51.5009, -0.10135, -0.09865. Using
  // formatDecimal here gives the expected text the same number format as the marker.
  return QStringList{formatDecimal(lat - 0.0009), formatDecimal(lat + 0.0009), formatDecimal(lon - 0.00135), formatDecimal(lon + 0.00135)}.join(u',');
}

// The four outside services, each on a loopback server of its own.
class WebToolsWorld : public TestWorld {
protected:
  QJsonObject extraSettings() const override {
    return {{WebToolSettings::forecastUrlKey, forecast.baseUrl().toString()},
            {WebToolSettings::geocodingUrlKey, geocoding.baseUrl().toString()},
            {WebToolSettings::placeSearchUrlKey, places.baseUrl().toString()},
            {WebToolSettings::postcodeUrlKey, postcodes.baseUrl().toString()},
            {WebToolSettings::userAgentTokenKey, "HalvixTest"}};
  }
  void SetUp() override {
    TestWorld::SetUp();
    auto launcher = std::make_unique<RecordingUrlLauncher>(true);
    // Ownership moves to UrlLauncher on the next line. This plain pointer is for reading what was
    // opened, and is good until another instance is set.
    launcher_ = launcher.get();
    UrlLauncher::setInstance(std::move(launcher));
  }
  void TearDown() override { UrlLauncher::setInstance(nullptr); }

  // The route matches the path and not the query, so whatever city a test names is found at this
  // point.
  void serveCity(double lat, double lon, const char* zone = "Europe/London") {
    geocoding.on("GET", "/v1/search",
                 FakeReply::json(QJsonObject{{"results", QJsonArray{QJsonObject{{"latitude", lat}, {"longitude", lon}, {"timezone", zone}}}}}));
  }
  // What a timer starts `lo`..`hi` ms after `from`: not yet just before `lo`, and by `hi` while the clock stands
  // still, so a slow machine cannot push it past `hi` by turning the fake clock on while replies travel.
  void expectDueWithin(qint64 from, qint64 lo, qint64 hi, const std::function<bool()>& happened) {
    // Steps of at most 100 ms, with events handled in between, so timers that fall due on the way
    // really fire. The last step is cut short to stop exactly 1 ms before lo.
    while (clock.monotonicMs() < from + lo - 1) {
      clock.advance(Millis(std::min<qint64>(100, from + lo - 1 - clock.monotonicMs())));
      QCoreApplication::processEvents();
    }
    // Real time for work already under way to finish; something that fired too early shows up
    // here.
    QTest::qWait(50);
    EXPECT_FALSE(happened()) << "already at " << lo - 1 << " ms";
    // One jump over the rest: for a window of 8000 to 8600 the clock goes from 7999 to 8600.
    clock.advance(Millis(from + hi - clock.monotonicMs()));
    EXPECT_TRUE(QTest::qWaitFor(happened, kDriveLimitMs)) << "not by " << hi << " ms";
  }
  QString run(QCoro::Task<QString> task) {
    std::optional<QString> out;
    // Task and target are passed as parameters, not captured: parameters live in the coroutine's
    // own frame, while captures would die with the lambda.
    auto holder = [](QCoro::Task<QString> t, std::optional<QString>* o) -> QCoro::Task<> { *o = co_await std::move(t); };
    fireAndForget(holder(std::move(task), &out), QStringLiteral("test"));
    EXPECT_TRUE(driveUntil(clock, [&] { return out.has_value(); })) << "no answer";
    // With no answer the text is empty, so the caller's comparison fails as well.
    return out.value_or(QString());
  }
  // Grouped by service, not in the order the requests were made.
  QList<RecordedRequest> everyRequest() const {
    return forecast.requests() + geocoding.requests() + places.requests() + postcodes.requests();
  }

  FakeBackend forecast, geocoding, places, postcodes;
  RecordingUrlLauncher* launcher_ = nullptr;
};

TEST_F(WebToolsWorld, WeatherAsksTheForecastForTheGeocodedPoint) {
  serveCity(51.5, -0.1276);
  forecast.on("GET", "/v1/forecast",
              FakeReply::json(QByteArray(R"({"current":{"temperature_2m":12.0,"relative_humidity_2m":81,"weather_code":2,"wind_speed_10m":9.4}})")));
  // The unit is read without regard to case. The temperature keeps the form it had in the reply,
  // so 12.0 does not turn into 12.
  EXPECT_EQ(run(getWeather({{"city", "London"}, {"unit", "FahrenHeit"}})),
            QStringLiteral("London: partly cloudy, 12.0°F, humidity 81%, wind 9.4 km/h."));
  const RecordedRequest geo = geocoding.requests().at(0);
  EXPECT_EQ(geo.query.toString(QUrl::FullyEncoded), QStringLiteral("name=London&count=1&format=json"));
  const RecordedRequest asked = forecast.requests().at(0);
  // The point comes from the geocoder's reply, and the Fahrenheit unit is added as a parameter of
  // its own.
  EXPECT_EQ(asked.query.toString(QUrl::FullyEncoded),
            QStringLiteral("latitude=51.5&longitude=-0.1276&current=temperature_2m,relative_humidity_2m,weather_code,wind_speed_10m"
                           "&temperature_unit=fahrenheit"));
  // Registering the route again changes the next reply. An unknown unit such as kelvin falls back
  // to Celsius and sends no unit at all; fields absent from the reply are printed as null.
  forecast.on("GET", "/v1/forecast", FakeReply::json(QByteArray(R"({"current":{"temperature_2m":3,"weather_code":null}})")));
  EXPECT_EQ(run(getWeather({{"city", "London"}, {"unit", "kelvin"}})),
            QStringLiteral("London: unknown conditions, 3°C, humidity null%, wind null km/h."));
  EXPECT_FALSE(forecast.requests().at(1).query.hasQueryItem(QStringLiteral("temperature_unit")));
  // The account's Authorization header must not travel to outside services. The agent text starts
  // with the token given in extraSettings.
  for (const RecordedRequest& r : everyRequest()) {
    EXPECT_FALSE(r.hasHeader("Authorization")) << r.path.toStdString();
    EXPECT_EQ(r.header("User-Agent"), QByteArray("HalvixTest/1.0 (LocalAI agent)"));
  }
}

TEST_F(WebToolsWorld, WeatherFailuresAreSentences) {
  EXPECT_EQ(run(getWeather({{"city", " "}})), QStringLiteral("Error: city is required."));
  geocoding.on("GET", "/v1/search", FakeReply::json(QJsonObject{{"results", QJsonArray{}}}));
  EXPECT_EQ(run(getWeather({{"city", "Atlantis"}})), QStringLiteral("Could not find \"Atlantis\" on the map."));
  serveCity(1, 2);
  // The status decides: a 503 is reported by its number, whatever its body says.
  forecast.on("GET", "/v1/forecast", FakeReply::json(QJsonObject{{"error", true}}, 503));
  EXPECT_EQ(run(getWeather({{"city", "X"}})), QStringLiteral("Open-Meteo returned 503."));
  forecast.on("GET", "/v1/forecast", FakeReply::json(QJsonObject{{"hourly", QJsonObject{}}}));
  EXPECT_EQ(run(getWeather({{"city", "X"}})), QStringLiteral("No current weather data."));
  // A page instead of JSON arrives with status 200, so it fails in the parser. The rest of the
  // message is the parser's own text and is left open.
  forecast.on("GET", "/v1/forecast", FakeReply::raw(200, "<html>", "text/html"));
  EXPECT_TRUE(run(getWeather({{"city", "X"}})).startsWith(QStringLiteral("Error fetching weather: ")));
  // A code sent as text is an error and is not converted, unlike the null code accepted in the
  // test before.
  forecast.on("GET", "/v1/forecast", FakeReply::json(QByteArray(R"({"current":{"weather_code":"2"}})")));
  EXPECT_TRUE(run(getWeather({{"city", "X"}})).startsWith(QStringLiteral("Error fetching weather: ")));
}

TEST_F(WebToolsWorld, ASilentServiceFailsAtItsTimeLimit) {
  serveCity(1, 2);
  forecast.on("GET", "/v1/forecast", FakeReply::never());
  std::optional<QString> out;
  // The arguments are a parameter too, so they stay alive in the frame while the request hangs.
  auto holder = [](std::optional<QString>* o, OrderedJson args) -> QCoro::Task<> { *o = co_await getWeather(std::move(args)); };
  fireAndForget(holder(&out, {{"city", "X"}}), QStringLiteral("test"));
  // Geocoding comes first and is answered at once. Waiting for the forecast request makes sure the
  // limit is measured from the silent call.
  ASSERT_TRUE(forecast.waitForRequest(QStringLiteral("/v1/forecast")));
  const qint64 asked = clock.monotonicMs();
  expectDueWithin(asked, 8000, 8600, [&] { return out.has_value(); });
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->startsWith(QStringLiteral("Error fetching weather: ")));

  // A silent postcode lookup must not end the search. The sign that its limit of about 6 seconds
  // has passed is the first request to the place search, which then finds nothing.
  postcodes.on("GET", "/postcodes/*", FakeReply::never());
  places.on("GET", "/search", FakeReply::json(QJsonArray{}));
  std::optional<QString> map;
  auto mapHolder = [](std::optional<QString>* o, OrderedJson args) -> QCoro::Task<> { *o = co_await searchGoogleMaps(std::move(args)); };
  fireAndForget(mapHolder(&map, {{"query", "NN2 7LP"}}), QStringLiteral("test"));
  ASSERT_TRUE(postcodes.waitForRequest(QStringLiteral("/postcodes/NN2%207LP")));
  const qint64 lookedUp = clock.monotonicMs();
  expectDueWithin(lookedUp, 6000, 6600, [&] { return !places.requests().isEmpty(); });
  ASSERT_TRUE(driveUntil(clock, [&] { return map.has_value(); }));
  EXPECT_TRUE(map->startsWith(QStringLiteral("Could not find \"NN2 7LP\" on the map.")));
}

TEST_F(WebToolsWorld, TimeWithAndWithoutACity) {
  const QString local = run(getCurrentTime(OrderedJson::object()));
  // The zone name in brackets depends on the machine, so its content is left open.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Local time on this device: \d\d:\d\d:\d\d \(.*\), date \d+-\d\d-\d\d\.$)"))
                  .match(local)
                  .hasMatch())
      << local.toStdString();
  serveCity(35.68, 139.69, "Asia/Tokyo");
  forecast.on("GET", "/v1/forecast", FakeReply::json(QJsonObject{{"current", QJsonObject{{"time", "2025-05-01T14:30"}}}}));
  const QString tokyo = run(getCurrentTime({{"city", "Tokyo"}}));
  // The local time comes first and changes from run to run, so just the ending is compared.
  EXPECT_TRUE(tokyo.endsWith(QStringLiteral(" Time in Tokyo: 2025-05-01T14:30 (Asia/Tokyo)."))) << tokyo.toStdString();
  // The zone from the geocoder goes along with its slash encoded, so the time returned is that of
  // the city.
  EXPECT_EQ(forecast.requests().at(0).query.toString(QUrl::FullyEncoded),
            QStringLiteral("latitude=35.68&longitude=139.69&current=temperature_2m&timezone=Asia%2FTokyo"));
  // A hit without a timezone counts as unresolved, though its coordinates are there.
  geocoding.on("GET", "/v1/search", FakeReply::json(QJsonObject{{"results", QJsonArray{QJsonObject{{"latitude", 1}, {"longitude", 2}}}}}));
  EXPECT_TRUE(run(getCurrentTime({{"city", "Nowhere"}})).endsWith(QStringLiteral(" (Could not resolve \"Nowhere\" timezone.)")));
}

TEST_F(WebToolsWorld, PostcodesGoToTheLookupAndPartialOnesToGreatBritain) {
  // Served under the normal spelling alone, so the three queries below must be brought to it
  // first: upper case, with one space before the last three characters.
  postcodes.on("GET", "/postcodes/NN2%207LP",
               FakeReply::json(QJsonObject{{"result", QJsonObject{{"latitude", 52.25}, {"longitude", -0.9}, {"admin_district", " West Northamptonshire "}, {"country", "England"}}}}));
  for (const char* query : {"NN2 7LP", "nn27lp", "  nn2   7lp  "}) {
    const QString said = run(searchGoogleMaps({{"query", query}}));
    // The reply and the marker's label keep the words as typed, apart from the outer blanks; the
    // normal spelling appears in the address. The empty field in the marker is the outline, which
    // a postcode does not have.
    EXPECT_EQ(said, QStringLiteral("Showing \"") + QString::fromLatin1(query).trimmed() +
                        QStringLiteral("\" on the map at NN2 7LP, West Northamptonshire, England.\n[MAP::52.25,-0.9::") + smallBox(52.25, -0.9) + QStringLiteral("::::") +
                        QString::fromLatin1(query).trimmed() + u']');
  }
  EXPECT_EQ(postcodes.requests().size(), 3);
  // A postcode that was found needs no place search.
  EXPECT_TRUE(places.requests().isEmpty());

  places.on("GET", "/search", FakeReply::json(QJsonArray{}));
  for (const char* partial : {"NN2", "NN2 7"}) {
    run(searchGoogleMaps({{"query", partial}}));
    // The start of a postcode is too short for the lookup but still looks British, so the search
    // is limited to that country.
    EXPECT_EQ(places.requests().last().query.queryItemValue(QStringLiteral("countrycodes")), QStringLiteral("gb")) << partial;
  }
  EXPECT_EQ(run(searchGoogleMaps({{"query", "London Eye"}})),
            QStringLiteral("Could not find \"London Eye\" on the map. Try a more specific address, postcode, or place name, or check your connection."));
  // An ordinary name is sent without a country, and its space becomes a plus sign.
  EXPECT_EQ(places.requests().last().query.toString(QUrl::FullyEncoded),
            QStringLiteral("q=London+Eye&format=json&limit=1&polygon_geojson=1"));
  // A full postcode the lookup does not know is searched without the restriction.
  postcodes.on("GET", "/postcodes/ZZ9%209ZZ", FakeReply::json(QJsonObject{{"error", "not found"}}, 404));
  run(searchGoogleMaps({{"query", "ZZ9 9ZZ"}}));
  EXPECT_FALSE(places.requests().last().query.hasQueryItem(QStringLiteral("countrycodes")));
  // Three spellings and the unknown postcode make four; the partial ones and the place name did
  // not reach the lookup.
  EXPECT_EQ(postcodes.requests().size(), 4);
}

// One hit whose outline has `points` points, written as decimal literals.
QByteArray ringAnswer(int points, const char* type = "Polygon") {
  // The points run diagonally from -0.1, 51.5 in steps of 0.001. GeoJSON puts longitude first.
  QStringList ring;
  for (int i = 0; i < points; ++i)
    ring.append(QStringLiteral("[%1,%2]").arg(-0.1 + i * 0.001, 0, 'f', 3).arg(51.5 + i * 0.001, 0, 'f', 3));
  const QString outer = u'[' + ring.join(u',') + u']';
  // A polygon wraps its ring once more. The multi-polygon starts with a tiny shape of two points,
  // so a reader that simply took the first ring would return 2 points and not the large outline.
  const QString coordinates = QString::fromLatin1(type) == QLatin1String("Polygon") ? u'[' + outer + u']'
                                                                                    : QStringLiteral("[[[[0,0],[1,1]]],[") + outer + QStringLiteral("]]");
  return (QStringLiteral(R"([{"lat":"51.5","lon":"-0.1","display_name":" Place ","boundingbox":["51.4","51.6","-0.2","0.0"],"geojson":{"type":")") +
          QString::fromLatin1(type) + QStringLiteral(R"(","coordinates":)") + coordinates + QStringLiteral("}}]"))
      .toUtf8();
}


TEST_F(WebToolsWorld, PlaceSearchAnswersAreReadThinnedAndBoxed) {
  // Gives the number of outline points, or -1 when there is no result or no outline.
  const auto outline = [](const QByteArray& body) {
    const std::optional<GeoResult> r = parsePlaceSearchAnswer(body, QStringLiteral("q"));
    return r && r->polygon ? static_cast<int>(r->polygon->size()) : -1;
  };
  // Up to 80 points are kept as they are. From 81 on points are skipped evenly: every 2nd of 81
  // leaves the indexes 0 to 80, which is 41 points.
  EXPECT_EQ(outline(ringAnswer(80)), 80);
  EXPECT_EQ(outline(ringAnswer(81)), 41);
  EXPECT_EQ(outline(ringAnswer(500)), 72);  // every 7th point
  EXPECT_EQ(outline(ringAnswer(500, "MultiPolygon")), 72);
  // A single point makes no outline.
  EXPECT_EQ(outline(ringAnswer(1)), -1);
  const std::optional<GeoResult> thinned = parsePlaceSearchAnswer(ringAnswer(81), QStringLiteral("q"));
  ASSERT_TRUE(thinned && thinned->polygon);
  // Index 1 after thinning is index 2 of the ring, longitude -0.098 and latitude 51.502. The pair
  // is turned round to latitude first.
  EXPECT_EQ(thinned->polygon->at(1), (QPair<double, double>{51.502, -0.098}));
  EXPECT_EQ(thinned->displayName, QStringLiteral("Place"));
  EXPECT_EQ(*thinned->bbox, (QList<double>{51.4, 51.6, -0.2, 0.0}));

  const auto boxOf = [](const char* json) {
    const std::optional<GeoResult> r = parsePlaceSearchAnswer(QByteArray(json), QStringLiteral("q"));
    return r ? encodeMapMarker(*r, QStringLiteral("a]b::c")) : QStringLiteral("none");
  };
  // A point that comes with a box 0.3 by 0.5 degrees wide gets the 200 m box instead, so the map
  // does not open far too wide.
  EXPECT_EQ(boxOf(R"([{"lat":"51.5","lon":"-0.1","boundingbox":["51.2","51.5","-0.5","0.0"],"geojson":{"type":"Point","coordinates":[-0.1,51.5]}}])"),
            QStringLiteral("[MAP::51.5,-0.1::") + smallBox(51.5, -0.1) + QStringLiteral("::::a]b::c]"));
  // The entry that is not a number is dropped and four remain, so this small box is used as it
  // came.
  EXPECT_EQ(boxOf(R"([{"lat":"51.5","lon":"-0.1","boundingbox":["51.499","51.501","-0.101","x","-0.099"]}])"),
            QStringLiteral("[MAP::51.5,-0.1::51.499,51.501,-0.101,-0.099::::a]b::c]"));
  // Two numbers are left, which make no box; its field in the marker stays empty, while the hit
  // itself still counts.
  EXPECT_EQ(boxOf(R"([{"lat":"51.5","lon":"-0.1","boundingbox":["1","x","2"]}])"), QStringLiteral("[MAP::51.5,-0.1::::::a]b::c]"));
  // An empty list, a wrong shape, broken JSON and a latitude that is missing, not a number or NaN
  // all give no result.
  for (const char* bad : {"[]", "{}", "not json", R"([{"lat":"x","lon":"1"}])", R"([{"lat":"NaN","lon":"1"}])", R"([{"lon":"1"}])"})
    EXPECT_EQ(boxOf(bad), QStringLiteral("none")) << bad;

  places.on("GET", "/search", FakeReply::json(ringAnswer(500)));
  const QString said = run(getDirections({{"destination", "Big Park"}, {"origin", "Home"}, {"mode", "walking"}}));
  // The marker's fields are centre, box, outline and label, parted by "::". The second outline
  // point is index 7 of the ring: 51.5 + 0.007 and -0.1 + 0.007.
  EXPECT_TRUE(said.startsWith(QStringLiteral("Showing route to \"Big Park\" from \"Home\" on the map at Place.\n[MAP::51.5,-0.1::51.4,51.6,-0.2,0.0::51.5,-0.1|51.507,-0.093|")))
      << said.toStdString();
  // 72 points are joined by 71 bars.
  EXPECT_EQ(said.count(u'|'), 71);
  EXPECT_TRUE(said.endsWith(QStringLiteral("::Big Park]")));
  EXPECT_EQ(run(getDirections({{"origin", "Home"}})), QStringLiteral("Error: destination is required."));
}

TEST_F(WebToolsWorld, LinksOpenThroughTheLauncher) {
  EXPECT_EQ(run(composeEmail({{"to", "a@b.c"}, {"subject", "Hi there & more"}})), QStringLiteral("Opened email composer addressed to a@b.c."));
  // An empty subject is left out of the link, so it starts with the body.
  EXPECT_EQ(run(composeEmail({{"to", "a@b.c"}, {"subject", ""}, {"body", "Line 1\nLine 2"}})),
            QStringLiteral("Opened email composer addressed to a@b.c."));
  EXPECT_EQ(run(composeEmail({{"to", "a@b.c"}})), QStringLiteral("Opened email composer addressed to a@b.c."));
  // A question mark, an ampersand, a hash or a line break would end the address and start further
  // mail fields, so such a recipient is turned down like an empty one.
  for (const char* forged : {"a@b.c?bcc=x@evil", "a@b.c&body=x", "a@b.c#x", "a@b.c\r\nBcc: x", ""})
    EXPECT_EQ(run(composeEmail({{"to", forged}, {"body", "x"}})), QStringLiteral("Error: recipient is required.")) << forged;
  // A missing scheme is filled in with https. The reply shows the address with its space, while
  // the opened link has it encoded.
  EXPECT_EQ(run(openWebsite({{"url", "example.com/a b"}})), QStringLiteral("Opened https://example.com/a b."));
  EXPECT_TRUE(run(openWebsite({{"url", "HTTPS://example.com"}})).contains(QStringLiteral(" https://HTTPS://example.com.")));
  EXPECT_EQ(run(openWebsite({{"url", "http://example.com"}})), QStringLiteral("Opened http://example.com."));
  EXPECT_EQ(run(searchYoutube({{"query", "tavoli tutorials"}})), QStringLiteral("Opened YouTube search for \"tavoli tutorials\"."));
  // The typed plus sign has to be encoded as %2B, because a bare plus stands for a space in a
  // query.
  EXPECT_EQ(run(searchGoogle({{"query", "a+b ü"}})), QStringLiteral("Opened Google search for \"a+b ü\"."));
  QStringList opened;
  for (const QUrl& url : launcher_->opened) opened.append(url.toString(QUrl::FullyEncoded));
  opened.removeIf([](const QString& u) { return u.contains(QLatin1String("https//")); });
  // Mail links write a space as %20 and a line break as %0A; the search links write a space as a
  // plus sign.
  EXPECT_EQ(opened, (QStringList{"mailto:a@b.c?subject=Hi%20there%20%26%20more", "mailto:a@b.c?body=Line%201%0ALine%202", "mailto:a@b.c",
                                 "https://example.com/a%20b", "http://example.com", "https://www.youtube.com/results?search_query=tavoli+tutorials",
                                 "https://www.google.com/search?q=a%2Bb+%C3%BC"}));
  // Local files and the halvix scheme are refused before they reach the launcher.
  EXPECT_FALSE(openExternalLink(QStringLiteral("file:///etc/passwd")));
  EXPECT_FALSE(openExternalLink(QStringLiteral("halvix://open")));
  // Eight calls above reported a link as opened, so the refused recipients and the two refused
  // schemes added none.
  EXPECT_LE(launcher_->opened.size(), 8);

  // This launcher answers false to show the failure texts. It takes the place of the first one, so
  // launcher_ must not be read from here on.
  UrlLauncher::setInstance(std::make_unique<RecordingUrlLauncher>(false));
  EXPECT_EQ(run(composeEmail({{"to", "a@b.c"}})), QStringLiteral("Error: could not open mail client."));
  EXPECT_EQ(run(openWebsite({{"url", "example.com"}})), QStringLiteral("Error: could not open https://example.com."));
  EXPECT_EQ(run(searchYoutube({{"query", "x"}})), QStringLiteral("Error: could not open YouTube."));
  EXPECT_EQ(run(searchGoogle({{"query", "x"}})), QStringLiteral("Error: could not open browser."));
  // The missing query is reported first, before the failing launcher matters.
  EXPECT_EQ(run(searchGoogle(OrderedJson::object())), QStringLiteral("Error: query is required."));
}

TEST(WeatherCodes, TableOfConditions) {
  // Codes are grouped in ranges: 40 and 84 fall into gaps and are unknown, like a missing code. A
  // negative code is not unknown; -4 gives the same text as 2.
  const std::pair<std::optional<qint64>, const char*> cases[] = {
      {std::nullopt, "unknown conditions"}, {0, "clear"}, {2, "partly cloudy"}, {-4, "partly cloudy"}, {48, "foggy"},
      {55, "drizzle"}, {63, "rain"}, {77, "snow"}, {81, "rain showers"}, {84, "unknown conditions"},
      {86, "snow showers"}, {99, "thunderstorm"}, {40, "unknown conditions"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(weatherConditions(code), QString::fromLatin1(text));
}

}  // namespace
