/*
 * Builds the conversation's header by giving a ChatThreadHeader a set of callbacks that read the
 * title, the peer's functions and the menu entries at the moment they are called. A new title is
 * stored first, then given to the avatar, and then the bar is refreshed. The menu is built afresh
 * from the entries function at each opening and goes away when it closes. Its icons come from the
 * shared glyph sets or are drawn here by hand.
 */
#include "features/messages/presentation/widgets/thread_header_bar.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "features/messages/presentation/widgets/messages_glyphs.h"
#include "features/messages/presentation/widgets/people_dialog_parts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace {

// The person's initial, made again when the name changes.
class HeaderAvatar final : public QWidget {
public:
  HeaderAvatar(int side, QWidget* parent) : QWidget(parent), m_side(side) { setFixedSize(side, side); }
  void setName(const QString& name) {
    // The check for an existing avatar lets the first call through even when the name is empty and
    // so equal to the initial m_name.
    if (m_avatar && name == m_name) return;
    m_name = name;
    // The name is given to PeopleAvatar at construction, so a change replaces the widget; deleting
    // null the first time does nothing.
    delete m_avatar;
    m_avatar = new PeopleAvatar(name, m_side, this);
    // Clicks pass through the initial to the widget beneath it.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar->setGeometry(rect());
    // A child created after its parent is already visible stays hidden until it is shown.
    m_avatar->show();
  }

private:
  int m_side;
  QString m_name;
  QWidget* m_avatar = nullptr;
};

// Draws the marks that have no ready glyph. Points are fractions of the box, so one drawing serves
// any size: at(0.5, 0.56) in a 20 pixel box is (10, 11.2).
void drawMenuMark(QPainter& p, ThreadMenuIcon icon, const QRectF& b, const QColor& color) {
  const qreal s = b.width();
  const auto at = [&b](qreal x, qreal y) { return QPointF(b.left() + b.width() * x, b.top() + b.height() * y); };
  // The line grows with the box, 1.67 wide at 20 pixels, but stays at 1.4 for boxes under 16.8 so
  // that small marks remain legible.
  p.setPen(QPen(color, std::max<qreal>(1.4, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case ThreadMenuIcon::media: {
      p.drawRoundedRect(QRectF(at(0.12, 0.18), at(0.88, 0.82)), s * 0.1, s * 0.1);
      QPainterPath hill;
      hill.moveTo(at(0.18, 0.76));
      hill.lineTo(at(0.42, 0.5));
      hill.lineTo(at(0.6, 0.66));
      hill.lineTo(at(0.7, 0.58));
      hill.lineTo(at(0.84, 0.76));
      p.drawPath(hill);
      p.drawEllipse(at(0.68, 0.36), s * 0.06, s * 0.06);
      return;
    }
    case ThreadMenuIcon::bellOff: {
      // The plain bell at the paint device's own pixel ratio, with a slash drawn across it after.
      p.drawPixmap(b.toRect(), HalvixGlyphs::pixmap(HalvixGlyph::bell, int(s), color, p.device() ? p.device()->devicePixelRatioF() : 1.0));
      p.drawLine(at(0.12, 0.12), at(0.88, 0.88));
      return;
    }
    case ThreadMenuIcon::timer:
      p.drawEllipse(QRectF(at(0.18, 0.24), at(0.82, 0.88)));
      p.drawLine(at(0.5, 0.56), at(0.5, 0.38));
      p.drawLine(at(0.5, 0.56), at(0.64, 0.64));
      p.drawLine(at(0.4, 0.1), at(0.6, 0.1));
      return;
    case ThreadMenuIcon::archive:
    case ThreadMenuIcon::unarchive: {
      p.drawRect(QRectF(at(0.12, 0.18), at(0.88, 0.36)));
      p.drawPolyline(QPolygonF{at(0.18, 0.36), at(0.18, 0.84), at(0.82, 0.84), at(0.82, 0.36)});
      // Both share the lidded box; archive adds a short handle, unarchive an arrow pointing up out
      // of it.
      if (icon == ThreadMenuIcon::archive) {
        p.drawLine(at(0.4, 0.52), at(0.6, 0.52));
      } else {
        p.drawLine(at(0.5, 0.76), at(0.5, 0.48));
        p.drawPolyline(QPolygonF{at(0.38, 0.6), at(0.5, 0.48), at(0.62, 0.6)});
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

// Icons with a ready glyph return from the switch; the others fall through to drawMenuMark() on a
// blank pixmap. `none` gives a null pixmap.
QPixmap threadMenuIconPixmap(ThreadMenuIcon icon, int size, const QColor& color, qreal dpr) {
  switch (icon) {
    case ThreadMenuIcon::none: return {};
    case ThreadMenuIcon::profile: return messagesGlyphPixmap(MessagesGlyph::person, size, color, dpr);
    case ThreadMenuIcon::starred: return messagesGlyphPixmap(MessagesGlyph::star, size, color, dpr);
    case ThreadMenuIcon::search: return messagesGlyphPixmap(MessagesGlyph::search, size, color, dpr);
    case ThreadMenuIcon::bell: return HalvixGlyphs::pixmap(HalvixGlyph::bell, size, color, dpr);
    case ThreadMenuIcon::bin: return HalvixGlyphs::pixmap(HalvixGlyph::bin, size, color, dpr);
    default: break;
  }
  // Sized in device pixels: 20 at a ratio of 1.5 makes 30. Once the ratio is set, the painter
  // works in the logical 20, which is why the drawing box below uses `size` alone.
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  // A new pixmap's content is undefined until it is filled.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  drawMenuMark(p, icon, QRectF(0, 0, size, size), color);
  return pixmap;
}

ThreadHeaderBar::ThreadHeaderBar(ThreadHeaderPeer peer, QWidget* parent) : QWidget(parent), m_peer(std::move(peer)) {
  setObjectName(QStringLiteral("thread-header"));
  setFixedHeight(ChatThreadHeader::kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  ChatThreadHeaderOptions o;
  o.displayName = [this] { return m_title; };
  o.avatarBuilder = [this](int radius) -> QWidget* {
    // The builder is given a radius, the avatar takes a side: 18 becomes 36.
    auto* avatar = new HeaderAvatar(2 * radius, this);
    // setTitle() finds the avatar by this name, so the two strings must stay the same.
    avatar->setObjectName(QStringLiteral("thread-avatar"));
    avatar->setName(m_title);
    return avatar;
  };
  // Each peer function may be unset; the header then gets an empty subtitle, offline, or an empty
  // id.
  o.subtitle = [this] { return m_peer.subtitle ? m_peer.subtitle() : ChatThreadSubtitle{}; };
  o.peerOnline = [this] { return m_peer.online && m_peer.online(); };
  o.peerUserId = [this] { return m_peer.userId ? m_peer.userId() : QString(); };
  o.onBack = [this] { Q_EMIT backRequested(); };
  o.onVoiceCall = [this] { Q_EMIT voiceCallRequested(); };
  o.onVideoCall = [this] { Q_EMIT videoCallRequested(); };
  o.onMenu = [this](QWidget* anchor) { openMenu(anchor); };
  o.onTitleTap = [this] {
    if (m_peer.onTitleTap) m_peer.onTitleTap();
  };
  m_bar = new ChatThreadHeader(std::move(o), this);
  row->addWidget(m_bar);
}

ThreadHeaderBar::~ThreadHeaderBar() = default;

void ThreadHeaderBar::setTitle(const QString& title) {
  if (title == m_title) return;
  // Stored before the refresh, because the bar reads the name back through the displayName
  // callback.
  m_title = title;
  // HeaderAvatar has no Q_OBJECT, so qobject_cast cannot check it. The cast relies on no other
  // kind of widget below the bar carrying this name.
  if (auto* avatar = static_cast<HeaderAvatar*>(m_bar->findChild<QWidget*>(QStringLiteral("thread-avatar")))) avatar->setName(title);
  m_bar->refresh();
}

QString ThreadHeaderBar::title() const { return m_title; }

void ThreadHeaderBar::refresh() { m_bar->refresh(); }

void ThreadHeaderBar::setMenuEntries(std::function<QList<ThreadMenuEntry>()> entries) {
  m_entries = std::move(entries);
  // Calls the entries function once, only to decide whether the button shows. This class does not
  // look again until new entries are set, whereas openMenu() asks each time and opens nothing for
  // an empty list.
  if (auto* more = m_bar->findChild<QWidget*>(QStringLiteral("chat-thread-menu"))) more->setVisible(!menuEntries().isEmpty());
}

QList<ThreadMenuEntry> ThreadHeaderBar::menuEntries() const { return m_entries ? m_entries() : QList<ThreadMenuEntry>{}; }

void ThreadHeaderBar::openMenu(QWidget* anchor) {
  const QList<ThreadMenuEntry> entries = menuEntries();
  if (entries.isEmpty()) return;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("thread-menu"));
  // The menu is a child of the bar; without this, each opening would leave one more menu behind
  // until the bar itself is destroyed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const HalvixColors c = hv(this);
  for (const ThreadMenuEntry& e : entries) {
    QAction* a = menu->addAction(e.label);
    a->setObjectName(e.id);
    if (e.icon != ThreadMenuIcon::none)
      a->setIcon(QIcon(threadMenuIconPixmap(e.icon, 20, e.destructive ? c.alert : c.text, devicePixelRatioF())));
    // The callback is copied into the connection, since popup() returns at once and the local list
    // is gone by the time an entry is chosen.
    connect(a, &QAction::triggered, this, [tap = e.onTap] {
      if (tap) tap();
    });
  }
  // The menu opens under the button, toward the page's inside.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Left to right, the right edges line up: a 200 wide menu under a 40 wide button starts at x =
  // -160. The size hint depends on the labels, so it is read after the entries are added.
  const QPoint at = rtl ? QPoint(0, anchor->height()) : QPoint(anchor->width() - menu->sizeHint().width(), anchor->height());
  menu->popup(anchor->mapToGlobal(at));
}
