/*
 * Loads a picture for a URL, retries a failure, and paints either the picture cropped to fill or a
 * placeholder. setSource() and retry() lead to startLoad(), whose coroutine hands its result back
 * to the widget; a null image goes on to loadFailed(), which starts the retry timer or shows the
 * mark. The URL and m_generation identify the current attempt, so a result that arrives late is
 * dropped.
 */
#include "features/messages/presentation/widgets/retryable_network_image.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <utility>

class RetryableImageMark : public QWidget {
public:
  explicit RetryableImageMark(RetryableNetworkImage* owner) : QWidget(owner), m_owner(owner) {
    setObjectName(QStringLiteral("retryable-image-failed"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor ink(Qt::white);
    ink.setAlphaF(0.7);
    const int size = 26;
    const QPixmap glyph = HalvixGlyphs::pixmap(HalvixGlyph::restart, size, ink, devicePixelRatioF());
    p.drawPixmap(QRect((width() - size) / 2, (height() - size) / 2, size, size), glyph);
  }
  // Only a left release inside the mark counts, so sliding off before letting go cancels the tap.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_owner->retry();
  }

private:
  RetryableNetworkImage* m_owner;
};

namespace {

// Parameters are taken by value because they must live in the coroutine's frame across the wait.
// The widget may be destroyed meanwhile, hence the QPointer and the test after it.
QCoro::Task<> loadInto(QPointer<RetryableNetworkImage> view, QString url, QString key, NetworkImage::Source source,
                       int generation, std::function<void(QPointer<RetryableNetworkImage>, QImage, int)> done) {
  QImage image = co_await NetworkImage::load(url, key, source);
  if (view) done(view, std::move(image), generation);
}

}  // namespace

RetryableNetworkImage::RetryableNetworkImage(QWidget* parent) : QWidget(parent), m_mark(new RetryableImageMark(this)) {
  m_mark->hide();
}

RetryableNetworkImage::~RetryableNetworkImage() { m_timer.cancel(); }

void RetryableNetworkImage::setSource(const QString& url, const QString& cacheKey, NetworkImage::Source source) {
  // Only the URL is compared: the same one with another cache key or source changes nothing. An
  // empty URL does pass, stops the retry and resets the state, and startLoad() then loads nothing.
  if (url == m_url && !m_url.isEmpty()) return;
  m_timer.cancel();
  m_url = url;
  m_cacheKey = cacheKey;
  m_source = source;
  m_generation = 0;
  m_autoRetries = 0;
  m_failed = false;
  m_mark->hide();
  startLoad();
}

void RetryableNetworkImage::startLoad() {
  if (m_url.isEmpty()) return;
  const int generation = m_generation;
  const QString url = m_url;
  fireAndForget(loadInto(QPointer<RetryableNetworkImage>(this), m_url, m_cacheKey, m_source, generation,
                         [url](QPointer<RetryableNetworkImage> view, QImage image, int gen) {
                           // Both tests are needed: setSource() puts the generation back to 0, so
                           // two URLs can share a number, while a retry keeps the URL and changes
                           // only the number.
                           if (view->m_url != url || view->m_generation != gen) return;
                           if (image.isNull()) {
                             // Handled after the current frame, never while drawing.
                             QMetaObject::invokeMethod(
                                 view.data(), [view, gen] { if (view) view->loadFailed(gen); }, Qt::QueuedConnection);
                             return;
                           }
                           view->m_image = std::move(image);  // the previous picture stays until now
                           view->update();
                         }),
               QStringLiteral("RetryableNetworkImage.load"));
}

void RetryableNetworkImage::loadFailed(int generation) {
  // The call was queued, so a retry() may have started a newer attempt by now.
  if (generation != m_generation) return;
  NetworkImage::evict(m_cacheKey);
  if (m_autoRetries < maxAutoRetries) {
    // With one automatic retry, attempt 0 fails, attempt 1 starts 600 ms later, and if that fails
    // too the count has reached the limit and the mark appears.
    m_timer = Clock::instance().startTimer(retryDelay, false, this, [this] {
      ++m_autoRetries;
      ++m_generation;
      startLoad();
    });
    return;
  }
  if (m_failed) return;
  m_failed = true;
  m_mark->setGeometry(rect());
  m_mark->show();
  m_mark->raise();
  update();
}

void RetryableNetworkImage::retry() {
  m_timer.cancel();
  m_failed = false;
  m_autoRetries = 0;
  // Makes the result of a load still under way count as out of date.
  ++m_generation;
  m_mark->hide();
  update();
  startLoad();
}

void RetryableNetworkImage::resizeEvent(QResizeEvent*) { m_mark->setGeometry(rect()); }

void RetryableNetworkImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // After a final failure the placeholder also covers a picture loaded earlier.
  if (m_failed || m_image.isNull()) {
    // The placeholder: a quiet surface in the theme's colours.
    const HalvixColors c = hv(this);
    p.fillRect(rect(), c.surfaceAlt);
    if (m_failed) p.fillRect(rect(), c.scrim);
    return;
  }
  // Cover: the picture fills the box, cropped at its centre.
  const QSizeF box = size();
  const QSizeF picture = m_image.size();
  // A 400 x 200 picture in a 100 x 100 box gives max(0.25, 0.5) = 0.5, so a 200 x 200 part
  // starting at x = 100 is drawn.
  const qreal scale = std::max(box.width() / picture.width(), box.height() / picture.height());
  const QSizeF shown(box.width() / scale, box.height() / scale);
  const QRectF source((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2, shown.width(),
                      shown.height());
  p.drawImage(QRectF(QPointF(0, 0), box), m_image, source);
}
