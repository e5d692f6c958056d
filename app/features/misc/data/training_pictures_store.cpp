#include "features/misc/data/training_pictures_store.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/background_pool.h"
#include "core/services/vision/training_draft_file.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/region_colors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

const QString kLabelsKey = QStringLiteral("uploads_labels");
const QString kLastKey = QStringLiteral("uploads_last");
const QString kDraftKey = QStringLiteral("uploads_draft");
const QString kPendingKey = QStringLiteral("uploads_pending_v1");
// A queued picture of ours is kept under a key of its own, "uploads_pending_v1:"
// and its reference, written once; the list names it under "imageRef" in
// place of "image". Others' entries keep their pictures inline.
const QString kPicturePrefix = QStringLiteral("uploads_pending_v1:");
const char* const kImageRef = "imageRef";

QString pictureKey(const QString& ref) { return kPicturePrefix + ref; }

// Draft saves are numbered as they start; a clear voids every save begun
// before it. A save still writing its picture when the draft was cleared (the
// picture queued or dropped) must not bring the draft back when it lands, nor
// may an older save overwrite a newer one.
quint64 draftSavesStarted = 0;
quint64 draftSavesVoidedUpTo = 0;

struct QueueModel {
  bool loaded = false;
  // The store and the text the held queue was read from or written as: a
  // queue changed behind the store's back (a sign-out's cleanup, another
  // profile) is read again before anything is applied to it.
  QPointer<Preferences> owner;
  QString text;
  QList<TrainingPendingEntry> entries;
  // The written text of each entry, by id: an entry is encoded once.
  QHash<QString, QByteArray> encoded;
  // Entries whose picture lives under a key of its own: id -> reference.
  QHash<QString, QString> refs;
  // Our own entries read with their picture inline: moved out at the next write.
  QSet<QString> movable;
  bool writing = false;
  bool again = false;
};

QueueModel& queueModel() {
  static QueueModel model;
  return model;
}

QString storedText(const QString& key) {
  try {
    return Preferences::instance().getString(key).value_or(QString());
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("training.read"));
    return {};
  }
}

// True when the store kept it (otherwise it is in memory for this run only).
bool storeText(const QString& key, const QString& text) {
  bool kept = false;
  try {
    kept = Preferences::instance().setString(key, text);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("training.write"));
  }
  Q_EMIT TrainingPicturesStore::notifier().changed(key);
  return kept;
}

// For the queue, many megabytes: written to the store off the UI thread.
void storeLargeText(const QString& key, const QString& text, const QByteArray& utf8) {
  try {
    (void)Preferences::instance().setStringInBackground(key, text, utf8);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("training.write"));
  }
  Q_EMIT TrainingPicturesStore::notifier().changed(key);
}

void removeKey(const QString& key) {
  try {
    (void)Preferences::instance().remove(key);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("training.remove"));
  }
  Q_EMIT TrainingPicturesStore::notifier().changed(key);
}

std::optional<QJsonObject> storedObject(const QString& key) {
  const QString text = storedText(key);
  if (text.isEmpty()) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  if (!doc.isObject()) return std::nullopt;
  return doc.object();
}

// The stored pictures by reference.
QHash<QString, QString> storedPictures() {
  QHash<QString, QString> out;
  try {
    Preferences& prefs = Preferences::instance();
    for (const QString& key : prefs.keysWithPrefix(kPicturePrefix))
      out.insert(key.mid(kPicturePrefix.size()), prefs.getString(key).value_or(QString()));
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("training.read"));
  }
  return out;
}

// The elements of a top-level JSON array as the texts they were written
// as; none when the text is not one array.
std::optional<QList<QByteArray>> splitArray(const QByteArray& text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  auto skipSpace = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t')) ++i;
  };
  skipSpace();
  if (i >= n || text[i] != '[') return std::nullopt;
  ++i;
  QList<QByteArray> out;
  int depth = 0;
  bool inString = false;
  qsizetype start = -1;
  for (; i < n; ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (start < 0 && c != ' ' && c != '\n' && c != '\r' && c != '\t' && !(depth == 0 && (c == ']' || c == ','))) start = i;
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') ++depth;
    else if (c == '}') --depth;
    else if (c == ']' && depth > 0) --depth;
    else if (depth == 0 && (c == ',' || c == ']')) {
      if (start >= 0) out.append(text.mid(start, i - start).trimmed());
      start = -1;
      if (c == ']') {
        ++i;
        skipSpace();
        return i == n ? std::optional(out) : std::nullopt;
      }
    }
  }
  return std::nullopt;
}

struct DecodedQueue {
  QList<TrainingPendingEntry> entries;
  // The text each entry was stored as, by position.
  QList<QByteArray> texts;
  // The reference of each entry's picture kept apart; empty: inline.
  QList<QString> refs;
  // Written as this store writes an entry, the picture inline.
  QList<bool> own;
  // ... and that picture is the one stored apart under the entry's id.
  QList<bool> storedApart;
};

// Whether `o` has the members this store writes, in its order.
bool writtenByUs(const OrderedJson& o, const char* imageKey) {
  static const char* const keys[] = {"id", "label", "type", "points", "drawWidth", "drawHeight",
                                     "shape", "color", "opacity", nullptr, "editingId"};
  if (!o.is_object() || o.size() != std::size(keys)) return false;
  size_t i = 0;
  for (const auto& [key, value] : o.items()) {
    if (key != (keys[i] ? keys[i] : imageKey)) return false;
    ++i;
  }
  return true;
}

// Decodes the stored queue entry by entry: readable entries as entries, the
// rest raw. Text that is not a list is carried along as one raw entry.
DecodedQueue decodeQueue(const QByteArray& text, const QHash<QString, QString>& pictures) {
  DecodedQueue out;
  if (text.trimmed().isEmpty()) return out;
  const std::optional<QList<QByteArray>> parts = splitArray(text);
  if (!parts) {
    TrainingPendingEntry whole;
    whole.raw = OrderedJson(text.toStdString());
    out.entries.append(whole);
    out.texts.append(text);
    out.refs.append(QString());
    out.own.append(false);
    out.storedApart.append(false);
    return out;
  }
  for (const QByteArray& part : *parts) {
    const std::optional<OrderedJson> e = OrderedJsonIo::parse(part);
    std::optional<TrainingPendingEntry> entry = e ? TrainingPendingEntry::fromJson(*e) : std::nullopt;
    QString ref;
    if (e && e->is_object() && e->contains(kImageRef) && !e->contains("image") && (*e)[kImageRef].is_string()) {
      // A picture kept apart, kept while its entry is listed; an entry whose
      // picture is gone cannot be read.
      const auto found = pictures.constFind(QString::fromStdString((*e)[kImageRef].get<std::string>()));
      if (found != pictures.constEnd()) ref = found.key();
      if (entry) {
        entry->bytes = found != pictures.constEnd()
                           ? QByteArray::fromBase64Encoding(found->toLatin1(), QByteArray::AbortOnBase64DecodingErrors).decoded
                           : QByteArray();
        if (entry->bytes.isEmpty()) entry.reset();
      }
    }
    if (!entry) {
      entry = TrainingPendingEntry{};
      entry->raw = e ? *e : OrderedJson(part.toStdString());
    }
    const bool own = entry->readable() && ref.isEmpty() && writtenByUs(*e, "image");
    bool apart = false;
    if (own && (*e)["image"].is_string()) {
      const auto stored = pictures.constFind(entry->id);
      const std::string& inline_ = (*e)["image"].get_ref<const std::string&>();
      apart = stored != pictures.constEnd() && !inline_.empty() &&
              *stored == QLatin1StringView(inline_.data(), qsizetype(inline_.size()));
    }
    out.entries.append(std::move(*entry));
    out.texts.append(part);
    out.refs.append(ref);
    out.own.append(own);
    out.storedApart.append(apart);
  }
  return out;
}

// Gives every entry an id of its own for this run. Entries are written back
// as they were read until they change, so an id given here lives in memory
// only: removal goes by it, and the stored text of others stays as it is.
void takeDecoded(QueueModel& m, DecodedQueue decoded) {
  QSet<QString> seen;
  m.encoded.clear();
  m.refs.clear();
  m.movable.clear();
  for (qsizetype i = 0; i < decoded.entries.size(); ++i) {
    TrainingPendingEntry& e = decoded.entries[i];
    const bool own = !e.id.isEmpty() && !seen.contains(e.id);
    if (!own) e.id = TrainingPicturesStore::newId();
    seen.insert(e.id);
    m.encoded.insert(e.id, decoded.texts[i]);
    if (!decoded.refs[i].isEmpty())
      m.refs.insert(e.id, decoded.refs[i]);
    else if (own && decoded.own[i] && !e.bytes.isEmpty())
      m.movable.insert(e.id);
  }
  m.entries = std::move(decoded.entries);
  m.loaded = true;
}

// Whether the held queue is the stored one; `now` receives the stored text.
bool queueCurrent(QString& now) {
  QueueModel& m = queueModel();
  if (m.writing) return true;  // our own write is on its way: the held queue is the newer
  now = storedText(kPendingKey);
  // The same text keeps the held queue, and with it the ids given to entries stored without one.
  return m.loaded && m.owner == &Preferences::instance() && now.size() == m.text.size() &&
         (now.constData() == m.text.constData() || now == m.text);
}

void rememberStored(QueueModel& m) {
  m.owner = &Preferences::instance();
  m.text = storedText(kPendingKey);
}

// The keys of stored pictures that no entry of the stored list names: those
// of removed entries once the list without them is stored, and one whose
// list was never written (the program ended between the two).
QStringList unnamedPictures(const QSet<QString>& named) {
  QStringList out;
  try {
    Preferences& prefs = Preferences::instance();
    for (const QString& key : prefs.keysWithPrefix(kPicturePrefix))
      if (!named.contains(key.mid(kPicturePrefix.size())) && !prefs.getString(key).value_or(QString()).isEmpty()) out << key;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("training.read"));
  }
  return out;
}

// Drops those pictures: emptied by the store's writer, after the list that
// no longer names them, so the UI thread never frees megabytes of the store
// itself. The emptied keys go when the queue is next read from the store.
void dropPictures(const QStringList& keys) {
  try {
    for (const QString& key : keys) (void)Preferences::instance().setStringInBackground(key, QString());
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("training.remove"));
  }
}

void removeEmptiedPictures() {
  try {
    Preferences& prefs = Preferences::instance();
    QStringList emptied;
    for (const QString& key : prefs.keysWithPrefix(kPicturePrefix))
      if (prefs.getString(key).value_or(QString()).isEmpty() && !prefs.writingInBackground(key)) emptied << key;
    if (!emptied.isEmpty()) (void)prefs.removeAll(emptied);
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("training.remove"));
  }
}

QSet<QString> namedPictures(const QueueModel& m) {
  QSet<QString> out;
  for (const QString& ref : m.refs) out.insert(ref);
  return out;
}

void scheduleQueueWrite();

// The stored list as decoded, taken as the held queue. Pictures it does not
// name are cleared up by a write of the list as it stands.
void takeStored(QueueModel& m, DecodedQueue decoded) {
  takeDecoded(m, std::move(decoded));
  rememberStored(m);
  removeEmptiedPictures();
  if (!unnamedPictures(namedPictures(m)).isEmpty()) scheduleQueueWrite();
}

QByteArray encodeEntry(const TrainingPendingEntry& e) {
  if (e.raw) return OrderedJsonIo::toBytes(*e.raw);
  return OrderedJsonIo::toBytes(e.toJson());
}

// The stored object of an entry: the picture inline, or its reference.
OrderedJson entryObject(const TrainingPendingEntry& e, const QString* ref) {
  OrderedJson o = OrderedJson::object();
  o["id"] = e.id.toStdString();
  o["label"] = e.label.toStdString();
  o["type"] = e.type.toStdString();
  OrderedJson pts = OrderedJson::array();
  for (const Point& p : e.points) pts.push_back(OrderedJson{{"x", p.x}, {"y", p.y}});
  o["points"] = pts;
  o["drawWidth"] = e.drawSize.width();
  o["drawHeight"] = e.drawSize.height();
  o["shape"] = e.shape.toStdString();
  o["color"] = RegionColors::toHex(e.color).toStdString();
  o["opacity"] = e.opacity;
  if (ref)
    o[kImageRef] = ref->toStdString();
  else
    o["image"] = e.bytes.toBase64().toStdString();
  o["editingId"] = e.editingId ? OrderedJson(e.editingId->toStdString()) : OrderedJson(nullptr);
  return o;
}

// The entry as the list holds it when its picture is kept under `ref`.
QByteArray encodeWithRef(const TrainingPendingEntry& e, const QString& ref) {
  return OrderedJsonIo::toBytes(entryObject(e, &ref));
}

QCoro::Task<> writeQueue() {
  QueueModel& m = queueModel();
  bool settled = false;
  do {
    QSet<QString> named;
    do {
      m.again = false;
      // Only entries not encoded before are encoded, off the UI thread, and
      // only new pictures are written: an add writes its picture and the list.
      struct Part {
        QString id;
        QByteArray done;
        std::optional<TrainingPendingEntry> todo;
        bool apart = false;    // our entry, its picture under a key of its own
        QString known;         // the picture stored under its key already
        QByteArray picture;    // to be written; null: the stored one stands
        QString pictureText;
      };
      auto parts = std::make_shared<QList<Part>>();
      // A stored value that was not a list at all stays as it was while nothing is added.
      const bool whole = m.entries.size() == 1 && m.entries.first().raw && m.entries.first().raw->is_string() &&
                         !splitArray(m.encoded.value(m.entries.first().id));
      for (const TrainingPendingEntry& e : m.entries) {
        const auto it = m.encoded.constFind(e.id);
        if (it != m.encoded.constEnd() && !m.movable.contains(e.id)) {
          parts->append(Part{e.id, *it, std::nullopt});
        } else if (e.raw) {
          parts->append(Part{e.id, {}, e});
        } else {
          Part p{e.id, {}, e, true};
          p.known = storedText(pictureKey(e.id));
          parts->append(std::move(p));
        }
      }
      struct Joined {
        QByteArray utf8;
        QString text;
      };
      QFuture<Joined> job = QtConcurrent::run(&backgroundPool(), [parts, whole] {
        for (Part& p : *parts) {
          if (!p.todo) continue;
          if (!p.apart) {
            p.done = encodeEntry(*p.todo);
            continue;
          }
          QByteArray picture = p.todo->bytes.toBase64();
          if (p.known.size() != picture.size() || p.known != QLatin1StringView(picture)) {
            p.pictureText = QString::fromLatin1(picture);
            p.picture = std::move(picture);
          }
          p.done = encodeWithRef(*p.todo, p.id);
          p.known.clear();
        }
        if (whole) return Joined{parts->first().done, QString::fromUtf8(parts->first().done)};
        qsizetype size = 2;
        for (const Part& p : *parts) size += p.done.size() + 1;
        QByteArray text;
        text.reserve(size);
        text += '[';
        for (qsizetype i = 0; i < parts->size(); ++i) {
          if (i) text += ',';
          text += (*parts)[i].done;
        }
        text += ']';
        QString asText = QString::fromUtf8(text);
        return Joined{std::move(text), std::move(asText)};
      });
      const Joined joined = co_await job;
      // The pictures go first: one writer takes the values in turn, so a
      // stored list never names a picture that is not stored.
      named.clear();
      for (Part& p : *parts) {
        if (p.apart) {
          if (!p.picture.isNull()) {
            try {
              (void)Preferences::instance().setStringInBackground(pictureKey(p.id), p.pictureText, p.picture);
            } catch (...) {
              AppErrors::reportCaught(QStringLiteral("training.write"));
            }
          }
          m.refs.insert(p.id, p.id);
          m.movable.remove(p.id);
          named.insert(p.id);
        } else if (const auto ref = m.refs.constFind(p.id); ref != m.refs.constEnd()) {
          named.insert(*ref);
        }
        if (p.todo) m.encoded.insert(p.id, p.done);
      }
      storeLargeText(kPendingKey, joined.text, joined.utf8);
      rememberStored(m);
    } while (m.again);
    // Done once the store holds it; a sign-out's cleanup waits for it too.
    QPointer<Preferences> prefs = &Preferences::instance();
    while (prefs && prefs->writingInBackground(kPendingKey)) {
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(2);
      co_await qCoro(timer).waitForTimeout();
    }
    // A change made meanwhile is written first; then what the list no longer names goes.
    if (m.again || !prefs) {
      settled = !prefs;
      continue;
    }
    const QStringList dropped = unnamedPictures(named);
    dropPictures(dropped);
    while (prefs && std::any_of(dropped.cbegin(), dropped.cend(), [&](const QString& k) { return prefs->writingInBackground(k); })) {
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(2);
      co_await qCoro(timer).waitForTimeout();
    }
    settled = true;
    {
      QSet<QString> held;
      for (const TrainingPendingEntry& e : m.entries) held.insert(e.id);
      m.refs.removeIf([&](const auto& it) { return !held.contains(it.key()); });
    }
  } while (!settled);
  m.writing = false;
}

void scheduleQueueWrite() {
  QueueModel& m = queueModel();
  if (m.writing) {
    m.again = true;
    return;
  }
  m.writing = true;
  fireAndForget(writeQueue(), QStringLiteral("training.writeQueue"));
}

void ensureQueueLoaded() {
  QString now;
  if (queueCurrent(now)) return;
  takeStored(queueModel(), decodeQueue(now.toUtf8(), storedPictures()));
}

}  // namespace

// ------------------------------------------------------------ entries

PendingUpload TrainingPendingEntry::toUpload() const {
  PendingUpload u;
  u.label = label;
  u.type = type;
  u.points = points;
  u.imageBytes = bytes;
  u.imageWidth = drawSize.width();
  u.imageHeight = drawSize.height();
  u.shape = shape;
  u.color = RegionColors::toHex(color);
  u.opacity = opacity;
  return u;
}

std::optional<TrainingPendingEntry> TrainingPendingEntry::fromJson(const OrderedJson& json) {
  if (!json.is_object()) return std::nullopt;
  TrainingPendingEntry e;
  auto text = [&](const char* key, QString fallback) -> std::optional<QString> {
    if (!json.contains(key) || json[key].is_null()) return fallback;
    if (!json[key].is_string()) return std::nullopt;
    return QString::fromStdString(json[key].get<std::string>());
  };
  auto number = [&](const char* key, double fallback) -> std::optional<double> {
    if (!json.contains(key) || json[key].is_null()) return fallback;
    if (!json[key].is_number()) return std::nullopt;
    return json[key].get<double>();
  };
  const auto id = text("id", QString());
  const auto label = text("label", QString());
  const auto type = text("type", QString());
  const auto shape = text("shape", QStringLiteral("region"));
  // The detector page writes the colour as "colorHex".
  const auto color = json.contains("color") ? text("color", QStringLiteral("#00FF00")) : text("colorHex", QStringLiteral("#00FF00"));
  const auto image = text("image", QString());
  const auto w = number("drawWidth", 0);
  const auto h = number("drawHeight", 0);
  const auto opacity = number("opacity", 0.3);
  if (!id || !label || !type || !shape || !color || !image || !w || !h || !opacity) return std::nullopt;
  if (json.contains("editingId") && !json["editingId"].is_null()) {
    if (!json["editingId"].is_string()) return std::nullopt;
    e.editingId = QString::fromStdString(json["editingId"].get<std::string>());
  }
  if (json.contains("points") && !json["points"].is_null()) {
    if (!json["points"].is_array()) return std::nullopt;
    for (const OrderedJson& p : json["points"]) {
      if (!p.is_object() || !p.contains("x") || !p.contains("y") || !p["x"].is_number() || !p["y"].is_number())
        return std::nullopt;
      e.points.append(Point{p["x"].get<double>(), p["y"].get<double>()});
    }
  }
  const QByteArray decoded = QByteArray::fromBase64Encoding(image->toLatin1(), QByteArray::AbortOnBase64DecodingErrors).decoded;
  if (!image->isEmpty() && decoded.isEmpty()) return std::nullopt;
  e.id = *id;
  e.label = *label;
  e.type = *type;
  e.shape = *shape;
  e.color = RegionColors::fromHex(*color);
  e.bytes = decoded;
  e.drawSize = QSizeF(*w, *h);
  e.opacity = *opacity;
  return e;
}

OrderedJson TrainingPendingEntry::toJson() const { return entryObject(*this, nullptr); }

// ------------------------------------------------------------ the store

TrainingPicturesStore& TrainingPicturesStore::notifier() {
  // Lives as long as the application object.
  static QPointer<TrainingPicturesStore> one;
  if (!one) {
    one = new TrainingPicturesStore();
    one->setParent(QCoreApplication::instance());
  }
  return *one;
}

QList<LabelType> TrainingPicturesStore::labels() {
  QList<LabelType> out;
  const QString text = storedText(kLabelsKey);
  if (text.isEmpty()) return out;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  if (!doc.isArray()) return out;
  for (const QJsonValue& v : doc.array()) {
    const QJsonObject o = v.toObject();
    out.append(LabelType{o.value(u"label").toVariant().toString(), o.value(u"type").toVariant().toString()});
  }
  return out;
}

void TrainingPicturesStore::setLabels(const QList<LabelType>& labels) {
  // {"label", "type"} in that order, as the list has always been written.
  QStringList parts;
  for (const LabelType& l : labels) {
    const QByteArray one = OrderedJsonIo::toBytes(OrderedJson{{"label", l.label.toStdString()}, {"type", l.type.toStdString()}});
    parts << QString::fromUtf8(one);
  }
  storeText(kLabelsKey, QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']'));
}

QString TrainingPicturesStore::labelsText() { return storedText(kLabelsKey); }

std::optional<LabelType> TrainingPicturesStore::lastSelection() {
  const std::optional<QJsonObject> o = storedObject(kLastKey);
  if (!o) return std::nullopt;
  const QJsonValue type = o->value(u"type");
  return LabelType{o->value(u"label").toVariant().toString(),
                   type.isUndefined() || type.isNull() ? QStringLiteral("face") : type.toVariant().toString()};
}

void TrainingPicturesStore::setLastSelection(const LabelType& s) {
  const OrderedJson o{{"label", s.label.toStdString()}, {"type", s.type.toStdString()}};
  storeText(kLastKey, QString::fromUtf8(OrderedJsonIo::toBytes(o)));
}

QCoro::Task<> TrainingPicturesStore::saveDraft(TrainingDraftState s) {
  const quint64 save = ++draftSavesStarted;
  // The picture file of this save; the older ones go once the draft names it.
  QString picture;
  OrderedJson o = OrderedJson::object();
  o["label"] = s.label.toStdString();
  o["type"] = s.type.toStdString();
  if (!s.bytes.isEmpty()) {
    // The file write and the Base64 fallback stay off the UI thread.
    const QByteArray bytes = s.bytes;
    QFuture<std::optional<QString>> writing =
        QtConcurrent::run(&backgroundPool(), [bytes] { return TrainingDraftFile::write(bytes); });
    const std::optional<QString> written = co_await writing;
    if (save <= draftSavesVoidedUpTo || save != draftSavesStarted) {
      // Cleared, or overtaken by a newer save, while the picture was written.
      if (written) TrainingDraftFile::removeIfOurs(*written);
      co_return;
    }
    if (written) {
      picture = *written;
      o["imagePath"] = written->toStdString();
    } else {
      o["image"] = s.bytes.toBase64().toStdString();
    }
  }
  OrderedJson pts = OrderedJson::array();
  for (const Point& p : s.points) pts.push_back(OrderedJson{{"x", p.x}, {"y", p.y}});
  o["points"] = pts;
  o["editingId"] = s.editingId ? OrderedJson(s.editingId->toStdString()) : OrderedJson(nullptr);
  o["basisWidth"] = s.basis.width();
  o["basisHeight"] = s.basis.height();
  o["strokeWidth"] = s.strokeWidth;
  o["drawMode"] = s.drawMode.toStdString();
  o["color"] = RegionColors::toHex(s.color).toStdString();
  o["opacity"] = s.opacity;
  // The pictures of earlier saves go once the store names this one.
  if (storeText(kDraftKey, QString::fromUtf8(OrderedJsonIo::toBytes(o)))) TrainingDraftFile::removeAllBut(picture);
}

std::optional<TrainingDraft> TrainingPicturesStore::loadDraft() {
  const std::optional<QJsonObject> stored = storedObject(kDraftKey);
  if (!stored) return std::nullopt;
  const QJsonObject& o = *stored;
  TrainingDraft d;
  const QJsonValue path = o.value(u"imagePath");
  if (path.isString() && !path.toString().isEmpty())
    if (std::optional<QByteArray> bytes = TrainingDraftFile::readIfOurs(path.toString())) d.bytes = *bytes;
  const QJsonValue image = o.value(u"image");
  if (d.bytes.isEmpty() && image.isString() && !image.toString().isEmpty())
    d.bytes = QByteArray::fromBase64(image.toString().toLatin1());
  if (d.bytes.isEmpty()) return std::nullopt;
  d.label = o.value(u"label").toVariant().toString();
  d.type = o.value(u"type").toVariant().toString();
  for (const QJsonValue& v : o.value(u"points").toArray()) {
    const QJsonObject p = v.toObject();
    d.points.append(Point{p.value(u"x").toDouble(), p.value(u"y").toDouble()});
  }
  const QJsonValue bw = o.value(u"basisWidth");
  const QJsonValue bh = o.value(u"basisHeight");
  if (bw.isDouble() && bh.isDouble() && bw.toDouble() > 0 && bh.toDouble() > 0) d.basis = QSizeF(bw.toDouble(), bh.toDouble());
  if (const QJsonValue id = o.value(u"editingId"); id.isString() && !id.toString().isEmpty()) d.editingId = id.toString();
  if (const QJsonValue sw = o.value(u"strokeWidth"); sw.isDouble() && sw.toDouble() >= 2 && sw.toDouble() <= 30)
    d.strokeWidth = sw.toDouble();
  if (const QJsonValue mode = o.value(u"drawMode"); mode.toString() == u"box" || mode.toString() == u"region")
    d.drawMode = mode.toString();
  if (const QJsonValue c = o.value(u"color"); c.isString() && !c.toString().isEmpty()) d.color = RegionColors::fromHex(c.toString());
  if (const QJsonValue op = o.value(u"opacity"); op.isDouble() && op.toDouble() >= 0.1 && op.toDouble() <= 0.9)
    d.opacity = op.toDouble();
  return d;
}

void TrainingPicturesStore::clearDraft() {
  draftSavesVoidedUpTo = draftSavesStarted;
  // Our file goes even when no stored draft names it yet: a save may have
  // written it and not yet stored its draft. A path the draft names that is
  // not ours is left alone.
  TrainingDraftFile::remove();
  removeKey(kDraftKey);
}

QString TrainingPicturesStore::newId() {
  static qint64 last = 0;
  static int counter = 0;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (now == last) return QString::number(now) + QLatin1Char('-') + QString::number(++counter);
  last = now;
  counter = 0;
  return QString::number(now);
}

QCoro::Task<QList<TrainingPendingEntry>> TrainingPicturesStore::loadPending() {
  QueueModel& m = queueModel();
  QString now;
  if (!queueCurrent(now)) {
    const QByteArray text = now.toUtf8();
    const QHash<QString, QString> pictures = storedPictures();
    QFuture<DecodedQueue> decoding = QtConcurrent::run(&backgroundPool(), [text, pictures] { return decodeQueue(text, pictures); });
    DecodedQueue decoded = co_await decoding;
    // A change made meanwhile was applied to the queue as read then; it stands.
    QString again;
    if (!queueCurrent(again)) {
      if (again == now) {
        takeStored(m, std::move(decoded));
      } else {
        ensureQueueLoaded();
      }
    }
  }
  // A copy: returning the held list itself would move it away.
  const QList<TrainingPendingEntry> held = m.entries;
  co_return held;
}

QList<TrainingPendingEntry> TrainingPicturesStore::pending() {
  ensureQueueLoaded();
  return queueModel().entries;
}

void TrainingPicturesStore::addPending(TrainingPendingEntry entry) {
  ensureQueueLoaded();
  QueueModel& m = queueModel();
  if (entry.id.isEmpty() || std::any_of(m.entries.begin(), m.entries.end(), [&](const auto& e) { return e.id == entry.id; }))
    entry.id = newId();
  entry.raw.reset();
  m.entries.append(std::move(entry));
  scheduleQueueWrite();
}

void TrainingPicturesStore::removePending(const QStringList& ids) {
  ensureQueueLoaded();
  QueueModel& m = queueModel();
  const qsizetype before = m.entries.size();
  m.entries.removeIf([&](const TrainingPendingEntry& e) { return e.readable() && ids.contains(e.id); });
  if (m.entries.size() != before) scheduleQueueWrite();
}

void TrainingPicturesStore::replaceEditing(const QString& editingId, TrainingPendingEntry entry) {
  ensureQueueLoaded();
  QueueModel& m = queueModel();
  m.entries.removeIf([&](const TrainingPendingEntry& e) { return e.readable() && e.editingId && *e.editingId == editingId; });
  addPending(std::move(entry));
}

QString TrainingPicturesStore::pendingText() {
  ensureQueueLoaded();
  QueueModel& m = queueModel();
  if (m.refs.isEmpty() && !m.writing) return storedText(kPendingKey);
  // The list with every picture inline, as readers of the whole text know it.
  if (m.entries.size() == 1 && m.entries.first().raw && m.entries.first().raw->is_string())
    return QString::fromUtf8(m.encoded.value(m.entries.first().id));
  QByteArray text = "[";
  for (qsizetype i = 0; i < m.entries.size(); ++i) {
    const TrainingPendingEntry& e = m.entries[i];
    if (i) text += ',';
    const auto it = m.encoded.constFind(e.id);
    const bool apart = e.readable() && m.refs.contains(e.id);
    text += it != m.encoded.constEnd() && !apart ? *it : encodeEntry(e);
  }
  text += ']';
  return QString::fromUtf8(text);
}

void TrainingPicturesStore::writePendingText(const QByteArray& text) {
  // Written as given, but for our own entries whose picture is stored apart
  // already: those name it again. Taken as the queue, as a stored list is read.
  QueueModel& m = queueModel();
  DecodedQueue decoded = decodeQueue(text, storedPictures());
  QByteArray list = text;
  if (splitArray(text)) {
    list = "[";
    for (qsizetype i = 0; i < decoded.entries.size(); ++i) {
      if (i) list += ',';
      if (decoded.storedApart[i]) {
        decoded.texts[i] = encodeWithRef(decoded.entries[i], decoded.entries[i].id);
        decoded.refs[i] = decoded.entries[i].id;
      }
      list += decoded.texts[i];
    }
    list += ']';
  }
  takeDecoded(m, std::move(decoded));
  storeText(kPendingKey, QString::fromUtf8(list));
  rememberStored(m);
  // A write on its way writes this queue again and then clears up.
  if (m.writing)
    m.again = true;
  else if (!unnamedPictures(namedPictures(m)).isEmpty())
    scheduleQueueWrite();
}

QCoro::Task<> TrainingPicturesStore::flush() {
  while (queueModel().writing) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5);
    co_await qCoro(timer).waitForTimeout();
  }
}

bool TrainingPicturesStore::writing() { return queueModel().writing; }

void TrainingPicturesStore::pruneLabel(const LabelType& label) {
  auto matches = [&](const QJsonObject& o) {
    return o.value(u"label").toString() == label.label && o.value(u"type").toString() == label.type;
  };
  // A labels list that does not read as one is left as it is.
  if (const QString text = storedText(kLabelsKey); !text.isEmpty()) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (doc.isArray()) {
      QList<LabelType> rest;
      for (const QJsonValue& v : doc.array())
        if (v.isObject() && !matches(v.toObject()))
          rest.append(LabelType{v.toObject().value(u"label").toString(), v.toObject().value(u"type").toString()});
      setLabels(rest);
    }
  }
  ensureQueueLoaded();
  QueueModel& m = queueModel();
  const qsizetype before = m.entries.size();
  m.entries.removeIf([&](const TrainingPendingEntry& e) {
    if (e.readable()) return e.label == label.label && e.type == label.type;
    const OrderedJson& j = *e.raw;
    if (!j.is_object()) return false;
    const OrderedJson l = j.contains("label") && j["label"].is_string() ? j["label"] : OrderedJson("");
    const OrderedJson t = j.contains("type") && j["type"].is_string() ? j["type"] : OrderedJson("");
    return l == OrderedJson(label.label.toStdString()) && t == OrderedJson(label.type.toStdString());
  });
  if (m.entries.size() != before) scheduleQueueWrite();
  if (const std::optional<QJsonObject> d = storedObject(kDraftKey); d && matches(*d)) clearDraft();
  if (const std::optional<QJsonObject> l = storedObject(kLastKey); l && matches(*l)) removeKey(kLastKey);
}

void TrainingPicturesStore::forget() {
  QueueModel& m = queueModel();
  m.loaded = false;
  m.entries.clear();
  m.encoded.clear();
  m.refs.clear();
  m.movable.clear();
  m.text.clear();
}
