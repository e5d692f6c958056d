/*
 * Builds the settings sheet from two sources: account switches from the settings store and
 * category switches from the inbox controller. Both report changes by signal, and a change queues
 * a rebuild that replaces the whole content with widgets made from the current values, so no
 * switch is updated in place. The account part needs a user id, read from storage when the sheet
 * is built, before it shows or writes anything. The coroutines hold a guarded pointer to the
 * sheet, because it can be closed while they wait.
 */
#include "features/notifications/presentation/widgets/inbox_settings_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/settings_store.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/notifications/presentation/controller/notification_inbox_controller.h"
#include "features/notifications/presentation/widgets/inbox_categories.h"
#include "l10n/keys/notif.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// `key` names the row and, with a suffix, its switch: "inbox-settings-push" and
// "inbox-settings-push-switch".
HalvixSettingsRow* inboxSwitchRow(const QString& key, const QString& title, const QString& subtitle, const QString& icon,
                                  bool value, std::function<void(bool)> onChanged, QWidget* parent) {
  const HalvixColors c = hv(parent);
  auto* row = new HalvixSettingsRow(title, NavGlyphs::icon(icon, 18, c.primary), parent);
  row->setObjectName(key);
  if (!subtitle.isEmpty()) row->setSubtitle(subtitle);
  auto* toggle = new HalvixSwitch(value, std::move(onChanged), std::nullopt, row);
  toggle->setAccessibleName(title);
  toggle->setObjectName(key + QStringLiteral("-switch"));
  row->setTrailing(toggle);
  return row;
}
}  // namespace

InboxSettingsSheet::InboxSettingsSheet(QPointer<NotificationInboxController> controller, QWidget* parent)
    : QWidget(parent), m_controller(std::move(controller)) {
  setObjectName(QStringLiteral("inbox-settings-sheet"));
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  // Has to exist before the signals are connected and loadMaster() starts, since their handlers
  // call schedule() on it.
  m_rebuild = new QueuedRebuild(this, [this] { render(); });
  if (m_controller) {
    connect(m_controller, &ChangeNotifier::changed, this, [this] { m_rebuild->schedule(); });
    // Settings the controller already holds are used as they are, so they are requested only when
    // there are none.
    if (!m_controller->settings()) fireAndForget(m_controller->loadSettings(), QStringLiteral("inbox.settings_load"));
  }
  // The switches follow the account's values wherever they are moved.
  connect(&SettingsStore::current(), &SettingsStore::changed, this, [this] { follow(); });
  fireAndForget(loadMaster(), QStringLiteral("inbox.settings_account"));
  // Drawn directly, so the sheet has content while the account's values are still being read.
  render();
}

void InboxSettingsSheet::follow() {
  const SettingsStore& store = SettingsStore::current();
  // A store change that arrives before loadMaster() has set the user id is skipped, so the account
  // switches wait for this sheet's own read.
  if (!m_userId || !store.settings()) return;
  m_push = store.value(UserSetting::allowPush);
  m_chat = store.value(UserSetting::allowChatNotification);
  m_rebuild->schedule();
}

QCoro::Task<> InboxSettingsSheet::loadMaster() {
  QPointer<InboxSettingsSheet> self(this);
  try {
    const AuthSession session = co_await AuthStorage::read();
    const QString userId = session.userId.value_or(QString()).trimmed();
    // Without a stored user the account switches stay out; the categories do not depend on this
    // id.
    if (userId.isEmpty() || !self) co_return;
    (void)co_await SettingsStore::current().load(userId);
    if (!self) co_return;
    // Set before follow(), which returns early without an id. From here on setPush() and setChat()
    // can write too.
    m_userId = userId;
    follow();
  } catch (...) {
    // Without readable account settings the sheet shows only the categories.
  }
}

QCoro::Task<> InboxSettingsSheet::setPush(bool value) {
  // A second press during a save is dropped, not queued, so this sheet never has two push writes
  // running at once.
  if (!m_userId || m_pushBusy) co_return;
  QPointer<InboxSettingsSheet> self(this);
  m_pushBusy = true;
  m_rebuild->schedule();
  // Copied into the coroutine, because the sheet and its m_userId may be gone before the store has
  // finished.
  const QString userId = *m_userId;
  try {
    (void)co_await SettingsStore::current().set(userId, UserSetting::allowPush, value);
  } catch (...) {
    // The store put the old value back; the switch follows it without a message.
  }
  if (!self) co_return;
  // Reached after a failed save too, since the catch ends the exception. Were the flag left set,
  // every later press would be ignored.
  m_pushBusy = false;
  m_rebuild->schedule();
}

// m_chat is not touched here: it changes only in follow(), when the store reports a change.
QCoro::Task<> InboxSettingsSheet::setChat(bool value) {
  if (!m_userId) co_return;
  QPointer<InboxSettingsSheet> self(this);
  const QString userId = *m_userId;
  try {
    (void)co_await SettingsStore::current().set(userId, UserSetting::allowChatNotification, value);
  } catch (...) {
    // The store put the old value back; the switch follows it without a message.
  }
  if (!self) co_return;
}

void InboxSettingsSheet::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_content) {
    // deleteLater() leaves the old content alive until the event loop runs again, so it is hidden
    // first; otherwise it would show beside the new content.
    m_content->hide();
    m_content->deleteLater();
  }
  m_content = new QWidget(this);
  auto* column = new QVBoxLayout(m_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* intro = new QLabel(t.text(tx::notifInboxSettingsBody), m_content);
  intro->setTextFormat(Qt::PlainText);
  intro->setWordWrap(true);
  HalvixPaint::styleLabel(intro, HalvixPaint::font(QStringLiteral("Inter"), 400, 12.5), c.textMuted);
  column->addWidget(intro);

  QPointer<InboxSettingsSheet> self(this);
  // follow() fills both values together, so the account section appears whole or stays out while
  // the read is pending or has failed.
  if (m_push && m_chat) {
    auto* account = new HalvixSettingsSection(QString(), m_content);
    account->addRow(inboxSwitchRow(QStringLiteral("inbox-settings-push"), t.text(tx::notifInboxSettingsPush),
                                   t.text(tx::notifInboxSettingsPushBody), QStringLiteral("bell"), *m_push,
                                   [self](bool v) {
                                     if (self && !self->m_pushBusy) fireAndForget(self->setPush(v), QStringLiteral("inbox.push"));
                                   },
                                   account));
    account->addRow(inboxSwitchRow(QStringLiteral("inbox-settings-chat"), t.text(tx::notifInboxSettingsChat),
                                   t.text(tx::notifInboxSettingsChatBody), QStringLiteral("chat"), *m_chat,
                                   [self](bool v) {
                                     if (self) fireAndForget(self->setChat(v), QStringLiteral("inbox.chat"));
                                   },
                                   account));
    column->addWidget(account);
  }

  NotificationInboxController* controller = m_controller.data();
  // Loaded settings come first, even when a failure is also set: the rows stay usable and the
  // warning goes below them. A failure without settings shows the unavailable banner, and the
  // spinner covers the time before either is known.
  if (controller && controller->settings()) {
    const InboxSettings& settings = *controller->settings();
    auto* kinds = new HalvixSettingsSection(QString(), m_content);
    kinds->setObjectName(QStringLiteral("inbox-settings-categories"));
    // The category callbacks hold the controller and not the sheet, because the change is made on
    // the controller and does not need the sheet to stay open.
    QPointer<NotificationInboxController> guard(controller);
    for (const QString& category : settings.categories) {
      // A category the app does not know still gets its switch, with its raw text as the title and
      // no subtitle.
      kinds->addRow(inboxSwitchRow(QStringLiteral("inbox-settings-") + category, categoryLabel(t, category),
                                   categoryDescription(t, category), categoryIcon(category), settings.receives(category),
                                   [guard, category](bool v) {
                                     // Presses during a running save are ignored here; the switch
                                     // itself is not disabled.
                                     if (guard && !guard->savingSettings())
                                       fireAndForget(guard->setReceives(category, v), QStringLiteral("inbox.receive"));
                                   },
                                   kinds));
    }
    column->addWidget(kinds);
    if (controller->settingsFailure()) {
      auto* failed = new HalvixBanner(t.text(tx::notifInboxSettingsSaveFailed), HalvixTone::warning, std::nullopt, m_content);
      failed->setObjectName(QStringLiteral("inbox-settings-save-failed"));
      column->addWidget(failed);
    }
  } else if (controller && controller->settingsFailure()) {
    auto* unavailable = new HalvixBanner(t.text(tx::notifInboxSettingsUnavailable), HalvixTone::warning, std::nullopt, m_content);
    unavailable->setObjectName(QStringLiteral("inbox-settings-unavailable"));
    unavailable->setIcon(NavGlyphs::icon(QStringLiteral("cloud_off"), 18, c.warning));
    column->addWidget(unavailable);
  } else {
    auto* spinner = new HalvixSpinner(24, m_content);
    spinner->setObjectName(QStringLiteral("inbox-settings-loading"));
    spinner->setFixedSize(24, 24);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
  }
  m_column->addWidget(m_content);
}
