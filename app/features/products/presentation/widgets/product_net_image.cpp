/*
 * Draws a product picture over its fallback and tells listeners when the outcome is known.
 * Construction calls start(), which turns down an unsuitable address or launches one coroutine,
 * for vector bytes or for a raster image. Each path stores its picture before finish(), which sets
 * the state, toggles the fallback and emits settled(). paintEvent() draws only in the shown state,
 * so loading and failed leave the area to the fallback. Vector bytes are kept in process state, so
 * a later widget with the same address needs no second fetch.
 */
#include "features/products/presentation/widgets/product_net_image.h"

#include "core/runtime/async.h"
#include "core/shared/services/network_image.h"
#include "features/products/products_process_state.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Vector pictures already fetched this run, by address; emptied when it fills.
constexpr int kKeptSvgs = 32;
QHash<QString, QByteArray>& keptSvgs() { return ProductsProcessState::instance().svgs.get(); }

// The picture's bytes through the network image loader (a shop's address
// is judged as someone else's), within its size cap.
QCoro::Task<QByteArray> productSvgBytes(QString url) {
  // The bytes are copied out before any wait, so no iterator is held across a suspension in which
  // another picture could change the hash.
  if (const auto it = keptSvgs().constFind(url); it != keptSvgs().constEnd()) co_return *it;
  const std::optional<QByteArray> bytes = co_await NetworkImage::fetch(url, NetworkImage::Source::backend);
  // A failed fetch is not kept, so the next widget with this address tries again; the caller reads
  // empty bytes as failure.
  if (!bytes) co_return QByteArray();
  // The whole hash is dropped instead of tracking age: with 32 entries held, the next insert
  // leaves just one.
  if (keptSvgs().size() >= kKeptSvgs) keptSvgs().clear();
  keptSvgs().insert(url, *bytes);
  co_return *bytes;
}

// Where a picture of `source` size goes in `box`, covering or fitting it.
QRectF productPlacement(QSizeF source, const QRectF& box, Qt::AspectRatioMode fit) {
  // An empty size has no ratio to scale by, so the picture fills the box.
  if (source.isEmpty()) return box;
  // For a 200x100 source in a 100x100 box, expanding gives 200x100 at x = -50 and the clip cuts
  // both sides, while fitting gives 100x50 at y = 25.
  const QSizeF placed = source.scaled(box.size(), fit);
  return QRectF(box.center().x() - placed.width() / 2, box.center().y() - placed.height() / 2, placed.width(),
                placed.height());
}

}  // namespace

// m_svg and the fetch both use the trimmed m_url, which works because m_url is declared before
// m_svg. The layout takes the fallback as a child, so it is deleted with this widget; a null
// fallback leaves the area blank until the picture shows.
ProductNetImage::ProductNetImage(QString url, QWidget* fallback, Qt::AspectRatioMode fit, QWidget* parent)
    : QWidget(parent), m_url(url.trimmed()), m_svg(isSvgAddress(m_url)), m_fit(fit), m_fallback(fallback) {
  setObjectName(QStringLiteral("product-image"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (fallback) layout->addWidget(fallback);
  start();
}

// Defined here because the header only forward-declares QSvgRenderer, and unique_ptr needs the
// full type to delete it.
ProductNetImage::~ProductNetImage() = default;

bool ProductNetImage::isSvgAddress(const QString& url) {
  const QString lower = url.trimmed().toLower();
  const qsizetype query = lower.indexOf(QLatin1Char('?'));
  return (query < 0 ? lower : lower.left(query)).endsWith(QLatin1String(".svg"));
}

bool ProductNetImage::isFetchable(const QString& url) {
  const QUrl address(url.trimmed(), QUrl::StrictMode);
  return address.isValid() && address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
         !address.host().isEmpty();
}

void ProductNetImage::setCornerRadius(qreal radius) {
  m_radius = radius;
  update();
}

bool ProductNetImage::showsFallback() const { return m_fallback && m_state != State::shown; }

void ProductNetImage::start() {
  if (!isFetchable(m_url)) {
    // Decided now, but told after the caller has connected.
    QMetaObject::invokeMethod(this, [this] { finish(State::failed); }, Qt::QueuedConnection);
    return;
  }
  // The widget may be deleted while a fetch is waiting, so each coroutine checks this pointer
  // after its wait and before touching a member.
  QPointer<ProductNetImage> self(this);
  if (m_svg) {
    // The lambda takes parameters instead of captures: parameters are copied into the coroutine's
    // frame, while captures would die with the temporary lambda at the first suspension.
    fireAndForget([](QPointer<ProductNetImage> self, QString url) -> QCoro::Task<> {
      const QByteArray bytes = co_await productSvgBytes(url);
      if (!self) co_return;
      auto renderer = std::make_unique<QSvgRenderer>(bytes);
      if (bytes.isEmpty() || !renderer->isValid()) {
        self->finish(State::failed);
        co_return;
      }
      self->m_renderer = std::move(renderer);
      self->finish(State::shown);
    }(self, m_url), QStringLiteral("products.picture"));
    return;
  }
  fireAndForget([](QPointer<ProductNetImage> self, QString url) -> QCoro::Task<> {
    const QImage image = co_await NetworkImage::load(url);
    if (!self) co_return;
    if (image.isNull()) {
      self->finish(State::failed);
      co_return;
    }
    self->m_image = image;
    self->finish(State::shown);
  }(self, m_url), QStringLiteral("products.picture"));
}

void ProductNetImage::finish(State state) {
  m_state = state;
  // The state is already set here, so a listener of settled() gets matching answers from state()
  // and showsFallback().
  if (m_fallback) m_fallback->setVisible(state != State::shown);
  update();
  Q_EMIT settled();
}

void ProductNetImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  update();
}

void ProductNetImage::paintEvent(QPaintEvent*) {
  if (m_state != State::shown) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = rect();
  if (m_radius > 0) {
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    p.setClipPath(clip);
  } else {
    p.setClipRect(box);
  }
  if (m_renderer) {
    // The view box gives the drawing's own proportions; without one, the renderer's default size
    // stands in.
    const QSizeF natural = m_renderer->viewBoxF().isEmpty() ? QSizeF(m_renderer->defaultSize()) : m_renderer->viewBoxF().size();
    m_renderer->render(&p, productPlacement(natural, box, m_fit));
  } else if (!m_image.isNull()) {
    p.drawImage(productPlacement(QSizeF(m_image.size()), box, m_fit), m_image);
  }
}

ProductNetImage* productNetImage(const QString& url, QWidget* fallback, Qt::AspectRatioMode fit, std::optional<int> width,
                                 std::optional<int> height) {
  auto* image = new ProductNetImage(url, fallback, fit);
  if (width) image->setFixedWidth(*width);
  if (height) image->setFixedHeight(*height);
  return image;
}
