#include "core/services/vision/pictures_service.h"

#include "core/config/app_env.h"
#include "core/shared/services/api/api_client.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/peer_fetch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>

namespace {

const QString kFace = QStringLiteral("face");
const QString kBox = QStringLiteral("box");
const QString kRegion = QStringLiteral("region");

// A number, or a text that is not blank and parses as one.
std::optional<double> asNum(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) {
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const double parsed = text.toDouble(&ok);
    if (ok && std::isfinite(parsed)) return parsed;
  }
  return std::nullopt;
}

// The value of the first key `map` holds (null counts as held).
std::optional<QJsonValue> firstHeld(const QJsonObject& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString name = QString::fromLatin1(key);
    if (map.contains(name)) return map.value(name);
  }
  return std::nullopt;
}

std::optional<double> firstNum(const QJsonObject& map, std::initializer_list<const char*> keys) {
  const std::optional<QJsonValue> v = firstHeld(map, keys);
  return v ? asNum(*v) : std::nullopt;
}

std::optional<Point> pointOf(const QJsonValue& element) {
  std::optional<double> x;
  std::optional<double> y;
  if (element.isObject()) {
    const QJsonObject o = element.toObject();
    if (o.contains(u"x") && o.contains(u"y")) {
      x = asNum(o.value(u"x"));
      y = asNum(o.value(u"y"));
    } else if (o.contains(u"X") && o.contains(u"Y")) {
      x = asNum(o.value(u"X"));
      y = asNum(o.value(u"Y"));
    } else if ((o.contains(u"left") || o.contains(u"Left")) && (o.contains(u"top") || o.contains(u"Top"))) {
      x = asNum(o.contains(u"left") ? o.value(u"left") : o.value(u"Left"));
      y = asNum(o.contains(u"top") ? o.value(u"top") : o.value(u"Top"));
    }
  } else if (element.isArray()) {
    const QJsonArray pair = element.toArray();
    if (pair.size() >= 2) {
      x = asNum(pair.at(0));
      y = asNum(pair.at(1));
    }
  }
  if (!x || !y) return std::nullopt;
  return Point{*x, *y};
}

QList<Point> parsePointsList(const QJsonArray& list) {
  QList<Point> points;
  for (const QJsonValue& element : list)
    if (const std::optional<Point> p = pointOf(element)) points.append(*p);
  return points;
}

struct RegionRead {
  bool sizeFromRegion = false;
};

class RegionShapeError : public std::exception {
public:
  const char* what() const noexcept override { return "region points are not a list"; }
};

// Reads a region object into `item`, field by field; throws on a points
// value that is not a list (what was read before stays).
void parseObject(const QJsonObject& o, PictureItem& item, RegionRead& read) {
  const std::optional<QJsonValue> pointsValue = firstHeld(o, {"points", "Points"});
  QList<Point> points;
  if (pointsValue && !pointsValue->isUndefined()) {
    if (!pointsValue->isArray()) throw RegionShapeError();
    points = parsePointsList(pointsValue->toArray());
  }
  if (points.isEmpty()) {
    const std::optional<double> left = firstNum(o, {"left", "Left", "x1", "X1", "x", "X"});
    const std::optional<double> top = firstNum(o, {"top", "Top", "y1", "Y1", "y", "Y"});
    std::optional<double> right = firstNum(o, {"right", "Right", "x2", "X2"});
    std::optional<double> bottom = firstNum(o, {"bottom", "Bottom", "y2", "Y2"});
    const std::optional<double> width = firstNum(o, {"width", "Width"});
    const std::optional<double> height = firstNum(o, {"height", "Height"});
    if (left && top) {
      if ((!right || !bottom) && width && height) {
        right = *left + *width;
        bottom = *top + *height;
      }
      if (right && bottom) {
        points = {{*left, *top}, {*right, *top}, {*right, *bottom}, {*left, *bottom}, {*left, *top}};
        item.shape = kBox;
      }
    }
  }
  item.points = points;
  if (const std::optional<QJsonValue> shape = firstHeld(o, {"shape", "Shape", "type", "Type"})) {
    const QString s = shape->toVariant().toString().toLower();
    if (s == u"box" || s == u"rectangle" || s == u"rect" || s == u"bbox")
      item.shape = kBox;
    else if (s == u"region" || s == u"polygon" || s == u"poly" || s == u"polyline" || s == u"mask")
      item.shape = kRegion;
  }
  if (const std::optional<QJsonValue> color = firstHeld(o, {"color", "Color", "colorHex", "ColorHex"}))
    if (color->isString()) item.colorHex = color->toString();
  if (const std::optional<QJsonValue> opacity = firstHeld(o, {"opacity", "Opacity"}))
    if (const std::optional<double> value = asNum(*opacity)) item.opacity = std::clamp(*value, 0.0, 1.0);
  const std::optional<double> w = firstNum(o, {"imageWidth", "ImageWidth", "drawWidth", "DrawWidth", "width", "Width"});
  const std::optional<double> h =
      firstNum(o, {"imageHeight", "ImageHeight", "drawHeight", "DrawHeight", "height", "Height"});
  if (w && *w > 0) {
    item.imageWidth = w;
    read.sizeFromRegion = true;
  }
  if (h && *h > 0) item.imageHeight = h;
}

void readRegion(const QJsonValue& value, PictureItem& item, RegionRead& read) {
  QJsonValue region = value;
  if (region.isString()) {
    const QString text = region.toString();
    if (text.trimmed().isEmpty()) return;
    const std::optional<OrderedJson> decoded = OrderedJsonIo::parse(text.toUtf8());
    if (!decoded) return;
    region = OrderedJsonIo::toQJson(*decoded);
    if (region.isString()) {
      // JSON text of JSON text; a second decoding that fails keeps the text.
      if (const std::optional<OrderedJson> inner = OrderedJsonIo::parse(region.toString().toUtf8()))
        region = OrderedJsonIo::toQJson(*inner);
    }
  }
  if (region.isObject()) {
    parseObject(region.toObject(), item, read);
  } else if (region.isArray()) {
    const QJsonArray list = region.toArray();
    if (list.isEmpty()) return;
    const QJsonValue first = list.first();
    if (first.isArray()) {
      item.points = parsePointsList(first.toArray());
    } else if (first.isObject() && (first.toObject().contains(u"points") || first.toObject().contains(u"Points"))) {
      parseObject(first.toObject(), item, read);
    } else {
      item.points = parsePointsList(list);
    }
  }
}

QString textOf(const QJsonObject& map, std::initializer_list<const char*> keys) {
  const std::optional<QJsonValue> v = firstHeld(map, keys);
  if (!v || v->isNull() || v->isUndefined() || v->isArray() || v->isObject()) return {};
  return v->toVariant().toString();
}

// A list held under one of `keys` (the first held), checked to be a list.
std::optional<QJsonArray> listUnder(const QJsonObject& data, std::initializer_list<const char*> keys, int status) {
  const std::optional<QJsonValue> v = firstHeld(data, keys);
  if (!v) return std::nullopt;
  if (!v->isArray()) throw ApiException(status, QStringLiteral("Unexpected response shape"));
  return v->toArray();
}

qint64 roundHalfAway(double v) { return static_cast<qint64>(std::round(v)); }

QByteArray randomBoundary() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  return "halvix-" + QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
}

void appendField(QByteArray& body, const QByteArray& boundary, const QByteArray& name, const QByteArray& value) {
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

}  // namespace

QJsonObject Point::toJson() const { return QJsonObject{{"x", x}, {"y", y}}; }

PictureItem PictureItem::fromMap(const QJsonObject& map) {
  PictureItem item;
  RegionRead read;
  if (const std::optional<QJsonValue> region = firstHeld(map, {"boundingBox", "BoundingBox", "boundingBoxes", "BoundingBoxes"})) {
    try {
      readRegion(*region, item, read);
    } catch (const std::exception&) {
      // A malformed region keeps what was read before it.
    }
  }
  if (!read.sizeFromRegion)
    if (const std::optional<QJsonValue> w = firstHeld(map, {"imageWidth", "ImageWidth", "width", "Width"}))
      item.imageWidth = asNum(*w);
  if (!item.imageHeight)
    if (const std::optional<QJsonValue> h = firstHeld(map, {"imageHeight", "ImageHeight", "height", "Height"}))
      item.imageHeight = asNum(*h);
  item.id = textOf(map, {"id", "Id"});
  item.label = textOf(map, {"label", "Label"});
  item.type = textOf(map, {"type", "Type"});
  item.imageBase64 = textOf(map, {"imageBase64", "ImageBase64"});
  item.imageUrl = PicturesService::normalizeMediaUrl(textOf(map, {"imageUrl", "ImageUrl", "imageURL"}));
  return item;
}

QString PicturesService::normalizeMediaUrl(const QString& url) {
  const QString trimmed = url.trimmed();
  if (trimmed.isEmpty()) return trimmed;
  QUrl parsed(trimmed, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().isEmpty()) return trimmed;
  const QUrl base(AppEnv::apiBaseUrl());
  const QString host = parsed.host().toLower();
  if (host == u"localhost" || host == u"127.0.0.1") parsed.setHost(base.host());
  parsed.setScheme(base.scheme());
  parsed.setPort(base.port());
  return parsed.toString(QUrl::FullyEncoded);
}

OrderedJson PicturesService::regionObject(const QList<Point>& points, const QString& color, const QString& shape,
                                          const QString& type, double imageWidth, double imageHeight,
                                          double opacity) {
  struct Whole {
    qint64 x;
    qint64 y;
  };
  QList<Whole> rounded;
  for (const Point& p : points) rounded.append({roundHalfAway(p.x), roundHalfAway(p.y)});
  const bool sized = imageWidth > 0 && imageHeight > 0;
  QString chosen = shape;
  if (chosen != kBox && chosen != kRegion) chosen = type.toLower() == kFace ? kBox : kRegion;
  QList<Whole> outline;
  if (chosen == kBox) {
    if (rounded.isEmpty()) throw ApiException(std::nullopt, QStringLiteral("A box needs at least one point"));
    qint64 minX = rounded.first().x, maxX = minX, minY = rounded.first().y, maxY = minY;
    for (const Whole& w : rounded) {
      minX = std::min(minX, w.x);
      maxX = std::max(maxX, w.x);
      minY = std::min(minY, w.y);
      maxY = std::max(maxY, w.y);
    }
    outline = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}, {minX, minY}};
  } else {
    outline = rounded;
    if (!outline.isEmpty() && (outline.first().x != outline.last().x || outline.first().y != outline.last().y))
      outline.append(outline.first());
  }
  OrderedJson list = OrderedJson::array();
  for (const Whole& w : outline) {
    OrderedJson p = OrderedJson::object();
    p["x"] = w.x;
    p["y"] = w.y;
    list.push_back(p);
  }
  OrderedJson region = OrderedJson::object();
  region["points"] = list;
  region["style"] = "photoshop";
  region["color"] = color.toStdString();
  region["opacity"] = opacity;
  region["shape"] = chosen.toStdString();
  if (sized) {
    const qint64 w = roundHalfAway(imageWidth);
    const qint64 h = roundHalfAway(imageHeight);
    region["imageWidth"] = w;
    region["imageHeight"] = h;
    region["width"] = w;
    region["height"] = h;
  }
  region["normalized"] = !sized;
  return region;
}

QCoro::Task<QList<PictureItem>> PicturesService::getByLabelAndType(QString userId, QString label, QString type) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("label"), label}, {QStringLiteral("type"), type}};
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/pictures/byLabelAndType"), options);
  const QJsonObject data = response.data.value_or(QJsonObject());
  QList<PictureItem> pictures;
  const std::optional<QJsonArray> listed = listUnder(data, {"pictures", "Pictures"}, response.status);
  if (!listed) co_return pictures;
  for (const QJsonValue& entry : *listed)
    if (entry.isObject()) pictures.append(PictureItem::fromMap(entry.toObject()));
  co_return pictures;
}

QCoro::Task<QList<LabelType>> PicturesService::getLabelsTypes(QString userId) {
  ApiRequestOptions options;
  options.query = {{QStringLiteral("userId"), userId}};
  const ApiResponse response = co_await ApiClient::request(QStringLiteral("/pictures/labelsAndTypes"), options);
  const QJsonObject data = response.data.value_or(QJsonObject());
  QList<LabelType> result;
  const std::optional<QJsonArray> items = listUnder(data, {"items", "Items"}, response.status);
  if (items && !items->isEmpty()) {
    for (const QJsonValue& entry : *items) {
      if (!entry.isObject()) continue;
      const QJsonObject o = entry.toObject();
      LabelType row{textOf(o, {"label", "Label"}), textOf(o, {"type", "Type"})};
      if (!row.type.isEmpty()) result.append(row);
    }
    co_return result;
  }
  const std::optional<QJsonArray> labels = listUnder(data, {"labels", "Labels"}, response.status);
  if (!labels || labels->isEmpty()) co_return result;
  QString type = kFace;
  if (const std::optional<QJsonArray> types = listUnder(data, {"types", "Types"}, response.status);
      types && !types->isEmpty())
    type = types->first().toVariant().toString();
  for (const QJsonValue& label : *labels) result.append(LabelType{label.toVariant().toString(), type});
  co_return result;
}

QCoro::Task<> PicturesService::upload(QString userId, QList<PendingUpload> items) {
  if (items.isEmpty()) co_return;
  PinnedHttpClient client;
  for (const PendingUpload& item : items) {
    const QString token = co_await ApiClient::freshAccessToken();
    ApiQuery query{{QStringLiteral("userId"), userId}};
    const QUrl url = ApiClient::buildUrl(QStringLiteral("/pictures"), query);
    const OrderedJson region =
        regionObject(item.points, item.color, item.shape, item.type, item.imageWidth, item.imageHeight, item.opacity);
    const QByteArray boundary = randomBoundary();
    QByteArray body;
    appendField(body, boundary, "label", item.label.toUtf8());
    appendField(body, boundary, "type", item.type.toUtf8());
    appendField(body, boundary, "boundingBoxes", OrderedJsonIo::toBytes(region));
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"image.png\"\r\n\r\n";
    body += item.imageBytes;
    body += "\r\n--" + boundary + "--\r\n";
    HttpOutgoing outgoing;
    outgoing.url = url;
    outgoing.method = "POST";
    outgoing.headers.append({"Content-Type", "multipart/form-data; boundary=" + boundary});
    if (!token.isEmpty()) outgoing.headers.append({"Authorization", "Bearer " + token.toUtf8()});
    outgoing.body = body;
    outgoing.timeout = Millis(0);
    // No limit on the whole upload, but a connection that goes silent ends it.
    outgoing.inactivityLimit = Millis(120000);
    const HttpAnswer answer = co_await client.send(std::move(outgoing));
    if (answer.status < 200 || answer.status > 299) throw ApiException(answer.status, QStringLiteral("Upload failed"));
  }
}

QCoro::Task<> PicturesService::uploadOne(QString userId, PendingUpload item,
                                         std::function<void(qint64 sent, qint64 total)> progress,
                                         std::shared_ptr<HttpAbortHandle> abort) {
  PinnedHttpClient client;
  const QString token = co_await ApiClient::freshAccessToken();
  ApiQuery query{{QStringLiteral("userId"), userId}};
  const QUrl url = ApiClient::buildUrl(QStringLiteral("/pictures"), query);
  const OrderedJson region =
      regionObject(item.points, item.color, item.shape, item.type, item.imageWidth, item.imageHeight, item.opacity);
  const QByteArray boundary = randomBoundary();
  QByteArray body;
  appendField(body, boundary, "label", item.label.toUtf8());
  appendField(body, boundary, "type", item.type.toUtf8());
  appendField(body, boundary, "boundingBoxes", OrderedJsonIo::toBytes(region));
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"image.png\"\r\n\r\n";
  body += item.imageBytes;
  body += "\r\n--" + boundary + "--\r\n";
  HttpOutgoing outgoing;
  outgoing.url = url;
  outgoing.method = "POST";
  outgoing.headers.append({"Content-Type", "multipart/form-data; boundary=" + boundary});
  if (!token.isEmpty()) outgoing.headers.append({"Authorization", "Bearer " + token.toUtf8()});
  outgoing.body = body;
  outgoing.timeout = Millis(0);
  outgoing.inactivityLimit = Millis(120000);
  outgoing.onUploadProgress = std::move(progress);
  outgoing.abortHandle = std::move(abort);
  const HttpAnswer answer = co_await client.send(std::move(outgoing));
  if (answer.status < 200 || answer.status > 299) throw ApiException(answer.status, QStringLiteral("Upload failed"));
}

QCoro::Task<> PicturesService::updateBoundingBox(QString userId, QString pictureId, QList<Point> points, QString color,
                                                 QString shape, QString type, double imageHeight, double imageWidth,
                                                 double opacity) {
  const OrderedJson region = regionObject(points, color, shape, type, imageWidth, imageHeight, opacity);
  // The backend takes the region as a JSON string whose content is the region's JSON text.
  const OrderedJson literal = OrderedJson(OrderedJsonIo::toBytes(region).toStdString());
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("pictureId"), pictureId}};
  options.body = ApiBody(QString::fromUtf8(OrderedJsonIo::toBytes(literal)));
  (void)co_await ApiClient::request(QStringLiteral("/pictures/boundingBox"), options);
}

QCoro::Task<> PicturesService::deletePicture(QString userId, QString pictureId) {
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  options.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("pictureId"), pictureId}};
  (void)co_await ApiClient::request(QStringLiteral("/pictures/delete"), options);
}

QCoro::Task<> PicturesService::deleteByLabelAndType(QString userId, QString label, QString type) {
  ApiRequestOptions options;
  options.method = QStringLiteral("DELETE");
  options.query = {{QStringLiteral("userId"), userId}, {QStringLiteral("label"), label}, {QStringLiteral("type"), type}};
  (void)co_await ApiClient::request(QStringLiteral("/pictures/deleteByLabelAndType"), options);
}

QCoro::Task<> PicturesService::updateLabelAndType(QString userId, QString oldLabel, QString oldType, QString newLabel,
                                                  QString newType) {
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.query = {{QStringLiteral("userId"), userId},     {QStringLiteral("oldLabel"), oldLabel},
                   {QStringLiteral("oldType"), oldType},   {QStringLiteral("newLabel"), newLabel},
                   {QStringLiteral("newType"), newType}};
  (void)co_await ApiClient::request(QStringLiteral("/pictures/labelAndType"), options);
}

QCoro::Task<> PicturesService::updateLabel(QString userId, QString type, QString oldLabel, QString newLabel) {
  ApiRequestOptions options;
  options.method = QStringLiteral("PUT");
  options.query = {{QStringLiteral("userId"), userId},
                   {QStringLiteral("type"), type},
                   {QStringLiteral("oldLabel"), oldLabel},
                   {QStringLiteral("newLabel"), newLabel}};
  (void)co_await ApiClient::request(QStringLiteral("/pictures/label"), options);
}

QCoro::Task<std::optional<QByteArray>> PicturesService::download(QUrl url, Millis limit, qint64 maxBytes) {
  if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) co_return std::nullopt;
  PeerFetchOptions options;
  options.headLimit = limit;
  options.idleLimit = limit;
  options.maxBodyBytes = maxBytes;
  // The whole download within `limit`, however slowly the body comes.
  options.abortHandle = std::make_shared<HttpAbortHandle>();
  const std::shared_ptr<HttpAbortHandle> abort = options.abortHandle;
  auto context = std::make_unique<QObject>();
  ClockTimer deadline = Clock::instance().startTimer(limit, false, context.get(), [abort] { abort->abort(); });
  PeerAnswer answer;
  try {
    answer = co_await PeerFetch::get(url, std::move(options));
  } catch (const HttpTransportError&) {
    // Refused, unreachable, too slow or too large: no picture.
    co_return std::nullopt;
  }
  if (answer.status < 200 || answer.status > 299) co_return std::nullopt;
  co_return answer.body;
}
