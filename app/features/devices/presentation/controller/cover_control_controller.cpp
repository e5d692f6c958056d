/*
 * Drives the screen of one cover: it reads the cover's kind and id from the route arguments, loads
 * the user's covers of that kind and sends open, stop, close and position commands. init() comes
 * first, as it fetches the user id that later requests use. Commands go through send(), which lets
 * one run at a time, shows the expected state at once and schedules a re-read that replaces it
 * with the reported one. While a drag value is set, it takes the place of the reported position.
 */
#include "features/devices/presentation/controller/cover_control_controller.h"

#include "core/runtime/async.h"
#include "core/services/devices/device_kind_repository.h"
#include "core/shared/models/device_json.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/utils/json_read.h"

#include <QJsonValue>
#include <QPointer>
#include <QVariantMap>

#include <cmath>

namespace {

// Absent and null both give nothing, but an empty string counts as present and so stops the
// fallback to the next key.
std::optional<QString> coverArgText(const QVariantMap& map, const QString& key) {
  const QVariant v = map.value(key);
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toString();
}

}  // namespace

// Arguments that are not a map keep the defaults. The kind's own id key is tried only when the
// kind was recognised: an unknown kind shows as a curtain, but its id is then read from "deviceId"
// alone.
CoverControlController::Arguments CoverControlController::readArguments(const QVariant& arguments) {
  Arguments out;
  if (arguments.typeId() != QMetaType::QVariantMap) return out;
  const QVariantMap map = arguments.toMap();
  std::optional<QString> kindText = coverArgText(map, QStringLiteral("cover"));
  if (!kindText) kindText = coverArgText(map, QStringLiteral("deviceType"));
  const std::optional<CoverKind> kind = coverKindFromArg(kindText);
  out.kind = kind.value_or(CoverKind::curtain);
  std::optional<QString> id = coverArgText(map, QStringLiteral("deviceId"));
  if (!id && kind) id = coverArgText(map, CoverKindX::idParam(*kind));
  out.deviceId = id.value_or(QString());
  return out;
}

// Only a real JSON boolean counts, so a 1 or the text "true" reads as not alive.
bool CoverControlController::readAlive(const QJsonObject& record) {
  const QJsonValue v = DeviceJson::firstPresent(record, {u"isAlive", u"IsAlive", u"isActive", u"IsActive"});
  return v.isBool() && v.toBool();
}

QString CoverControlController::recordId(const QJsonObject& record) {
  return JsonRead::optString(DeviceJson::firstPresent(record, {u"id", u"Id"})).value_or(QString());
}

CoverControlController::CoverControlController(QVariant arguments, QObject* parent) : QObject(parent) {
  const Arguments args = readArguments(arguments);
  m_kind = args.kind;
  if (!args.deviceId.isEmpty()) m_selectedId = args.deviceId;
}

// An id that is not in the list gives an empty record, which callers store as the selection's
// data; the id itself stays selected.
QJsonObject CoverControlController::recordFor(const QList<QJsonObject>& records) const {
  for (const QJsonObject& r : records)
    if (recordId(r) == m_selectedId) return r;
  return {};
}

// The drag value outlasts the release, so the slider does not jump back to the old position while
// the cover moves. A successful re-read or another pick clears it.
double CoverControlController::shownPosition() const {
  if (m_dragValue) return *m_dragValue;
  return double(readPosition(m_selected).value_or(0));
}

QCoro::Task<> CoverControlController::init() {
  QPointer<CoverControlController> self(this);
  m_loading = true;
  Q_EMIT changed();
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!self) co_return;
    m_userId = session.userId.value_or(QString());
    const QList<QJsonObject> records = co_await DeviceKindRepository::byUser(m_kind, m_userId);
    if (!self) co_return;
    const QString nameKey = CoverKindX::nameKey(m_kind);
    QList<CoverPickerEntry> entries;
    for (const QJsonObject& r : records) {
      const QString id = recordId(r);
      if (id.isEmpty()) continue;
      QString name;
      // The first key with a non-null value ends the search, the kind's own name key before the
      // general ones. A record with just "deviceName" set to "Left" is listed as "Left", and one
      // without names falls back to its id.
      for (const QString& key : {nameKey, QStringLiteral("deviceName"), QStringLiteral("DeviceName"), QStringLiteral("id")}) {
        const QJsonValue v = r.value(key);
        if (v.isUndefined() || v.isNull()) continue;
        name = JsonRead::optString(v).value_or(QString());
        break;
      }
      entries.append({id, name});
    }
    // Must run before recordFor(), which looks for m_selectedId. An id from the arguments wins
    // over the first entry.
    if (m_selectedId.isEmpty() && !entries.isEmpty()) m_selectedId = entries.first().id;
    m_devices = entries;
    m_selected = recordFor(records);
    m_alive = readAlive(m_selected);
  } catch (...) {
    // Offline or refused: the screen shows the load error.
    if (!self) co_return;
    m_error = CoverControlError::load;
  }
  m_loading = false;
  Q_EMIT changed();
}

// The record is looked up by the id selected when the answer arrives. If A and then B are picked
// quickly, both answers are searched for B, so their order does not matter.
QCoro::Task<> CoverControlController::reloadSelected() {
  QPointer<CoverControlController> self(this);
  try {
    const QList<QJsonObject> records = co_await DeviceKindRepository::byUser(m_kind, m_userId);
    if (!self) co_return;
    m_selected = recordFor(records);
    m_alive = readAlive(m_selected);
    m_dragValue.reset();
    Q_EMIT changed();
  } catch (...) {
    // A failed re-read keeps what is shown.
  }
}

void CoverControlController::pick(const QString& id) {
  m_selectedId = id;
  m_dragValue.reset();
  Q_EMIT changed();
  fireAndForget(reloadSelected(), QStringLiteral("cover.pick"));
}

// Ignored while a command runs, so the shown value cannot move away from what was sent. Emits
// dragChanged() alone, not changed().
void CoverControlController::drag(double value) {
  if (m_busy) return;
  m_dragValue = value;
  Q_EMIT dragChanged();
}

// The lambdas hold copies of kind, user and id, so a command keeps the cover it was given for even
// if the selection changes.
QCoro::Task<> CoverControlController::run(CoverCommand command) {
  const CoverKind kind = m_kind;
  const QString user = m_userId;
  const QString id = m_selectedId;
  switch (command) {
    case CoverCommand::open:
      return send([kind, user, id] { return DeviceKindRepository::openCover(kind, user, id); }, QStringLiteral("opening"));
    case CoverCommand::stop:
      return send([kind, user, id] { return DeviceKindRepository::stopCover(kind, user, id); }, QStringLiteral("stopped"));
    case CoverCommand::close:
      break;
  }
  return send([kind, user, id] { return DeviceKindRepository::closeCover(kind, user, id); }, QStringLiteral("closing"));
}

// The slider's fraction is rounded to the nearest whole number, halves away from zero: 49.5 is
// sent as 50 and 49.4 as 49.
QCoro::Task<> CoverControlController::release(double value) {
  const CoverKind kind = m_kind;
  const QString user = m_userId;
  const QString id = m_selectedId;
  const int position = int(std::lround(value));
  return send([kind, user, id, position] { return DeviceKindRepository::setCoverPosition(kind, user, id, position); },
              QStringLiteral("moving"));
}

QCoro::Task<> CoverControlController::send(std::function<QCoro::Task<>()> command, QString optimisticState) {
  QPointer<CoverControlController> self(this);
  // A command given while another runs is dropped, not queued. m_busy is set before the first
  // wait, so two quick presses cannot both pass.
  if (m_selectedId.isEmpty() || m_busy) co_return;
  m_busy = true;
  m_error.reset();
  // Shown before the cover has answered. "moving" is true for opening, closing and moving, and
  // false for "stopped"; the next successful re-read replaces the whole record, these two values
  // included.
  m_selected.insert(QStringLiteral("state"), optimisticState);
  m_selected.insert(QStringLiteral("moving"), optimisticState != u"stopped");
  Q_EMIT changed();
  bool ok = true;
  try {
    QCoro::Task<> job = command();
    co_await std::move(job);
  } catch (...) {
    // The cover did not take the command: the screen shows the error.
    ok = false;
  }
  // The controller may have been destroyed during the command, whether it succeeded or threw, and
  // the timer and the flags below are its members.
  if (!self) co_return;
  if (ok) {
    // One re-read, once the cover had time to move; a later command's re-read replaces it.
    m_reload = Clock::instance().startTimer(kReloadDelay, false, this, [this] {
      m_reload = ClockTimer();
      fireAndForget(reloadSelected(), QStringLiteral("cover.reread"));
    });
  } else {
    m_error = CoverControlError::command;
  }
  m_busy = false;
  Q_EMIT changed();
}
