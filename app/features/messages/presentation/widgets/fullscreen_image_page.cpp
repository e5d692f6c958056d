#include "features/messages/presentation/widgets/fullscreen_image_page.h"

#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "features/messages/presentation/widgets/media_gallery_saver.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

#include <utility>

namespace {

constexpr Millis kLongPress{500};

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
  m_menuButton->setVisible(m_actions.has_value() || canSave());
  connect(m_menuButton, &QToolButton::clicked, this, &FullscreenImagePage::openMenu);
  connect(m_closeButton, &QToolButton::clicked, this, [this] {
    if (m_close) m_close();
  });
}

bool FullscreenImagePage::canSave() const { return isUsableLocalFile(m_localPath); }

void FullscreenImagePage::openMenu() { fireAndForget(showMenu(), QStringLiteral("FullscreenImagePage.menu")); }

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
  if (!canSave()) co_return;
  const bool saved = GallerySaverPlatform::saveImageFile(*m_localPath);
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
  const QPoint leading(inset, inset), trailing(width() - inset - 44, inset);
  m_menuButton->move(rtl ? trailing : leading);
  m_closeButton->move(rtl ? leading : trailing);
}

void FullscreenImagePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (m_image.isNull()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QSize shown = m_image.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
  p.drawImage(target, m_image);
}

void FullscreenImagePage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_pressedAt = Clock::instance().monotonicMs();
}

void FullscreenImagePage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_pressedAt < 0) return;
  const qint64 held = Clock::instance().monotonicMs() - m_pressedAt;
  m_pressedAt = -1;
  if (held >= kLongPress.count()) {
    if (m_menuButton->isVisibleTo(this)) openMenu();
  } else if (m_close) {
    m_close();
  }
}
