/*
 * Stands in for the outside lookups of the agent's tools with fixed data: geocoding, weather,
 * place search and postcodes. All four services share the one fake backend and are told apart by
 * path alone, so "/v1/search" for cities and "/search" for places must stay distinct. The handlers
 * keep no state, and the returned settings point each service at the same base address.
 */
#include "demo_agent_tools.h"

#include <QJsonArray>

#include <cmath>

namespace {

// Case and outer spaces don't matter. An unknown city gives an empty object, which the search
// route turns into an empty result list.
QJsonObject demoCity(const QString& name) {
  const QString key = name.trimmed().toLower();
  if (key == QLatin1String("london")) return {{"latitude", 51.5085}, {"longitude", -0.1257}, {"timezone", "Europe/London"}};
  if (key == QLatin1String("tokyo")) return {{"latitude", 35.6895}, {"longitude", 139.6917}, {"timezone", "Asia/Tokyo"}};
  return {};
}

}  // namespace

QJsonObject addDemoAgentTools(FakeBackend& backend) {
  backend.on("GET", "/v1/search", [](const RecordedRequest& r) {
    // QUrlQuery leaves a plus sign as it is, so form-style spaces are turned back by hand:
    // "New+York" becomes "New York".
    const QJsonObject city = demoCity(r.query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded).replace(u'+', u' '));
    return FakeReply::json(QJsonObject{{"results", city.isEmpty() ? QJsonArray{} : QJsonArray{city}}});
  });
  backend.on("GET", "/v1/forecast", [](const RecordedRequest& r) {
    // The timezone parameter alone separates a request for the local time from one for the
    // weather. The coordinates are not looked at.
    if (r.query.hasQueryItem(QStringLiteral("timezone")))
      return FakeReply::json(QJsonObject{{"current", QJsonObject{{"time", "2025-05-01T14:30"}, {"temperature_2m", 18.5}}}});
    return FakeReply::json(QJsonObject{{"current", QJsonObject{{"temperature_2m", 14.2},
                                                               {"relative_humidity_2m", 72},
                                                               {"weather_code", 3},
                                                               {"wind_speed_10m", 11.8}}}});
  });
  backend.on("GET", "/search", [](const RecordedRequest& r) {
    const QString q = r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).replace(u'+', u' ').toLower();
    if (!q.contains(QLatin1String("hyde park"))) return FakeReply::json(QJsonArray{});
    QJsonArray ring;
    // The bound is inclusive: 121 points, with the last back at the first, because a GeoJSON ring
    // must be closed. Points are longitude first, so i = 0 gives [-0.1567, 51.5073] and i = 30
    // gives [-0.1657, 51.5113].
    for (int i = 0; i <= 120; ++i) {
      const double a = 2 * M_PI * i / 120;
      ring.append(QJsonArray{-0.1657 + 0.009 * std::cos(a), 51.5073 + 0.004 * std::sin(a)});
    }
    return FakeReply::json(QJsonArray{QJsonObject{
        {"lat", "51.5073"},
        {"lon", "-0.1657"},
        {"display_name", "Hyde Park, City of Westminster, London, England, United Kingdom"},
        {"boundingbox", QJsonArray{"51.5025", "51.5113", "-0.1889", "-0.1500"}},
        {"geojson", QJsonObject{{"type", "Polygon"}, {"coordinates", QJsonArray{ring}}}}}});
  });
  backend.on("GET", "/postcodes/*", [](const RecordedRequest& r) {
    // The path is compared in its encoded form, so the space has to be written as %20 here.
    if (!r.path.endsWith(QLatin1String("/NN2%207LP"))) return FakeReply::json(QJsonObject{{"status", 404}}, 404);
    return FakeReply::json(QJsonObject{{"result", QJsonObject{{"latitude", 52.2570}, {"longitude", -0.8951},
                                                              {"admin_district", "West Northamptonshire"}, {"country", "England"}}}});
  });
  const QString base = backend.baseUrl().toString();
  return {{"agentForecastUrl", base}, {"agentGeocodingUrl", base}, {"agentPlaceSearchUrl", base}, {"agentPostcodeUrl", base}};
}
