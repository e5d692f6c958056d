/*
 * Keeps a map from label to face picture and fills it from three sources in turn. A changed label
 * set starts prime, which reads the preference cache and goes on to load when that leaves a label
 * without a picture. Load takes pending drafts first, then cloud pictures, then syncs the
 * recognizer and writes the cache back. Two flags keep prime and load from overlapping, and the
 * long coroutines check a QPointer after a wait because the object may be gone by then.
 */
#include "features/cameras/presentation/controller/ai_config_previews.h"

#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"
#include "core/services/vision/face_pictures_sync_service.h"
#include "core/services/vision/face_recognition_service.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/storage/preferences.h"
#include "features/misc/data/training_pictures_store.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// Absent and null both read as empty, so the caller can apply its default; a value of another type
// throws and rejects the whole draft.
QString previewText(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isString()) throw std::runtime_error(std::string("\"") + key + "\" is not a text");
  return v.toString();
}

double previewNumber(const QJsonObject& o, const char* key, double fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return fallback;
  if (!v.isDouble()) throw std::runtime_error(std::string("\"") + key + "\" is not a number");
  return v.toDouble();
}

// Throws on the first malformed member. A draft for "Ann" that holds only an image becomes id
// "draft_Ann" with shape "box", colour "#00FF00", opacity 0.3 and a 224 by 224 drawing area.
PictureItem previewFromDraft(const QString& label, const QJsonObject& draft) {
  PictureItem p;
  p.id = QStringLiteral("draft_") + label;
  p.label = label;
  p.type = QStringLiteral("face");
  p.imageBase64 = previewText(draft, "image");
  const QJsonValue points = draft.value(QLatin1String("points"));
  if (!points.isUndefined() && !points.isNull()) {
    if (!points.isArray()) throw std::runtime_error("\"points\" is not a list");
    for (const QJsonValue& v : points.toArray()) {
      // One point without numeric x and y rejects the draft, so a shape is not drawn with corners
      // left out.
      if (!v.isObject() || !v.toObject().value(QLatin1String("x")).isDouble() ||
          !v.toObject().value(QLatin1String("y")).isDouble())
        throw std::runtime_error("a point without numbers");
      p.points.append(Point{v.toObject().value(QLatin1String("x")).toDouble(), v.toObject().value(QLatin1String("y")).toDouble()});
    }
  }
  const QString shape = previewText(draft, "shape");
  p.shape = shape.isEmpty() ? QStringLiteral("box") : shape;
  const QString color = previewText(draft, "colorHex");
  p.colorHex = color.isEmpty() ? QStringLiteral("#00FF00") : color;
  p.opacity = previewNumber(draft, "opacity", 0.3);
  p.imageWidth = previewNumber(draft, "drawWidth", 224);
  p.imageHeight = previewNumber(draft, "drawHeight", 224);
  return p;
}

// The cache holds just the image and its address, so a drawn shape does not survive it and comes
// back as a plain box.
PictureItem previewFromCache(const QString& label, const QString& base64, const QString& url) {
  PictureItem p;
  p.id = QStringLiteral("cached_") + label;
  p.label = label;
  p.type = QStringLiteral("face");
  p.imageBase64 = base64;
  p.imageUrl = url;
  p.shape = QStringLiteral("box");
  return p;
}

}  // namespace

AiConfigPreviews::AiConfigPreviews(QObject* parent) : QObject(parent) {}

// Sorted, so the order of the labels does not count: [" Bob", "anna"] and ["Anna", "bob"] both
// give "anna|bob". Blank labels are left out, repeated ones stay.
QString AiConfigPreviews::labelSignature(const QStringList& labels) {
  QStringList normalized;
  for (const QString& l : labels)
    if (const QString n = normalizeLabel(l); !n.isEmpty()) normalized << n;
  normalized.sort();
  return normalized.join(u'|');
}

// Ignores order, case and outer spaces, but the raw lengths must agree: ["Bob", "Ann"] equals
// ["ann", "BOB"], while ["Bob"] differs from ["Bob", "bob"].
bool AiConfigPreviews::sameLabelSet(const QStringList& a, const QStringList& b) {
  if (a.size() != b.size()) return false;
  QSet<QString> sa, sb;
  for (const QString& l : a)
    if (const QString n = normalizeLabel(l); !n.isEmpty()) sa.insert(n);
  for (const QString& l : b)
    if (const QString n = normalizeLabel(l); !n.isEmpty()) sb.insert(n);
  return sa == sb;
}

void AiConfigPreviews::setLabels(const QStringList& labels) {
  // Compared before m_labels is overwritten, or the two would be equal in every call.
  const bool same = sameLabelSet(m_labels, labels);
  m_labels = labels;
  // A picture read from the cache before the labels were known is kept
  // under the cache's spelling of its name: it moves to the label's own,
  // so the label does not get a second one.
  for (const QString& label : labels) {
    const QString n = normalizeLabel(label);
    // With the label "Anna" and a cached entry "anna", the entry moves to "Anna". A picture
    // already held under "Anna" is left alone.
    if (n != label && !m_previews.contains(label) && m_previews.contains(n)) m_previews.insert(label, m_previews.take(n));
  }
  if (same) return;
  // Lets prime run once more for the new set.
  m_primed = false;
  fireAndForget(prime(), QStringLiteral("cameras.previews.prime"));
}

// An id set by the view wins over the stored session; an empty result means that nobody is signed
// in.
QCoro::Task<QString> AiConfigPreviews::resolveUserId() {
  if (!m_currentUserId.isEmpty()) co_return QString(m_currentUserId);
  const AuthSession session = co_await AuthStorage::read();
  co_return session.userId.value_or(QString());
}

QCoro::Task<> AiConfigPreviews::prime() {
  if (m_primed || m_loading) co_return;
  // Set before the first wait, so a second call that arrives while the cache is being read returns
  // at once.
  m_primed = true;
  QPointer<AiConfigPreviews> self(this);
  const bool cached = co_await loadCached();
  if (!self) co_return;
  bool missing = false;
  for (const QString& l : m_labels) missing = missing || !m_previews.contains(l);
  if (!cached || missing) co_await load(false);
}

// Returns true only when at least one entry was taken over. Unreadable, empty or foreign cache
// content gives false, which sends prime on to a full load.
QCoro::Task<bool> AiConfigPreviews::loadCached() {
  QPointer<AiConfigPreviews> self(this);
  try {
    const QString userId = co_await resolveUserId();
    if (!self || userId.isEmpty()) co_return false;
    const QString text = Preferences::instance().getString(cacheKey(userId)).value_or(QString());
    if (text.isEmpty()) co_return false;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) {
      qDebug().noquote() << "[AIConfig] Error loading cached previews: the cache is not an object";
      co_return false;
    }
    QSet<QString> wanted;
    QMap<QString, QString> spelling;
    // Cache keys are normalized, so each one is matched in that form and then stored under the
    // label as the view spells it.
    for (const QString& l : m_labels) {
      const QString n = normalizeLabel(l);
      if (n.isEmpty()) continue;
      wanted.insert(n);
      spelling.insert(n, l);
    }
    Previews found;
    const QJsonObject cache = doc.object();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      const QString name = normalizeLabel(it.key());
      // With no labels known yet, every entry is taken under its cache key; setLabels later moves
      // it to the label's spelling.
      if (!wanted.isEmpty() && !wanted.contains(name)) continue;
      if (!it.value().isObject()) continue;
      const QJsonObject entry = it.value().toObject();
      const QString base64 = entry.value(QLatin1String("imageBase64")).toString();
      const QString url = entry.value(QLatin1String("imageUrl")).toString();
      if (base64.isEmpty() && url.isEmpty()) continue;
      const QString label = spelling.value(name, it.key());
      found.insert(label, previewFromCache(label, base64, url));
    }
    if (found.isEmpty()) co_return false;
    // Merged in, so pictures under labels that the cache does not name stay.
    for (auto it = found.cbegin(); it != found.cend(); ++it) m_previews.insert(it.key(), it.value());
    emit changed();
    emit previewsLoaded(m_previews);
    co_return true;
  } catch (...) {
    qDebug().noquote() << "[AIConfig] Error loading cached previews:"
                       << GuardedZone::describe(std::current_exception());
    co_return false;
  }
}

// Writes nothing when there is no user or no picture worth keeping, so an earlier cache is then
// left as it was.
QCoro::Task<> AiConfigPreviews::saveCached() {
  const QString userId = co_await resolveUserId();
  if (userId.isEmpty() || m_previews.isEmpty()) co_return;
  QJsonObject cache;
  for (auto it = m_previews.cbegin(); it != m_previews.cend(); ++it) {
    // An entry without image and address would be skipped on reading anyway.
    if (!it.value() || (it.value()->imageBase64.isEmpty() && it.value()->imageUrl.isEmpty())) continue;
    cache.insert(normalizeLabel(it.key()),
                 QJsonObject{{QStringLiteral("imageBase64"), it.value()->imageBase64},
                             {QStringLiteral("imageUrl"), it.value()->imageUrl}});
  }
  if (cache.isEmpty()) co_return;
  (void)Preferences::instance().setString(cacheKey(userId),
                                          QString::fromUtf8(QJsonDocument(cache).toJson(QJsonDocument::Compact)));
}

// Takes the first matching face draft for each label. A bad draft is logged and costs only its own
// label its picture.
void AiConfigPreviews::loadDrafts() {
  const QString text = TrainingPicturesStore::pendingText();
  if (text.isEmpty()) return;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  if (!doc.isArray()) {
    qDebug().noquote() << "[AIConfig] Error parsing pending drafts: not a list";
    return;
  }
  QList<QJsonObject> drafts;
  for (const QJsonValue& v : doc.array())
    if (v.isObject()) drafts << v.toObject();
  for (const QString& label : m_labels) {
    try {
      const auto it = std::find_if(drafts.cbegin(), drafts.cend(), [&](const QJsonObject& d) {
        // Going through a variant also accepts a label stored as a number: 7 matches the label
        // "7". The comparison is exact, without normalizing.
        return d.value(QLatin1String("label")).toVariant().toString() == label &&
               d.value(QLatin1String("type")).toVariant().toString() == u"face";
      });
      if (it == drafts.cend()) continue;
      const QString image = previewText(*it, "image");
      if (image.isEmpty()) continue;
      // Strict decoding, used only as a test; the picture keeps the original text.
      if (!QByteArray::fromBase64Encoding(image.toLatin1(), QByteArray::AbortOnBase64DecodingErrors))
        throw std::runtime_error("\"image\" is not base64");
      m_previews.insert(label, previewFromDraft(label, *it));
      qDebug().noquote() << "[AIConfig] Loaded DRAFT preview for label:" << label;
      emit changed();
    } catch (...) {
      qDebug().noquote() << "[AIConfig] Error decoding draft for" << label << ":"
                         << GuardedZone::describe(std::current_exception());
    }
  }
}

QCoro::Task<std::optional<QByteArray>> AiConfigPreviews::download(QUrl url, Millis limit, qint64 maxBytes) {
  return PicturesService::download(std::move(url), limit, maxBytes);
}

QCoro::Task<> AiConfigPreviews::loadCloud(QString userId) {
  QPointer<AiConfigPreviews> self(this);
  // A copy, since setLabels may replace m_labels while a request is awaited.
  const QStringList labels = m_labels;
  for (const QString& label : labels) {
    try {
      qDebug().noquote() << "[AIConfig] Fetching cloud pictures for label:" << label;
      QString user = userId;
      QString asked = label;
      QString type = QStringLiteral("face");
      const QList<PictureItem> pictures = co_await PicturesService::getByLabelAndType(user, asked, type);
      if (!self) co_return;
      // An empty answer leaves a draft or cached picture in place.
      if (pictures.isEmpty()) {
        if (!m_previews.contains(label))
          qDebug().noquote() << "[AIConfig] No cloud or draft pictures for label:" << label;
        continue;
      }
      PictureItem picture = pictures.first();
      if (picture.imageBase64.isEmpty() && !picture.imageUrl.isEmpty()) {
        qDebug().noquote() << "[AIConfig] Downloading image from URL for label:" << label;
        const QUrl url(picture.imageUrl);
        const std::optional<QByteArray> body = co_await download(url, m_downloadLimit, downloadSizeLimit);
        if (!self) co_return;
        // When the download fails, the picture is still stored below with its address but without
        // image data.
        if (body)
          picture.imageBase64 = QString::fromLatin1(body->toBase64());
        else
          qDebug().noquote() << "[AIConfig] ERROR: Failed to download image from URL for" << label;
      }
      // Replaces what the cache or a draft had put there, so the cloud has the last word.
      m_previews.insert(label, picture);
      emit changed();
    } catch (...) {
      qDebug().noquote() << "[AIConfig] Error loading cloud preview for" << label << ":"
                         << GuardedZone::describe(std::current_exception());
    }
  }
}

// Without force it returns once there are as many pictures as labels. With three labels and two
// pictures it asks for all three again, not just the missing one.
QCoro::Task<> AiConfigPreviews::load(bool force) {
  if (m_loading || m_labels.isEmpty() || (!force && m_previews.size() >= m_labels.size())) co_return;
  QPointer<AiConfigPreviews> self(this);
  m_loading = true;
  emit changed();
  try {
    const QString userId = co_await resolveUserId();
    if (!self) co_return;
    if (userId.isEmpty()) {
      qDebug().noquote() << "[AIConfig] No userId found, cannot load previews";
    } else {
      qDebug().noquote() << "[AIConfig] Loading face previews for" << m_labels.size() << "labels";
      // Drafts need no network, so they show while the cloud requests are still running.
      loadDrafts();
      co_await loadCloud(userId);
      if (!self) co_return;
      const QString signature = labelSignature(m_labels);
      // The sync runs once per label set; a forced load repeats it even for an unchanged one.
      if (!signature.isEmpty() && (force || signature != m_lastSignature)) {
        try {
          QString user = userId;
          QStringList labels = m_labels;
          if (m_sync.syncPictures)
            co_await m_sync.syncPictures(user, labels);
          else
            co_await FacePicturesSyncService::syncAllFacePictures(user, labels);
          if (!self) co_return;
          if (m_sync.reload)
            (void)co_await m_sync.reload();
          else
            (void)co_await FaceRecognitionService::reloadFaces();
          if (!self) co_return;
          // Recorded only after sync and reload have both ended without an exception, so a failed
          // attempt is repeated by the next load.
          m_lastSignature = signature;
        } catch (...) {
          qDebug().noquote() << "[AIConfig] Error syncing face pictures for recognizer:"
                             << GuardedZone::describe(std::current_exception());
        }
      }
    }
  } catch (...) {
    qDebug().noquote() << "[AIConfig] Error loading previews:" << GuardedZone::describe(std::current_exception());
  }
  if (!self) co_return;
  // Reached after a caught failure too, so an error does not leave the object loading for good.
  m_loading = false;
  emit changed();
  emit previewsLoaded(m_previews);
  co_await saveCached();
  if (self) qDebug().noquote() << "[AIConfig] Preview loading complete. Loaded" << m_previews.size() << "previews";
}
