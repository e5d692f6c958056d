#pragma once

// The user's labelled training pictures kept by the backend: each belongs to
// one label and one type ("face" or "object") and carries one drawn region
// (a box or a free outline) with its style. PicturesService is the REST
// client for them; every operation is static and asynchronous, and the
// failures of the REST client reach the caller unchanged.

#include "core/runtime/clock.h"
#include "core/shared/utils/ordered_json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// One point of a region, in image pixels.
struct Point {
  double x = 0;
  double y = 0;
  QJsonObject toJson() const;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

// A picture as the backend gives it back.
struct PictureItem {
  QString id;
  QString label;
  QString type;
  QString imageBase64;
  QString imageUrl;  // made reachable from this computer (normalizeMediaUrl)
  QString shape = QStringLiteral("region");
  QString colorHex = QStringLiteral("#00FF00");
  double opacity = 0.3;
  QList<Point> points;
  std::optional<double> imageWidth;
  std::optional<double> imageHeight;

  // Never fails: a malformed region leaves the defaults (or what was read
  // before the fault), a missing field its default.
  static PictureItem fromMap(const QJsonObject& map);
};

// A label with its type.
struct LabelType {
  QString label;
  QString type;
  bool operator==(const LabelType& o) const { return label == o.label && type == o.type; }
};

// A picture waiting to be uploaded.
struct PendingUpload {
  QString label;
  QString type;
  QList<Point> points;
  QByteArray imageBytes;
  double imageWidth = 0;
  double imageHeight = 0;
  QString shape;
  QString color;
  double opacity = 0.3;
};

class HttpAbortHandle;

class PicturesService {
public:
  static QCoro::Task<QList<PictureItem>> getByLabelAndType(QString userId, QString label, QString type);
  static QCoro::Task<QList<LabelType>> getLabelsTypes(QString userId);
  // One multipart POST per item, in order; the first answer outside 2xx
  // ends the run with ApiException(status, "Upload failed").
  static QCoro::Task<> upload(QString userId, QList<PendingUpload> items);
  // One picture in one multipart POST, its bytes reported as they go out;
  // the handle aborts it. An answer outside 2xx throws as `upload` does.
  static QCoro::Task<> uploadOne(QString userId, PendingUpload item, std::function<void(qint64 sent, qint64 total)> progress,
                                 std::shared_ptr<HttpAbortHandle> abort);
  static QCoro::Task<> updateBoundingBox(QString userId, QString pictureId, QList<Point> points, QString color,
                                         QString shape, QString type, double imageHeight, double imageWidth,
                                         double opacity);
  static QCoro::Task<> deletePicture(QString userId, QString pictureId);
  static QCoro::Task<> deleteByLabelAndType(QString userId, QString label, QString type);
  static QCoro::Task<> updateLabelAndType(QString userId, QString oldLabel, QString oldType, QString newLabel,
                                          QString newType);
  static QCoro::Task<> updateLabel(QString userId, QString type, QString oldLabel, QString newLabel);

  // The region object the backend stores: points as whole numbers (halves
  // away from zero), a box as its closed five-corner rectangle, a region
  // closed by repeating its first point. Throws ApiException (nothing sent)
  // for a box without points.
  static OrderedJson regionObject(const QList<Point>& points, const QString& color, const QString& shape,
                                  const QString& type, double imageWidth, double imageHeight, double opacity);
  // A picture address moved onto the API base's scheme and port (and its
  // host, for a loopback address); empty, relative and unparsable addresses
  // come back trimmed.
  static QString normalizeMediaUrl(const QString& url);
  // The bytes at a picture's address: https only, through PeerFetch (its
  // host keeps the record's, so it is judged as anyone else's would be;
  // no token goes with it), a 2xx answer within `limit` and `maxBytes`.
  // None for anything else.
  static QCoro::Task<std::optional<QByteArray>> download(QUrl url, Millis limit, qint64 maxBytes);
};
