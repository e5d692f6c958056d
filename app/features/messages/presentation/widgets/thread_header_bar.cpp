#include "features/messages/presentation/widgets/thread_header_bar.h"

#include "features/messages/presentation/widgets/people_dialog_parts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>

#include <utility>

namespace {

// The person's initial, made again when the name changes.
class HeaderAvatar final : public QWidget {
public:
  HeaderAvatar(int side, QWidget* parent) : QWidget(parent), m_side(side) { setFixedSize(side, side); }
  void setName(const QString& name) {
    if (m_avatar && name == m_name) return;
    m_name = name;
    delete m_avatar;
    m_avatar = new PeopleAvatar(name, m_side, this);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar->setGeometry(rect());
    m_avatar->show();
  }

private:
  int m_side;
  QString m_name;
  QWidget* m_avatar = nullptr;
};

}  // namespace

ThreadHeaderBar::ThreadHeaderBar(ThreadHeaderPeer peer, QWidget* parent) : QWidget(parent), m_peer(std::move(peer)) {
  setObjectName(QStringLiteral("thread-header"));
  setFixedHeight(ChatThreadHeader::kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  ChatThreadHeaderOptions o;
  o.displayName = [this] { return m_title; };
  o.avatarBuilder = [this](int radius) -> QWidget* {
    auto* avatar = new HeaderAvatar(2 * radius, this);
    avatar->setObjectName(QStringLiteral("thread-avatar"));
    avatar->setName(m_title);
    return avatar;
  };
  o.subtitle = [this] { return m_peer.subtitle ? m_peer.subtitle() : ChatThreadSubtitle{}; };
  o.peerOnline = [this] { return m_peer.online && m_peer.online(); };
  o.peerUserId = [this] { return m_peer.userId ? m_peer.userId() : QString(); };
  o.onBack = [this] { Q_EMIT backRequested(); };
  o.onVoiceCall = [this] { Q_EMIT voiceCallRequested(); };
  o.onVideoCall = [this] { Q_EMIT videoCallRequested(); };
  o.onMenu = [this](QWidget* anchor) { openMenu(anchor); };
  m_bar = new ChatThreadHeader(std::move(o), this);
  row->addWidget(m_bar);
}

ThreadHeaderBar::~ThreadHeaderBar() = default;

void ThreadHeaderBar::setTitle(const QString& title) {
  if (title == m_title) return;
  m_title = title;
  if (auto* avatar = static_cast<HeaderAvatar*>(m_bar->findChild<QWidget*>(QStringLiteral("thread-avatar")))) avatar->setName(title);
  m_bar->refresh();
}

QString ThreadHeaderBar::title() const { return m_title; }

void ThreadHeaderBar::refresh() { m_bar->refresh(); }

void ThreadHeaderBar::setMenuEntries(std::function<QList<ThreadMenuEntry>()> entries) {
  m_entries = std::move(entries);
  if (auto* more = m_bar->findChild<QWidget*>(QStringLiteral("chat-thread-menu"))) more->setVisible(!menuEntries().isEmpty());
}

QList<ThreadMenuEntry> ThreadHeaderBar::menuEntries() const { return m_entries ? m_entries() : QList<ThreadMenuEntry>{}; }

void ThreadHeaderBar::openMenu(QWidget* anchor) {
  const QList<ThreadMenuEntry> entries = menuEntries();
  if (entries.isEmpty()) return;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("thread-menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const ThreadMenuEntry& e : entries) {
    QAction* a = menu->addAction(e.label);
    a->setObjectName(e.id);
    connect(a, &QAction::triggered, this, [tap = e.onTap] {
      if (tap) tap();
    });
  }
  // The menu opens under the button, toward the page's inside.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QPoint at = rtl ? QPoint(0, anchor->height()) : QPoint(anchor->width() - menu->sizeHint().width(), anchor->height());
  menu->popup(anchor->mapToGlobal(at));
}
