/*
 * Turns taps and bulk actions on archived chats into calls on the organiser, the notification
 * settings and the caller's handoff. The rows are filtered afresh whenever they are asked for,
 * while the selection holds only ids. One busy flag covers both dialogs: while mute or delete
 * waits for its answer, taps, toggles and further bulk actions are dropped.
 */
#include "features/messages/presentation/controller/archived_chats_controller.h"

#include "core/runtime/clock.h"
#include "core/shared/utils/name_initial.h"
#include "features/messages/data/chat_organiser.h"
#include "features/messages/data/dm_row_values.h"
#include "l10n/keys/msg.h"

#include <QPointer>
#include <QStringList>

// A null handoff becomes an empty one, so the methods test only the functions inside it, not the
// pointer.
ArchivedChatsController::ArchivedChatsController(std::shared_ptr<ArchivedChatsHandoff> handoff, QObject* parent)
    : QObject(parent), m_handoff(handoff ? std::move(handoff) : std::make_shared<ArchivedChatsHandoff>()) {}

QString ArchivedChatsController::idOf(const QVariantMap& row) { return DmRow::text(row.value(QStringLiteral("userId"))); }

QString ArchivedChatsController::initialOf(const QString& name) { return nameInitial(name); }

QVariantList ArchivedChatsController::archived() const {
  QVariantList out;
  const ChatOrganiser& organiser = ChatOrganiser::instance();
  for (const QVariant& v : std::as_const(m_handoff->conversations)) {
    const QString id = idOf(v.toMap());
    if (!id.isEmpty() && organiser.isArchived(id)) out.append(v);
  }
  return out;
}

int ArchivedChatsController::archivedUnread() const {
  return ChatOrganiser::instance().archivedUnread(m_handoff->unreadCounts);
}

bool ArchivedChatsController::isMuted(const QString& id) const {
  return !id.isEmpty() && ChatNotificationPrefs::instance().isMuted(id);
}

void ArchivedChatsController::tap(const QVariantMap& row) {
  if (m_busy) return;
  if (isSelecting()) {
    toggle(idOf(row));
    return;
  }
  // The chat opens over the Messages screen, not over this page.
  const auto open = m_handoff->openChat;
  // The open action was copied first because closing the page may take this controller with it;
  // from here on no member is read.
  if (m_ports.closePage) m_ports.closePage();
  if (open) open(row);
}

void ArchivedChatsController::toggle(const QString& id) {
  if (m_busy) return;
  // remove() is false when the id was not selected, and only then is it inserted, so one line
  // flips both ways.
  if (!m_selection.remove(id)) m_selection.insert(id);
  Q_EMIT changed();
}

void ArchivedChatsController::clearSelection() {
  if (m_busy || m_selection.isEmpty()) return;
  m_selection.clear();
  Q_EMIT changed();
}

QVariantList ArchivedChatsController::selectedRows() const {
  QVariantList rows;
  // Filtering archived() again leaves out a selected chat that is no longer in the archive, so
  // there can be fewer rows than selectedCount().
  for (const QVariant& v : archived())
    if (m_selection.contains(idOf(v.toMap()))) rows.append(v);
  return rows;
}

QCoro::Task<> ArchivedChatsController::unarchiveSelected() {
  if (m_busy || m_selection.isEmpty()) co_return;
  ChatOrganiser::instance().setArchived(QStringList(m_selection.begin(), m_selection.end()));
  m_selection.clear();
  Q_EMIT changed();
}

QCoro::Task<> ArchivedChatsController::muteSelected() {
  if (m_busy || m_selection.isEmpty() || !m_ports.chooseMute) co_return;
  const QPointer<ArchivedChatsController> self(this);
  m_busy = true;
  std::optional<ChatMuteDuration> chosen;
  try {
    chosen = co_await m_ports.chooseMute();
  } catch (...) {
    // A sheet that throws must not leave the page busy, or it would ignore every later tap.
    if (self) self->m_busy = false;
    throw;
  }
  if (!self) co_return;
  m_busy = false;
  if (!chosen) co_return;
  ChatNotificationPrefs& prefs = ChatNotificationPrefs::instance();
  for (const QString& id : std::as_const(m_selection)) prefs.mute(id, *chosen);
  m_selection.clear();
  Q_EMIT changed();
}

QCoro::Task<> ArchivedChatsController::deleteSelected() {
  if (m_busy || m_selection.isEmpty() || !m_ports.confirmDelete) co_return;
  const QPointer<ArchivedChatsController> self(this);
  m_busy = true;
  Q_EMIT changed();
  // Whatever happens below, the page takes taps again afterwards.
  const auto done = [self] {
    if (!self) return;
    self->m_busy = false;
    Q_EMIT self->changed();
  };
  try {
    const int count = selectedCount();
    const bool yes = co_await m_ports.confirmDelete(count);
    if (!self) co_return;
    if (!yes) {
      done();
      co_return;
    }
    // The rows are gathered after the dialog, so they follow the archive as it is now.
    const QVariantList rows = selectedRows();
    QStringList deleted;
    if (m_handoff->deleteEntries) deleted = co_await m_handoff->deleteEntries(rows);
    // The organiser belongs to the session, which may have ended meanwhile.
    if (!self) co_return;
    ChatOrganiser::instance().setArchived(deleted);
    // Three rows with two deleted ids show the message. Without a delete action the list stays
    // empty, which counts as a failure too.
    if (deleted.size() < rows.size() && m_ports.showMessage)
      m_ports.showMessage(AppLocalizations::of(nullptr).text(tx::msgDeleteConversationFailed));
    m_selection.clear();
  } catch (...) {
    done();
    throw;
  }
  done();
}
