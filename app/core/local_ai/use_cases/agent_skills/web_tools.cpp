/*
 * Fetches weather, time and map data over HTTP and opens mail or browser links for the agent.
 * Weather and city time first turn the city into a point through geocodeCityPoint, then query the
 * forecast service at that point. Directions and map search go through geocodeFreeform, which
 * tries the postcode service before the general place search, and add a marker that
 * encodeMapMarker builds from the result. The mail, website and search tools make no request of
 * their own: they build an address and hand it to openExternalLink. Lookup helpers log failures
 * and return none, which the tools turn into a sentence.
 */
#include "core/local_ai/use_cases/agent_skills/web_tools.h"

#include "core/config/build_settings.h"
#include "core/local_ai/use_cases/agent_skills/agent_tool.h"
#include "core/local_ai/use_cases/agent_skills/expression_parser.h"
#include "core/local_ai/use_cases/running_system.h"
#include "core/shared/services/api/cert_pinning.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "platform/url_launcher.h"

#include <QDebug>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <cmath>
#include <memory>

namespace agentskills {

namespace WebToolSettings {
namespace {
QString baseSetting(const char* key, const char* fallback) {
  QString base = BuildSettings::instance().string(QString::fromLatin1(key), QString::fromLatin1(fallback)).trimmed();
  while (base.endsWith(u'/')) base.chop(1);
  return base;
}
}  // namespace
QString forecastUrl() { return baseSetting(forecastUrlKey, "https://api.open-meteo.com"); }
QString geocodingUrl() { return baseSetting(geocodingUrlKey, "https://geocoding-api.open-meteo.com"); }
QString placeSearchUrl() { return baseSetting(placeSearchUrlKey, "https://nominatim.openstreetmap.org"); }
QString postcodeUrl() { return baseSetting(postcodeUrlKey, "https://api.postcodes.io"); }
QString videoSearchUrl() { return baseSetting(videoSearchUrlKey, "https://www.youtube.com"); }
QString webSearchUrl() { return baseSetting(webSearchUrlKey, "https://www.google.com"); }
QByteArray userAgent() {
  // The fallback covers a setting that is absent; the check on the next line covers one that is
  // present but blank, so the header never starts with a bare "/1.0".
  const QString token = BuildSettings::instance().string(QString::fromLatin1(userAgentTokenKey), QStringLiteral("Halvix")).trimmed();
  return (token.isEmpty() ? QStringLiteral("Halvix") : token).toUtf8() + "/1.0 (LocalAI agent)";
}
}  // namespace WebToolSettings

namespace {

// A failure the weather sentence names.
class LookupError : public std::exception {
public:
  explicit LookupError(QString text) : m_text(std::move(text)), m_what(m_text.toStdString()) {}
  const QString& text() const { return m_text; }
  // The pointer refers to m_what and is valid only as long as the exception object, which is why
  // the UTF-8 copy is stored rather than made here.
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  // Must stay declared before m_what: members are initialised in declaration order and m_what is
  // converted from m_text, not from the parameter, which has been moved out by then.
  QString m_text;
  std::string m_what;
};

// One plain GET of an outside service; throws HttpTransportError.
QCoro::Task<HttpAnswer> lookupGet(QString base, QString pathAndQuery, Millis limit) {
  // The parameters are taken by value because the coroutine suspends at the send below, and
  // references to a caller's temporaries could dangle by the time it resumes.
  HttpOutgoing outgoing;
  // The text is already percent-encoded by the callers, so it is parsed as encoded. StrictMode
  // does not repair mistakes: a malformed address gives an invalid URL instead of a guessed one.
  outgoing.url = QUrl::fromEncoded((base + pathAndQuery).toUtf8(), QUrl::StrictMode);
  outgoing.timeout = limit;
  outgoing.withoutCookies = true;
  // 8 MiB, or 8388608 bytes. Place search answers carry whole outlines, so they can be far larger
  // than the other replies.
  outgoing.maxBodyBytes = 8 * 1024 * 1024;
  outgoing.headers.append({QByteArrayLiteral("User-Agent"), WebToolSettings::userAgent()});
  outgoing.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
  // The client lives in the coroutine frame, so it survives the suspension. If the send throws,
  // close is skipped and the unique_ptr destroys the client.
  const std::unique_ptr<PinnedHttpClient> client = CertPinning::createPinnedClient();
  HttpAnswer answer = co_await client->send(std::move(outgoing));
  client->close();
  co_return answer;
}

std::optional<OrderedJson> parseJson(const QByteArray& body) { return OrderedJsonIo::parse(body); }

// A reading as the answer wrote it: numbers in their own spelling, "null"
// when it is missing.
QString readingText(const OrderedJson& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return QStringLiteral("null");
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  // Floats go through formatDecimal, so 52.0 stays "52.0"; whole numbers are dumped as they stand,
  // so 80 stays "80".
  if (it->is_number_float()) return formatDecimal(it->get<double>());
  return QString::fromStdString(it->dump());
}

// A finite number from a value's text form ("51.5" or 51.5).
std::optional<double> numberFromText(const OrderedJson& value) {
  QString text;
  if (value.is_string()) text = QString::fromStdString(value.get<std::string>()).trimmed();
  else if (value.is_number()) return std::isfinite(value.get<double>()) ? std::optional<double>(value.get<double>()) : std::nullopt;
  else return std::nullopt;
  bool ok = false;
  // The C locale keeps "." as the decimal point whatever the user's region is. Text with anything
  // after the number, such as "51.5N", fails the conversion and gives none.
  const double number = QLocale::c().toDouble(text, &ok);
  if (!ok || !std::isfinite(number)) return std::nullopt;
  return number;
}

// Stricter than numberFromText: a number sent as a string is refused here, as are null and a
// missing key. The geocoding and postcode readers use this one.
std::optional<double> finiteNumber(const OrderedJson& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// A missing key, a value that is not a string and a blank string all come back empty, so callers
// need a single isEmpty check.
QString trimmedString(const OrderedJson& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>()).trimmed();
}

// Ordered south, north, west, east like GeoResult::bbox. A latitude margin of 0.0009 degrees is
// about 100 m each way, and the longitude margin is wider because degrees of longitude shrink away
// from the equator. For 52, -0.9 the box is 51.9991, 52.0009, -0.90135, -0.89865.
QList<double> tightBox(double lat, double lon) { return {lat - 0.0009, lat + 0.0009, lon - 0.00135, lon + 0.00135}; }

// The timezone is optional because weather needs only the point; cityTimeViaGeocoding gives up
// without it.
struct CityPoint {
  double lat = 0;
  double lon = 0;
  std::optional<QString> timezone;
};

// Shared by the weather and city time tools. An unknown city, a bad status, a malformed answer and
// a transport failure all give none, so callers cannot tell them apart; the transport failure is
// at least logged.
QCoro::Task<std::optional<CityPoint>> geocodeCityPoint(QString city) {
  try {
    const QString base = WebToolSettings::geocodingUrl();
    const QString path = QStringLiteral("/v1/search?name=") + formEncode(city) + QStringLiteral("&count=1&format=json");
    const HttpAnswer answer = co_await lookupGet(base, path, WebToolSettings::lookupLimit);
    if (answer.status != 200) co_return std::nullopt;
    const std::optional<OrderedJson> json = parseJson(answer.body);
    if (!json || !json->is_object()) co_return std::nullopt;
    const auto results = json->find("results");
    // The order of these checks matters: front() may be called only once the value is known to be
    // a non-empty array.
    if (results == json->end() || !results->is_array() || results->empty() || !results->front().is_object())
      co_return std::nullopt;
    const OrderedJson& first = results->front();
    const std::optional<double> lat = finiteNumber(first, "latitude");
    const std::optional<double> lon = finiteNumber(first, "longitude");
    if (!lat || !lon) co_return std::nullopt;
    CityPoint point{*lat, *lon, std::nullopt};
    const auto zone = first.find("timezone");
    if (zone != first.end() && zone->is_string()) point.timezone = QString::fromStdString(zone->get<std::string>());
    co_return point;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[agent] geocoding failed:" << e.what();
    co_return std::nullopt;
  }
}

// Takes two requests in sequence: the first finds the city's point and timezone name, the second
// asks for the current time there. Either one failing gives none.
QCoro::Task<std::optional<QString>> cityTimeViaGeocoding(QString city) {
  const std::optional<CityPoint> point = co_await geocodeCityPoint(city);
  if (!point || !point->timezone || point->timezone->isEmpty()) co_return std::nullopt;
  try {
    const QString base = WebToolSettings::forecastUrl();
    // Naming the timezone makes the service report its time in the city's local time. Only the
    // "time" field of the "current" block is read below.
    const QString path = QStringLiteral("/v1/forecast?latitude=") + formatDecimal(point->lat) + QStringLiteral("&longitude=") +
                         formatDecimal(point->lon) + QStringLiteral("&current=temperature_2m&timezone=") +
                         formEncode(*point->timezone);
    const HttpAnswer answer = co_await lookupGet(base, path, WebToolSettings::lookupLimit);
    if (answer.status != 200) co_return std::nullopt;
    const std::optional<OrderedJson> json = parseJson(answer.body);
    if (!json || !json->is_object()) co_return std::nullopt;
    const auto current = json->find("current");
    if (current == json->end() || !current->is_object()) co_return std::nullopt;
    const auto time = current->find("time");
    if (time == current->end() || !time->is_string()) co_return std::nullopt;
    // Gives the service's own time text followed by the zone, as in "{time} (Europe/London)"; the
    // time is not parsed or reformatted.
    co_return QString::fromStdString(time->get<std::string>()) + QStringLiteral(" (") + *point->timezone + u')';
  } catch (const std::exception& e) {
    qDebug().noquote() << "[agent] city time failed:" << e.what();
    co_return std::nullopt;
  }
}

// Text that is not a full postcode returns before any request is made, so geocodeFreeform can call
// this for every query at no network cost.
QCoro::Task<std::optional<GeoResult>> geocodeUkPostcode(QString query) {
  const std::optional<QString> postcode = fullUkPostcode(query);
  if (!postcode) co_return std::nullopt;
  try {
    const QString base = WebToolSettings::postcodeUrl();
    const QString path = QStringLiteral("/postcodes/") + QString::fromLatin1(QUrl::toPercentEncoding(*postcode));
    const HttpAnswer answer = co_await lookupGet(base, path, WebToolSettings::postcodeLimit);
    if (answer.status != 200) co_return std::nullopt;
    const std::optional<OrderedJson> json = parseJson(answer.body);
    if (!json || !json->is_object()) co_return std::nullopt;
    const auto result = json->find("result");
    if (result == json->end() || !result->is_object()) co_return std::nullopt;
    const std::optional<double> lat = finiteNumber(*result, "latitude");
    const std::optional<double> lon = finiteNumber(*result, "longitude");
    if (!lat || !lon) co_return std::nullopt;
    // The name starts with the normalised postcode and gains the district and country when
    // present, as in "NN2 7LP, {district}, England"; blank parts are left out so that no stray
    // commas appear.
    QStringList names{*postcode};
    for (const char* key : {"admin_district", "country"}) {
      const QString name = trimmedString(*result, key);
      if (!name.isEmpty()) names.append(name);
    }
    GeoResult found;
    found.lat = *lat;
    found.lon = *lon;
    found.displayName = names.join(QStringLiteral(", "));
    // The service gives a point and no extent, so a box is made up around it for the map to frame.
    found.bbox = tightBox(*lat, *lon);
    co_return found;
  } catch (const std::exception& e) {
    qDebug().noquote() << "[agent] postcode lookup failed:" << e.what();
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<GeoResult>> geocodeFreeform(QString query) {
  const QString trimmed = query.trimmed();
  if (trimmed.isEmpty()) co_return std::nullopt;
  // None here may also mean that the postcode service failed, so a full postcode still gets a
  // second chance in the place search below.
  const std::optional<GeoResult> postcode = co_await geocodeUkPostcode(trimmed);
  if (postcode) co_return postcode;
  // A fragment such as "NN2" could match places in many countries, so the search is limited to
  // Great Britain. Other queries, including a full postcode that got no result above, are searched
  // worldwide.
  const bool gbOnly = isPartialUkPostcode(trimmed);
  if (gbOnly) qDebug().noquote() << "[agent] partial UK postcode, searching Great Britain only";
  try {
    const QString base = WebToolSettings::placeSearchUrl();
    // polygon_geojson asks for the outline that parsePlaceSearchAnswer reads, and limit=1 suffices
    // because it looks at the first hit only.
    QString path = QStringLiteral("/search?q=") + formEncode(trimmed) + QStringLiteral("&format=json&limit=1&polygon_geojson=1");
    if (gbOnly) path += QStringLiteral("&countrycodes=gb");
    const HttpAnswer answer = co_await lookupGet(base, path, WebToolSettings::lookupLimit);
    if (answer.status != 200) co_return std::nullopt;
    co_return parsePlaceSearchAnswer(answer.body, trimmed);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[agent] place search failed:" << e.what();
    co_return std::nullopt;
  }
}

// The sentence mentions the connection because geocodeFreeform returns none for a failed request
// as well as for an unknown place.
QString notFoundSentence(const QString& what) {
  return QStringLiteral("Could not find \"") + what +
         QStringLiteral("\" on the map. Try a more specific address, postcode, or place name, or check your connection.");
}

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

// Works on the UTF-8 bytes, so one character may become several escapes: "café & bar" gives
// "caf%C3%A9+%26+bar". A "+" for a blank is right in a query string but not in a path or a mailto
// link, where QUrl::toPercentEncoding is used instead.
QString formEncode(const QString& value) {
  static const char* hex = "0123456789ABCDEF";
  QString out;
  for (const char byte : value.toUtf8()) {
    // char may be signed, and a byte such as 0xC3 would then be negative and index outside hex
    // below. As unsigned it splits into 12 and 3, giving "C3".
    const auto c = static_cast<unsigned char>(byte);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~')
      out += QLatin1Char(static_cast<char>(c));
    else if (c == ' ')
      out += u'+';
    else
    {
      out += QLatin1Char('%');
      out += QLatin1Char(hex[c >> 4]);
      out += QLatin1Char(hex[c & 15]);
    }
  }
  return out;
}

// Groups the service's numeric weather codes into ranges: 2 is partly cloudy, 63 is rain and 81 is
// rain showers. Numbers in the gaps, such as 60 or 90, count as unknown, as does an absent code.
// Zero has to be tested before the range up to 3, which would otherwise swallow it.
QString weatherConditions(std::optional<qint64> code) {
  if (!code) return QStringLiteral("unknown conditions");
  const qint64 c = *code;
  if (c == 0) return QStringLiteral("clear");
  if (c <= 3) return QStringLiteral("partly cloudy");
  if (c == 45 || c == 48) return QStringLiteral("foggy");
  if (c >= 51 && c <= 57) return QStringLiteral("drizzle");
  if (c >= 61 && c <= 67) return QStringLiteral("rain");
  if (c >= 71 && c <= 77) return QStringLiteral("snow");
  if (c >= 80 && c <= 82) return QStringLiteral("rain showers");
  if (c == 85 || c == 86) return QStringLiteral("snow showers");
  if (c >= 95) return QStringLiteral("thunderstorm");
  return QStringLiteral("unknown conditions");
}

std::optional<QString> fullUkPostcode(const QString& query) {
  // The blank between the two halves is optional. For "nn27lp" the first group initially takes
  // "nn27", finds no digit to start the second half, and backs off to "nn2", leaving "7lp"; the
  // result is "NN2 7LP".
  static const QRegularExpression pattern(QStringLiteral("^\\s*([A-Z]{1,2}\\d[A-Z\\d]?)\\s*(\\d[A-Z]{2})\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(query);
  if (!match.hasMatch()) return std::nullopt;
  return (match.captured(1) + u' ' + match.captured(2)).toUpper();
}

bool isPartialUkPostcode(const QString& query) {
  // Accepts the first half alone ("NN2") or followed by a blank and the next digit ("NN2 7"). Only
  // the shape is checked, not whether such a postcode exists, and a full postcode does not match.
  static const QRegularExpression pattern(QStringLiteral("^\\s*([A-Z]{1,2}\\d[A-Z\\d]?)(?:\\s+(\\d))?\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern.match(query).hasMatch();
}

// The field separators are written even when the box or outline is absent, so the fields keep
// their positions: a point at 51.5, -0.12 labelled London with neither gives
// "[MAP::51.5,-0.12::::::London]".
QString encodeMapMarker(const GeoResult& result, const QString& label) {
  QString box;
  if (result.bbox && result.bbox->size() >= 4) {
    QStringList parts;
    for (int i = 0; i < 4; ++i) parts.append(formatDecimal(result.bbox->at(i)));
    box = parts.join(u',');
  }
  QStringList points;
  if (result.polygon)
    for (const auto& point : *result.polygon) points.append(formatDecimal(point.first) + u',' + formatDecimal(point.second));
  return QStringLiteral("[MAP::") + formatDecimal(result.lat) + u',' + formatDecimal(result.lon) + QStringLiteral("::") + box +
         QStringLiteral("::") + points.join(u'|') + QStringLiteral("::") + label + u']';
}

// Does no network work and depends on nothing but its arguments. The point is required; the name,
// box and outline are optional, and a bad one is dropped or replaced without losing the hit.
std::optional<GeoResult> parsePlaceSearchAnswer(const QByteArray& body, const QString& query) {
  const std::optional<OrderedJson> json = parseJson(body);
  if (!json || !json->is_array() || json->empty() || !json->front().is_object()) return std::nullopt;
  const OrderedJson& first = json->front();
  const auto latIt = first.find("lat");
  const auto lonIt = first.find("lon");
  if (latIt == first.end() || lonIt == first.end()) return std::nullopt;
  // Coordinates may arrive as strings or as numbers, and numberFromText takes both.
  const std::optional<double> lat = numberFromText(*latIt);
  const std::optional<double> lon = numberFromText(*lonIt);
  if (!lat || !lon) return std::nullopt;
  GeoResult result;
  result.lat = *lat;
  result.lon = *lon;
  const auto name = first.find("display_name");
  result.displayName = name != first.end() && name->is_string() ? QString::fromStdString(name->get<std::string>()).trimmed() : query;

  const auto box = first.find("boundingbox");
  if (box != first.end() && box->is_array() && box->size() >= 4) {
    QList<double> numbers;
    for (const OrderedJson& entry : *box)
      if (const std::optional<double> n = numberFromText(entry)) numbers.append(*n);
    // Unreadable entries were skipped above, so a four-entry box with one bad value has three
    // numbers left and is dropped. The service's order is already south, north, west, east.
    if (numbers.size() >= 4) result.bbox = numbers.mid(0, 4);
  }

  // Outer rings of a Polygon or of every polygon of a MultiPolygon.
  std::vector<const OrderedJson*> rings;
  const auto geo = first.find("geojson");
  if (geo != first.end() && geo->is_object()) {
    const QString type = trimmedString(*geo, "type");
    const auto coords = geo->find("coordinates");
    if (coords != geo->end() && coords->is_array()) {
      if (type == QLatin1String("Polygon")) {
        // In GeoJSON the first ring of a polygon is its outer edge and later ones are holes, so
        // only the first is taken.
        if (!coords->empty() && coords->front().is_array()) rings.push_back(&coords->front());
      } else if (type == QLatin1String("MultiPolygon")) {
        for (const OrderedJson& polygon : *coords)
          if (polygon.is_array() && !polygon.empty() && polygon.front().is_array()) rings.push_back(&polygon.front());
      }
    }
  }
  // Largest means most points, not greatest area, and a tie keeps the earlier ring. The pointers
  // refer into json, which must stay alive and unchanged until the points are copied out.
  const OrderedJson* largest = nullptr;
  for (const OrderedJson* ring : rings)
    if (!largest || ring->size() > largest->size()) largest = ring;
  if (largest) {
    QList<QPair<double, double>> pairs;
    pairs.reserve(static_cast<qsizetype>(largest->size()));
    for (const OrderedJson& point : *largest) {
      if (!point.is_array() || point.size() < 2) continue;
      const std::optional<double> x = numberFromText(point[0]);
      const std::optional<double> y = numberFromText(point[1]);
      if (!x || !y) continue;
      // GeoJSON puts longitude first, while GeoResult::polygon holds latitude first, so the two
      // are swapped here.
      pairs.append({*y, *x});
    }
    if (pairs.size() >= 2) {
      if (pairs.size() > kMaxOutlinePoints) {
        // The step is rounded up so that the result cannot exceed the limit. With 200 points it is
        // (200 + 79) / 80 = 3, which keeps 67 points; rounding down would give 2 and keep 100.
        const qsizetype step = (pairs.size() + kMaxOutlinePoints - 1) / kMaxOutlinePoints;
        QList<QPair<double, double>> thinned;
        for (qsizetype i = 0; i < pairs.size(); i += step) thinned.append(pairs.at(i));
        qDebug().noquote() << "[agent] outline thinned from" << pairs.size() << "to" << thinned.size();
        pairs = thinned;
      }
      result.polygon = pairs;
    }
  }
  // Runs after the outline is settled, because a large box is kept when there is an outline to
  // draw inside it.
  if (!result.polygon && result.bbox) {
    const QList<double>& b = *result.bbox;
    // In b, 0 and 1 are the latitudes and 2 and 3 the longitudes. 0.02 degrees of latitude is
    // about 2.2 km, so a box 0.05 high is replaced while one of 0.01 by 0.01 stays.
    if (b[1] - b[0] > 0.02 || b[3] - b[2] > 0.02) {
      qDebug().noquote() << "[agent] large box without outline replaced by a 200 m box";
      result.bbox = tightBox(result.lat, result.lon);
    }
  }
  return result;
}

// The one gate through which the mail, website and search tools reach the platform. False covers
// both a refused address and a launcher that did not open it.
bool openExternalLink(const QString& text) {
  try {
    const QUrl url(text);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!web && scheme != QLatin1String("mailto")) return false;
    if (web && url.host().isEmpty()) return false;
    return UrlLauncher::instance().openExternal(url);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[agent] opening a link failed:" << e.what();
    return false;
  }
}

QCoro::Task<QString> getWeather(OrderedJson args) {
  const std::optional<QString> city = coerceArg(args, "city");
  if (!city) co_return QStringLiteral("Error: city is required.");
  // Anything but "fahrenheit", in any letter case, means Celsius, including a missing unit. The
  // flag must drive both the request and the sign in the sentence, or the number and its unit
  // would disagree.
  const bool fahrenheit = coerceArg(args, "unit").value_or(QString()).toLower() == QLatin1String("fahrenheit");
  const std::optional<CityPoint> point = co_await geocodeCityPoint(*city);
  if (!point) co_return QStringLiteral("Could not find \"") + *city + QStringLiteral("\" on the map.");
  try {
    const QString base = WebToolSettings::forecastUrl();
    QString path = QStringLiteral("/v1/forecast?latitude=") + formatDecimal(point->lat) + QStringLiteral("&longitude=") +
                   formatDecimal(point->lon) +
                   QStringLiteral("&current=temperature_2m,relative_humidity_2m,weather_code,wind_speed_10m");
    if (fahrenheit) path += QStringLiteral("&temperature_unit=fahrenheit");
    const HttpAnswer answer = co_await lookupGet(base, path, WebToolSettings::lookupLimit);
    if (answer.status != 200) co_return QStringLiteral("Open-Meteo returned %1.").arg(answer.status);
    const std::optional<OrderedJson> json = parseJson(answer.body);
    // Thrown to the handler below, so that this failure gets the same "Error fetching weather"
    // wording as a transport error.
    if (!json) throw LookupError(QStringLiteral("the answer is not JSON"));
    const auto current = json->is_object() ? json->find("current") : json->end();
    if (!json->is_object() || current == json->end() || !current->is_object())
      co_return QStringLiteral("No current weather data.");
    std::optional<qint64> code;
    const auto codeIt = current->find("weather_code");
    // A missing or null code is tolerated and reads as "unknown conditions"; a code of another
    // type, such as "61" or 61.5, ends the lookup with an error.
    if (codeIt != current->end() && !codeIt->is_null()) {
      if (!codeIt->is_number_integer()) throw LookupError(QStringLiteral("weather_code is not a whole number"));
      code = codeIt->get<qint64>();
    }
    // Yields, for example, "Leeds: rain, 11.4°C, humidity 80%, wind 9.7 km/h." A missing reading
    // shows as "null" rather than failing the answer.
    co_return *city + QStringLiteral(": ") + weatherConditions(code) + QStringLiteral(", ") + readingText(*current, "temperature_2m") +
        (fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C")) + QStringLiteral(", humidity ") +
        readingText(*current, "relative_humidity_2m") + QStringLiteral("%, wind ") + readingText(*current, "wind_speed_10m") +
        QStringLiteral(" km/h.");
  } catch (const HttpTransportError& e) {
    co_return QStringLiteral("Error fetching weather: ") + e.text();
  } catch (const LookupError& e) {
    // LookupError derives from std::exception, so this handler has to stay ahead of the general
    // one.
    co_return QStringLiteral("Error fetching weather: ") + e.text();
  } catch (const std::exception& e) {
    co_return QStringLiteral("Error fetching weather: ") + QString::fromUtf8(e.what());
  }
}

// The device time needs no network and is part of every answer; a city that cannot be resolved
// only adds a note to it.
QCoro::Task<QString> getCurrentTime(OrderedJson args) {
  const std::optional<QString> city = coerceArg(args, "city");
  // Date and time are both taken from this one reading, so they cannot fall on different sides of
  // midnight.
  const QDateTime now = Clock::instance().nowUtc().toTimeZone(QTimeZone::systemTimeZone());
  const QDate d = now.date();
  const QTime t = now.time();
  const QString base = QStringLiteral("Local time on this device: ") + twoDigits(t.hour()) + u':' + twoDigits(t.minute()) + u':' +
                       twoDigits(t.second()) + QStringLiteral(" (") + RunningSystem::timeZoneName() + QStringLiteral("), date ") +
                       QString::number(d.year()) + u'-' + twoDigits(d.month()) + u'-' + twoDigits(d.day()) + u'.';
  if (!city) co_return base;
  const std::optional<QString> cityTime = co_await cityTimeViaGeocoding(*city);
  if (!cityTime) co_return base + QStringLiteral(" (Could not resolve \"") + *city + QStringLiteral("\" timezone.)");
  co_return base + QStringLiteral(" Time in ") + *city + QStringLiteral(": ") + *cityTime + u'.';
}

// Opens a draft in the user's mail program and sends nothing itself. It awaits nothing; being a
// coroutine gives it the same signature as the tools that do.
QCoro::Task<QString> composeEmail(OrderedJson args) {
  const std::optional<QString> to = coerceArg(args, "to");
  // In a mailto link "?" and "&" introduce fields and "#" a fragment, while line breaks separate
  // mail headers. A recipient containing one is answered like a missing one.
  static const QRegularExpression unsafe(QStringLiteral("[?&#\\r\\n]"));
  // Model text must not add recipients or headers to the draft.
  if (!to || to->contains(unsafe)) co_return QStringLiteral("Error: recipient is required.");
  QStringList parts;
  const QString subject = coerceArg(args, "subject").value_or(QString());
  const QString body = coerceArg(args, "body").value_or(QString());
  // Blanks must become %20 here: mail programs may show the "+" that formEncode writes as a
  // literal plus sign.
  if (!subject.isEmpty()) parts.append(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)));
  if (!body.isEmpty()) parts.append(QStringLiteral("body=") + QString::fromLatin1(QUrl::toPercentEncoding(body)));
  QString link = QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(*to, "@,+"));
  if (!parts.isEmpty()) link += u'?' + parts.join(u'&');
  if (openExternalLink(link)) co_return QStringLiteral("Opened email composer addressed to ") + *to + u'.';
  co_return QStringLiteral("Error: could not open mail client.");
}

QCoro::Task<QString> openWebsite(OrderedJson args) {
  std::optional<QString> url = coerceArg(args, "url");
  if (!url) co_return QStringLiteral("Error: url is required.");
  if (!url->startsWith(QLatin1String("http://")) && !url->startsWith(QLatin1String("https://"))) url = QStringLiteral("https://") + *url;
  if (openExternalLink(*url)) co_return QStringLiteral("Opened ") + *url + u'.';
  co_return QStringLiteral("Error: could not open ") + *url + u'.';
}

// Opens the results page for the user; the results themselves are not read back, so the answer
// only reports whether the page was opened.
QCoro::Task<QString> searchYoutube(OrderedJson args) {
  const std::optional<QString> query = coerceArg(args, "query");
  if (!query) co_return QStringLiteral("Error: query is required.");
  if (openExternalLink(WebToolSettings::videoSearchUrl() + QStringLiteral("/results?search_query=") + formEncode(*query)))
    co_return QStringLiteral("Opened YouTube search for \"") + *query + QStringLiteral("\".");
  co_return QStringLiteral("Error: could not open YouTube.");
}

QCoro::Task<QString> searchGoogle(OrderedJson args) {
  const std::optional<QString> query = coerceArg(args, "query");
  if (!query) co_return QStringLiteral("Error: query is required.");
  if (openExternalLink(WebToolSettings::webSearchUrl() + QStringLiteral("/search?q=") + formEncode(*query)))
    co_return QStringLiteral("Opened Google search for \"") + *query + QStringLiteral("\".");
  co_return QStringLiteral("Error: could not open browser.");
}

QCoro::Task<QString> getDirections(OrderedJson args) {
  const std::optional<QString> destination = coerceArg(args, "destination");
  if (!destination) co_return QStringLiteral("Error: destination is required.");
  const std::optional<QString> origin = coerceArg(args, "origin");
  const QString from = origin ? QStringLiteral(" from \"") + *origin + u'"' : QString();
  const QString target = *destination;
  const std::optional<GeoResult> found = co_await geocodeFreeform(target);
  if (!found) co_return notFoundSentence(target);
  // The marker goes on a line of its own after the sentence. It is labelled with the requested
  // text, while the sentence also gives the name the lookup resolved to, so a wrong match can be
  // noticed.
  co_return QStringLiteral("Showing route to \"") + target + u'"' + from + QStringLiteral(" on the map at ") + found->displayName +
      QStringLiteral(".\n") + encodeMapMarker(*found, target);
}

// Uses the same lookup and marker as getDirections, so both tools place a given text at the same
// kind of result and fail with the same sentence.
QCoro::Task<QString> searchGoogleMaps(OrderedJson args) {
  const std::optional<QString> query = coerceArg(args, "query");
  if (!query) co_return QStringLiteral("Error: query is required.");
  const QString target = *query;
  const std::optional<GeoResult> found = co_await geocodeFreeform(target);
  if (!found) co_return notFoundSentence(target);
  co_return QStringLiteral("Showing \"") + target + QStringLiteral("\" on the map at ") + found->displayName + QStringLiteral(".\n") +
      encodeMapMarker(*found, target);
}

}  // namespace agentskills
