/*
 * Builds the sheet where one person's access to a list of devices is set: a view or control level
 * per device, and one start and end for all of them. A level is sent as soon as it is tapped,
 * while the start and end stay in the sheet until a button saves them to each device in turn.
 * Level changes go through per-device maps that the rows read, so a row made late still shows what
 * happened before it existed. The saves and pickers are coroutines that can outlive the sheet, so
 * after a wait they check a QPointer before touching its members.
 */
#include "features/sharing/presentation/sheets/access_controls_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/lazy_rows.h"
#include "features/sharing/access/sharing_access_api.h"
#include "features/sharing/presentation/sheets/sharing_time_prompt.h"
#include "features/sharing/presentation/widgets/access_page_parts.h"
#include "l10n/keys/comm.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

AccessControlsSheet::AccessControlsSheet(QList<AccessDeviceRef> devices, QString sharedEmail, QString sharedUserId,
                                         QWidget* parent)
    : QWidget(parent), m_devices(std::move(devices)), m_email(std::move(sharedEmail)), m_userId(std::move(sharedUserId)) {
  setObjectName(QStringLiteral("access-controls-sheet"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* title = AccessParts::row({new HalvixIcon(QStringLiteral("assets/icons/equalizer.svg"), 20, c.accent),
                                  AccessParts::text(t.text(tx::commShareAdminDeviceAccess), c.text, 14, 700)}, 1);
  column->addWidget(title);
  column->addWidget(AccessParts::text(t.text(tx::commShareAdminForTarget, m_email.isEmpty() ? m_userId : m_email), c.textMuted, 11,
                                      400, QStringLiteral("access-target")));
  // With no devices the sheet ends here, without rows, date buttons or save buttons. The methods
  // that use those must cope: showEvent checks m_deviceRows and refreshWindow checks
  // m_startButton.
  if (m_devices.isEmpty()) {
    column->addWidget(AccessParts::text(t.text(tx::commShareAdminNoSharedDevices), c.textMuted, 11, 400,
                                        QStringLiteral("access-no-devices")));
    column->addStretch(1);
    return;
  }
  // The end stored for this person is shown when every device has the same one.
  std::optional<QDateTime> sharedEnd;
  // One device without an end, or with a different one, leaves the field unset. Two devices both
  // ending on 1 May fill it with 1 May; 1 May and 3 May do not, since either date would be wrong
  // for one of them.
  bool sameEnd = true;
  for (const AccessDeviceRef& d : m_devices) {
    if (!d.expiresAtUtc.isValid()) {
      sameEnd = false;
      break;
    }
    if (!sharedEnd) sharedEnd = d.expiresAtUtc;
    else if (*sharedEnd != d.expiresAtUtc) sameEnd = false;
  }
  if (sameEnd && sharedEnd) {
    // The stored end is in UTC, while the button label and the picker work in local time.
    // m_endFilled records that the user could see this end, which confirmCleared relies on later.
    m_end = sharedEnd->toLocalTime();
    m_endFilled = true;
  }

  column->addWidget(AccessParts::text(t.text(tx::commShareAdminSetWhat), c.text, 11));
  // The rows that fill a screen are made now, so the sheet takes its full
  // height at once; the rest as its list is scrolled to them (showEvent).
  auto* rows = new QWidget(this);
  m_deviceRows = new QVBoxLayout(rows);
  m_deviceRows->setContentsMargins(0, 0, 0, 0);
  m_deviceRows->setSpacing(column->spacing());
  // A list shorter than a screenful is built completely here, and showEvent then has nothing left
  // to do.
  const qsizetype first = std::min(m_devices.size(), firstRows());
  for (qsizetype i = 0; i < first; ++i) m_deviceRows->addWidget(deviceRow(m_devices.at(i), rows));
  column->addWidget(rows);
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: %1;").arg(c.border.name()));
  column->addWidget(divider);
  column->addWidget(AccessParts::text(t.text(tx::commShareAdminTempAccess), c.text, 12, 600));
  column->addWidget(AccessParts::text(t.text(tx::commShareAdminTempHelp), c.textMuted, 10));
  column->addWidget(dateRow(t.text(tx::commShareAdminStarts), QStringLiteral("access-start")));
  column->addWidget(dateRow(t.text(tx::commShareAdminEnds), QStringLiteral("access-end")));
  QPointer<AccessControlsSheet> self(this);
  m_saveSchedule = new HalvixButton(t.text(tx::commShareAdminSaveSchedule), [self] {
    if (self) fireAndForget(self->saveExpiry(false), QStringLiteral("sharing.access.save_schedule"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  m_saveSchedule->setObjectName(QStringLiteral("access-save-schedule"));
  m_makePermanent = new HalvixButton(t.text(tx::commShareAdminMakePermanent), [self] {
    if (self) fireAndForget(self->saveExpiry(true), QStringLiteral("sharing.access.make_permanent"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  m_makePermanent->setObjectName(QStringLiteral("access-make-permanent"));
  m_saveSchedule->setFullWidth(true);
  column->addWidget(AccessParts::row({m_saveSchedule, m_makePermanent}, 0));
  column->addStretch(1);
  // Must come after both dateRow calls and both save buttons, because it sets the label,
  // visibility or enabled state of all of them.
  refreshWindow();
}

// Only "view", in any case and with spaces around it, counts as view: " View " gives "view".
// Everything else, an empty text included, gives "control".
QString AccessControlsSheet::levelOf(const QString& stored) {
  return stored.trimmed().toLower() == QLatin1String("view") ? QStringLiteral("view") : QStringLiteral("control");
}

// Fills the level map from the devices once, on first need. It must not be rebuilt afterwards,
// because saveLevel writes the user's choices into the same map and they would be lost. If an id
// occurs twice, the later device's level wins.
void AccessControlsSheet::ensureLevels() {
  if (m_level) return;
  QHash<QString, QString> levels;
  for (const AccessDeviceRef& d : m_devices) levels.insert(d.deviceId, levelOf(d.level));
  m_level = levels;
}

QString AccessControlsSheet::level(const QString& deviceId) {
  ensureLevels();
  return m_level->value(deviceId, QStringLiteral("control"));
}

// No value means that no level save was started for this device since the sheet was made, so its
// row carries no mark.
std::optional<AccessControlsSheet::RowState> AccessControlsSheet::rowState(const QString& deviceId) const {
  const auto it = m_rows.constFind(deviceId);
  if (it == m_rows.constEnd()) return std::nullopt;
  return *it;
}

qsizetype AccessControlsSheet::firstRows() {
  // No device row is lower than this, so this many rows fill the tallest screen.
  constexpr int kLowestRow = 48;
  int tallest = 1080;
  for (const QScreen* screen : QGuiApplication::screens()) tallest = std::max(tallest, screen->availableGeometry().height());
  // The added row makes up for the rounding down: 1080 / 48 gives 22, which covers only 1056
  // pixels, so 23 rows are made.
  return tallest / kLowestRow + 1;
}

// Makes the remaining rows, or arranges for them to be made on scrolling. This waits for the first
// show because the sheet is created without a parent, so the scroll area around it can't be found
// in the constructor. The flag keeps later show events from starting it a second time.
void AccessControlsSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_deviceRows || m_deviceRows->count() >= m_devices.size() || m_lazyRowsStarted) return;
  m_lazyRowsStarted = true;
  QWidget* holder = m_deviceRows->parentWidget();
  // The walk goes from the parent upwards and stops at the nearest scroll area whose content holds
  // this sheet.
  QScrollArea* area = nullptr;
  for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
    if (auto* a = qobject_cast<QScrollArea*>(w); a && a->widget() && a->widget()->isAncestorOf(this)) area = a;
  // Returns the row at an index, making it if needed. A new row is appended, so missing rows must
  // be asked for in order: with 23 rows present the next index has to be 23, or the row would sit
  // at a position that doesn't match its device.
  const auto make = [this, holder](qsizetype i) -> QWidget* {
    if (i < m_deviceRows->count()) return m_deviceRows->itemAt(int(i))->widget();
    QWidget* row = deviceRow(m_devices.at(i), holder);
    m_deviceRows->addWidget(row);
    return row;
  };
  if (!area) {
    // Nothing scrolls this sheet: every row shows.
    for (qsizetype i = m_deviceRows->count(); i < m_devices.size(); ++i) make(i);
    return;
  }
  // Counting starts after the rows already made: with 40 devices and 23 first rows, indexes 23 to
  // 39 are left.
  new LazyRows(area, m_devices.size(), make, m_deviceRows->count());
}

QWidget* AccessControlsSheet::deviceRow(const AccessDeviceRef& device, QWidget* parent) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString id = device.deviceId;
  // The mark is made when a save first needs one: most rows never show any.
  auto* status = new QWidget;
  status->setObjectName(QStringLiteral("access-status-") + id);
  status->setFixedSize(16, 16);
  // The holder is registered by id so that showRowState can find it. This has to happen before the
  // call at the end of this method, which would otherwise return without drawing anything.
  m_status.insert(id, status);
  QPointer<AccessControlsSheet> self(this);
  // The selection comes from the level map, not from the device, so a level chosen earlier in this
  // sheet is the one shown.
  auto* segmented = new HalvixSegmented(level(id),
                                        {{QStringLiteral("view"), t.text(tx::commShareAdminViewOnly)},
                                         {QStringLiteral("control"), t.text(tx::commShareAdminFullControl)}},
                                        [self, id](const QString& chosen) {
                                          if (self)
                                            fireAndForget(self->saveLevel(id, chosen),
                                                          QStringLiteral("sharing.access.save_level"));
                                        });
  segmented->setObjectName(QStringLiteral("access-level-") + id);
  // Lets saveLevel move the selection by device id; a device whose row isn't made yet has no entry
  // here and is skipped there.
  m_segments.insert(id, segmented);
  const QString name = device.name.isEmpty() ? id : device.name;
  auto* head = AccessParts::row({AccessParts::line(name, c.text, 12, 600), status}, 0);
  QWidget* row = AccessParts::panel({head, segmented}, QStringLiteral("access-device-") + id);
  row->setParent(parent);
  // A save tapped before this row was made shows in it.
  if (m_rows.contains(id)) showRowState(id);
  return row;
}

QWidget* AccessControlsSheet::dateRow(const QString& label, const QString& name) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // The object name also decides which bound the row edits: exactly "access-start" means the
  // start, any other name the end. Renaming it at the caller would turn the start row into a
  // second end row.
  const bool isStart = name == QLatin1String("access-start");
  QPointer<AccessControlsSheet> self(this);
  auto* caption = AccessParts::line(label, c.text, 11, 600);
  // A fixed column: a line's own policy lets a row give it no room at all,
  // and the picker then covered all of the caption but its first letter.
  caption->setFixedWidth(56);
  caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* pick = new HalvixButton(t.text(tx::commShareAdminNotSet), [self, isStart] {
    if (!self) return;
    if (isStart)
      fireAndForget(self->pickStart(), QStringLiteral("sharing.access.pick_start"));
    else
      fireAndForget(self->pickEnd(), QStringLiteral("sharing.access.pick_end"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  pick->setObjectName(name);
  pick->setIcon(QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/grid.svg"), 40, c.text)));
  HalvixIconButtonOptions o;
  o.icon = HalvixGlyphs::icon(HalvixGlyph::close);
  o.size = 32;
  o.tooltip = t.text(tx::commShareAdminClear);
  o.onPressed = [self, isStart] {
    if (!self) return;
    if (isStart)
      self->clearStart();
    else
      self->clearEnd();
  };
  auto* clear = new HalvixIconButton(o);
  clear->setObjectName(name + QStringLiteral("-clear"));
  (isStart ? m_startButton : m_endButton) = pick;
  (isStart ? m_startClear : m_endClear) = clear;
  return AccessParts::row({caption, pick, clear});
}

// Draws the mark for the device's save state, or removes it when there is none. Does nothing for a
// device without a row; deviceRow calls this again when it makes one.
void AccessControlsSheet::showRowState(const QString& deviceId) {
  QWidget* status = m_status.value(deviceId);
  if (!status) return;
  const std::optional<RowState> state = rowState(deviceId);
  const QString text = !state ? QString()
                       : *state == RowState::saving ? QStringLiteral("saving")
                       : *state == RowState::saved  ? QStringLiteral("saved")
                                                    : QStringLiteral("error");
  // The state last drawn is kept as a property on the holder. Leaving early when it is unchanged
  // keeps a running spinner from being replaced by a new one on a repeated tap.
  if (status->property("state").toString() == text) return;
  status->setProperty("state", text);
  qDeleteAll(status->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  if (!state) return;
  const HalvixColors c = hv(this);
  QWidget* mark = *state == RowState::saving ? static_cast<QWidget*>(new HalvixSpinner(16, status))
                  : *state == RowState::saved
                      ? new HalvixIcon(QStringLiteral("assets/icons/check.svg"), 16, c.success, status)
                      : new HalvixIcon(QStringLiteral("assets/icons/error.svg"), 16, c.alert, status);
  // The holder has no layout, so the mark is placed by hand. It also needs its own show(), because
  // a child added to a parent that is already visible stays hidden.
  mark->setGeometry(0, 0, 16, 16);
  mark->show();
}

// Brings the date buttons, their clear buttons and the save buttons in line with m_start, m_end
// and m_saving. Call it after changing any of these, as nothing else updates the controls.
void AccessControlsSheet::refreshWindow() {
  if (!m_startButton) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  m_startButton->setLabel(m_start ? SharingTimePrompt::shortText(*m_start) : t.text(tx::commShareAdminNotSet));
  m_endButton->setLabel(m_end ? SharingTimePrompt::shortText(*m_end) : t.text(tx::commShareAdminNotSet));
  m_startClear->setVisible(bool(m_start));
  m_endClear->setVisible(bool(m_end));
  m_saveSchedule->setEnabled(!m_saving);
  m_saveSchedule->setLoading(m_saving);
  m_makePermanent->setEnabled(!m_saving);
}

// Turns a caught exception into a text for the user. The translations come from the
// application-wide scope and no member is read, because saveExpiry calls this inside its loop,
// before it checks whether the sheet still exists.
QString AccessControlsSheet::friendlyError(std::exception_ptr failure, const QString& name) {
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    // The message is tested as well as the status, ignoring case, so "Device Not Found" under
    // another status gets the same text naming the device.
    if (e.status() == 404 || e.message().toLower().contains(QLatin1String("not found")))
      return t.text(tx::commShareAdminSaveError404, name);
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Request failed");
  }
}

// Shows the chosen level and the saving mark at once, then sends it. The parameters are taken by
// value because they are still read after the coroutine has been suspended.
QCoro::Task<> AccessControlsSheet::saveLevel(QString deviceId, QString level) {
  if (!hasTarget()) co_return;
  ensureLevels();
  (*m_level)[deviceId] = level;
  if (HalvixSegmented* s = m_segments.value(deviceId)) s->setSelected(level);
  m_rows[deviceId] = RowState::saving;
  showRowState(deviceId);
  // One save per device at a time: a tap meanwhile replaces the waiting level,
  // sent when the running save ends, so the last level chosen is the one kept.
  if (m_running.value(deviceId)) {
    // Only the newest waiting level is kept. Tapping view, control and view while the first save
    // runs sends two requests in all, view and then view again; control is never sent.
    m_queued[deviceId] = level;
    co_return;
  }
  QPointer<AccessControlsSheet> self(this);
  m_running[deviceId] = true;
  QString name = deviceId;
  for (const AccessDeviceRef& d : m_devices)
    if (d.deviceId == deviceId && !d.name.isEmpty()) name = d.name;
  const QString userId = m_userId;
  const QString email = m_email;
  QString sending = level;
  for (;;) {
    std::exception_ptr failure;
    try {
      co_await SharingAccessApi::setAccessLevel(deviceId, userId, email, sending);
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("sharing.access.save_level"));
      failure = std::current_exception();
    }
    // The sheet may have been closed during the request. The maps are its members, so nothing
    // below may run without it.
    if (!self) co_return;
    // A newer level makes the outcome of the save just ended irrelevant to the user: its failure
    // has been reported but isn't shown, and the row keeps its saving mark until the last level is
    // through.
    if (m_queued.contains(deviceId)) {
      sending = m_queued.take(deviceId);
      continue;
    }
    // Removed only once nothing is waiting. There is no suspension between that check and this
    // line, so a tap either lands in the queue before it or starts a save of its own after it.
    m_running.remove(deviceId);
    m_rows[deviceId] = failure ? RowState::error : RowState::saved;
    showRowState(deviceId);
    if (failure) MessageService::show(friendlyError(failure, name));
    co_return;
  }
}

// Asks before a save that would remove a bound the user may not know about. A stored start is
// never loaded into the sheet, so an unset start always leads to the question. An unset end does
// so only if m_endFilled is false, as when the devices had different ends. With a start chosen and
// a filled end cleared by hand, nothing is asked.
QCoro::Task<bool> AccessControlsSheet::confirmCleared() {
  const bool startCleared = !m_start;
  const bool endCleared = !m_end && !m_endFilled;
  if (!startCleared && !endCleared) co_return true;
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString text = startCleared && endCleared ? t.text(tx::commShareAdminClearsBothBounds)
                       : startCleared             ? t.text(tx::commShareAdminClearsStartBound)
                                                  : t.text(tx::commShareAdminClearsEndBound);
  auto* body = AccessParts::text(text, hv(this).text, 11, 400, QStringLiteral("access-clear-confirm-text"));
  body->setWordWrap(true);
  const std::optional<bool> yes =
      co_await HalvixDialog::show<bool>(this, t.text(tx::commShareAdminSaveSchedule), body, t.text(tx::commShareAdminSaveSchedule));
  // A dialog closed without an answer counts as no.
  co_return yes.value_or(false);
}

// Writes the chosen start and end to every device, or removes both bounds from every device when
// `clear` is true. A second call while m_saving is set does nothing.
QCoro::Task<> AccessControlsSheet::saveExpiry(bool clear) {
  if (!hasTarget() || m_devices.isEmpty() || m_saving) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  // An end equal to the start is refused too: 10:00 to 10:00 would leave no time at all. With only
  // one bound set there is nothing to compare.
  if (!clear && m_start && m_end && *m_end <= *m_start) {
    MessageService::show(t.text(tx::commShareAdminEndAfterStart));
    co_return;
  }
  QPointer<AccessControlsSheet> self(this);
  if (!clear) {
    const bool go = co_await confirmCleared();
    if (!self || !go) co_return;
  }
  m_saving = true;
  refreshWindow();
  const std::optional<QDateTime> from = clear ? std::nullopt : m_start;
  const std::optional<QDateTime> until = clear ? std::nullopt : m_end;
  // The loop runs on copies, and the two result texts are read beforehand, so closing the sheet
  // midway doesn't stop it: the remaining devices are still saved, and the sheet is checked only
  // afterwards.
  const QList<AccessDeviceRef> devices = m_devices;
  const QString userId = m_userId;
  const QString email = m_email;
  const QString permanent = t.text(tx::commShareAdminPermanentAll);
  const QString saved = t.text(tx::commShareAdminTempSaved);
  int failed = 0;
  for (const AccessDeviceRef& d : devices) {
    try {
      const QString deviceId = d.deviceId;
      co_await SharingAccessApi::setExpiry(deviceId, userId, email, from, until);
    } catch (...) {
      AppErrors::reportCaught(QStringLiteral("sharing.access.save_expiry"));
      // Only the first failure is shown, so five failing devices don't produce five messages. The
      // loop goes on to the next device, and any failure also suppresses the success message at
      // the end.
      if (failed == 0) MessageService::show(friendlyError(std::current_exception(), d.name.isEmpty() ? d.deviceId : d.name));
      ++failed;
    }
  }
  if (!self) co_return;
  m_saving = false;
  if (clear) {
    m_start.reset();
    m_end.reset();
    m_endFilled = false;
  } else if (failed == 0) {
    // What was saved is now what is stored: nothing left unset was removed unseen.
    m_endFilled = bool(m_end);
  }
  refreshWindow();
  if (failed == 0) MessageService::show(clear ? permanent : saved);
}

// Opens the picker limited to the span from now to 315360000 seconds ahead, which is 3650 days.
// With nothing chosen yet it proposes the time 24 hours from now.
QCoro::Task<std::optional<QDateTime>> AccessControlsSheet::pickDateTime(std::optional<QDateTime> current,
                                                                        QString title) {
  const QDateTime now = Clock::instance().nowUtc().toLocalTime();
  const QDateTime initial = current ? current->toLocalTime() : now.addSecs(86400);
  // The proposal must lie within the picker's range: an end that passed yesterday is proposed as
  // now.
  const QDateTime proposed = initial < now ? now : initial;
  const QDateTime last = now.addSecs(315360000);
  co_return co_await SharingTimePrompt::pick(this, title, proposed, now, last);
}

// Changes only the sheet; nothing is sent until saveExpiry. Dismissing the picker keeps the
// previous start. The order of start and end isn't checked here but on saving, so the two can be
// picked in either order.
QCoro::Task<> AccessControlsSheet::pickStart() {
  QPointer<AccessControlsSheet> self(this);
  const QString title = AppLocalizations::of(this).text(tx::commShareAdminStarts);
  const std::optional<QDateTime> current = m_start;
  const std::optional<QDateTime> chosen = co_await pickDateTime(current, title);
  if (!self || !chosen) co_return;
  m_start = chosen;
  refreshWindow();
}

QCoro::Task<> AccessControlsSheet::pickEnd() {
  QPointer<AccessControlsSheet> self(this);
  const QString title = AppLocalizations::of(this).text(tx::commShareAdminEnds);
  const std::optional<QDateTime> current = m_end;
  const std::optional<QDateTime> chosen = co_await pickDateTime(current, title);
  if (!self || !chosen) co_return;
  // m_endFilled is left alone: it stands for an end taken from or written to the devices, not for
  // one merely picked.
  m_end = chosen;
  refreshWindow();
}

// Leaves the start unset, so the next schedule save goes through the question in confirmCleared.
void AccessControlsSheet::clearStart() {
  m_start.reset();
  refreshWindow();
}

void AccessControlsSheet::clearEnd() {
  // A stored end the user clears by hand is meant to go: no question about it.
  m_end.reset();
  // This works because m_endFilled keeps its value. An end picked into a field that was never
  // filled and then cleared still leads to the question, since the devices may hold ends the user
  // hasn't seen.
  refreshWindow();
}

// Shows the controls in a bottom sheet and waits for its result, which is dropped: the changes are
// saved from within the sheet, so closing it has nothing to pass on. The builder holds its own
// copies of the devices and the person.
QCoro::Task<void> showAccessControlsSheet(QWidget* context, QList<AccessDeviceRef> devices, QString sharedEmail,
                                          QString sharedUserId) {
  auto build = [devices, sharedEmail, sharedUserId](const HalvixOverlayPresenter::Close&) -> QWidget* {
    return new AccessControlsSheet(devices, sharedEmail, sharedUserId);
  };
  auto sheet = HalvixBottomSheet::show<bool>(context, build, QString(), true);
  const std::optional<bool> closed = co_await std::move(sheet);
  (void)closed;
}
