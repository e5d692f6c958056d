#pragma once

// The bar at the top of an open conversation: back, the person's avatar,
// name and presence or typing line, the missed-call badge, the voice and
// video call buttons and the conversation menu, whose entries the host
// hands over in their order each time it opens.

#include "features/messages/presentation/widgets/chat_thread_header.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

class ChangeNotifier;

// The mark in front of a conversation menu entry.
enum class ThreadMenuIcon { none, profile, starred, search, media, bell, bellOff, timer, archive, unarchive, bin };

struct ThreadMenuEntry {
  QString id;  // the entry's object name
  QString label;
  bool destructive = false;
  std::function<void()> onTap;
  ThreadMenuIcon icon = ThreadMenuIcon::none;
};

// The entry's mark drawn `size` pixels square in `color`.
QPixmap threadMenuIconPixmap(ThreadMenuIcon icon, int size, const QColor& color, qreal dpr);

// Who the conversation is with, read at every refresh; all optional.
struct ThreadHeaderPeer {
  std::function<QString()> userId;
  std::function<ChatThreadSubtitle()> subtitle;
  std::function<bool()> online;
  // A tap on the avatar and name.
  std::function<void()> onTitleTap;
};

class ThreadHeaderBar : public QWidget {
  Q_OBJECT
public:
  explicit ThreadHeaderBar(ThreadHeaderPeer peer, QWidget* parent = nullptr);
  explicit ThreadHeaderBar(QWidget* parent = nullptr) : ThreadHeaderBar(ThreadHeaderPeer{}, parent) {}
  ~ThreadHeaderBar() override;

  void setTitle(const QString& title);
  QString title() const;
  // Asked each time the menu opens.
  void setMenuEntries(std::function<QList<ThreadMenuEntry>()> entries);
  // The entries as the menu would show them now.
  QList<ThreadMenuEntry> menuEntries() const;
  // Reads the name, presence and typing again.
  void refresh();

Q_SIGNALS:
  void backRequested();
  void voiceCallRequested();
  void videoCallRequested();

private:
  void openMenu(QWidget* anchor);

  ThreadHeaderPeer m_peer;
  QString m_title;
  ChatThreadHeader* m_bar = nullptr;
  std::function<QList<ThreadMenuEntry>()> m_entries;
};
