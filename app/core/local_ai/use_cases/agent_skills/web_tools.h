#pragma once

// The agent's web, map, time, mail and browser tools. The weather, geocoding,
// place search and postcode services are public web services reached on a
// network manager of their own (no backend token, no cookies); their base
// addresses and the User-Agent product token are build settings. Every
// routine answers one English sentence and never throws.

#include "core/runtime/clock.h"
#include "core/shared/utils/ordered_json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace agentskills {

namespace WebToolSettings {
inline constexpr const char* forecastUrlKey = "agentForecastUrl";
inline constexpr const char* geocodingUrlKey = "agentGeocodingUrl";
inline constexpr const char* placeSearchUrlKey = "agentPlaceSearchUrl";
inline constexpr const char* postcodeUrlKey = "agentPostcodeUrl";
inline constexpr const char* videoSearchUrlKey = "agentVideoSearchUrl";
inline constexpr const char* webSearchUrlKey = "agentWebSearchUrl";
inline constexpr const char* userAgentTokenKey = "agentUserAgentToken";
QString forecastUrl();
QString geocodingUrl();
QString placeSearchUrl();
QString postcodeUrl();
QString videoSearchUrl();
QString webSearchUrl();
// "{token}/1.0 (LocalAI agent)".
QByteArray userAgent();
inline constexpr Millis lookupLimit{8000};
inline constexpr Millis postcodeLimit{6000};
}  // namespace WebToolSettings

struct GeoResult {
  double lat = 0;
  double lon = 0;
  QString displayName;
  // south, north, west, east
  std::optional<QList<double>> bbox;
  // (latitude, longitude) pairs
  std::optional<QList<QPair<double, double>>> polygon;
};

// Outlines are cut to this many points at most, so markers stay short.
inline constexpr int kMaxOutlinePoints = 80;

// UTF-8, letters, digits and - . _ ~ kept, a blank as "+", the rest %XX.
QString formEncode(const QString& value);
QString weatherConditions(std::optional<qint64> code);
// "NN2 7LP" for a full UK postcode in any spacing or case, else none.
std::optional<QString> fullUkPostcode(const QString& query);
bool isPartialUkPostcode(const QString& query);
// "[MAP::{lat},{lon}::{bbox}::{polygon}::{label}]"
QString encodeMapMarker(const GeoResult& result, const QString& label);
// A place search answer read: the first hit's point, name, box and the
// largest ring of its outline, thinned; a large box without an outline
// becomes a 200 m box around the point. None for anything unusable.
std::optional<GeoResult> parsePlaceSearchAnswer(const QByteArray& body, const QString& query);

// Asks the platform to open the address: http, https and mailto only.
bool openExternalLink(const QString& text);

QCoro::Task<QString> getWeather(OrderedJson args);
QCoro::Task<QString> getCurrentTime(OrderedJson args);
QCoro::Task<QString> composeEmail(OrderedJson args);
QCoro::Task<QString> openWebsite(OrderedJson args);
QCoro::Task<QString> searchYoutube(OrderedJson args);
QCoro::Task<QString> searchGoogle(OrderedJson args);
QCoro::Task<QString> getDirections(OrderedJson args);
QCoro::Task<QString> searchGoogleMaps(OrderedJson args);

}  // namespace agentskills
