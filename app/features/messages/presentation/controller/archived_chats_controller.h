#pragma once

// The archived chats page's state without widgets: which of the caller's
// conversations are archived (read from the organiser on every call, never
// kept), the selection, and the three bulk actions. The caller's handoff
// gives the rows, the unread counts, the open action and the deletion.

#include "features/messages/data/chat_notification_prefs.h"
#include "features/messages/presentation/controller/messages_home_handoffs.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ArchivedChatsController : public QObject {
  Q_OBJECT
public:
  struct Ports {
    // The mute sheet: none when it was dismissed.
    std::function<QCoro::Task<std::optional<ChatMuteDuration>>()> chooseMute;
    // The delete dialog for `count` chats: true only on Delete.
    std::function<QCoro::Task<bool>(int count)> confirmDelete;
    // Pops the page.
    std::function<void()> closePage;
    std::function<void(const QString& text)> showMessage;
  };

  explicit ArchivedChatsController(std::shared_ptr<ArchivedChatsHandoff> handoff, QObject* parent = nullptr);
  void setPorts(Ports ports) { m_ports = std::move(ports); }

  // The caller's rows that are archived now, in the caller's order.
  QVariantList archived() const;
  // The positive counts of archived chats.
  int archivedUnread() const;
  bool isSelecting() const { return !m_selection.isEmpty(); }
  bool isSelected(const QString& id) const { return m_selection.contains(id); }
  int selectedCount() const { return static_cast<int>(m_selection.size()); }
  bool isMuted(const QString& id) const;
  bool isBusy() const { return m_busy; }

  // A row's id: its "userId" as text, empty when missing.
  static QString idOf(const QVariantMap& row);
  // The first grapheme of the trimmed name in upper case; "?" for a blank name.
  static QString initialOf(const QString& name);

  // Browsing: closes the page and opens the chat; selecting: toggles it.
  void tap(const QVariantMap& row);
  void longPress(const QVariantMap& row) { toggle(idOf(row)); }
  void toggle(const QString& id);
  void clearSelection();

  QCoro::Task<> unarchiveSelected();
  QCoro::Task<> muteSelected();
  // Deletes the selected chats; only those the caller deleted leave the archive.
  QCoro::Task<> deleteSelected();

Q_SIGNALS:
  void changed();

private:
  QVariantList selectedRows() const;

  std::shared_ptr<ArchivedChatsHandoff> m_handoff;
  Ports m_ports;
  QSet<QString> m_selection;
  bool m_busy = false;
};
