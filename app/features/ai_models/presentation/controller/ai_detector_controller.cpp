/*
 * Drives the detector page: it loads labels, pictures and models, keeps regions drawn in the
 * editor as local drafts, sends them on request and submits training runs. An editor answer
 * becomes a draft in m_pendingDrafts, is written to TrainingPicturesStore, and leaves the list
 * once PicturesService has taken it. Rows are matched by the key keyFor makes from label and type,
 * drafts by a serial given in memory. Coroutines can outlive the controller or be overtaken by a
 * newer call, so they check a copy of m_alive after a wait, and loads compare a sequence number
 * before storing their result.
 */
#include "features/ai_models/presentation/controller/ai_detector_controller.h"
#include "features/misc/data/training_pictures_store.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/json_read.h"
#include "features/ai_models/data/ai_training_api.h"
#include "features/ai_models/presentation/controller/detector_labels.h"
#include "l10n/keys/ai.h"
#include "core/runtime/background_pool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>

using DetectorLabels::keyFor;

namespace {

const AppLocalizations& detectorTexts() { return AppLocalizationScope::instance().current(); }

// An ApiException is shown through its own toString; another exception offers just what(), read as
// UTF-8. sendRun and submitTraining put this text into their detailed messages.
QString detectorErrorText(const std::exception& e) {
  if (const auto* api = dynamic_cast<const ApiException*>(&e)) return api->toString();
  return QString::fromUtf8(e.what());
}

// Throws at the first entry whose x or y is not a number, so a damaged outline is refused whole
// instead of losing a corner. Of {x:1, y:2} and {x:3}, the second has no y and neither point is
// returned. A value that is no list gives an empty outline without an exception.
QList<Point> answerPoints(const QVariant& value) {
  QList<Point> points;
  for (const QVariant& entry : value.toList()) {
    const QVariantMap p = entry.toMap();
    const QVariant x = p.value(QStringLiteral("x"));
    const QVariant y = p.value(QStringLiteral("y"));
    bool okX = false;
    bool okY = false;
    const double px = x.toDouble(&okX);
    const double py = y.toDouble(&okY);
    if (!okX || !okY) throw std::runtime_error("editor point without numbers");
    points.append(Point{px, py});
  }
  return points;
}

// Both numbers are needed: drawWidth alone gives nullopt. addPicture reports that as a failure,
// while the two edit paths end quietly.
std::optional<QSizeF> answerSize(const QVariantMap& m) {
  bool okW = false;
  bool okH = false;
  const double w = m.value(QStringLiteral("drawWidth")).toDouble(&okW);
  const double h = m.value(QStringLiteral("drawHeight")).toDouble(&okH);
  if (!okW || !okH) return std::nullopt;
  return QSizeF(w, h);
}

// The fallback covers a missing or null entry only. An empty string in the answer counts as a
// value and is returned as it is.
QString answerText(const QVariantMap& m, const char* key, const QString& fallback) {
  const QVariant v = m.value(QLatin1String(key));
  return v.isValid() && !v.isNull() ? v.toString() : fallback;
}

// array() of a document that is no array is empty, so stored text that does not parse adds no
// labels.
QJsonArray labelsAsJson(const QString& text, bool& ok) {
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  ok = doc.isArray();
  return doc.array();
}

}  // namespace

// Two ports get a default here. The confirm, chooseSource and editLabel ports may stay unset: the
// actions that need them test for that and end without changing anything on the backend.
AiDetectorController::AiDetectorController(AiDetectorPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)) {
  if (!m_ports.showMessage) m_ports.showMessage = [](const QString& text) { MessageService::show(text); };
  if (!m_ports.fetchImage) m_ports.fetchImage = [](QUrl url) { return fetchPlain(url); };
}

QCoro::Task<std::optional<QByteArray>> AiDetectorController::fetchPlain(QUrl url) {
  return PicturesService::download(std::move(url), Millis(12000), kMaxPictureBytes);
}

// Coroutines still waiting hold their own copy of the flag. It stays readable after the controller
// is gone and tells them to leave before they touch a member.
AiDetectorController::~AiDetectorController() { *m_alive = false; }

// The two loads run independently, so a slow or failed catalog does not hold back the labels.
void AiDetectorController::start() {
  fireAndForget(loadPictureLabels(), QStringLiteral("aiDetector.labels"));
  fireAndForget(loadModels(), QStringLiteral("aiDetector.models"));
}

void AiDetectorController::message(const QString& text) {
  if (m_ports.showMessage) m_ports.showMessage(text);
}

// Gives an empty string when the session has no user id; submitTraining turns that into a failure
// of its own.
QCoro::Task<QString> AiDetectorController::userId() {
  const AuthSession session = co_await AuthStorage::read();
  co_return session.userId.value_or(QString());
}

// ---------------------------------------------------------------- labels

bool AiDetectorController::isExpanded(const LabelType& l) const { return m_expandedKeys.contains(keyFor(l)); }

// Replaces the label list, then merges in the stored drafts. Of two overlapping calls numbered 1
// and 2, the first finds m_labelsSeq at 2 when it finishes, stores nothing and leaves the loading
// flag for the second to clear.
QCoro::Task<> AiDetectorController::loadPictureLabels() {
  const auto alive = m_alive;
  const quint64 seq = ++m_labelsSeq;
  m_loadingLabels = true;
  redraw();
  bool failed = false;
  QList<LabelType> labels;
  try {
    const QString uid = co_await userId();
    if (!*alive) co_return;
    labels = co_await PicturesService::getLabelsTypes(uid);
    if (!*alive) co_return;
  } catch (const std::exception&) {
    // A failed load shows no message: the drafted rows stand in for the list.
    failed = true;
  }
  if (!*alive) co_return;
  // The locally stored labels step in only when the backend answered with an empty list. After a
  // failed request the list is emptied instead, and loadPendingDrafts fills it from the drafts.
  if (!failed && labels.isEmpty()) {
    const QString stored = TrainingPicturesStore::labelsText();
    bool ok = false;
    const QJsonArray list = stored.isEmpty() ? QJsonArray() : labelsAsJson(stored, ok);
    for (const QJsonValue& v : list) {
      if (!v.isObject()) continue;
      const QJsonObject o = v.toObject();
      labels.append(LabelType{o.value(u"label").toVariant().toString(), o.value(u"type").toVariant().toString()});
    }
  }
  if (seq == m_labelsSeq) {
    m_labels = failed ? QList<LabelType>() : labels;
    if (failed)
      m_trainLabelSelections.clear();
    else
      syncTrainLabelSelections();
    redraw();
    co_await loadPendingDrafts();
    if (!*alive) co_return;
  }
  // Compared a second time because a newer load may have begun during the wait above; its loading
  // flag must not be cleared here.
  if (seq == m_labelsSeq) {
    m_loadingLabels = false;
    redraw();
  }
}

// remove() returns false when the key was not in the set, which is the case where the row has to
// open. Pictures are asked for while the key has no entry in m_picturesByKey; an empty list is an
// entry too, so a label without pictures is not fetched at every toggle.
QCoro::Task<> AiDetectorController::toggleExpand(LabelType label) {
  const QString key = keyFor(label);
  if (!m_expandedKeys.remove(key)) m_expandedKeys.insert(key);
  redraw();
  if (!m_picturesByKey.contains(key)) co_await loadPicturesFor(label);
}

void AiDetectorController::createEmptyLabel() {
  const AppLocalizations& t = detectorTexts();
  const QString text = m_newLabelText.trimmed();
  // A name containing the separator is refused because keyFor's keys are later split back into
  // label and type by labelInfoFromKey.
  if (text.isEmpty() || text.contains(DetectorLabels::kSeparator)) {
    message(t.text(tx::aiDetectorEnterLabel));
    return;
  }
  const LabelType label{text, m_newLabelType.isEmpty() ? QStringLiteral("face") : m_newLabelType};
  // The new label lives in m_labels alone and nothing is sent. The next loadPictureLabels replaces
  // that list, and the label then returns only if the loaded list or a draft names it.
  if (!m_labels.contains(label)) m_labels.prepend(label);
  m_expandedKeys.insert(keyFor(label));
  m_newLabelText.clear();
  redraw();
  message(t.text(tx::aiDetectorEmptyLabelCreated));
}

QCoro::Task<> AiDetectorController::updateLabelAndType(LabelType label) {
  const auto alive = m_alive;
  const AppLocalizations& t = detectorTexts();
  // A label counts as locked once pictures are held for it in m_picturesByKey. The dialog is told
  // so, and the type it returns is ignored below, so only the name can change.
  const bool locked = !m_picturesByKey.value(keyFor(label)).isEmpty();
  if (!m_ports.editLabel) co_return;
  const std::optional<LabelType> chosen = co_await m_ports.editLabel(label, locked);
  if (!*alive || !chosen) co_return;
  const QString name = chosen->label.trimmed();
  // An empty name would move every picture of the label to a nameless one.
  if (name.isEmpty() || name.contains(DetectorLabels::kSeparator)) {
    message(t.text(tx::aiDetectorEnterLabel));
    co_return;
  }
  const QString type = locked ? label.type : chosen->type;
  try {
    const QString uid = co_await userId();
    if (!*alive) co_return;
    co_await PicturesService::updateLabelAndType(uid, label.label, label.type, name, type);
  } catch (const std::exception&) {
    // The user is told in the page's own words; the error's detail has no place there.
    if (*alive) message(t.text(tx::aiDetectorUpdateFailed));
    co_return;
  }
  if (!*alive) co_return;
  message(t.text(tx::aiDetectorLabelUpdated));
  co_await loadPictureLabels();
}

QCoro::Task<> AiDetectorController::deleteLabel(LabelType label) {
  const auto alive = m_alive;
  const AppLocalizations& t = detectorTexts();
  if (!m_ports.confirm) co_return;
  const QString title = t.text(tx::aiDetectorDeleteLabelTitle);
  const QString body = t.text(tx::aiDetectorDeleteLabelBody, label.label, label.type);
  const bool yes = co_await m_ports.confirm(title, body);
  if (!*alive || !yes) co_return;
  try {
    const QString uid = co_await userId();
    if (!*alive) co_return;
    co_await PicturesService::deleteByLabelAndType(uid, label.label, label.type);
  } catch (const std::exception&) {
    // The user is told in the page's own words; the error's detail has no place there.
    if (*alive) message(t.text(tx::aiDetectorDeleteFailed));
    co_return;
  }
  if (!*alive) co_return;
  message(t.text(tx::aiDetectorDeleted));
  // Each place that holds the pair is cleared, since one left over would bring the label back:
  // loadPendingDrafts adds a label for every draft row, and writeDrafts writes m_keptEntries out
  // again.
  purgeLocalCachesFor(label);
  const QString key = keyFor(label);
  m_picturesByKey.remove(key);
  m_pendingDrafts.erase(std::remove_if(m_pendingDrafts.begin(), m_pendingDrafts.end(),
                                       [&](const Row& r) { return r.key == key; }),
                        m_pendingDrafts.end());
  // The stored entries of the pair went with the purge.
  m_keptEntries.erase(std::remove_if(m_keptEntries.begin(), m_keptEntries.end(),
                                     [&](const OrderedJson& e) {
                                       return e.is_object() && e.value("label", OrderedJson()) == label.label.toStdString() &&
                                              e.value("type", OrderedJson()) == label.type.toStdString();
                                     }),
                      m_keptEntries.end());
  // Started before the reload on purpose. While the write runs m_persisting is set, and
  // loadPendingDrafts then keeps the page's own rows instead of replacing them from the store.
  persistPendingDrafts();
  co_await loadPictureLabels();
}

void AiDetectorController::purgeLocalCachesFor(const LabelType& label) { TrainingPicturesStore::pruneLabel(label); }

// ---------------------------------------------------------------- pictures

QList<PictureItem> AiDetectorController::picturesFor(const LabelType& l) const { return m_picturesByKey.value(keyFor(l)); }
bool AiDetectorController::hasPicturesEntry(const LabelType& l) const { return m_picturesByKey.contains(keyFor(l)); }
bool AiDetectorController::loadingPicturesFor(const LabelType& l) const { return m_loadingPictureKeys.contains(keyFor(l)); }

// Returns the decoded bytes, or an empty array when there is no inline image or the text has a
// character that is not base64. editPicture ends on an empty result.
QByteArray AiDetectorController::inlineImage(const PictureItem& p) {
  if (p.imageBase64.isEmpty()) return {};
  // Cuts off a data URL's head. In "data:image/png;base64,AAAA" the comma is at index 21, so the
  // text from 22 on, "AAAA", is decoded. Base64 has no comma of its own, so plain text passes
  // through whole.
  const qsizetype comma = p.imageBase64.lastIndexOf(QLatin1Char(','));
  const QString text = comma >= 0 ? p.imageBase64.mid(comma + 1) : p.imageBase64;
  const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  return decoded ? decoded.decoded : QByteArray();
}

// Fetches one label's pictures and replaces its entry. Request failures are absorbed here, so
// callers such as deletePicture and sendRun do not see them as a failure of their own step.
QCoro::Task<> AiDetectorController::loadPicturesFor(LabelType label) {
  const auto alive = m_alive;
  const QString key = keyFor(label);
  const quint64 seq = ++m_picturesSeq[key];
  m_loadingPictureKeys.insert(key);
  redraw();
  QList<PictureItem> pictures;
  try {
    const QString uid = co_await userId();
    if (!*alive) co_return;
    pictures = co_await PicturesService::getByLabelAndType(uid, label.label, label.type);
  } catch (const std::exception&) {
    // The row shows as empty and is not asked again until a refresh.
    pictures.clear();
  }
  // The sequence number is kept per key, so loads of different labels do not cancel each other. An
  // overtaken load leaves the loading mark alone, because the newer one for the same key still
  // needs it.
  if (!*alive || m_picturesSeq.value(key) != seq) co_return;
  m_picturesByKey.insert(key, pictures);
  m_loadingPictureKeys.remove(key);
  redraw();
}

// Builds a draft from the editor's answer, filling gaps from the picture being edited or, for a
// new picture, from the row. Gives nullopt without a size and throws on a bad point, so callers
// need to handle both.
std::optional<PendingDraft> AiDetectorController::draftFromAnswer(const QVariantMap& pending, const LabelType& row,
                                                                   const PictureItem* picture) const {
  const std::optional<QSizeF> size = answerSize(pending);
  if (!size) return std::nullopt;
  PendingDraft d;
  d.points = answerPoints(pending.value(QStringLiteral("points")));
  d.bytes = pending.value(QStringLiteral("bytes")).toByteArray();
  const QString typeFallback = picture ? picture->type : row.type;
  d.label = answerText(pending, "label", picture ? picture->label : row.label);
  d.type = answerText(pending, "type", typeFallback);
  d.drawSize = *size;
  d.shape = answerText(pending, "shape", PendingDraftsCodec::shapeFor(typeFallback));
  d.colorHex = answerText(pending, "colorHex", picture ? picture->colorHex : QStringLiteral("#00FF00"));
  bool ok = false;
  const double opacity = pending.value(QStringLiteral("opacity")).toDouble(&ok);
  // The answer's number wins, then the picture's opacity, then 0.3. With no number in the answer
  // and a picture at 0.5 the draft gets 0.5; a new picture gets 0.3.
  d.opacity = ok ? opacity : picture ? picture->opacity : 0.3;
  // Only a draft made from an existing picture carries an id. sendDraft needs it to change that
  // picture's region instead of uploading another picture.
  if (picture) d.editingId = answerText(pending, "editingId", picture->id);
  d.edited = true;
  return d;
}

QCoro::Task<> AiDetectorController::addPicture(LabelType label) {
  const auto alive = m_alive;
  const AppLocalizations& t = detectorTexts();
  if (!m_ports.chooseSource) co_return;
  const QString source = co_await m_ports.chooseSource();
  if (!*alive || source.isEmpty() || source == u"cancel") co_return;
  try {
    std::optional<QByteArray> bytes;
    if (source == u"camera") {
      if (m_ports.takePhoto) {
        std::optional<QByteArray> taken = co_await m_ports.takePhoto();
        bytes = taken;
      }
      if (!*alive) co_return;
      // A camera that gives nothing is reported, whereas a picker that gives nothing is taken as a
      // change of mind and ends silently. A source other than "camera" goes to the picker.
      if (!bytes || bytes->isEmpty()) {
        message(t.text(tx::aiDetectorCameraUnavailable));
        co_return;
      }
    } else {
      if (m_ports.pickImage) {
        std::optional<QByteArray> chosen = co_await m_ports.pickImage();
        bytes = chosen;
      }
      if (!*alive || !bytes) co_return;
    }
    PictureEditorRequest request;
    request.bytes = *bytes;
    request.shape = PendingDraftsCodec::shapeFor(label.type);
    request.color = QColor(0x4C, 0xAF, 0x50);
    request.label = label.label;
    request.type = label.type;
    const QVariantMap answer = co_await m_ports.openEditor(request);
    if (!*alive) co_return;
    const QVariant pending = answer.value(QStringLiteral("pending"));
    // An answer without a "pending" map holds no region to keep, so nothing is stored and no
    // message appears.
    if (pending.typeId() != QMetaType::QVariantMap) co_return;
    std::optional<PendingDraft> draft = draftFromAnswer(pending.toMap(), label, nullptr);
    if (!draft) throw std::runtime_error("editor answer without its size");
    insertDraft(keyFor(label), std::move(*draft));
    persistPendingDrafts();
    message(t.text(tx::aiDetectorSavedAsDraft));
  } catch (const std::exception&) {
    // The user is told in the page's own words; the error's detail has no place there.
    if (*alive) message(t.text(tx::aiDetectorAddPictureFailed));
  }
}

QCoro::Task<> AiDetectorController::editPicture(LabelType label, PictureItem picture) {
  const auto alive = m_alive;
  const AppLocalizations& t = detectorTexts();
  QByteArray bytes;
  // Inline data is preferred and spares a download; the URL is used only when there is none. With
  // neither, bytes stays empty and the edit ends before the editor opens.
  if (!picture.imageBase64.isEmpty()) {
    bytes = inlineImage(picture);
  } else if (!picture.imageUrl.isEmpty()) {
    try {
      const QUrl url(picture.imageUrl);
      const std::optional<QByteArray> fetched = co_await m_ports.fetchImage(url);
      if (fetched) bytes = *fetched;
    } catch (const std::exception&) {
      // An unreadable image ends the edit without a word.
      co_return;
    }
  }
  if (!*alive || bytes.isEmpty()) co_return;
  PictureEditorRequest request;
  request.bytes = bytes;
  request.points = picture.points;
  // Both dimensions must be present and above zero, otherwise the pair is replaced: a width of 640
  // with a height of 0 becomes 224 by 224, not 640 by 224.
  request.imageSize = picture.imageWidth && picture.imageHeight && *picture.imageWidth > 0 && *picture.imageHeight > 0
                          ? QSizeF(*picture.imageWidth, *picture.imageHeight)
                          : QSizeF(224, 224);
  request.shape = PendingDraftsCodec::shapeFor(picture.type);
  request.color = DetectorLabels::fromHex(picture.colorHex);
  request.opacity = picture.opacity;
  request.label = picture.label;
  request.type = picture.type;
  request.editingId = picture.id;
  const QVariantMap answer = co_await m_ports.openEditor(request);
  if (!*alive) co_return;
  try {
    // "updated" means the editor has already saved the region itself. The pictures are fetched
    // again and no draft is made, which would send the same change a second time.
    if (answer.value(QStringLiteral("updated")).toBool()) {
      co_await loadPicturesFor(label);
      if (*alive) message(t.text(tx::aiDetectorRegionUpdated));
      co_return;
    }
    const QVariant pending = answer.value(QStringLiteral("pending"));
    if (pending.typeId() != QMetaType::QVariantMap) co_return;
    std::optional<PendingDraft> draft = draftFromAnswer(pending.toMap(), label, &picture);
    if (!draft) co_return;
    insertDraft(keyFor(label), std::move(*draft));
    persistPendingDrafts();
    message(t.text(tx::aiDetectorSavedUpdateAsDraft));
  } catch (const std::exception&) {
    // Failures after the editor closed are dropped: the editor has answered.
    co_return;
  }
}

QCoro::Task<> AiDetectorController::deletePicture(LabelType label, QString pictureId) {
  const auto alive = m_alive;
  const AppLocalizations& t = detectorTexts();
  // Marked before the question is asked, so the picture shows as busy while the dialog is open.
  // The removal at the end is reached after a yes, a no and a failed request alike.
  m_deletingPictureIds.insert(pictureId);
  redraw();
  bool yes = false;
  // Without a confirm port the answer stays no, and the picture is kept.
  if (m_ports.confirm) {
    const QString title = t.text(tx::aiDetectorDeletePictureTitle);
    const QString body = t.text(tx::aiDetectorDeletePictureBody);
    const bool answer = co_await m_ports.confirm(title, body);
    yes = answer;
  }
  if (!*alive) co_return;
  if (yes) {
    try {
      const QString uid = co_await userId();
      if (!*alive) co_return;
      co_await PicturesService::deletePicture(uid, pictureId);
      if (!*alive) co_return;
      co_await loadPicturesFor(label);
      if (*alive) message(t.text(tx::aiDetectorDeleted));
    } catch (const std::exception&) {
      // The user is told in the page's own words; the error's detail has no place there.
    if (*alive) message(t.text(tx::aiDetectorDeleteFailed));
    }
  }
  if (!*alive) co_return;
  m_deletingPictureIds.remove(pictureId);
  redraw();
}

// ---------------------------------------------------------------- drafts

QList<PendingDraft>* AiDetectorController::rowDrafts(const QString& key) {
  // The pointer leads into m_pendingDrafts and holds only until that list changes. Code that waits
  // must look the row up again afterwards.
  for (Row& r : m_pendingDrafts)
    if (r.key == key) return &r.drafts;
  return nullptr;
}

// Serials let a coroutine name a draft across a wait, when positions may have shifted and pointers
// gone stale. A null result means the draft was removed or sent meanwhile.
PendingDraft* AiDetectorController::findDraft(const QString& key, quint64 serial) {
  if (QList<PendingDraft>* list = rowDrafts(key))
    for (PendingDraft& d : *list)
      if (d.serial == serial) return &d;
  return nullptr;
}

// Gives the draft its serial and puts it at the front of its row, newest first. The caller still
// has to call persistPendingDrafts; nothing is written here.
void AiDetectorController::insertDraft(const QString& key, PendingDraft draft) {
  draft.serial = ++m_nextSerial;
  QList<PendingDraft>* list = rowDrafts(key);
  if (!list) {
    m_pendingDrafts.append(Row{key, {}});
    // Taken after the append, since appending may move the rows in memory.
    list = &m_pendingDrafts.last().drafts;
  }
  list->prepend(std::move(draft));
  redraw();
}

bool AiDetectorController::takeDraft(const QString& key, quint64 serial) {
  QList<PendingDraft>* list = rowDrafts(key);
  if (!list) return false;
  for (qsizetype i = 0; i < list->size(); ++i) {
    if (list->at(i).serial == serial) {
      list->removeAt(i);
      return true;
    }
  }
  return false;
}

QList<PendingDraft> AiDetectorController::draftsFor(const LabelType& l) const {
  for (const Row& r : m_pendingDrafts)
    if (r.key == keyFor(l)) return r.drafts;
  return {};
}

bool AiDetectorController::hasAnyDrafts() const {
  return std::any_of(m_pendingDrafts.begin(), m_pendingDrafts.end(), [](const Row& r) { return !r.drafts.isEmpty(); });
}

bool AiDetectorController::uploadingLabel(const LabelType& l) const { return m_uploadingKeys.contains(keyFor(l)); }

// Covers the moment between and around single sends too: the two flags stay set for a whole batch,
// the per-draft mark covers a draft sent alone.
bool AiDetectorController::anySendRunning() const {
  if (m_uploadingAll || !m_uploadingKeys.isEmpty()) return true;
  for (const Row& r : m_pendingDrafts)
    for (const PendingDraft& d : r.drafts)
      if (d.uploading) return true;
  return false;
}

QCoro::Task<> AiDetectorController::loadPendingDrafts() {
  const QString text = TrainingPicturesStore::pendingText();
  if (text.isEmpty()) co_return;
  const StoredDrafts stored = PendingDraftsCodec::read(text.toUtf8());
  m_draftsReadable = stored.readable;
  if (!stored.readable) co_return;
  m_keptEntries = stored.kept;
  if (stored.drafts.isEmpty()) co_return;
  // While drafts are being sent or written, the page's own list is the newer one.
  const bool keepOwn = anySendRunning() || m_persisting;
  QList<Row> rows;
  for (PendingDraft d : stored.drafts) {
    const QString key = keyFor(LabelType{d.label, d.type});
    // Serials are handed out anew at each read. Drafts are grouped by key in the order first met:
    // stored as cup, plate, cup they become a cup row with two drafts and a plate row with one.
    d.serial = ++m_nextSerial;
    auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.key == key; });
    if (it == rows.end()) {
      rows.append(Row{key, {}});
      it = rows.end() - 1;
    }
    it->drafts.append(std::move(d));
  }
  // Replacing the rows during a send would also change the serials, and the key and serial pairs
  // held by sendRun would no longer find their drafts.
  if (!keepOwn) m_pendingDrafts = rows;
  // A draft whose label the loaded list lacks would have no row to appear in, so its label is
  // added. Keys that do not split into both a label and a type are passed over.
  for (const Row& r : m_pendingDrafts) {
    const LabelType info = DetectorLabels::labelInfoFromKey(r.key);
    if (!info.label.isEmpty() && !info.type.isEmpty() && !m_labels.contains(info)) m_labels.prepend(info);
  }
  syncTrainLabelSelections();
  redraw();
}

void AiDetectorController::persistPendingDrafts() {
  // A list that could not be read is never overwritten.
  if (!m_draftsReadable) return;
  // Only one writeDrafts runs at a time. Three calls during one pass set the same flag, and a
  // single further pass then carries all three changes.
  if (m_persisting) {
    m_persistAgain = true;
    return;
  }
  m_persisting = true;
  fireAndForget(writeDrafts(), QStringLiteral("aiDetector.persistDrafts"));
}

// Writes the whole list, along with the kept entries, until no change has come in during the last
// pass. Drafts from all rows are joined in row order.
QCoro::Task<> AiDetectorController::writeDrafts() {
  const auto alive = m_alive;
  do {
    // Cleared before the rows are copied. A change made while the encoding runs sets it again and
    // forces another pass; clearing it later would lose that change.
    m_persistAgain = false;
    QList<PendingDraft> all;
    for (const Row& r : m_pendingDrafts) all += r.drafts;
    const QList<OrderedJson> kept = m_keptEntries;
    // Base64 of megabytes of pictures stays off the UI thread.
    QFuture<QByteArray> encoding = QtConcurrent::run(&backgroundPool(), [all, kept] { return PendingDraftsCodec::write(all, kept); });
    const QByteArray text = co_await encoding;
    if (!*alive) co_return;
    TrainingPicturesStore::writePendingText(text);
  } while (m_persistAgain);
  // Reset before the signal, so a receiver that changes the drafts at once can start a new write.
  m_persisting = false;
  Q_EMIT draftsPersisted();
}

void AiDetectorController::removeDraft(const LabelType& l, quint64 serial) {
  if (!takeDraft(keyFor(l), serial)) return;
  redraw();
  persistPendingDrafts();
}

// Opens a stored draft in the editor again and changes it in place. The answer's label and type
// are not read, so the draft stays in the row its key belongs to.
QCoro::Task<> AiDetectorController::editDraft(LabelType label, quint64 serial) {
  const auto alive = m_alive;
  const QString key = keyFor(label);
  const PendingDraft* draft = findDraft(key, serial);
  if (!draft || !m_ports.openEditor) co_return;
  PictureEditorRequest request;
  request.bytes = draft->bytes;
  request.points = draft->points;
  request.imageSize = draft->drawSize;
  request.shape = draft->shape;
  request.color = DetectorLabels::fromHex(draft->colorHex);
  request.opacity = draft->opacity;
  request.label = draft->label;
  request.type = draft->type;
  request.editingId = draft->editingId;
  const QVariantMap answer = co_await m_ports.openEditor(request);
  if (!*alive) co_return;
  // Looked up again because the draft may have been deleted or sent while the editor was open; the
  // earlier pointer must not be used after the wait.
  PendingDraft* current = findDraft(key, serial);
  if (!current) co_return;
  if (answer.value(QStringLiteral("updated")).toBool()) {
    // The editor saved the region itself: the draft's older one must not follow.
    takeDraft(key, serial);
    redraw();
    persistPendingDrafts();
    co_await loadPicturesFor(label);
    co_return;
  }
  const QVariant pendingValue = answer.value(QStringLiteral("pending"));
  if (pendingValue.typeId() != QMetaType::QVariantMap) co_return;
  const QVariantMap pending = pendingValue.toMap();
  try {
    const std::optional<QSizeF> size = answerSize(pending);
    if (!size) co_return;
    // Read into a local first. If a point is malformed the exception leaves before the draft is
    // touched, so it cannot end up with a new size and an old outline.
    const QList<Point> points = answerPoints(pending.value(QStringLiteral("points")));
    current->points = points;
    current->drawSize = *size;
    current->shape = answerText(pending, "shape", current->shape);
    current->colorHex = answerText(pending, "colorHex", current->colorHex);
    bool ok = false;
    const double opacity = pending.value(QStringLiteral("opacity")).toDouble(&ok);
    if (ok) current->opacity = opacity;
    current->edited = true;
  } catch (const std::exception&) {
    // A malformed answer leaves the draft as it was.
    co_return;
  }
  redraw();
  persistPendingDrafts();
  message(detectorTexts().text(tx::aiDetectorDraftUpdated));
}

// Changes the region of an existing picture or uploads a new one. Exceptions pass through to
// sendRun, which then keeps the draft.
QCoro::Task<> AiDetectorController::sendDraft(QString uid, PendingDraft draft) {
  if (draft.isUpdate()) {
    co_await PicturesService::updateBoundingBox(uid, draft.editingId, draft.points, draft.colorHex, draft.shape, draft.type,
                                                draft.drawSize.height(), draft.drawSize.width(), draft.opacity);
  } else {
    QList<PendingUpload> one{draft.toUpload()};
    co_await PicturesService::upload(uid, one);
  }
}

// Sends the given drafts one after another and stops at the first failure. If the second of three
// fails, the first is gone from the list, and the second and third stay for a retry. Returns true
// when no send failed; a draft removed in the meantime is skipped and does not count as a failure.
// For new A, update B, new C, update D the order becomes B, D, A, C.
QCoro::Task<bool> AiDetectorController::sendRun(QList<std::pair<QString, quint64>> run) {
  const auto alive = m_alive;
  // Updates first, then new pictures, each kept in its order.
  std::stable_partition(run.begin(), run.end(), [this](const std::pair<QString, quint64>& r) {
    const PendingDraft* d = findDraft(r.first, r.second);
    return d && d->isUpdate();
  });
  for (const auto& [key, serial] : run)
    if (PendingDraft* d = findDraft(key, serial)) d->uploading = true;
  redraw();
  bool allSent = true;
  QSet<QString> touched;
  try {
    const QString uid = co_await userId();
    if (!*alive) co_return false;
    for (const auto& [key, serial] : run) {
      const PendingDraft* d = findDraft(key, serial);
      if (!d) continue;
      // Copied because the rows may change during the send, which would leave the pointer
      // dangling.
      const PendingDraft copy = *d;
      co_await sendDraft(uid, copy);
      if (!*alive) co_return false;
      // Gone from the list the moment it went through, so a retry never sends it twice.
      takeDraft(key, serial);
      touched.insert(key);
      persistPendingDrafts();
      redraw();
    }
  } catch (const std::exception& e) {
    allSent = false;
    if (*alive) message(detectorTexts().text(tx::aiDetectorUploadFailedDetail, detectorErrorText(e)));
  }
  if (!*alive) co_return false;
  // What remains here was not sent. Without clearing the mark, the upload methods would pass over
  // these drafts for good.
  for (const auto& [key, serial] : run)
    if (PendingDraft* d = findDraft(key, serial)) d->uploading = false;
  redraw();
  // Reloads each affected label once, after the run, even when a later send failed, so that the
  // pictures already accepted appear.
  for (const QString& key : touched) {
    const LabelType info = DetectorLabels::labelInfoFromKey(key);
    co_await loadPicturesFor(info);
    if (!*alive) co_return false;
  }
  co_return allSent;
}

// A draft that is already on its way is ignored, so a second tap does not send it again.
QCoro::Task<> AiDetectorController::uploadDraft(LabelType label, quint64 serial) {
  const auto alive = m_alive;
  const QString key = keyFor(label);
  const PendingDraft* d = findDraft(key, serial);
  if (!d || d->uploading) co_return;
  // Read before the send, because a successful draft is removed and could not be asked afterwards.
  // Failures need no message here: sendRun has shown one.
  const bool update = d->isUpdate();
  QList<std::pair<QString, quint64>> run{{key, serial}};
  const bool ok = co_await sendRun(run);
  if (*alive && ok) message(update ? detectorTexts().text(tx::aiDetectorUpdated) : detectorTexts().text(tx::aiDetectorUploaded));
}

// Collects serials rather than drafts, since sendRun looks each one up just before sending. Drafts
// already in another run are left out, and with none left the method ends without marking the
// label as busy.
QCoro::Task<> AiDetectorController::uploadAllPendingForLabel(LabelType label) {
  const auto alive = m_alive;
  const QString key = keyFor(label);
  QList<std::pair<QString, quint64>> run;
  if (const QList<PendingDraft>* list = rowDrafts(key))
    for (const PendingDraft& d : *list)
      if (!d.uploading) run.append({key, d.serial});
  if (run.isEmpty()) co_return;
  m_uploadingKeys.insert(key);
  const bool ok = co_await sendRun(run);
  if (!*alive) co_return;
  if (ok) message(detectorTexts().text(tx::aiDetectorUploadedAllPending));
  m_uploadingKeys.remove(key);
  redraw();
}

// Sends the drafts of all rows as a single run, so a failure in one label also stops the labels
// after it.
QCoro::Task<> AiDetectorController::uploadAllPendingForAll() {
  const auto alive = m_alive;
  QList<std::pair<QString, quint64>> run;
  for (const Row& r : m_pendingDrafts)
    for (const PendingDraft& d : r.drafts)
      if (!d.uploading) run.append({r.key, d.serial});
  if (run.isEmpty()) co_return;
  m_uploadingAll = true;
  const bool ok = co_await sendRun(run);
  if (!*alive) co_return;
  if (ok) message(detectorTexts().text(tx::aiDetectorUploadedAllPending));
  m_uploadingAll = false;
  redraw();
}

// ---------------------------------------------------------------- training

void AiDetectorController::syncTrainLabelSelections() {
  // Drops ticks whose label is gone and ticks the first label if none remain. With cup and plate
  // ticked and the list now plate and bowl, plate stays; if only bowl is left, bowl is ticked.
  QSet<QString> keys;
  for (const LabelType& l : m_labels) keys.insert(keyFor(l));
  m_trainLabelSelections.removeIf([&](const QString& k) { return !keys.contains(k); });
  if (m_trainLabelSelections.isEmpty() && !m_labels.isEmpty()) m_trainLabelSelections.append(keyFor(m_labels.first()));
}

// The last tick may be removed as well; submitTraining checks for an empty selection.
void AiDetectorController::toggleTrainLabel(const QString& key) {
  if (!m_trainLabelSelections.removeOne(key)) m_trainLabelSelections.append(key);
  redraw();
}

void AiDetectorController::selectModel(std::optional<QString> id) {
  m_selectedModelId = std::move(id);
  redraw();
}

// Points into m_models and is valid until loadModels replaces that list. Null means that no id is
// chosen or that the chosen id is not in the loaded catalog.
const AiModelOption* AiDetectorController::selectedModel() const {
  if (!m_selectedModelId) return nullptr;
  for (const AiModelOption& m : m_models)
    if (m.modelId == *m_selectedModelId) return &m;
  return nullptr;
}

QCoro::Task<> AiDetectorController::loadModels() {
  const auto alive = m_alive;
  const quint64 seq = ++m_modelsSeq;
  m_loadingModels = true;
  m_modelsError.reset();
  redraw();
  QList<AiModelOption> models;
  bool failed = false;
  try {
    const QJsonObject catalog = co_await AiTrainingApi::catalog();
    models = AiModelOption::listFromData(catalog);
  } catch (const std::exception&) {
    // Shown as the tab's banner.
    failed = true;
  }
  if (!*alive || seq != m_modelsSeq) co_return;
  if (failed) {
    m_models.clear();
    m_modelsError = detectorTexts().text(tx::aiDetectorFailedLoadModels);
  } else {
    m_models = models;
    // A choice still in the new catalog is kept, otherwise the first model is taken. A failed load
    // leaves the chosen id alone, so a later successful one can pick it up again.
    if (!selectedModel()) m_selectedModelId = m_models.isEmpty() ? std::nullopt : std::optional(m_models.first().modelId);
  }
  m_loadingModels = false;
  redraw();
}

OrderedJson AiDetectorController::trainingBody(const AiModelOption& model, const QStringList& tickedKeys,
                                               const QString& location, const QString& notes) {
  OrderedJson labels = OrderedJson::array();
  OrderedJson selections = OrderedJson::array();
  QStringList seen;
  for (const QString& key : tickedKeys) {
    const LabelType info = DetectorLabels::labelInfoFromKey(key);
    OrderedJson pair = OrderedJson::object();
    pair["label"] = info.label.toStdString();
    pair["type"] = info.type.toStdString();
    selections.push_back(std::move(pair));
    // Labels are listed once by name, while the selections keep every pair. Ticks on cup/face and
    // cup/box give the labels ["cup"] but two selections.
    if (info.label.isEmpty() || seen.contains(info.label)) continue;
    seen.append(info.label);
    labels.push_back(info.label.toStdString());
  }
  OrderedJson body = OrderedJson::object();
  body["modelId"] = model.modelId.toStdString();
  body["labels"] = std::move(labels);
  body["trainLocation"] = location.toStdString();
  const QString trimmed = notes.trimmed();
  // Notes of nothing but spaces are sent as null, not as an empty string.
  body["notes"] = trimmed.isEmpty() ? OrderedJson(nullptr) : OrderedJson(trimmed.toStdString());
  body["clientApp"] = "tavoli-mobile";
  OrderedJson metadata = OrderedJson::object();
  // dump() turns the pairs into JSON text, so this metadata entry is a string and not a nested
  // array.
  metadata["labelSelections"] = selections.dump();
  metadata["modelName"] = model.modelName.toStdString();
  metadata["modelVersion"] = model.modelVersion.toStdString();
  metadata["ui"] = "tavoli-mobile";
  body["metadata"] = std::move(metadata);
  return body;
}

// Checks the choices first, each with its own message, and only then marks the page as submitting.
// Success and failure both run on to the end, where the mark is cleared.
QCoro::Task<> AiDetectorController::submitTraining() {
  const auto alive = m_alive;
  const AppLocalizations& t = detectorTexts();
  if (!m_selectedModelId || m_selectedModelId->isEmpty()) {
    message(t.text(tx::aiDetectorSelectModelFirst));
    co_return;
  }
  if (m_trainLabelSelections.isEmpty()) {
    message(t.text(tx::aiDetectorSelectOneLabel));
    co_return;
  }
  // An id can be set while its model is missing, for instance after a failed catalog load, so this
  // differs from having chosen nothing.
  const AiModelOption* chosen = selectedModel();
  if (!chosen) {
    message(t.text(tx::aiDetectorModelUnavailable));
    co_return;
  }
  // Copied because a catalog reload during the wait would invalidate the pointer.
  const AiModelOption model = *chosen;
  m_submittingTraining = true;
  m_trainingMessage.reset();
  redraw();
  try {
    const QString uid = co_await userId();
    if (!*alive) co_return;
    // Thrown so that a missing user takes the same path as a failed request: the catch below sets
    // the warning and the flow reaches the cleanup.
    if (uid.isEmpty()) throw std::runtime_error("Missing user information");
    const QJsonObject data =
        co_await AiTrainingApi::startRun(uid, trainingBody(model, m_trainLabelSelections, m_trainLocation, m_trainNotes));
    if (!*alive) co_return;
    // The run id is optional. Without one the training still counts as started, and the text
    // simply leaves the id out.
    const std::optional<QString> runId = AiModelText::nullableString(JsonRead::field(data, u"runId"));
    m_trainingMessage = runId ? t.text(tx::aiDetectorTrainingStartedRun, *runId) : t.text(tx::aiDetectorTrainingStarted);
    m_trainingMessageIsWarning = false;
    message(t.text(tx::aiDetectorTrainingSubmitted));
  } catch (const std::exception& e) {
    if (!*alive) co_return;
    // The detail stays in the page's training message, while the passing message gets a short
    // text.
    m_trainingMessage = t.text(tx::aiDetectorTrainingFailedDetail, detectorErrorText(e));
    m_trainingMessageIsWarning = true;
    message(t.text(tx::aiDetectorTrainingFailed));
  }
  if (!*alive) co_return;
  m_submittingTraining = false;
  redraw();
}
