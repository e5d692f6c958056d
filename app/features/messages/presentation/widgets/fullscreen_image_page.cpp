/*
 * Shows one picture fitted into a black page, and turns mouse, wheel and key input into zooming,
 * panning, a menu or leaving. Zoom and pan are the shared state: shownSize turns the zoom into a
 * size, clampPan limits the pan to it, and paintEvent draws from both, so whatever changes zoom,
 * pan or page size has to call clampPan afterwards. A left press is recorded, followed by moves
 * and judged on release as a tap, long press or swipe. Leaving goes through the owner's close
 * callback, which may be empty and is tested before each call.
 */
#include "features/messages/presentation/widgets/fullscreen_image_page.h"

#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "features/messages/presentation/widgets/media_gallery_saver.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Compared on release, with no timer running: the menu opens when the finger lifts after 500 ms or
// more, and 499 ms still counts as a tap.
constexpr Millis kLongPress{500};
constexpr qreal kDismissDrop = 120;  // a swipe down this far leaves
// Measured as horizontal plus vertical distance from the press, so 5 across and 3 down already
// makes a drag.
constexpr qreal kSlop = 8;           // less than this is a tap

QToolButton* circleButton(QWidget* parent, const QString& key, const QPixmap& icon) {
  auto* b = new QToolButton(parent);
  b->setObjectName(key);
  b->setFixedSize(44, 44);
  b->setIconSize(QSize(26, 26));
  b->setIcon(QIcon(icon));
  b->setCursor(Qt::PointingHandCursor);
  // A dark translucent circle with a hairline, over any picture.
  b->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,140); border: 1px solid rgba(255,255,255,61);"
                                  " border-radius: 22px; }"));
  return b;
}

// The pixmap is allocated in device pixels but painted in logical ones: at a ratio of 2 it holds
// 52 by 52 pixels while the dots keep their 26-unit coordinates. Their centres lie at y 6, 13 and
// 20, even about the middle.
QPixmap moreIcon(qreal dpr) {
  QPixmap pm(QSize(26, 26) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(13, 6 + i * 7), 2.2, 2.2);
  return pm;
}

}  // namespace

FullscreenImagePage::FullscreenImagePage(QImage image, QString semanticLabel, std::optional<QString> localPath,
                                         std::optional<ChatMediaActions> actions, std::function<void()> close,
                                         QWidget* parent)
    : QWidget(parent),
      m_image(std::move(image)),
      m_localPath(std::move(localPath)),
      m_actions(std::move(actions)),
      m_close(std::move(close)) {
  setObjectName(QStringLiteral("fullscreen-image-page"));
  setAccessibleName(semanticLabel);
  setAutoFillBackground(false);
  const qreal dpr = devicePixelRatioF();
  m_menuButton = circleButton(this, QStringLiteral("fullscreen-image-menu"), moreIcon(dpr));
  m_closeButton = circleButton(this, QStringLiteral("fullscreen-image-close"),
                               HalvixGlyphs::pixmap(HalvixGlyph::close, 26, Qt::white, dpr));
  // Decided once, here. The long press reads this visibility too, so hiding the button also turns
  // that gesture off.
  m_menuButton->setVisible(m_actions.has_value() || canSave());
  // What a swipe down dismisses: the whole page under the buttons.
  auto* dismiss = new QWidget(this);
  dismiss->setObjectName(QStringLiteral("fullscreen-image-dismiss"));
  // Presses pass through to the page, whose own handlers tell the gestures apart.
  dismiss->setAttribute(Qt::WA_TransparentForMouseEvents);
  dismiss->lower();
  setFocusPolicy(Qt::StrongFocus);
  connect(m_menuButton, &QToolButton::clicked, this, &FullscreenImagePage::openMenu);
  connect(m_closeButton, &QToolButton::clicked, this, [this] {
    if (m_close) m_close();
  });
}

bool FullscreenImagePage::canSave() const { return isUsableLocalFile(m_localPath); }

void FullscreenImagePage::openMenu() { fireAndForget(showMenu(), QStringLiteral("FullscreenImagePage.menu")); }

// The callbacks hold a QPointer because they can run after the page has been destroyed. Without a
// usable local file both stay empty functions.
QCoro::Task<> FullscreenImagePage::showMenu() {
  QPointer<FullscreenImagePage> self(this);
  std::function<void()> onSave, onSticker;
  if (canSave()) {
    onSave = [self] {
      if (self) fireAndForget(self->save(), QStringLiteral("FullscreenImagePage.save"));
    };
    onSticker = [self] {
      if (self) fireAndForget(self->createSticker(), QStringLiteral("FullscreenImagePage.sticker"));
    };
  }
  auto menu = MediaActionMenu::show(this, m_actions, std::move(onSave), std::move(onSticker), [self] {
    if (self && self->m_close) self->m_close();
  });
  co_await std::move(menu);
}

QCoro::Task<> FullscreenImagePage::save() {
  // Asked again at the moment of saving, since the answer was last taken when the menu was put
  // together.
  if (!canSave()) co_return;
  const bool saved = GallerySaverPlatform::saveImageFile(*m_localPath, accessibleName());
  MediaGallerySaver::showSavedToast(this, saved);
}

QCoro::Task<> FullscreenImagePage::createSticker() {
  if (!canSave()) co_return;
  auto making = MediaGallerySaver::createSticker(this, *m_localPath);
  (void)co_await std::move(making);
}

void FullscreenImagePage::resizeEvent(QResizeEvent*) {
  const int inset = 8;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The 44 is the button size set in circleButton. On a page 400 wide the trailing button starts
  // at x = 348; right-to-left layouts swap the two places.
  const QPoint leading(inset, inset), trailing(width() - inset - 44, inset);
  m_menuButton->move(rtl ? trailing : leading);
  m_closeButton->move(rtl ? leading : trailing);
  if (auto* dismiss = findChild<QWidget*>(QStringLiteral("fullscreen-image-dismiss"))) dismiss->setGeometry(rect());
  // The fitted size follows the page size, so a pan that was in range before may now lie outside
  // it.
  clampPan();
}

void FullscreenImagePage::showEvent(QShowEvent*) {
  // The keyboard once the page below has gone (its going may take the focus along).
  setFocus(Qt::OtherFocusReason);
  // Runs once control is back in the event loop; with the page as context it is dropped if the
  // page dies first.
  QTimer::singleShot(0, this, [this] {
    if (isVisible() && !hasFocus()) setFocus(Qt::OtherFocusReason);
  });
}

// The fitted size times the zoom: a 2000 by 1000 picture on an 800 by 600 page fits as 800 by 400,
// and at zoom 2 measures 1600 by 800.
QSizeF FullscreenImagePage::shownSize() const {
  if (m_image.isNull()) return {};
  return QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * m_zoom;
}

// The pan is an offset from the centred position, limited to half the overhang on each axis. For
// 1600 by 800 shown on 800 by 600 that is 400 sideways and 100 up or down. At zoom 1 nothing
// overhangs, so the picture returns to the centre.
void FullscreenImagePage::clampPan() {
  const QSizeF shown = shownSize();
  const qreal maxX = std::max(0.0, (shown.width() - width()) / 2), maxY = std::max(0.0, (shown.height() - height()) / 2);
  m_pan = QPointF(std::clamp(m_pan.x(), -maxX, maxX), std::clamp(m_pan.y(), -maxY, maxY));
}

void FullscreenImagePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (m_image.isNull()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSizeF shown = shownSize();
  const QRectF target(width() / 2.0 - shown.width() / 2 + m_pan.x(), height() / 2.0 - shown.height() / 2 + m_pan.y(),
                      shown.width(), shown.height());
  p.drawImage(target, m_image);
}

void FullscreenImagePage::wheelEvent(QWheelEvent* event) {
  // The factors are inverses, so a step in and a step out cancel, except at the limits: the eighth
  // step in from 1.0 would reach 5.96 and is cut to 5.0, and the next step out gives 4.0.
  const qreal step = event->angleDelta().y() > 0 ? 1.25 : 0.8;
  m_zoom = std::clamp(m_zoom * step, 1.0, maxZoom);
  clampPan();
  update();
  event->accept();
}

void FullscreenImagePage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_close) {
    m_close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void FullscreenImagePage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_pressedAt = Clock::instance().monotonicMs();
  m_pressPoint = m_lastPoint = event->position();
  m_moved = false;
}

void FullscreenImagePage::mouseMoveEvent(QMouseEvent* event) {
  // -1 means that no left press is in progress.
  if (m_pressedAt < 0) return;
  // Stays set until the next press, so a drag that comes back to its start is still no tap.
  if ((event->position() - m_pressPoint).manhattanLength() >= kSlop) m_moved = true;
  // A magnified picture follows the pointer, never past its edges.
  if (m_zoom > 1.0) {
    m_pan += event->position() - m_lastPoint;
    clampPan();
    update();
  }
  // Kept up to date at zoom 1 as well, so that zooming in during a drag doesn't make the picture
  // jump.
  m_lastPoint = event->position();
}

void FullscreenImagePage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_pressedAt < 0) return;
  const qint64 held = Clock::instance().monotonicMs() - m_pressedAt;
  const QPointF moved = event->position() - m_pressPoint;
  // Cleared before any callback runs, so the press is over by the time the page closes or the menu
  // opens.
  m_pressedAt = -1;
  // A drag never falls through to the tap or the long press. Unmagnified, 150 down and 60 across
  // leaves, while 150 down and 160 across is too sideways and stays.
  if (m_moved) {
    // A swipe down leaves, unless it was moving a magnified picture.
    if (m_zoom <= 1.0 && moved.y() > kDismissDrop && moved.y() > std::abs(moved.x()) && m_close) m_close();
    return;
  }
  if (held >= kLongPress.count()) {
    // A long press with no menu to offer does nothing, rather than closing like a tap.
    if (m_menuButton->isVisibleTo(this)) openMenu();
  } else if (m_close) {
    m_close();
  }
}
