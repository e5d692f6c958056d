/*
 * Runs the training pictures page: it picks a label, lets the user mark a region on a picture,
 * queues the result and uploads the queue. Outside actions such as the picker, the editor and
 * messages go through ports, and anything kept on disk goes through TrainingPicturesStore. The
 * queue held here is a copy taken from the store, so a change goes to the store first and
 * reloadQueue then fetches the new state. Long operations are coroutines that may resume after the
 * controller is gone, so they copy a shared alive flag before their first wait and test it before
 * going on with the page.
 */
#include "features/misc/presentation/controller/uploads_controller.h"

#include "core/runtime/async.h"
#include "core/shared/services/api/pinned_http_client.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/region_colors.h"
#include "core/shared/widgets/training_overlay.h"
#include "l10n/keys/core.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <exception>

namespace {

// Decides between box and region in the editor requests; case is ignored, so "Face" and "face"
// both give a box.
bool uploadsFaceType(const QString& type) { return type.compare(QStringLiteral("face"), Qt::CaseInsensitive) == 0; }

// Read from storage for each operation instead of being kept in the controller. A session without
// a user id gives an empty text, not an exception.
QCoro::Task<QString> uploadsUserId() {
  const AuthSession session = co_await AuthStorage::read();
  co_return session.userId.value_or(QString());
}

const AppLocalizations& uploadsTexts() { return AppLocalizations::of(nullptr); }

}  // namespace

UploadsController::UploadsController(UploadsPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_color(RegionColors::kMaterialGreen) {}

// A coroutine waiting at this moment holds its own reference to the flag, so it can still read
// false after the members are destroyed. A picture being sent is told to stop as well.
UploadsController::~UploadsController() {
  *m_alive = false;
  if (m_abort) m_abort->abort();
}

void UploadsController::message(const QString& text) {
  if (m_ports.showMessage) m_ports.showMessage(text);
}

// ------------------------------------------------------------ restore

QCoro::Task<> UploadsController::bootstrap() {
  // This copy lives in the coroutine frame. Reading m_alive itself after a wait would touch the
  // controller, which may be gone by then.
  const auto alive = m_alive;
  m_labels = TrainingPicturesStore::labels();
  if (const std::optional<LabelType> last = TrainingPicturesStore::lastSelection()) {
    m_label = last->label;
    m_type = last->type;
  }
  // The stored labels and selection are already in place, so the page has something to show if the
  // server cannot be reached.
  co_await loadLabels();
  if (!*alive) co_return;
  if (!m_label.isEmpty()) co_await fetchPictures();
  if (!*alive) co_return;
  // The draft comes after the stored selection because it overrides it: an unfinished drawing
  // belongs to the label it was started under.
  if (const std::optional<TrainingDraft> d = TrainingPicturesStore::loadDraft()) {
    // A null text leaves the selection as it is, while an empty one that is not null would replace
    // it.
    if (!d->label.isNull()) m_label = d->label;
    if (!d->type.isNull()) m_type = d->type;
    m_bytes = d->bytes;
    m_points = d->points;
    m_basis = d->basis;
    m_editingId = d->editingId;
    if (d->strokeWidth) m_thickness = *d->strokeWidth;
    if (d->drawMode) m_drawMode = *d->drawMode;
    if (d->color) m_color = *d->color;
    if (d->opacity) m_opacity = *d->opacity;
    Q_EMIT changed();
  }
  // Loaded into a local first, because the member may be written only once the alive flag has been
  // checked.
  const QList<TrainingPendingEntry> queue = co_await TrainingPicturesStore::loadPending();
  if (!*alive) co_return;
  m_queue = queue;
  Q_EMIT changed();
}

QCoro::Task<> UploadsController::loadLabels() {
  const auto alive = m_alive;
  m_loadingLabels = true;
  Q_EMIT changed();
  try {
    const QString userId = co_await uploadsUserId();
    const QList<LabelType> server = co_await PicturesService::getLabelsTypes(userId);
    if (!*alive) co_return;
    // Local labels keep their order and the server's unknown ones are appended. With A, B here and
    // B, C on the server the result is A, B, C; a label missing on the server is not dropped.
    QList<LabelType> merged = m_labels;
    for (const LabelType& l : server)
      if (!merged.contains(l)) merged.append(l);
    m_labels = merged;
    TrainingPicturesStore::setLabels(m_labels);
  } catch (const std::exception&) {
    // The local list stands in for the server's while it cannot be had.
  }
  // Reached after success and after failure alike, so the loading state ends either way.
  if (!*alive) co_return;
  m_loadingLabels = false;
  Q_EMIT changed();
}

// Does nothing without both a label and a type. Otherwise it replaces the shown pictures with
// those of the selection, or with an empty list and a message when the load fails.
QCoro::Task<> UploadsController::fetchPictures() {
  if (m_label.isEmpty() || m_type.isEmpty()) co_return;
  const auto alive = m_alive;
  // Only the newest load's answer is shown.
  const quint64 seq = ++m_picturesSeq;
  m_loadingPictures = true;
  Q_EMIT changed();
  // Copied before the waits, since the user may select another label while the user id is being
  // read.
  const QString label = m_label;
  const QString type = m_type;
  bool failed = false;
  QList<PictureItem> pictures;
  try {
    const QString userId = co_await uploadsUserId();
    pictures = co_await PicturesService::getByLabelAndType(userId, label, type);
  } catch (const std::exception&) {
    // Only noted here; the message waits until it is known that this load is still the newest.
    failed = true;
  }
  // If load 1 answers after load 2 has started, its number 1 no longer matches 2 and it leaves
  // without touching the list. The loading state also stays on, as it now belongs to load 2.
  if (!*alive || seq != m_picturesSeq) co_return;
  m_pictures = failed ? QList<PictureItem>() : pictures;
  if (failed) message(uploadsTexts().text(tx::coreUploadsFailedLoad));
  m_loadingPictures = false;
  Q_EMIT changed();
}

// ------------------------------------------------------------ labels

void UploadsController::persistSelection() { TrainingPicturesStore::setLastSelection(LabelType{m_label, m_type}); }

// The label is taken by value because the coroutine can outlive the caller's variable.
QCoro::Task<> UploadsController::selectLabel(LabelType label) {
  m_label = label.label;
  m_type = label.type;
  persistSelection();
  Q_EMIT changed();
  co_await fetchPictures();
}

// Also selects the label. A name that already exists with the same type is selected without being
// added twice; an empty type becomes "face", and a name of nothing but spaces is ignored.
void UploadsController::addLabel(const QString& text, const QString& type) {
  const QString label = text.trimmed();
  if (label.isEmpty()) return;
  const QString t = type.isEmpty() ? QStringLiteral("face") : type;
  const LabelType entry{label, t};
  if (!m_labels.contains(entry)) m_labels.append(entry);
  m_label = label;
  m_type = t;
  persistSelection();
  TrainingPicturesStore::setLabels(m_labels);
  Q_EMIT changed();
  fireAndForget(fetchPictures(), QStringLiteral("uploads.fetchPictures"));
}

QCoro::Task<> UploadsController::editLabel() {
  if (!m_ports.editLabel) co_return;
  const auto alive = m_alive;
  const QVariantMap result = co_await m_ports.editLabel(m_label, m_type);
  if (!*alive || result.isEmpty()) co_return;
  const QString newLabel = result.value(QStringLiteral("label")).toString().trimmed();
  const QString type = result.value(QStringLiteral("type"), m_type).toString().trimmed();
  // An unchanged name ends here, before any request is sent.
  if (newLabel.isEmpty() || newLabel == m_label) co_return;
  try {
    const QString userId = co_await uploadsUserId();
    // The rename request needs the old name and type, so the members change only after the server
    // has accepted it; a failed request leaves the selection alone.
    const QString oldLabel = m_label;
    const QString oldType = m_type;
    co_await PicturesService::updateLabel(userId, oldType, oldLabel, newLabel);
    if (!*alive) co_return;
    co_await loadLabels();
    if (!*alive) co_return;
    m_label = newLabel;
    m_type = type;
    // A restart comes back to the new name, not the emptied old one.
    persistSelection();
    Q_EMIT changed();
    co_await fetchPictures();
    if (!*alive) co_return;
    message(uploadsTexts().text(tx::coreUploadsUpdated));
  } catch (const std::exception&) {
    // The user is told below; the page stays as it was.
    if (*alive) message(uploadsTexts().text(tx::coreUploadsUpdateFailed));
  }
}

// ------------------------------------------------------------ pictures in

QCoro::Task<> UploadsController::selectPhoto() {
  // Both ports are needed: one asks where the picture comes from, the other fetches it. Any answer
  // other than "gallery" or "camera" counts as a cancel and ends without a message.
  if (!m_ports.chooseSource || !m_ports.pickImage) co_return;
  const auto alive = m_alive;
  try {
    const QString source = co_await m_ports.chooseSource();
    if (!*alive || (source != u"gallery" && source != u"camera")) co_return;
    const std::optional<QByteArray> bytes = co_await m_ports.pickImage(source);
    if (!*alive || !bytes) co_return;
    const QByteArray picked = *bytes;
    co_await openEditorForNew(picked);
  } catch (const std::exception&) {
    // The user is told below; the page stays as it was.
    if (*alive) message(uploadsTexts().text(tx::coreUploadsImageSelectFailed));
  }
}

// Turns the editor's answer into a queue entry with a fresh id. Missing values fall back to a
// green region at opacity 0.3, and drawSize names the space the points are measured in.
TrainingPendingEntry UploadsController::entryFromResult(const QVariantMap& p) const {
  TrainingPendingEntry e;
  e.id = TrainingPicturesStore::newId();
  e.bytes = p.value(QStringLiteral("bytes")).toByteArray();
  e.label = p.value(QStringLiteral("label")).toString();
  e.type = p.value(QStringLiteral("type")).toString();
  e.drawSize = QSizeF(p.value(QStringLiteral("drawWidth")).toDouble(), p.value(QStringLiteral("drawHeight")).toDouble());
  e.shape = p.value(QStringLiteral("shape"), QStringLiteral("region")).toString();
  e.color = RegionColors::fromHex(p.value(QStringLiteral("colorHex"), QStringLiteral("#00FF00")).toString());
  e.opacity = p.value(QStringLiteral("opacity"), 0.3).toDouble();
  // The key's presence decides, not its value. An empty id may therefore be stored, and upload
  // treats that the same as none: a new picture.
  if (p.contains(QStringLiteral("editingId"))) e.editingId = p.value(QStringLiteral("editingId")).toString();
  for (const QVariant& v : p.value(QStringLiteral("points")).toList()) {
    const QVariantMap pt = v.toMap();
    e.points.append(Point{pt.value(QStringLiteral("x")).toDouble(), pt.value(QStringLiteral("y")).toDouble()});
  }
  return e;
}

// A label and type are required up front, because the queue entry made from the editor's answer is
// filed under them.
QCoro::Task<> UploadsController::openEditorForNew(QByteArray bytes) {
  if (m_label.isEmpty() || m_type.isEmpty()) {
    message(uploadsTexts().text(tx::coreUploadsSelectLabelFirst));
    co_return;
  }
  if (!m_ports.openEditor) co_return;
  const auto alive = m_alive;
  PictureEditorRequest r;
  r.bytes = bytes;
  r.shape = uploadsFaceType(m_type) ? QStringLiteral("box") : QStringLiteral("region");
  r.color = m_color;
  r.opacity = m_opacity;
  r.strokeWidth = m_thickness;
  r.label = m_label;
  r.type = m_type;
  const QVariantMap result = co_await m_ports.openEditor(r);
  // An answer without "pending" means there is nothing to queue, so the store is left untouched.
  if (!*alive || !result.contains(QStringLiteral("pending"))) co_return;
  TrainingPicturesStore::addPending(entryFromResult(result.value(QStringLiteral("pending")).toMap()));
  reloadQueue();
}

// Accepts plain base64 as well as a data address: for "data:image/png;base64,AAAA" only "AAAA"
// after the last comma is decoded. One invalid character gives empty bytes instead of a partly
// decoded picture, and remark then turns to the picture's address.
QByteArray UploadsController::pictureBytes(const PictureItem& picture) {
  QString text = picture.imageBase64;
  const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
  if (comma >= 0) text = text.mid(comma + 1);
  if (text.trimmed().isEmpty()) return {};
  const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  return decoded ? decoded.decoded : QByteArray();
}

bool UploadsController::fetchableAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

// Prefers the picture carried inline and downloads only when there is none. A refused address, a
// failed download or one larger than kMaxDownloadBytes ends quietly without opening the editor.
QCoro::Task<> UploadsController::remark(PictureItem picture) {
  const auto alive = m_alive;
  QByteArray bytes = pictureBytes(picture);
  if (bytes.isEmpty() && !picture.imageUrl.isEmpty()) {
    const QUrl url(picture.imageUrl);
    if (!fetchableAddress(url) || !m_ports.fetchImage) co_return;
    const std::optional<QByteArray> fetched = co_await m_ports.fetchImage(url);
    if (!*alive || !fetched || fetched->size() > kMaxDownloadBytes) co_return;
    bytes = *fetched;
  }
  if (bytes.isEmpty()) co_return;
  co_await openEditorForExisting(picture, bytes);
}

QCoro::Task<> UploadsController::openEditorForExisting(PictureItem picture, QByteArray bytes) {
  if (!m_ports.openEditor) co_return;
  const auto alive = m_alive;
  PictureEditorRequest r;
  r.bytes = bytes;
  r.points = picture.points;
  const double w = picture.imageWidth.value_or(0);
  const double h = picture.imageHeight.value_or(0);
  // Tells the editor which space the stored points are in. Both sides must be positive; a width of
  // 640 with no height falls back to 224 by 224 as a whole.
  r.imageSize = w > 0 && h > 0 ? QSizeF(w, h) : QSizeF(224, 224);
  r.shape = uploadsFaceType(picture.type) ? QStringLiteral("box") : QStringLiteral("region");
  r.color = RegionColors::kMaterialGreen;
  r.opacity = 0.3;
  r.strokeWidth = 6;
  r.label = picture.label;
  r.type = picture.type;
  r.editingId = picture.id;
  const QVariantMap result = co_await m_ports.openEditor(r);
  if (!*alive || !result.contains(QStringLiteral("pending"))) co_return;
  // Replacing instead of adding means that marking the same picture twice before an upload does
  // not leave two updates for it in the queue.
  TrainingPicturesStore::replaceEditing(picture.id, entryFromResult(result.value(QStringLiteral("pending")).toMap()));
  reloadQueue();
  message(uploadsTexts().text(tx::coreUploadsSavedAsDraft));
}

// ------------------------------------------------------------ drawing

void UploadsController::setAreaWidth(double width) {
  const QSizeF area(width, width * 9 / 16);
  if (area == m_area) return;
  m_area = area;
  Q_EMIT changed();
}

void UploadsController::setDrawMode(const QString& mode) {
  m_drawMode = mode.isEmpty() ? QStringLiteral("region") : mode;
  Q_EMIT drawingChanged();
}
void UploadsController::setColor(const QColor& color) {
  m_color = color;
  Q_EMIT drawingChanged();
}
void UploadsController::setOpacity(double opacity) {
  m_opacity = opacity;
  Q_EMIT drawingChanged();
}
void UploadsController::setThickness(double thickness) {
  m_thickness = thickness;
  Q_EMIT drawingChanged();
}

// In box mode a tap places both corners on one point, and a drag then moves the second. In other
// modes each tap adds a point to the outline.
void UploadsController::tapDown(const QPointF& at) {
  const Point p{at.x(), at.y()};
  if (m_drawMode == u"box")
    m_points = {p, p};
  else
    m_points.append(p);
  Q_EMIT drawingChanged();
}

void UploadsController::dragStart(const QPointF& at) {
  // Fixes the space the points are measured in at the first drag. If the area is resized later,
  // savePending can still convert them from this size.
  if (!m_basis) m_basis = m_area;
  const Point p{at.x(), at.y()};
  m_points = {p};
  if (m_drawMode == u"box") m_points.append(p);
  Q_EMIT drawingChanged();
}

void UploadsController::dragUpdate(const QPointF& at) {
  const Point p{at.x(), at.y()};
  if (m_drawMode == u"box") {
    // Taking the last element of an empty list is not allowed, so an update with no drawing
    // started is ignored.
    if (!m_points.isEmpty()) m_points.last() = p;
  } else {
    m_points.append(p);
  }
  Q_EMIT drawingChanged();
}

void UploadsController::dragEnd() { saveDraft(); }

void UploadsController::saveDraft() {
  TrainingDraftState s;
  s.label = m_label;
  s.type = m_type;
  s.bytes = m_bytes;
  s.points = m_points;
  s.editingId = m_editingId;
  // Points made by taps alone have no basis yet; they are measured in the current area.
  s.basis = m_basis.value_or(m_area);
  s.strokeWidth = m_thickness;
  s.drawMode = m_drawMode;
  s.color = m_color;
  s.opacity = m_opacity;
  fireAndForget(TrainingPicturesStore::saveDraft(s), QStringLiteral("uploads.saveDraft"));
}

// Gives the size as displayed, or an empty size when the bytes are not a readable picture.
QSizeF UploadsController::pictureSize(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (!size.isValid()) return {};
  // The reader reports the stored size, before any rotation. A picture stored as 4000 by 3000 with
  // a quarter turn is shown as 3000 by 4000, and this flag is part of every transformation that
  // swaps the sides.
  if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
  return QSizeF(size);
}

// Under cover the picture fills the area and its excess is cut off. A 320 by 320 picture in a 160
// by 90 area is scaled by 0.5 to 160 by 160, so only 90 of its 160 rows are visible; pictureToArea
// goes the other way.
QList<Point> UploadsController::areaToPicture(const QList<Point>& points, const QSizeF& area, const QSizeF& picture) {
  const OverlayMap m = OverlayMap::of(OverlayFit::cover, area, picture);
  QList<Point> out;
  for (const Point& p : points) out.append(m.unmap(QPointF(p.x, p.y)));
  return out;
}

QList<Point> UploadsController::pictureToArea(const QList<Point>& points, const QSizeF& area, const QSizeF& picture) {
  const OverlayMap m = OverlayMap::of(OverlayFit::cover, area, picture);
  QList<Point> out;
  for (const Point& p : points) {
    const QPointF q = m.map(p);
    out.append(Point{q.x(), q.y()});
  }
  return out;
}

// Needs a picture, points, a label and a type, otherwise it only shows a hint. Points go from the
// basis to the current area and from there to picture pixels.
void UploadsController::savePending() {
  if (m_bytes.isEmpty() || m_points.isEmpty() || m_label.isEmpty() || m_type.isEmpty()) {
    message(uploadsTexts().text(tx::coreUploadsPickImageHint));
    return;
  }
  TrainingPendingEntry e;
  e.id = TrainingPicturesStore::newId();
  e.bytes = m_bytes;
  e.label = m_label;
  e.type = m_type;
  e.shape = m_drawMode;
  e.color = m_color;
  e.opacity = m_opacity;
  // The points are in the basis space of the area; the area shows the
  // picture covered. What is stored is the picture's own pixels.
  const QSizeF basis = m_basis.value_or(m_area);
  QList<Point> inArea;
  // Stretches each axis on its own: with a basis of 320 by 180 and an area of 640 by 360, the
  // point 100, 50 becomes 200, 100.
  const OverlayMap fill = OverlayMap::of(OverlayFit::fill, m_area, basis);
  for (const Point& p : m_points) {
    const QPointF q = fill.map(p);
    inArea.append(Point{q.x(), q.y()});
  }
  const QSizeF picture = pictureSize(m_bytes);
  if (picture.width() > 0 && picture.height() > 0) {
    e.points = areaToPicture(inArea, m_area, picture);
    e.drawSize = picture;
  } else {
    // Without a known picture size the points stay in area units, and drawSize says so. The two
    // must always be set together.
    e.points = inArea;
    e.drawSize = m_area;
  }
  TrainingPicturesStore::addPending(e);
  // Cleared only after the entry has gone to the store, and the stored draft goes too, so a
  // restart does not bring back a drawing that is already queued.
  m_bytes.clear();
  m_points.clear();
  m_basis.reset();
  TrainingPicturesStore::clearDraft();
  reloadQueue();
}

void UploadsController::cancelDrawing() {
  m_bytes.clear();
  m_points.clear();
  m_basis.reset();
  m_editingId.reset();
  TrainingPicturesStore::clearDraft();
  Q_EMIT changed();
}

// Puts a queued entry back on the drawing area. An unknown id or an entry that could not be read
// is ignored.
void UploadsController::loadEntryForDrawing(const QString& id) {
  const auto it = std::find_if(m_queue.begin(), m_queue.end(), [&](const auto& e) { return e.id == id; });
  if (it == m_queue.end() || !it->readable()) return;
  m_label = it->label;
  m_type = it->type;
  m_bytes = it->bytes;
  const QSizeF picture = pictureSize(it->bytes);
  if (picture.width() > 0 && picture.height() > 0 && m_area.width() > 0) {
    // From the picture's pixels (scaled from the entry's own space) into this area.
    const QList<Point> inPicture = PictureEditorScreen::scalePoints(it->points, it->drawSize, picture);
    m_points = pictureToArea(inPicture, m_area, picture);
    m_basis = m_area;
  } else {
    // The picture or the area has no usable size, so the points keep the entry's own space and
    // that space becomes the basis; savePending stretches from it later.
    m_points = it->points;
    m_basis = it->drawSize;
  }
  m_editingId.reset();
  Q_EMIT changed();
  saveDraft();
}

// ------------------------------------------------------------ queue

void UploadsController::reloadQueue() {
  m_queue = TrainingPicturesStore::pending();
  Q_EMIT changed();
}

void UploadsController::removeEntry(const QString& id) {
  TrainingPicturesStore::removePending({id});
  reloadQueue();
}

QCoro::Task<> UploadsController::uploadPending() { co_await upload(false); }
QCoro::Task<> UploadsController::uploadPendingForCurrentLabel() { co_await upload(true); }

void UploadsController::cancelUpload() {
  if (m_abort) m_abort->abort();
}

// One run at a time, over the readable entries. Each confirmed entry leaves the store at once, so
// after a failure the queue holds just what still has to be sent.
QCoro::Task<> UploadsController::upload(bool currentOnly) {
  if (m_uploading || m_queue.isEmpty()) co_return;
  if (currentOnly && (m_label.isEmpty() || m_type.isEmpty())) co_return;
  // A copy is needed because reloadQueue replaces m_queue while the loops below are running.
  QList<TrainingPendingEntry> taken;
  for (const TrainingPendingEntry& e : m_queue)
    if (e.readable() && (!currentOnly || (e.label == m_label && e.type == m_type))) taken.append(e);
  if (taken.isEmpty()) co_return;
  const auto alive = m_alive;
  m_uploading = true;
  m_progress = 0;
  Q_EMIT changed();
  bool failed = false;
  try {
    const QString userId = co_await uploadsUserId();
    // Region updates first; a failing one sends no picture.
    for (const TrainingPendingEntry& e : taken) {
      if (!e.editingId || e.editingId->isEmpty()) continue;
      const QString pictureId = *e.editingId;
      const QList<Point> points = e.points;
      const QString color = RegionColors::toHex(e.color);
      const QString shape = e.shape;
      const QString type = e.type;
      const double h = e.drawSize.height();
      const double w = e.drawSize.width();
      const double opacity = e.opacity;
      co_await PicturesService::updateBoundingBox(userId, pictureId, points, color, shape, type, h, w, opacity);
      // Confirmed: it leaves the queue at once, so a retry never sends it again.
      TrainingPicturesStore::removePending({e.id});
      if (*alive) reloadQueue();
    }
    // Progress counts picture bytes only; region updates send no picture and add nothing.
    qint64 total = 0;
    for (const TrainingPendingEntry& e : taken)
      if (!e.editingId || e.editingId->isEmpty()) total += e.bytes.size();
    qint64 done = 0;
    for (const TrainingPendingEntry& e : taken) {
      if (e.editingId && !e.editingId->isEmpty()) continue;
      // A fresh handle for each picture, which cancelUpload and the destructor use to stop the one
      // being sent.
      m_abort = std::make_shared<HttpAbortHandle>();
      const std::shared_ptr<bool> guard = alive;
      const qint64 before = done;
      const qint64 own = e.bytes.size();
      auto progress = [this, guard, before, own, total](qint64 sent, qint64 all) {
        // The callback may still run after the controller is gone, and a total of zero must not be
        // divided by.
        if (!*guard || total <= 0) return;
        const double share = all > 0 ? static_cast<double>(sent) / all : 0;
        // With pictures of 300 and 100 bytes, half of the second gives (300 + 0.5 * 100) / 400 =
        // 0.875. An unknown size counts as a share of 0, so progress stays at the finished
        // pictures.
        m_progress = std::clamp((before + share * own) / total, 0.0, 1.0);
        Q_EMIT progressChanged();
      };
      const PendingUpload item = e.toUpload();
      const std::shared_ptr<HttpAbortHandle> abort = m_abort;
      co_await PicturesService::uploadOne(userId, item, progress, abort);
      TrainingPicturesStore::removePending({e.id});
      done += own;
      if (*alive) reloadQueue();
    }
  } catch (const std::exception&) {
    failed = true;
  }
  if (!*alive) co_return;
  m_abort.reset();
  m_uploading = false;
  reloadQueue();
  if (failed) {
    message(uploadsTexts().text(tx::coreUploadsUploadFailed));
    co_return;
  }
  // Set here because a run made only of region updates never reports progress.
  m_progress = 1;
  co_await fetchPictures();
  if (!*alive) co_return;
  message(currentOnly ? uploadsTexts().text(tx::coreUploadsUploadCompleteLabel) : uploadsTexts().text(tx::coreUploadsUploadComplete));
}

QCoro::Task<> UploadsController::deletePicture(QString id) {
  const auto alive = m_alive;
  try {
    const QString userId = co_await uploadsUserId();
    co_await PicturesService::deletePicture(userId, id);
  } catch (const std::exception&) {
    // The user is told below; the page stays as it was.
    if (*alive) message(uploadsTexts().text(tx::coreUploadsDeleteFailed));
  }
  // Reloads after a failure too, so the list shows what the server holds. It stands outside the
  // handler because co_await is not allowed inside a catch block.
  if (*alive) co_await fetchPictures();
}

// Deletes the server's pictures of the selected label and type; entries still waiting in the queue
// are not touched.
QCoro::Task<> UploadsController::bulkDelete() {
  if (m_label.isEmpty() || m_type.isEmpty()) co_return;
  const auto alive = m_alive;
  try {
    const QString userId = co_await uploadsUserId();
    const QString label = m_label;
    const QString type = m_type;
    co_await PicturesService::deleteByLabelAndType(userId, label, type);
  } catch (const std::exception&) {
    // The user is told below; the page stays as it was.
    if (*alive) message(uploadsTexts().text(tx::coreUploadsBulkDeleteFailed));
  }
  if (*alive) co_await fetchPictures();
}
