#include "core/design_system/hv_surface.h"

#include "core/design_system/design_system_process_state.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_shadow_layer.h"

#include <QCache>
#include <QCoreApplication>
#include <QHash>
#include <QHashFunctions>
#include <QKeyEvent>
#include <QLabel>
#include <QList>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

// A glass panel's picture. A blurred backdrop holds no fine detail, so the
// tinted part of it behind the panel is kept at the reduced size it was
// blurred at and scaled up as it is drawn, with only the four corners, cut to
// the rounded shape, kept at full size; the border is drawn over it. Where
// the panel does not lie on whole device pixels (a fractional scale), the
// corners would not meet the middle, and the glass is kept whole instead:
// scaled up, cut, bordered, over the part that can be seen.
struct HvGlassPicture {
  qreal dpr = 1;
  QImage tint;
  QRectF source;  // the panel's part of `tint`
  int corner = 0;  // the corner squares' side
  std::array<QImage, 4> corners;  // top left, top right, bottom left, bottom right
  QImage whole;  // covers `area`
  QRect area;

  qsizetype bytes() const {
    qsizetype n = tint.sizeInBytes() + whole.sizeInBytes();
    for (const QImage& c : corners) n += c.sizeInBytes();
    return n;
  }
};

// A glass panel's picture, told by the backdrop it was cut from (its cache
// key), the part of it, how it is drawn and the look; a picture in parts
// covers the whole panel and leaves the border out.
struct GlassPictureKey {
  qint64 backdrop = 0;
  QRectF source;
  bool inParts = false;
  QRect area;
  QSize size;
  qreal dpr = 1;
  quint64 fill = 0;
  qreal radius = 0;
  quint64 border = 0;
  qreal borderWidth = 0;
  bool operator==(const GlassPictureKey& o) const {
    return backdrop == o.backdrop && source == o.source && inParts == o.inParts && area == o.area &&
           size == o.size && dpr == o.dpr && fill == o.fill && radius == o.radius && border == o.border &&
           borderWidth == o.borderWidth;
  }
};

size_t qHash(const GlassPictureKey& k, size_t seed = 0) noexcept {
  return qHashMulti(seed, k.backdrop, k.source.x(), k.source.y(), k.source.width(), k.source.height(), k.inParts,
                    k.area.x(), k.area.y(), k.area.width(), k.area.height(), k.size.width(), k.size.height(), k.dpr,
                    k.fill, k.radius, k.border, k.borderWidth);
}

// What glass shows is mostly what it showed before: a page opened again
// where it stood draws the same backdrop behind its panels and tints the
// same parts of it. The last few backdrops are kept, told by a fingerprint
// of the picture they were before the blur (two hashes of its pixels with
// different seeds, and its size), and the panels' tinted pictures cut from
// them by part and look, the most recently used, by cost in kilobytes. Drawn
// in parts, every glass page of the app comes to about 300 KiB at a ratio
// of 1 (more at 2, for the corners); pictures kept whole, at a fractional
// ratio, are larger, and only the last few of those stay. A page on screen
// holds its own pictures; what is kept here only spares the drawing when a
// page comes back, and more of it would stay with the process for pages
// seen once.
constexpr int kGlassCompositesKiB = 1024;

struct GlassPictures {
  struct Fingerprint {
    QSize size;
    std::array<size_t, 2> hashes{};
    bool operator==(const Fingerprint&) const = default;
  };
  static Fingerprint fingerprint(const QImage& image) {
    const auto* bits = image.constBits();
    const auto bytes = std::size_t(image.sizeInBytes());
    return {image.size(), {qHashBits(bits, bytes, 0x9e3779b97f4a7c15ULL), qHashBits(bits, bytes, 0x2545f4914f6cdd1dULL)}};
  }
  struct Blurred {
    Fingerprint before;
    qreal sigma = 0;
    QImage after;
  };
  std::array<Blurred, 8> blurred;
  std::size_t next = 0;
  QCache<GlassPictureKey, std::shared_ptr<const HvGlassPicture>> composites{kGlassCompositesKiB};

  // A tinted picture is found again only through the blurred backdrop it
  // was cut from: once that backdrop has left the kept few, a page coming
  // back blurs a new one, and the pictures cut from the old one would only
  // fill the cache up to its bound, a little more with every page seen.
  bool keeps(qint64 backdrop) const {
    if (backdrop == 0) return true;  // the tint alone, with nothing behind it
    return std::any_of(blurred.begin(), blurred.end(),
                       [backdrop](const Blurred& b) { return !b.after.isNull() && b.after.cacheKey() == backdrop; });
  }
  void keep(Blurred b) {
    const QImage gone = std::exchange(blurred[next], std::move(b)).after;
    next = (next + 1) % blurred.size();
    if (gone.isNull() || keeps(gone.cacheKey())) return;
    const QList<GlassPictureKey> keys = composites.keys();
    for (const GlassPictureKey& key : keys)
      if (key.backdrop == gone.cacheKey()) composites.remove(key);
  }
};

namespace {

// Set while a glass panel renders what lies behind it, so panels inside that
// render draw plainly instead of capturing again.
int g_backdropCaptureDepth = 0;
// Bumped on every theme step: cached backdrops hold the old colours.
quint64 g_backdropGeneration = 1;

// Glass panels side by side share what lies behind them: their parent's
// area, drawn once without the glass panels at reduced size and blurred once.
// Each panel shows its part of it until the parent moves, resizes or the
// theme steps.
struct SharedBackdrop {
  QImage image;  // blurred, at `scale`, covering `area`
  QRect area;    // in the parent's coordinates
  QPoint origin; // the parent's place in its window
  QSize size;
  qreal sigma = 0;
  qreal scale = 1;
  quint64 generation = 0;
};

QHash<const QWidget*, SharedBackdrop>& sharedBackdrops() {
  static QHash<const QWidget*, SharedBackdrop> cache;
  return cache;
}

// Blur hides detail: the wider the blur, the smaller the image it works on.
qreal backdropScale(qreal sigma) { return sigma >= 16 ? 0.125 : sigma >= 8 ? 0.25 : sigma >= 3 ? 0.5 : 1.0; }

GlassPictures* glassPictures() {
  if (!AppRoot::currentOrNull()) return nullptr;
  return DesignSystemProcessState::instance().glassPictures.get([] { return std::make_unique<GlassPictures>(); }).get();
}

// `image` blurred by `sigma`: the kept blur when the same picture was
// blurred before.
QImage blurredBackdrop(QImage image, qreal sigma) {
  GlassPictures* kept = glassPictures();
  const GlassPictures::Fingerprint before = kept ? GlassPictures::fingerprint(image) : GlassPictures::Fingerprint{};
  if (kept)
    for (const GlassPictures::Blurred& b : kept->blurred)
      if (b.sigma == sigma && !b.after.isNull() && b.before == before) return b.after;
  HalvixPaint::blur(image, sigma);
  if (kept) kept->keep({before, sigma, image});
  return image;
}

// Paints what lies behind `area` of `last` (in its coordinates) into `p`,
// whose origin is the area's top left: the window and every ancestor down to
// `last`, each ancestor's children stacked below the next link, and then
// `last`'s own children up to `stopAt` (all without one), leaving out those
// `skip` names.
template <typename Skip>
void renderBehind(QPainter& p, QWidget* win, QWidget* last, const QRect& area, const QObject* stopAt, Skip skip) {
  QList<QWidget*> chain;  // window … last
  for (QWidget* w = last; w; w = w->parentWidget()) {
    chain.prepend(w);
    if (w == win) break;
  }
  const QPoint origin = last->mapTo(win, area.topLeft());
  const QRect ours(QPoint(0, 0), area.size());
  // An ancestor drawn as the root of a render first fills itself opaquely
  // (its window colour, or its own opaque paint), covering all drawn before
  // it: from the innermost that covers the whole area, what lies further
  // out is never seen.
  int first = 0;
  for (int i = int(chain.size()) - 1; i > 0; --i) {
    const QWidget* a = chain[i];
    const bool opaque = a->testAttribute(Qt::WA_OpaquePaintEvent) ||
                        (!a->testAttribute(Qt::WA_NoSystemBackground) && a->palette().brush(QPalette::Window).isOpaque() &&
                         (!a->autoFillBackground() || a->palette().brush(a->backgroundRole()).isOpaque()));
    if (opaque && a->rect().contains(ours.translated(origin - a->mapTo(win, QPoint(0, 0))))) {
      first = i;
      break;
    }
  }
  for (int i = first; i < chain.size(); ++i) {
    QWidget* ancestor = chain[i];
    const QObject* stop = i + 1 < chain.size() ? chain[i + 1] : stopAt;
    const QPoint at = ancestor->mapTo(win, QPoint(0, 0)) - origin;
    ancestor->render(&p, at, QRegion(ours.translated(-at)), QWidget::DrawWindowBackground);
    for (QObject* o : ancestor->children()) {
      if (o == stop) break;
      auto* sib = qobject_cast<QWidget*>(o);
      if (!sib || sib->isWindow() || sib->isHidden() || skip(sib)) continue;
      const QPoint sibAt = sib->mapTo(win, QPoint(0, 0)) - origin;
      const QRect inSib = ours.translated(-sibAt).intersected(sib->rect());
      if (inSib.isEmpty()) continue;
      sib->render(&p, sibAt, QRegion(inSib), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
  }
}

// The parts of the corner squares of a panel of `size` that lie outside its
// rounded shape. Cutting the path is the dearest step of taking a backdrop.
// A panel at least two corners wide and high has the corners of a square of
// that size, each moved to its place, so those are kept by radius alone;
// smaller panels by size, the last few.
using CornerCuts = std::array<QPainterPath, 4>;
CornerCuts cutCorners(QSize size, qreal radius) {
  const QRect bounds(QPoint(0, 0), size);
  const QPainterPath shape = HalvixPaint::roundedRect(bounds, radius);
  const int w = size.width(), h = size.height();
  const int r = int(std::ceil(std::min<qreal>(radius, std::min(w, h) / 2.0)));
  CornerCuts paths;
  const std::array<QRect, 4> corners{QRect(0, 0, r, r), QRect(w - r, 0, r, r), QRect(0, h - r, r, r),
                                     QRect(w - r, h - r, r, r)};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    QPainterPath outside;
    outside.addRect(corners[i]);
    paths[i] = outside.subtracted(shape);
  }
  return paths;
}

CornerCuts cornersOutside(QSize size, qreal radius) {
  struct Cut {
    QSize size;
    qreal radius = -1;
    CornerCuts paths;
  };
  const int r = int(std::ceil(radius));
  if (r > 0 && size.width() >= 2 * r && size.height() >= 2 * r) {
    static std::array<Cut, 8> byRadius;
    static std::size_t nextRadius = 0;
    const Cut* found = nullptr;
    for (const Cut& c : byRadius)
      if (c.radius == radius) found = &c;
    if (!found) {
      Cut& slot = byRadius[nextRadius];
      nextRadius = (nextRadius + 1) % byRadius.size();
      slot = {QSize(2 * r, 2 * r), radius, cutCorners(QSize(2 * r, 2 * r), radius)};
      found = &slot;
    }
    const int dx = size.width() - 2 * r, dy = size.height() - 2 * r;
    return {found->paths[0], found->paths[1].translated(dx, 0), found->paths[2].translated(0, dy),
            found->paths[3].translated(dx, dy)};
  }
  static std::array<Cut, 8> kept;
  static std::size_t next = 0;
  for (const Cut& c : kept)
    if (c.size == size && c.radius == radius) return c.paths;
  Cut& slot = kept[next];
  next = (next + 1) % kept.size();
  slot = {size, radius, cutCorners(size, radius)};
  return slot.paths;
}

// The part of `w` inside each of its ancestors up to its window, in its own
// coordinates: what of a page drawn before it is shown can be seen.
QRect insideAncestors(const QWidget* w) {
  QRect r = w->rect();
  QPoint offset;  // w's place in the ancestor reached
  for (const QWidget* a = w; a && !a->isWindow(); a = a->parentWidget()) {
    offset += a->pos();
    const QWidget* parent = a->parentWidget();
    if (!parent) break;
    r &= parent->rect().translated(-offset);
  }
  return r;
}

// The velocity design's hairline is drawn over the content, so it is a child
// stacked on top that lets input through.
class SurfaceHairline final : public QWidget {
public:
  explicit SurfaceHairline(HvSurface* surface) : QWidget(surface), m_surface(surface) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HvSurface::Look look = m_surface->look();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 13), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(HalvixPaint::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look.radius));
  }

private:
  HvSurface* m_surface;
};

}  // namespace

HvSurface::HvSurface(QWidget* child, QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)), m_ink(this) {
  m_layout->setContentsMargins(m_padding);
  m_layout->setSpacing(0);
  HalvixAccessibility::install();
  setAttribute(Qt::WA_NoSystemBackground);
  if (child) setChild(child);
  HalvixContext::onThemeChanged(this, [this] {
    ++g_backdropGeneration;
    restyle();
  });
}

HvSurface::~HvSurface() { delete m_shadowLayer.data(); }

void HvSurface::setChild(QWidget* child) {
  if (m_child == child) return;
  if (m_child) {
    m_layout->removeWidget(m_child);
    m_child->deleteLater();
  }
  m_child = child;
  if (child) m_layout->addWidget(child);
  if (m_hairline) m_hairline->raise();
}

void HvSurface::setPadding(const QMargins& padding) {
  m_padding = padding;
  m_layout->setContentsMargins(padding);
}

void HvSurface::setHighlighted(bool highlighted) {
  if (m_highlighted == highlighted) return;
  m_highlighted = highlighted;
  restyle();
}

void HvSurface::setBackground(std::optional<QColor> color) {
  m_background = color;
  restyle();
}

void HvSurface::setBorderColor(std::optional<QColor> color) {
  m_borderColor = color;
  restyle();
}

HalvixAccessibleState HvSurface::accessibleState() const {
  HalvixAccessibleState s;
  const bool presses = focusPolicy() & Qt::TabFocus;
  s.role = presses ? QAccessible::Button : QAccessible::Grouping;
  if (!presses) return s;
  // The texts it shows first, in the order of the page: a title, then what it says.
  QStringList texts;
  for (const QLabel* label : findChildren<QLabel*>()) {
    const QString text = label->text().trimmed();
    if (!label->isVisibleTo(this) || text.isEmpty() || label->textFormat() == Qt::RichText) continue;
    texts << text;
    if (texts.size() == 2) break;
  }
  s.name = texts.join(QStringLiteral(", "));
  return s;
}

void HvSurface::accessibleActivate() {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QCoreApplication::sendEvent(this, &press);
}

void HvSurface::setOnTap(std::function<void()> onTap) {
  m_onTap = std::move(onTap);
  setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
}

HvSurface::Look HvSurface::look() const {
  const HalvixColors c = hv(this);
  const HalvixStructure& s = c.s();
  Look l;
  l.radius = s.cardRadius;
  l.border = m_borderColor ? *m_borderColor : (m_highlighted ? c.primary : c.border);
  l.borderWidth = s.borderWidth + (m_highlighted ? 0.5 : 0);
  l.glass = s.glass;
  l.blurSigma = s.blurSigma;
  l.fill = m_background ? *m_background : (s.glass ? c.surfaceGlass : c.surface);
  if (m_highlighted && s.glow)
    l.shadows = c.glow();
  else if (!s.glass)
    l.shadows = c.shadowSm;
  l.hairline = s.design == HalvixDesign::velocity;
  return l;
}

void HvSurface::restyle() {
  const Look l = look();
  m_glass = l.glass && l.blurSigma > 0;
  setProperty(HalvixFocusRing::radiusProperty, l.radius);
  // The shadow is a sibling drawn outside the panel, made the first time the
  // look casts one: glass casts none, and a glass page has dozens of panels.
  if (!m_shadowLayer && !l.shadows.isEmpty()) m_shadowLayer = new HalvixShadowLayer(this);
  if (m_shadowLayer) m_shadowLayer->setShadows(l.shadows, l.radius);
  if (l.hairline && !m_hairline) {
    m_hairline = new SurfaceHairline(this);
    m_hairline->setGeometry(rect());
    m_hairline->show();
  }
  if (m_hairline) {
    m_hairline->setVisible(l.hairline);
    m_hairline->raise();
    m_hairline->update();
  }
  update();
}

void HvSurface::invalidateBackdrop() {
  if (QWidget* parent = parentWidget(); parent && sharedBackdrops().contains(parent))
    sharedBackdrops()[parent].generation = 0;
  m_backdrop = QImage();
  m_glassPicture.reset();
  update();
}

bool HvSurface::isGlassNow() const { return m_glass; }

int HvSurface::keptGlassPictures() {
  const GlassPictures* pictures = glassPictures();
  return pictures ? int(pictures->composites.count()) : 0;
}

void HvSurface::captureBackdrop(qreal sigma) {
  QWidget* win = window();
  m_backdrop = QImage();
  m_glassPicture.reset();
  if (win == this) return;
  m_backdropOrigin = mapTo(win, QPoint(0, 0));
  m_backdropSize = size();
  m_backdropGeneration = g_backdropGeneration;
  if (takeSharedBackdrop(sigma)) return;

  // Overlapping glass: this panel's own backdrop, with the panels below it.
  const qreal scale = backdropScale(sigma);
  const QSize small = (QSizeF(size()) * scale).toSize().expandedTo(QSize(1, 1));
  QImage img(small, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.scale(scale, scale);
    ++g_backdropCaptureDepth;
    QWidget* parent = parentWidget();
    const QRect inParent = geometry();
    renderBehind(p, win, parent, inParent, this, [this](QWidget* sib) { return sib == m_shadowLayer.data(); });
    --g_backdropCaptureDepth;
  }
  m_backdrop = blurredBackdrop(std::move(img), sigma * scale);
  m_backdropSource = QRectF(m_backdrop.rect());
}

bool HvSurface::takeSharedBackdrop(qreal sigma) {
  QWidget* parent = parentWidget();
  QWidget* win = window();
  if (!parent) return false;
  // A glass panel stacked below this one and overlapping it belongs in the
  // backdrop, which the shared one leaves out.
  for (QObject* o : parent->children()) {
    if (o == this) break;
    auto* sib = qobject_cast<HvSurface*>(o);
    if (sib && !sib->isHidden() && sib->geometry().intersects(geometry()) && sib->isGlassNow()) return false;
  }
  if (!sharedBackdrops().contains(parent))
    QObject::connect(parent, &QObject::destroyed, QCoreApplication::instance(), [parent] { sharedBackdrops().remove(parent); });
  SharedBackdrop& shared = sharedBackdrops()[parent];
  const QPoint origin = parent->mapTo(win, QPoint(0, 0));
  const QRect visible = parent->rect().intersected(QRect(-origin, win->size()));
  if (shared.image.isNull() || shared.origin != origin || shared.size != parent->size() || shared.sigma != sigma ||
      shared.generation != g_backdropGeneration || !shared.area.contains(geometry().intersected(visible))) {
    shared.scale = backdropScale(sigma);
    shared.sigma = sigma;
    shared.origin = origin;
    shared.size = parent->size();
    shared.generation = g_backdropGeneration;
    // What the glass panels of this parent cover, with what the blur draws
    // in from around them: the rest of the parent (a form's buttons beside
    // its card) is never seen through glass and is not drawn for it. What is
    // stacked above the lowest of them is not behind glass either.
    QRect covered = geometry();
    const QObject* lowestGlass = nullptr;
    for (QObject* o : parent->children()) {
      auto* sib = qobject_cast<HvSurface*>(o);
      if (sib != this && !(sib && !sib->isHidden() && sib->isGlassNow())) continue;
      covered |= sib->geometry();
      if (!lowestGlass) lowestGlass = o;
    }
    const int reach = int(std::ceil(3 * sigma));
    shared.area = covered.adjusted(-reach, -reach, reach, reach).intersected(visible);
    // Rounded up: a part pixel cut off at the small size would leave the
    // panels along the far edges without a backdrop there.
    const QSizeF small = QSizeF(shared.area.size()) * shared.scale;
    QImage img(QSize(int(std::ceil(small.width())), int(std::ceil(small.height()))).expandedTo(QSize(1, 1)),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter p(&img);
      p.scale(shared.scale, shared.scale);
      ++g_backdropCaptureDepth;
      renderBehind(p, win, parent, shared.area, lowestGlass, [](QWidget* w) {
        auto* surface = qobject_cast<HvSurface*>(w);
        return surface && surface->isGlassNow();
      });
      --g_backdropCaptureDepth;
    }
    shared.image = blurredBackdrop(std::move(img), sigma * shared.scale);
  }
  m_backdrop = shared.image;
  const QRectF inArea = QRectF(geometry().translated(-shared.area.topLeft()));
  m_backdropSource = QRectF(inArea.topLeft() * shared.scale, inArea.size() * shared.scale);
  return true;
}

namespace {

// An image once painted keeps its paint engine for as long as it lives; a
// picture kept for later is a copy without it.
QImage unpainted(const QImage& painted) { return painted.copy(); }

// The squares of a panel of `size` whose corners of side `c` lie in, in the
// order the corners are kept.
std::array<QRect, 4> cornerSquares(QSize size, int c) {
  const int w = size.width(), h = size.height();
  return {QRect(0, 0, c, c), QRect(w - c, 0, c, c), QRect(0, h - c, c, c), QRect(w - c, h - c, c, c)};
}

}  // namespace

const HvGlassPicture& HvSurface::glassPicture(const Look& look, const QRect& need, bool inParts) {
  const qreal dpr = devicePixelRatioF();
  const QColor& fill = look.fill;
  const qreal radius = look.radius;
  const HvGlassPicture* had = m_glassPicture.get();
  const bool kept = had && m_compositeSize == size() && had->dpr == dpr && m_compositeFill == fill &&
                    m_compositeRadius == radius &&
                    (inParts ? had->whole.isNull()
                             : !had->whole.isNull() && had->area.contains(need) && m_compositeBorder == look.border &&
                                   m_compositeBorderWidth == look.borderWidth);
  if (kept) return *had;

  // Drawn whole, only the part that can be seen: a tall panel in a scrolled
  // page (a list of fifty cards) shows a window's height of itself, and is
  // made again as it scrolls, since what lies behind it moves.
  QRect area;
  if (!inParts) {
    area = rect();
    const QRect seen = isVisible() ? visibleRegion().boundingRect() : insideAncestors(this);
    if (!seen.isEmpty()) area = seen.united(need).intersected(rect());
    if (area.isEmpty()) area = rect();
  }
  m_compositeSize = size();
  m_compositeFill = fill;
  m_compositeRadius = radius;
  m_compositeBorder = look.border;
  m_compositeBorderWidth = look.borderWidth;
  const GlassPictureKey key{m_backdrop.isNull() ? 0 : m_backdrop.cacheKey(),
                            m_backdropSource,
                            inParts,
                            area,
                            size(),
                            dpr,
                            fill.rgba64(),
                            radius,
                            inParts ? quint64(0) : quint64(look.border.rgba64()),
                            inParts ? 0.0 : look.borderWidth};
  GlassPictures* pictures = glassPictures();
  if (const auto* made = pictures ? pictures->composites.object(key) : nullptr) {
    m_glassPicture = *made;
    return *m_glassPicture;
  }

  auto glass = std::make_shared<HvGlassPicture>();
  glass->dpr = dpr;
  glass->area = area;
  // The tint goes on the small backdrop (a flat colour over it scales the
  // same). Where the backdrop does not reach (a panel partly outside the
  // window) the tint shows alone.
  if (!m_backdrop.isNull()) {
    const QRect part = m_backdropSource.toAlignedRect().intersected(m_backdrop.rect());
    glass->tint = m_backdrop.copy(part);
    glass->source = m_backdropSource.translated(-part.topLeft());
  }
  if (glass->tint.isNull()) {
    glass->tint = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    glass->tint.fill(Qt::transparent);
    glass->source = QRectF(0, 0, 1, 1);
  }
  {
    QPainter t(&glass->tint);
    t.fillRect(glass->tint.rect(), fill);
  }
  glass->tint = unpainted(glass->tint);
  const auto drawTint = [&](QPainter& p) { p.drawImage(QRectF(rect()), glass->tint, glass->source); };
  // Only the corners lie outside the shape. Cleared by writing transparency
  // (at the edge's coverage, the same as cutting the shape out): Qt fills a
  // plain colour written as is on this thread, where cutting out spreads
  // larger corners over its painting threads.
  const CornerCuts outside = cornersOutside(size(), radius);
  if (inParts) {
    glass->corner = int(std::ceil(radius));
    const std::array<QRect, 4> squares = cornerSquares(size(), glass->corner);
    for (std::size_t i = 0; i < squares.size() && glass->corner > 0; ++i) {
      QImage& corner = glass->corners[i];
      corner = QImage(squares[i].size() * int(dpr), QImage::Format_ARGB32_Premultiplied);
      corner.setDevicePixelRatio(dpr);
      corner.fill(Qt::transparent);
      QPainter p(&corner);
      p.translate(-squares[i].topLeft());
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      drawTint(p);
      p.setRenderHint(QPainter::Antialiasing);
      p.fillPath(outside[i], Qt::transparent);
      p.end();
      corner = unpainted(corner);
    }
  } else {
    glass->whole = QImage((QSizeF(area.size()) * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    glass->whole.setDevicePixelRatio(dpr);
    // Scaled up and then cut to the shape: cheaper than painting through an
    // antialiased clip at full size.
    QPainter p(&glass->whole);
    p.translate(-area.topLeft());
    p.setClipRect(area);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    HalvixPaint::inBands(p, area, [&] { drawTint(p); });
    p.setRenderHint(QPainter::Antialiasing);
    for (const QPainterPath& cut : outside) p.fillPath(cut, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    HalvixPaint::inBands(p, area, [&] { drawBorder(p, rect(), look); });
    p.end();
    glass->whole = unpainted(glass->whole);
  }
  m_glassPicture = glass;
  if (pictures && pictures->keeps(key.backdrop))
    pictures->composites.insert(key, new std::shared_ptr<const HvGlassPicture>(m_glassPicture),
                                qMax<qsizetype>(1, glass->bytes() / 1024));
  return *m_glassPicture;
}

void HvSurface::drawGlassInParts(QPainter& p, const HvGlassPicture& glass, const Look& look, const QRect& need) const {
  const int c = glass.corner;
  const int w = width(), h = height();
  const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The middle, between the corners, straight from the small tinted
  // backdrop: above, between and below the corner squares.
  for (const QRect& band : {QRect(c, 0, w - 2 * c, c), QRect(0, c, w, h - 2 * c), QRect(c, h - c, w - 2 * c, c)}) {
    const QRect drawn = band.intersected(need);
    if (drawn.isEmpty()) continue;
    HalvixPaint::inBands(p, drawn, [&] { p.drawImage(QRectF(rect()), glass.tint, glass.source); });
  }
  const std::array<QRect, 4> squares = cornerSquares(size(), c);
  for (std::size_t i = 0; i < squares.size() && c > 0; ++i)
    if (squares[i].intersects(need)) p.drawImage(squares[i].topLeft(), glass.corners[i]);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.setRenderHint(QPainter::Antialiasing, antialiased);
  drawBorder(p, rect(), look);
}

void HvSurface::paintEvent(QPaintEvent* event) {
  const Look l = look();
  const QRectF bounds = rect();
  const QPainterPath shape = HalvixPaint::roundedRect(bounds, l.radius);

  if (l.glass && g_backdropCaptureDepth == 0 && l.blurSigma > 0) {
    const QPoint origin = window() == this ? QPoint() : mapTo(window(), QPoint(0, 0));
    if (m_backdrop.isNull() || origin != m_backdropOrigin || size() != m_backdropSize ||
        m_backdropGeneration != g_backdropGeneration)
      captureBackdrop(l.blurSigma);
  }

  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = HalvixPaint::withAlpha(hv(this).text, 0.12);
  if (l.glass && g_backdropCaptureDepth == 0) {
    // In parts where the panel lies on whole device pixels (the corners
    // then meet the middle exactly); otherwise one picture with the border.
    const QRect need = event ? event->rect() : rect();
    const QTransform& at = p.deviceTransform();
    const qreal dpr = devicePixelRatioF();
    const int corner = int(std::ceil(l.radius));
    const bool inParts = at.type() <= QTransform::TxScale && at.m11() == dpr && at.m22() == dpr &&
                         dpr == std::round(dpr) && at.dx() == std::round(at.dx()) && at.dy() == std::round(at.dy()) &&
                         width() > 2 * corner && height() > 2 * corner;
    const HvGlassPicture& glass = glassPicture(l, need, inParts);
    if (inParts) drawGlassInParts(p, glass, l, need);
    else p.drawImage(QPointF(glass.area.topLeft()), glass.whole);
    m_ink.paint(p, shape, ink);
    return;
  }
  p.fillPath(shape, l.fill);
  m_ink.paint(p, shape, ink);
  drawBorder(p, rect(), l);
}

namespace {

void strokeBorder(QPainter& p, const QRectF& bounds, qreal radius, const QColor& color, qreal width) {
  const qreal inset = width / 2;
  p.setPen(QPen(color, width));
  p.setBrush(Qt::NoBrush);
  p.drawPath(HalvixPaint::roundedRect(bounds.adjusted(inset, inset, -inset, -inset), std::max<qreal>(0, radius - inset)));
}

// The border of a square one pixel wider than two corners, as stroked: its
// corners are any panel's corners, and its middle row and column are any
// panel's straight edges. The last few kinds are kept.
struct BorderTile {
  qreal radius = -1;
  qreal width = 0;
  QRgb color = 0;
  qreal dpr = 0;
  int corner = 0;  // the corner squares' side
  QImage image;
};

const BorderTile& borderTile(qreal radius, const QColor& color, qreal width, qreal dpr) {
  static std::array<BorderTile, 8> kept;
  static std::size_t next = 0;
  for (const BorderTile& t : kept)
    if (t.radius == radius && t.width == width && t.color == color.rgba() && t.dpr == dpr) return t;
  BorderTile& t = kept[next];
  next = (next + 1) % kept.size();
  t = {radius, width, color.rgba(), dpr, int(std::ceil(radius)), QImage()};
  const int side = 2 * t.corner + 1;
  t.image = QImage(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
  t.image.setDevicePixelRatio(dpr);
  t.image.fill(Qt::transparent);
  QPainter tp(&t.image);
  tp.setRenderHint(QPainter::Antialiasing);
  strokeBorder(tp, QRectF(0, 0, side, side), radius, color, width);
  tp.end();
  t.image = unpainted(t.image);
  return t;
}

}  // namespace

void HvSurface::drawBorder(QPainter& p, const QRectF& bounds, const Look& l) {
  if (l.borderWidth <= 0 || l.border.alpha() == 0) return;
  // Stroking the rounded outline is the dearest part of a panel's paint. A
  // panel wider and taller than two corners, drawn unscaled at whole pixels,
  // takes its corners from the kept tile and stretches the tile's middle for
  // its edges: the same pixels, as its outline is the tile's moved apart.
  const int corner = int(std::ceil(l.radius));
  const int band = int(std::ceil(l.borderWidth)) + 1;  // past it the edge strips are empty
  const QRect whole = bounds.toRect();
  const QTransform& at = p.deviceTransform();
  const bool tiled = band <= corner && QRectF(whole) == bounds && whole.width() > 2 * corner + 1 &&
                     whole.height() > 2 * corner + 1 && at.type() <= QTransform::TxTranslate &&
                     at.dx() == std::round(at.dx()) && at.dy() == std::round(at.dy());
  if (!tiled) {
    strokeBorder(p, bounds, l.radius, l.border, l.borderWidth);
    return;
  }
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const BorderTile& tile = borderTile(l.radius, l.border, l.borderWidth, dpr);
  const QImage& img = tile.image;
  const int c = tile.corner;
  const int x = whole.x(), y = whole.y(), w = whole.width(), h = whole.height();
  const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(QRectF(x, y, c, c), img, QRectF(0, 0, c, c));
  p.drawImage(QRectF(x + w - c, y, c, c), img, QRectF(c + 1, 0, c, c));
  p.drawImage(QRectF(x, y + h - c, c, c), img, QRectF(0, c + 1, c, c));
  p.drawImage(QRectF(x + w - c, y + h - c, c, c), img, QRectF(c + 1, c + 1, c, c));
  p.drawImage(QRectF(x + c, y, w - 2 * c, band), img, QRectF(c, 0, 1, band));
  p.drawImage(QRectF(x + c, y + h - band, w - 2 * c, band), img, QRectF(c, 2 * c + 1 - band, 1, band));
  p.drawImage(QRectF(x, y + c, band, h - 2 * c), img, QRectF(0, c, band, 1));
  p.drawImage(QRectF(x + w - band, y + c, band, h - 2 * c), img, QRectF(2 * c + 1 - band, c, band, 1));
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void HvSurface::tap() {
  if (m_onTap) m_onTap();
  Q_EMIT tapped();
}

void HvSurface::mousePressEvent(QMouseEvent* event) {
  if (!m_onTap || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_ink.press(event->position());
  event->accept();
}

void HvSurface::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_onTap || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  m_ink.release();
  if (rect().contains(event->position().toPoint())) tap();
  event->accept();
}

void HvSurface::keyPressEvent(QKeyEvent* event) {
  if (m_onTap && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    tap();
    return;
  }
  // In a grid of panels (an arrow scope) the arrow keys go from one to the next, in reading order.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  int step = 0;
  if (event->key() == Qt::Key_Right) step = rtl ? -1 : 1;
  if (event->key() == Qt::Key_Left) step = rtl ? 1 : -1;
  if (event->key() == Qt::Key_Down) step = 1;
  if (event->key() == Qt::Key_Up) step = -1;
  if (step != 0 && !event->modifiers() && HalvixFocus::moveAlong(this, step)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void HvSurface::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_hairline) m_hairline->setGeometry(rect());
}

void HvSurface::moveEvent(QMoveEvent* event) { QWidget::moveEvent(event); }

void HvSurface::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ParentChange) update();
}
