/*
 * Holds the state behind the detail page of one AI model: which cameras it is assigned to, the
 * assignment form, and a detector run. The start method launches independent loads; the camera
 * load goes on to fetch assignments, which feed the hub counts and prefill the form once. Saving
 * writes one record per ticked camera and then reads the assignments back, while a run turns the
 * ticked cameras and labels into a request for a runner. Coroutines check a QPointer after
 * waiting, and most changes reach the page through the changed signal.
 */
#include "features/cameras/presentation/controller/ai_model_detail_state.h"

#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"
#include "core/services/cameras/cameras_service.h"
#include "core/services/cameras/local_ai_model_runner.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/number_text.h"
#include "features/cameras/presentation/controller/local_cameras.h"
#include "l10n/keys/cameras.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace {

const AppLocalizations& detailTexts() { return AppLocalizationScope::instance().current(); }

// The full list feeds the hub counts, since other models take up room on a hub too; the narrowed
// one feeds the form and decides between update and create.
struct DetailAssignmentsOf {
  QString id;
  QList<CameraAiModelAssignmentDto> all;
  QList<CameraAiModelAssignmentDto> mine;
};

// One camera's assignments; a failed fetch counts as none.
QCoro::Task<DetailAssignmentsOf> detailAssignmentsOf(QString userId, QString cameraId, QString modelId) {
  DetailAssignmentsOf out{cameraId, {}, {}};
  try {
    out.all = co_await CameraAiModelAssignmentsService::list(userId, cameraId);
    for (const CameraAiModelAssignmentDto& a : std::as_const(out.all))
      if (a.modelId == modelId) out.mine.append(a);
  } catch (...) {
    // A camera whose assignments cannot be read shows none, and the others still load.
    out.all.clear();
    out.mine.clear();
  }
  co_return out;
}

// Tells a service that answered "not saved" (ok false) from a call that threw (error set).
struct DetailSaveOutcome {
  bool ok = true;
  std::optional<QString> error;
};

// An existing assignment is updated, otherwise one is created. Exceptions are turned into the
// outcome, so one camera's failure does not keep the others from being awaited.
QCoro::Task<DetailSaveOutcome> detailSaveOne(std::optional<QString> assignmentId, QString target, QString userId,
                                             CameraAiModelAssignmentValues values) {
  DetailSaveOutcome out;
  try {
    if (assignmentId) {
      out.ok = co_await CameraAiModelAssignmentsService::update(*assignmentId, target, userId, values);
    } else {
      (void)co_await CameraAiModelAssignmentsService::create(target, userId, values);
    }
  } catch (...) {
    out.error = GuardedZone::describe(std::current_exception());
  }
  co_return out;
}

// Both members empty means that the call worked but this model is not assigned to the camera.
struct DetailDetailsOf {
  std::optional<CameraAiModelAssignmentDetailsDto> match;
  std::optional<QString> error;
};

QCoro::Task<DetailDetailsOf> detailDetailsOf(QString userId, QString key, QString modelId) {
  DetailDetailsOf out;
  try {
    const QList<CameraAiModelAssignmentDetailsDto> all = co_await CameraAiModelAssignmentsService::details(userId, key);
    for (const CameraAiModelAssignmentDetailsDto& d : all) {
      // An entry without a model never matches.
      if (d.model && d.model->id == modelId) {
        out.match = d;
        break;
      }
    }
  } catch (...) {
    out.error = GuardedZone::describe(std::current_exception());
  }
  co_return out;
}

// A failure of the run with the text the page shows.
struct DetailRunFailure {
  QString text;
};
// The page went away before the runner started: the run just stops.
struct DetailRunAbandoned {};

}  // namespace

// Keeps a pointer to the caller's set of unavailable ids, not a copy: the set must outlive this
// object, and later changes to it take effect here.
AiModelDetailState::AiModelDetailState(AiModelDto model, const QSet<QString>& unavailableCameraIds,
                                       AiModelDetailPorts ports, QObject* parent)
    : QObject(parent), m_model(std::move(model)), m_unavailable(&unavailableCameraIds), m_ports(std::move(ports)) {
  if (!m_ports.makeRunner) m_ports.makeRunner = localDetectorRunnerFactory();
}

// Stops a run that the page leaves behind; the run's coroutine holds its own reference to the
// runner, so the runner itself is not destroyed under it.
AiModelDetailState::~AiModelDetailState() { cancelActiveRunner(); }

// The loads may finish in any order, so none of them may count on another's result.
void AiModelDetailState::start() {
  fireAndForget(loadCameras(), QStringLiteral("cameras.detail.cameras"));
  fireAndForget(loadHubs(), QStringLiteral("cameras.detail.hubs"));
  fireAndForget(loadConnections(), QStringLiteral("cameras.detail.connections"));
  fireAndForget(loadLabels(), QStringLiteral("cameras.detail.labels"));
}

QCoro::Task<QString> AiModelDetailState::userId() {
  const AuthSession session = co_await AuthStorage::read();
  co_return session.userId.value_or(QString());
}

// A local camera is never treated as unavailable, even if its id is in the set.
bool AiModelDetailState::isUnavailable(const CameraItem& camera) const {
  return !camera.isLocal() && m_unavailable->contains(camera.id);
}

QCoro::Task<> AiModelDetailState::loadCameras() {
  QPointer<AiModelDetailState> self(this);
  m_loadingCameras = true;
  emit changed();
  // Tells success from failure after the try block, so that the assignments are fetched only for a
  // list that was really read.
  bool loaded = false;
  try {
    const QString uid = co_await userId();
    if (!self) co_return;
    const QList<CameraItem> listed = co_await CamerasService::list(uid);
    if (!self) co_return;
    QList<CameraItem> local;
    QList<CameraItem> others;
    for (const CameraItem& c : listed) (c.isLocal() ? local : others).append(c);
    QList<CaptureDevice> devices;
    // A separate try, so that trouble with the webcams does not throw away the cameras the server
    // listed.
    try {
      if (m_ports.listWebcams) devices = m_ports.listWebcams();
    } catch (...) {
      // Webcams that cannot be listed count as none, as on a computer without any.
      devices.clear();
    }
    const QList<CameraItem> attached =
        LocalCameras::filterSavedLocalCameras(local, LocalCameras::detectedFrom(devices));
    // Both lists change together with no wait between them, so the page does not see a new one
    // beside an old one.
    m_serverCameras = std::move(others);
    m_attachedLocalCameras = attached;
    m_loadingCameras = false;
    loaded = true;
    emit changed();
  } catch (...) {
    // The lists keep what they held.
  }
  if (!self) co_return;
  if (!loaded) {
    m_loadingCameras = false;
    emit changed();
    co_return;
  }
  co_await refreshAssignments();
}

QCoro::Task<> AiModelDetailState::loadHubs() {
  QPointer<AiModelDetailState> self(this);
  try {
    const QString uid = co_await userId();
    if (!self || uid.isEmpty()) co_return;
    const QList<HubDevice> hubs = co_await HubDevicesService::list();
    if (!self) co_return;
    m_hubs = hubs;
    // Counted here and again in refreshAssignments, because hubs and assignments may arrive in
    // either order.
    computeHubCounts();
    emit changed();
  } catch (...) {
    // Hubs that cannot be read leave the cloud and this computer as the places to run.
  }
}

QCoro::Task<> AiModelDetailState::loadConnections() {
  QPointer<AiModelDetailState> self(this);
  m_loadingConnections = true;
  m_connectionsError.reset();
  emit changed();
  const QString uid = co_await userId();
  if (!self) co_return;
  if (uid.isEmpty()) {
    // Without a user the list is not requested, and the page gets this text in place of the
    // people.
    m_connectionsError = detailTexts().text(tx::camerasMissingUser);
  } else {
    try {
      const QList<ConnectionListItem> people = co_await ConnectionsApi::list(QStringLiteral("connected"));
      if (!self) co_return;
      m_connectedPeople = people;
    } catch (...) {
      if (!self) co_return;
      m_connectionsError = detailTexts().text(tx::camerasFailedLoadConnectedPeople);
    }
  }
  m_loadingConnections = false;
  emit changed();
}

QCoro::Task<> AiModelDetailState::loadLabels() {
  QPointer<AiModelDetailState> self(this);
  try {
    const QString uid = co_await userId();
    if (!self || uid.isEmpty()) co_return;
    const QList<LabelType> labels = co_await PicturesService::getLabelsTypes(uid);
    if (!self) co_return;
    // Saving depends on this list too: composeLabelPayload sends only labels found in it.
    m_labels = labels;
    emit changed();
  } catch (...) {
    // The chips stay as they were.
  }
}

// Asks for the assignments of every known camera and replaces the maps only when all answers are
// in.
QCoro::Task<> AiModelDetailState::refreshAssignments() {
  QPointer<AiModelDetailState> self(this);
  const QString uid = co_await userId();
  if (!self || uid.isEmpty()) co_return;
  QStringList ids;
  for (const CameraItem& c : allCameras()) {
    const QString id = LocalCameras::normalizeCameraId(c);
    // Two cameras with the same normalized id are asked about once.
    if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
  }
  if (ids.isEmpty()) {
    m_assignments.clear();
    m_assignmentOrder.clear();
    emit changed();
    co_return;
  }
  std::vector<QCoro::Task<DetailAssignmentsOf>> asks;
  asks.reserve(ids.size());
  // A QCoro task starts running when it is created, so the requests overlap; the loop below only
  // collects them.
  for (const QString& id : std::as_const(ids)) asks.push_back(detailAssignmentsOf(uid, id, m_model.id));
  QList<DetailAssignmentsOf> results;
  // Results keep the order of the ids, whichever answer comes first. The tasks catch their own
  // exceptions, so this loop goes through to the last one.
  for (auto& ask : asks) results.append(co_await ask);
  if (!self) co_return;
  m_assignments.clear();
  m_allAssignments.clear();
  m_assignmentOrder.clear();
  for (const DetailAssignmentsOf& r : std::as_const(results)) {
    m_assignmentOrder.append(r.id);
    m_assignments.insert(r.id, r.mine);
    m_allAssignments.insert(r.id, r.all);
  }
  computeHubCounts();
  prefillAssignmentForm();
  emit changed();
}

// Counts assignments per hub over the cameras and all their models. An execution mode of
// "hub:ab12" adds one to "ab12"; "local", "cloud" and a bare "hub:" add nothing.
void AiModelDetailState::computeHubCounts() {
  if (m_hubs.isEmpty()) return;
  QHash<QString, int> counts;
  for (const QList<CameraAiModelAssignmentDto>& list : std::as_const(m_allAssignments)) {
    for (const CameraAiModelAssignmentDto& a : list) {
      if (!a.executionMode.startsWith(u"hub:")) continue;
      const QString hub = a.executionMode.mid(4);
      if (!hub.isEmpty()) ++counts[hub];
    }
  }
  m_hubCounts = counts;
}

// Runs its course once, so that a later refresh does not overwrite what the user has changed; a
// successful save clears the flag to fill the form anew.
void AiModelDetailState::prefillAssignmentForm() {
  if (m_prefilled || m_assignments.isEmpty()) return;
  QSet<QString> cameras;
  QSet<QString> labels;
  QSet<QString> recipients;
  bool push = false, email = false, sms = false;
  std::optional<QString> mode;
  std::optional<int> cooldown;
  // Follows the camera order, which decides whose execution mode and cooldown come first.
  for (const QString& key : std::as_const(m_assignmentOrder)) {
    const QList<CameraAiModelAssignmentDto>& list = m_assignments[key];
    if (list.isEmpty()) continue;
    const std::optional<CameraItem> camera = cameraByNormalizedId(key);
    // The ticks use the camera's own id, while the maps are keyed by the normalized one.
    const QString id = camera ? camera->id : key;
    if (!id.isEmpty()) cameras.insert(id);
    for (const CameraAiModelAssignmentDto& a : list) {
      // Mode and cooldown come from the first record that has them; channels, recipients and
      // labels are united. With push and 30 seconds on one camera and email and 60 on the next,
      // the form shows push, email and 30.
      if (!mode) mode = a.executionMode;
      push = push || a.notificationChannels.push;
      email = email || a.notificationChannels.email;
      sms = sms || a.notificationChannels.sms;
      for (const QString& r : a.notificationRecipients) recipients.insert(r);
      labels.unite(labelKeySetFromLabels(a.labels));
      if (!cooldown && a.notificationCooldownSeconds > 0) cooldown = a.notificationCooldownSeconds;
    }
  }
  // With no assignment found the form keeps its values, and the flag stays unset so that a later
  // refresh can still fill it.
  if (cameras.isEmpty()) return;
  m_selectedCameraIds = cameras;
  m_selectedLabelKeys = labels;
  m_selectedRecipientIds = recipients;
  m_notifyPush = push;
  m_notifyEmail = email;
  m_notifySms = sms;
  if (mode) m_executionMode = *mode;
  m_cooldownSeconds = cooldown.value_or(kDefaultCooldown);
  m_cooldownText = QString::number(m_cooldownSeconds);
  m_prefilled = true;
}

// The first record counts when a camera has several for this model. No value makes saveAssignment
// create one.
std::optional<QString> AiModelDetailState::assignmentIdForCamera(const QString& normalizedId) const {
  const auto it = m_assignments.constFind(normalizedId);
  if (it == m_assignments.constEnd() || it->isEmpty()) return std::nullopt;
  return it->first().id;
}

std::optional<CameraItem> AiModelDetailState::cameraByNormalizedId(const QString& key) const {
  for (const CameraItem& c : allCameras())
    if (LocalCameras::normalizeCameraId(c) == key) return c;
  return std::nullopt;
}

bool AiModelDetailState::hasLocalSelection() const {
  for (const CameraItem& c : allCameras())
    if (c.isLocal() && m_selectedCameraIds.contains(c.id)) return true;
  return false;
}

// A ticked local camera leaves only "local" enabled. Hub entries show how many assignments the hub
// holds, out of the limit.
QList<AiModelDetailState::ModeItem> AiModelDetailState::executionModeItems() const {
  const AppLocalizations& t = detailTexts();
  const bool local = hasLocalSelection();
  QList<ModeItem> items;
  items.append({QStringLiteral("local"), t.text(tx::camerasTabLocal), true});
  items.append({QStringLiteral("cloud"), local ? t.text(tx::camerasExecCloudDisabledLocal) : t.text(tx::camerasExecCloud), !local});
  for (const HubDevice& hub : m_hubs) {
    const QString value = QStringLiteral("hub:") + hub.deviceId;
    const int n = m_hubCounts.value(hub.deviceId, 0);
    // The hub already chosen stays open to choice when it has reached the limit; another hub with
    // the same count is shown as full.
    const bool full = n >= kHubLimit && m_executionMode != value;
    const QString name = hub.deviceName.isEmpty() ? hub.deviceId : hub.deviceName;
    items.append({value, full ? t.text(tx::camerasHubLimitReached, name, QString::number(kHubLimit))
                              : t.text(tx::camerasHubCount, name, QString::number(n), QString::number(kHubLimit)),
                  !local && !full});
  }
  return items;
}

void AiModelDetailState::setCameraTicked(const QString& cameraId, bool ticked) {
  std::optional<CameraItem> camera;
  for (const CameraItem& c : allCameras())
    if (c.id == cameraId) camera = c;
  // Refuses both ticking and unticking for an unavailable camera.
  if (camera && isUnavailable(*camera)) return;
  if (ticked) {
    m_selectedCameraIds.insert(cameraId);
    // The cloud cannot run a local camera, so ticking one moves the mode to "local". Unticking it
    // does not bring "cloud" back.
    if (camera && camera->isLocal() && m_executionMode == u"cloud") m_executionMode = QStringLiteral("local");
  } else {
    m_selectedCameraIds.remove(cameraId);
  }
  emit changed();
}

void AiModelDetailState::toggleLabel(const LabelType& label) {
  const QString key = labelKey(label);
  if (m_selectedLabelKeys.contains(key)) m_selectedLabelKeys.remove(key);
  else m_selectedLabelKeys.insert(key);
  emit changed();
}

void AiModelDetailState::setRecipient(const QString& userId, bool selected) {
  if (selected) m_selectedRecipientIds.insert(userId);
  else m_selectedRecipientIds.remove(userId);
  emit changed();
}

void AiModelDetailState::setNotifyPush(bool on) {
  m_notifyPush = on;
  emit changed();
}
void AiModelDetailState::setNotifyEmail(bool on) {
  m_notifyEmail = on;
  emit changed();
}
void AiModelDetailState::setNotifySms(bool on) {
  m_notifySms = on;
  emit changed();
}

// Applies the rule of executionModeItems again, so a disabled entry has no effect even if it is
// passed in.
void AiModelDetailState::chooseExecutionMode(const QString& value) {
  if (value != u"local" && hasLocalSelection()) return;
  m_executionMode = value;
  emit changed();
}

// Type first: the label "Ann" of type "face" gives "face::Ann". Selection, prefill and run all
// compare this form.
QString AiModelDetailState::labelKey(const LabelType& label) { return label.type + QStringLiteral("::") + label.label; }

// Uses the label and type when both are there, otherwise takes the labelId apart.
LabelType AiModelDetailState::labelTypeFromAssignment(const CameraAiModelAssignmentLabel& label) {
  if (!label.label.isEmpty() && !label.type.isEmpty()) return LabelType{label.label, label.type};
  if (!label.labelId.isEmpty()) {
    // Only the first "::" separates type from label: "face::A::B" gives type "face" and label
    // "A::B", and "face" alone gives the label "Unnamed". A non-empty text splits into at least
    // one piece, so takeFirst has something to take.
    QStringList pieces = label.labelId.split(QStringLiteral("::"));
    const QString type = pieces.takeFirst();
    return LabelType{pieces.isEmpty() ? QStringLiteral("Unnamed") : pieces.join(QStringLiteral("::")), type};
  }
  return LabelType{QStringLiteral("Unnamed"), QStringLiteral("unknown")};
}

QSet<QString> AiModelDetailState::labelKeySetFromLabels(const QList<CameraAiModelAssignmentLabel>& labels) {
  QSet<QString> keys;
  for (const CameraAiModelAssignmentLabel& l : labels) keys.insert(labelKey(labelTypeFromAssignment(l)));
  return keys;
}

QString AiModelDetailState::labelDisplay(const LabelType& label) {
  return detailTexts().text(tx::camerasLabelType, label.label.isEmpty() ? QStringLiteral("Unnamed") : label.label,
                                        label.type.isEmpty() ? QStringLiteral("unknown") : label.type.toLower());
}

// Builds the same key as labelKey when it can. The fallback labelId may be empty, and
// runDetectorNow skips such a key.
QString AiModelDetailState::labelKeyFromDetail(const CameraAiModelLabelDetailDto& label) {
  if (!label.type.isEmpty() && !label.label.isEmpty()) return label.type + QStringLiteral("::") + label.label;
  return label.labelId;
}

// Walks the loaded labels rather than the ticked keys, so a ticked key without a loaded label is
// not sent, and the order is that of the list.
QList<CameraAiModelAssignmentLabel> AiModelDetailState::composeLabelPayload() const {
  QList<CameraAiModelAssignmentLabel> out;
  for (const LabelType& l : m_labels) {
    const QString key = labelKey(l);
    if (m_selectedLabelKeys.contains(key)) out.append(CameraAiModelAssignmentLabel{l.label, l.type, key});
  }
  return out;
}

int AiModelDetailState::cooldownFromText(const QString& text) {
  // Seconds as the user writes numbers in the app's language.
  const std::optional<qint64> parsed =
      NumberText::read(AppLocalizationScope::instance().current().localeName(), text).wholeValue();
  // Text that is no whole number, or one above 31,536,000, gives the default; the upper bound also
  // keeps the cast to int in range.
  const int value = parsed && *parsed <= 86'400 * 365 ? int(*parsed) : kDefaultCooldown;
  // Small and negative numbers are raised to the minimum instead of being refused.
  return value < kMinCooldown ? kMinCooldown : value;
}

// Checks user, labels, cameras and hub room in that order, then writes one record per ticked
// camera. The first check that fails shows its message and nothing is sent.
QCoro::Task<> AiModelDetailState::saveAssignment() {
  if (m_saving) co_return;
  QPointer<AiModelDetailState> self(this);
  const AppLocalizations& t = detailTexts();
  // Taken before the first await, so a second press meanwhile sends nothing;
  // given back by every check that stops the save.
  m_saving = true;
  emit changed();
  // Touches this object directly, so it may be called only after self has been checked, with no
  // wait in between.
  const auto stop = [this](const QString& message) {
    MessageService::show(message);
    m_saving = false;
    emit changed();
  };
  const QString uid = co_await userId();
  if (!self) co_return;
  if (uid.isEmpty()) {
    stop(t.text(tx::camerasMissingUserInfo));
    co_return;
  }
  const QList<CameraAiModelAssignmentLabel> labels = composeLabelPayload();
  if (labels.isEmpty()) {
    stop(t.text(tx::camerasSelectLabelAtLeastOne));
    co_return;
  }
  QList<CameraItem> cameras;
  for (const CameraItem& c : allCameras())
    if (m_selectedCameraIds.contains(c.id)) cameras.append(c);
  if (cameras.isEmpty()) {
    stop(t.text(tx::camerasSelectCameraAtLeastOne));
    co_return;
  }
  QStringList targets;
  bool anyLocal = false;
  for (const CameraItem& c : std::as_const(cameras)) {
    // The normalized id is the key of m_assignments, which lets assignmentIdForCamera find the
    // record to update.
    targets.append(LocalCameras::normalizeCameraId(c));
    anyLocal = anyLocal || c.isLocal();
  }
  if (m_executionMode == u"cloud" && anyLocal) {
    stop(t.text(tx::camerasCloudNotSupportedLocal));
    co_return;
  }
  if (m_executionMode.startsWith(u"hub:")) {
    const int n = m_hubCounts.value(m_executionMode.mid(4), 0);
    int k = 0;
    for (const QString& target : std::as_const(targets))
      if (!assignmentIdForCamera(target)) ++k;
    // Only targets without a record for this model count as new: with three targets, one of them
    // already assigned, k is 2 and the hub needs room for two more.
    if (n + k > kHubLimit) {
      stop(t.text(tx::camerasHubCapacityReached, QString::number(kHubLimit)));
      co_return;
    }
  }
  // The text is turned into a number only now, so the user can type freely until saving.
  m_cooldownSeconds = cooldownFromText(m_cooldownText);
  CameraAiModelAssignmentValues values;
  values.modelId = m_model.id;
  values.modelName = m_model.modelName;
  if (m_model.version && !m_model.version->isEmpty()) values.modelVersion = m_model.version;
  values.executionMode = m_executionMode;
  values.labels = labels;
  values.notificationChannels = CameraAiModelNotificationChannels{m_notifyPush, m_notifyEmail, m_notifySms};
  QStringList recipients(m_selectedRecipientIds.cbegin(), m_selectedRecipientIds.cend());
  // A set has no fixed order; sorting sends the same selection as the same list.
  recipients.sort();
  values.notificationRecipients = recipients;
  values.notificationCooldownSeconds = m_cooldownSeconds;

  std::vector<QCoro::Task<DetailSaveOutcome>> saves;
  saves.reserve(targets.size());
  for (const QString& target : std::as_const(targets))
    saves.push_back(detailSaveOne(assignmentIdForCamera(target), target, uid, values));
  std::optional<QString> failure;
  // Awaits every save even after a failure, and reports the first one in camera order. Cameras
  // that were saved stay saved.
  for (auto& save : saves) {
    const DetailSaveOutcome outcome = co_await save;
    if (outcome.error && !failure) failure = outcome.error;
    else if (!outcome.ok && !failure) failure = t.text(tx::camerasUpdateReportedFailure);
  }
  if (!self) co_return;
  if (failure) {
    MessageService::show(t.text(tx::camerasSaveAssignmentFailed, *failure));
  } else {
    MessageService::show(t.text(tx::camerasAssignmentsUpdated));
    // Lets the refresh fill the form from the records just written. After a failure the user's
    // input stays as it is.
    m_prefilled = false;
    co_await refreshAssignments();
    if (!self) co_return;
  }
  m_saving = false;
  emit changed();
}

// Names each local camera by its index, else its device id, else its label, the last two trimmed.
// Index 0 gives "0"; a camera with none of these is left out, and so is a repeated source.
QStringList AiModelDetailState::localCameraSources(const QList<CameraItem>& cameras) {
  QStringList out;
  for (const CameraItem& c : cameras) {
    if (!c.isLocal()) continue;
    QString source;
    if (c.localIndex) source = QString::number(*c.localIndex);
    else if (!c.localDeviceId.value_or(QString()).trimmed().isEmpty()) source = c.localDeviceId->trimmed();
    else if (!c.localLabel.value_or(QString()).trimmed().isEmpty()) source = c.localLabel->trimmed();
    if (!source.isEmpty() && !out.contains(source)) out.append(source);
  }
  return out;
}

// Tries the record's own stream address, then the local device, then an address from the service.
// An empty result means no source, and the caller leaves it out.
QCoro::Task<QString> AiModelDetailState::resolveCameraSource(std::optional<CameraAiModelAssignmentDetailsDto> details,
                                                             std::optional<CameraItem> camera, QString userId) {
  // The record's stream address is the owner's own (often one on the
  // owner's network): used as given only when the camera is this user's.
  if (details && !userId.isEmpty() && details->camera.userId.trimmed() == userId) {
    const QString url = details->camera.streamUrl.trimmed();
    if (!url.isEmpty()) co_return url;
  }
  if (!camera) co_return QString();
  if (camera->isLocal()) {
    const QString device = camera->localDeviceId.value_or(QString()).trimmed();
    if (!device.isEmpty()) co_return device;
    const QString label = camera->localLabel.value_or(QString()).trimmed();
    if (!label.isEmpty()) co_return label;
    // A local camera with neither device id nor label falls back to "0" instead of an empty
    // source.
    co_return QStringLiteral("0");
  }
  if (userId.isEmpty()) co_return QString();
  try {
    const QString url = co_await CamerasService::streamUrl(userId, camera->id);
    co_return url;
  } catch (...) {
    // A failed lookup counts as no source, so the other cameras can still run.
    co_return QString();
  }
}

void AiModelDetailState::handleDetectorStatus(const QString& status) {
  m_detectorStatus = status;
  emit changed();
}

// Each chunk goes out through outputAppended; changed follows only for the first one, when the
// output area has to appear, which spares the page a full update per chunk.
void AiModelDetailState::appendDetectorOutput(const QString& chunk) {
  m_detectorOutput += chunk;
  const bool shown = m_showDetectorOutput;
  m_showDetectorOutput = true;
  emit outputAppended(chunk);
  if (!shown) emit changed();
}

// Only asks the runner to stop. The run still counts as running until its run() returns and
// runDetectorNow clears the flags, and a second request meanwhile does nothing.
void AiModelDetailState::cancelRun() {
  if (!m_detectorRunning || m_cancelRequested || !m_activeRunner) return;
  m_activeRunner->cancel();
  m_cancelRequested = true;
  m_detectorStatus = detailTexts().text(tx::camerasCancellationRequested);
  emit changed();
}

// Emits no signal, because the destructor calls it.
void AiModelDetailState::cancelActiveRunner() {
  if (!m_activeRunner) return;
  m_activeRunner->cancel();
  m_cancelRequested = true;
  m_detectorStatus = QStringLiteral("Runner cancelled");
}

// Collects sources and labels for the ticked cameras, starts a runner and waits for it. Failures
// inside the try block become exceptions, which end up as one text in the output.
QCoro::Task<> AiModelDetailState::runDetectorNow() {
  const AppLocalizations& t = detailTexts();
  if (m_detectorRunning) co_return;
  if (m_selectedCameraIds.isEmpty()) {
    MessageService::show(t.text(tx::camerasSelectCameraToRun));
    co_return;
  }
  if (m_selectedLabelKeys.isEmpty()) {
    MessageService::show(t.text(tx::camerasSelectLabelToRunDetector));
    co_return;
  }
  QPointer<AiModelDetailState> self(this);
  // Set before the first wait, so a second press meanwhile returns at the top.
  m_detectorRunning = true;
  m_detectorStatus = t.text(tx::camerasInitializingDetectorRun);
  m_detectorError.reset();
  m_detectorOutput.clear();
  m_showDetectorOutput = false;
  m_cancelRequested = false;
  emit outputReset();
  emit changed();

  const AiModelDto model = m_model;
  std::optional<QString> failure;
  try {
    const QString uid = co_await userId();
    // Leaves through an exception so that the handlers below end the run without a message.
    if (!self) throw DetailRunAbandoned{};
    if (uid.isEmpty()) throw DetailRunFailure{t.text(tx::camerasMissingUserInfo)};
    QList<CameraItem> cameras;
    const QList<CameraItem> all = allCameras();
    // In the order of the ticked ids as the page lists them.
    for (const CameraItem& c : all)
      if (m_selectedCameraIds.contains(c.id)) cameras.append(c);
    if (cameras.isEmpty()) throw DetailRunFailure{t.text(tx::camerasRunNoCameraResolved)};
    QStringList keys;
    QList<CameraItem> keyed;
    for (const CameraItem& c : std::as_const(cameras)) {
      const QString key = c.isLocal() ? LocalCameras::hashCameraId(c.id) : c.id;
      // Cameras that share a key are asked about once; keys and keyed stay parallel, so index i
      // means the same camera in both and in details.
      if (keys.contains(key)) continue;
      keys.append(key);
      keyed.append(c);
    }
    std::vector<QCoro::Task<DetailDetailsOf>> asks;
    asks.reserve(keys.size());
    for (const QString& key : std::as_const(keys)) asks.push_back(detailDetailsOf(uid, key, model.id));
    QList<DetailDetailsOf> details;
    for (auto& ask : asks) details.append(co_await ask);
    if (!self) throw DetailRunAbandoned{};
    for (qsizetype i = 0; i < keys.size(); ++i) {
      // One camera whose details cannot be read stops the whole run.
      if (details[i].error) throw DetailRunFailure{*details[i].error};
      // Only a camera that is not local needs an assignment here; a local one can still give its
      // source through localCameraSources.
      if (!details[i].match && !keyed[i].isLocal())
        throw DetailRunFailure{t.text(tx::camerasRunModelNotAssigned, model.modelName, keyed[i].name)};
    }
    QStringList sources;
    QSet<QString> allKeys;
    QSet<QString> matching;
    for (qsizetype i = 0; i < keys.size(); ++i) {
      if (!details[i].match) continue;
      const QString source = co_await resolveCameraSource(details[i].match, keyed[i], uid);
      if (!self) throw DetailRunAbandoned{};
      if (!source.isEmpty()) sources.append(source);
      // Collects every label the assignments carry and, apart from them, those that are also
      // ticked, for the choice below.
      for (const CameraAiModelLabelDetailDto& l : std::as_const(details[i].match->labels)) {
        const QString key = labelKeyFromDetail(l);
        if (key.isEmpty()) continue;
        allKeys.insert(key);
        if (m_selectedLabelKeys.contains(key)) matching.insert(key);
      }
    }
    for (const QString& s : localCameraSources(keyed))
      if (!sources.contains(s)) sources.append(s);
    if (sources.isEmpty()) throw DetailRunFailure{t.text(tx::camerasRunNoSources)};
    // Prefers ticked labels that the assignments also carry, then all ticked ones, then the
    // assigned ones. With Ann and Bob ticked and only Ann assigned, just Ann is looked for.
    const QSet<QString>& chosen = !matching.isEmpty() ? matching : !m_selectedLabelKeys.isEmpty() ? m_selectedLabelKeys : allKeys;
    QStringList labels(chosen.cbegin(), chosen.cend());
    labels.sort();
    if (labels.isEmpty()) throw DetailRunFailure{t.text(tx::camerasRunNoLabels)};

    DetectorRunRequest request;
    request.sources = sources;
    request.model = model;
    // The callbacks hold a QPointer, so output that arrives after the page has closed is dropped.
    request.onOutput = [self](const QString& chunk) {
      if (self) self->appendDetectorOutput(chunk);
    };
    request.onStatus = [self](const QString& status) {
      if (self) self->handleDetectorStatus(status);
    };
    request.labels = labels;
    // The local reference keeps the runner alive during run() even if the page and its member go
    // away.
    std::shared_ptr<DetectorRunner> runner = m_ports.makeRunner(std::move(request));
    m_activeRunner = runner;
    emit changed();
    co_await runner->run();
    if (self) {
      m_detectorStatus = t.text(tx::camerasDetectorRunCompleted);
      emit changed();
    }
    // Shown even when the page has closed, unlike the status text above.
    MessageService::show(t.text(tx::camerasDetectorRunCompleted));
  } catch (const DetailRunAbandoned&) {
    // The page closed during the run: nobody is left to tell.
    co_return;
  } catch (const DetailRunFailure& f) {
    failure = f.text;
  } catch (const DetectorRunError& e) {
    failure = e.message();
  } catch (...) {
    failure = GuardedZone::describe(std::current_exception());
  }
  // Handled once, after the try block, whichever kind of exception was the cause.
  if (failure) {
    if (self) {
      m_detectorError = *failure;
      // Added at the end like any other output.
      const QString line = (m_detectorOutput.isEmpty() ? QString() : QStringLiteral("\n")) + t.text(tx::camerasErrorDetail, *failure);
      // The line break is put in front only when there is output already, so an error without
      // output does not start with a blank line.
      m_detectorOutput += line;
      m_showDetectorOutput = true;
      emit outputAppended(line);
    }
    MessageService::show(t.text(tx::camerasDetectorRunFailed));
  }
  if (!self) co_return;
  // Success and failure both come through here, which makes the page ready for the next run.
  m_activeRunner.reset();
  m_detectorRunning = false;
  m_cancelRequested = false;
  emit changed();
}
