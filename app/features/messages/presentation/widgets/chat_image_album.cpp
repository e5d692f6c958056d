/*
 * Shows a message's pictures as an album of up to four tiles and opens them in a full-screen
 * gallery that can page, zoom, pan and save. The album paints local and inline pictures itself,
 * while its tile widgets take the taps and hold thumbnails loaded from the network. A tap pushes a
 * route whose page works on copies of the attachments and of the callback. That page turns pointer
 * and key input into a horizontal shift and makes a picture widget when a page first shows. Making
 * one starts the search for a local copy and, failing that, the download; a path found this way
 * goes back through the callbacks.
 */
#include "features/messages/presentation/widgets/chat_image_album.h"

#include "core/design_system/halvix_accessible.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/network_image.h"
#include "features/messages/data/chat_image_processing.h"
#include "features/messages/presentation/widgets/chat_media_sources.h"
#include "features/messages/presentation/widgets/media_gallery_saver.h"
#include "features/messages/presentation/widgets/retryable_network_image.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QFileInfo>
#include <QFont>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {


// Gives a null image when the text holds no decodable inline picture, so callers test isNull() and
// then try the network or draw a placeholder.
QImage decodedThumbnail(const std::optional<QString>& text) {
  const auto bytes = decodeThumbnailDataUri(text);
  return bytes ? QImage::fromData(*bytes) : QImage();
}

// The safe remote thumbnail, when the thumbnail is neither blank nor inline.
std::optional<QString> httpThumbnail(const std::optional<QString>& text) {
  // The tile's constructor and the album's paintEvent both ask this. The first makes a network
  // widget when there is an address, the second then leaves the picture to that widget, so the two
  // must get the same answer.
  if (!text || text->trimmed().isEmpty() || ChatMediaSources::isDataUri(text)) return std::nullopt;
  return safeMediaUrlOrNull(text);
}

void drawPictureMark(QPainter& p, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The mark is drawn on a grid of 24 units, so pen width and corners grow with the box. A 28
  // pixel box gives a unit of about 1.17 pixels.
  const qreal u = box.width() / 24.0;
  p.setPen(QPen(color, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const QRectF frame = box.adjusted(3 * u, 4 * u, -3 * u, -4 * u);
  p.drawRoundedRect(frame, 2 * u, 2 * u);
  p.drawPolyline(QPolygonF{QPointF(frame.left() + u, frame.bottom() - 2 * u), QPointF(frame.left() + 6 * u, frame.top() + 8 * u),
                           QPointF(frame.left() + 10 * u, frame.bottom() - 5 * u), QPointF(frame.left() + 13 * u, frame.top() + 10 * u),
                           QPointF(frame.right() - u, frame.bottom() - 2 * u)});
  p.restore();
}

// Fills the box without distortion and cuts off what sticks out, evenly on both sides. A 400x200
// picture in a 122x122 box is scaled to 244x122 and loses 61 pixels left and right.
void drawCover(QPainter& p, const QRectF& box, const QImage& image) {
  const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
  p.save();
  // Intersecting keeps the caller's clip; replacing it would let pictures paint over the album's
  // rounded corners.
  p.setClipRect(box, Qt::IntersectClip);
  p.drawImage(QRectF(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(),
                     scaled.height()),
              image);
  p.restore();
}

// A tile's tap target, and the network thumbnail under it when it has one.
class AlbumTile : public QWidget {
public:
  AlbumTile(const ChatAttachment& attachment, int moreCount, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), m_moreCount(moreCount), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    HalvixAccessibility::pressedByClick(this, attachment.fileName);
    // A local file wins over the thumbnail, in the same order as in the album's paintEvent, so no
    // network widget covers a picture that the album paints from disk.
    if (!ChatMediaSources::isLocalFile(attachment.localPath)) {
      if (const auto url = httpThumbnail(attachment.thumbnailUrl)) {
        m_network = new RetryableNetworkImage(this);
        // The image fills the whole tile, so without this it would take the taps meant for the
        // tile.
        m_network->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_network->setSource(*url, stableMediaKey(*url));
      }
    }
  }
  bool hasNetworkImage() const { return m_network; }

protected:
  void resizeEvent(QResizeEvent*) override {
    if (m_network) m_network->setGeometry(rect());
  }
  void paintEvent(QPaintEvent*) override {
    // Without a count the tile paints nothing and the picture painted by the album below stays
    // visible.
    if (m_moreCount <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The veil keeps to the album's rounded corner.
    QPainterPath album;
    // The painter works in the tile's coordinates, where the album's origin lies at -pos().
    // Intersecting that outline with the tile's own rectangle rounds just the corner that the two
    // share.
    album.addRoundedRect(QRectF(QPointF(-pos()), QSizeF(parentWidget()->size())), 12, 12);
    p.fillPath(album.intersected([this] {
      QPainterPath own;
      own.addRect(QRectF(rect()));
      return own;
    }()), QColor(0, 0, 0, 128));
    QFont f = font();
    f.setPixelSize(24);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(Qt::white);
    // "+3" reads the same in either direction of the page.
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("+%1").arg(m_moreCount));
  }
  // Accepting the press keeps it from going on to the widgets behind the tile.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    // A release outside the tile drops the tap, so a press can be abandoned by moving away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  int m_moreCount = 0;
  std::function<void()> m_onTap;
  RetryableNetworkImage* m_network = nullptr;
};

// Draws a 44 pixel translucent disc and lets the caller paint its sign into the 20x20 box in the
// middle. The parent owns the button.
QToolButton* roundButton(const QString& name, QWidget* parent, std::function<void(QPainter&, const QRectF&)> mark) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setFixedSize(44, 44);
  b->setCursor(Qt::PointingHandCursor);
  // Drawn at twice the size and marked with a ratio of 2, so the icon still measures 44 logical
  // pixels but stays sharp on dense screens.
  QPixmap pixmap(QSize(44, 44) * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 60), 0.5));
  p.setBrush(QColor(0, 0, 0, 120));
  p.drawEllipse(QRectF(0.5, 0.5, 43, 43));
  mark(p, QRectF(12, 12, 20, 20));
  // The painter has to be finished before the pixmap is copied into the icon.
  p.end();
  b->setIcon(QIcon(pixmap));
  b->setIconSize(QSize(44, 44));
  b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  return b;
}

}  // namespace

ChatImageAlbum::ChatImageAlbum(QList<ChatAttachment> attachments, ChatAlbumResolved onResolved, QWidget* parent)
    : QWidget(parent), m_attachments(std::move(attachments)), m_onResolved(std::move(onResolved)) {
  setObjectName(QStringLiteral("chat-image-album"));
  m_tiles = layoutFor(int(m_attachments.size()));
  QRectF bounds;
  for (const Tile& t : m_tiles) {
    bounds = bounds.united(t.box);
    // The index is captured by value, because the loop variable is gone when the tap comes. It
    // refers to the attachment list, which the gallery shares, so the gallery opens on the tapped
    // picture.
    auto* tile = new AlbumTile(m_attachments.at(t.index), t.moreCount, [this, i = t.index] { open(i); }, this);
    tile->setObjectName(QStringLiteral("chat-image-album-tile-%1").arg(t.index));
    m_tileWidgets.append(tile);
  }
  // The size has to be set before the tiles are placed, since the mirrored position is worked out
  // from width(). An empty list gives an album of zero size.
  setFixedSize(bounds.size().toSize());
  placeTiles();
}

// Layout boxes are kept for left-to-right pages and mirrored here on use. In a right-to-left page
// a box from 0 to 122 starts at width() - 122. Painting and tile geometry both go through this, so
// picture and tap target stay together.
QRectF ChatImageAlbum::placed(const Tile& t) const {
  if (layoutDirection() != Qt::RightToLeft) return t.box;
  return QRectF(width() - t.box.right(), t.box.top(), t.box.width(), t.box.height());
}

void ChatImageAlbum::placeTiles() {
  // Both lists have the same order, so one position serves box and widget. Checking both lengths
  // keeps this valid while there are fewer widgets than boxes.
  for (int i = 0; i < m_tiles.size() && i < m_tileWidgets.size(); ++i)
    m_tileWidgets[i]->setGeometry(placed(m_tiles[i]).toAlignedRect());
  update();
}

void ChatImageAlbum::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) placeTiles();
}

const QImage& ChatImageAlbum::inlineThumbnail(const std::optional<QString>& text) const {
  // Thumbnails and files share one cache. The prefix keeps a thumbnail's text from being taken for
  // a file path.
  const QString key = QStringLiteral("inline:") + text.value_or(QString());
  auto it = m_decoded.find(key);
  // A failed decode is stored as a null image too, so a broken thumbnail is not decoded again on
  // every paint.
  if (it == m_decoded.end()) it = m_decoded.insert(key, decodedThumbnail(text));
  return *it;
}

const QImage& ChatImageAlbum::localImage(const QString& path, const QRectF& box) const {
  auto it = m_decoded.find(path);
  if (it == m_decoded.end()) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Decodes at twice the tile's width with the file's own proportions, which costs far less
    // memory than the full picture. For a 122 wide box and a 4000x3000 file that is 244x183. The
    // lower bound of 1 prevents a division by zero and negative sizes when the reader can't tell
    // the size.
    reader.setScaledSize(QSize(int(box.width() * 2), int(box.width() * 2 * std::max(1, reader.size().height()) /
                                                        std::max(1, reader.size().width()))));
    it = m_decoded.insert(path, reader.read());
  }
  return *it;
}

// Gives the boxes and attachment indexes for a count, with the album's corner at the origin. One
// picture takes the full width, two share a row, three put a wide one over two squares, and from
// four on it is a square grid.
QList<ChatImageAlbum::Tile> ChatImageAlbum::layoutFor(int count) {
  const qreal side = 122, wide = 2 * side + gap;
  switch (std::max(count, 0)) {
    case 0: return {};
    case 1: return {{0, QRectF(0, 0, wide, 177.12), 0}};
    case 2: return {{0, QRectF(0, 0, side, side), 0}, {1, QRectF(side + gap, 0, side, side), 0}};
    case 3: {
      const qreal top = 127.92;
      return {{0, QRectF(0, 0, wide, top), 0},
              {1, QRectF(0, top + gap, side, side), 0},
              {2, QRectF(side + gap, top + gap, side, side), 0}};
    }
    default:
      // The last tile carries the number of pictures that have no tile. Seven pictures give 3 and
      // show "+3", while exactly four give 0 and no veil.
      return {{0, QRectF(0, 0, side, side), 0},
              {1, QRectF(side + gap, 0, side, side), 0},
              {2, QRectF(0, side + gap, side, side), 0},
              {3, QRectF(side + gap, side + gap, side, side), count - 4}};
  }
}

void ChatImageAlbum::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);  // medium quality for album tiles
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 12, 12);
  p.setClipPath(clip);
  for (const Tile& t : m_tiles) {
    const ChatAttachment& a = m_attachments.at(t.index);
    const QRectF box = placed(t);
    QImage image;
    if (ChatMediaSources::isLocalFile(a.localPath)) {
      image = localImage(*a.localPath, t.box);
    } else if (!httpThumbnail(a.thumbnailUrl)) {
      image = inlineThumbnail(a.thumbnailUrl);
    }
    if (!image.isNull()) {
      drawCover(p, box, image);
    } else {
      p.fillRect(box, QColor(0, 0, 0, 26));
      drawPictureMark(p, QRectF(box.center().x() - 14, box.center().y() - 14, 28, 28), QColor(255, 255, 255, 150));
    }
  }
}

void ChatImageAlbum::open(int index) {
  Navigator* nav = Navigator::of(this);
  if (!nav) return;
  QPointer<Navigator> guard(nav);
  // The route's builder gets copies and no pointer to the album, so the gallery keeps working when
  // the album is deleted while it is open.
  const QList<ChatAttachment> attachments = m_attachments;
  const ChatAlbumResolved resolved = m_onResolved;
  auto route = std::make_unique<Route>(
      RouteSettings{QStringLiteral("chat-image-gallery"), {}},
      [attachments, index, resolved](Route&) -> QWidget* { return new ChatImageGalleryPage(attachments, index, resolved); },
      Route::Kind::page, RouteTransition::fade());
  // The lambda takes its values as parameters, not captures. A coroutine keeps its parameters
  // until it ends, whereas captures would die with the temporary lambda at its first suspension.
  fireAndForget([](QPointer<Navigator> nav, std::unique_ptr<Route> route) -> QCoro::Task<> {
    if (nav) (void)co_await nav->pushRoute(std::move(route));
  }(guard, std::move(route)), QStringLiteral("messages.albumGallery"));
}

// How long a page turn takes. With zero, a turn to a neighbouring page jumps there at once.
Millis ChatImageGalleryPage::pageTurn{300};

ChatImageGalleryPage::ChatImageGalleryPage(QList<ChatAttachment> attachments, int initialIndex, ChatAlbumResolved onResolved,
                                           QWidget* parent)
    : QWidget(parent), m_attachments(std::move(attachments)), m_onResolved(std::move(onResolved)) {
  setObjectName(QStringLiteral("chat-image-gallery"));
  setFocusPolicy(Qt::StrongFocus);
  m_pager = new QWidget(this);
  m_pager->setObjectName(QStringLiteral("chat-image-gallery-dismiss"));
  // This also covers the picture widgets inside the pager, so presses and drags reach this page,
  // which alone decides between paging, panning and closing.
  m_pager->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_counter = new QLabel(this);
  m_counter->setObjectName(QStringLiteral("chat-image-gallery-counter"));
  m_counter->setTextFormat(Qt::PlainText);
  m_counter->setAlignment(Qt::AlignCenter);
  m_counter->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0,0,0,120); border-radius: 14px;"
                                          " padding: 0 12px; font-size: 13px; }"));
  m_counter->setFixedHeight(28);
  m_save = roundButton(QStringLiteral("chat-image-gallery-save"), this, [](QPainter& p, const QRectF& box) {
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal cx = box.center().x();
    p.drawLine(QPointF(cx, box.top() + 2), QPointF(cx, box.bottom() - 6));
    p.drawPolyline(QPolygonF{QPointF(cx - 5, box.bottom() - 11), QPointF(cx, box.bottom() - 6), QPointF(cx + 5, box.bottom() - 11)});
    p.drawLine(QPointF(box.left() + 3, box.bottom() - 1), QPointF(box.right() - 3, box.bottom() - 1));
  });
  m_close = roundButton(QStringLiteral("chat-image-gallery-close"), this, [](QPainter& p, const QRectF& box) {
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    const QRectF in = box.adjusted(4, 4, -4, -4);
    p.drawLine(in.topLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomLeft());
  });
  connect(m_save, &QToolButton::clicked, this, [this] { saveCurrent(); });
  connect(m_close, &QToolButton::clicked, this, [this] { close(); });
  // The index is clamped before setIndex, which then sees a step of zero and shows the page
  // without a slide. With no attachments it stays 0 and setIndex returns early.
  m_index = m_attachments.isEmpty() ? 0 : std::clamp(initialIndex, 0, int(m_attachments.size()) - 1);
  setIndex(m_index);
}

ChatImageGalleryPage::~ChatImageGalleryPage() = default;

QString ChatImageGalleryPage::counterText() const {
  return QStringLiteral("%1 / %2").arg(m_index + 1).arg(m_attachments.size());
}

// Paths found while the gallery is open come first, because the attachment list is a copy made at
// opening and doesn't learn of them.
std::optional<QString> ChatImageGalleryPage::pathFor(int index) const {
  if (m_resolved.contains(index)) return m_resolved.value(index);
  if (index >= 0 && index < m_attachments.size()) return m_attachments.at(index).localPath;
  return std::nullopt;
}

// Returns the page for an index, making it on first use. Making it may start a download, so pages
// are not made ahead of being shown. The index must be valid, since at() doesn't accept others.
ChatGalleryImage* ChatImageGalleryPage::ensurePage(int index) {
  if (ChatGalleryImage* page = m_pages.value(index)) return page;
  auto* page = new ChatGalleryImage(m_attachments.at(index), [this, index](const QString& path) {
    // An empty path is not remembered, as it would hide the attachment's own path in pathFor, but
    // it is still passed on to the owner.
    if (!path.isEmpty()) m_resolved.insert(index, path);
    if (m_onResolved) m_onResolved(index, path);
  }, m_pager);
  page->setObjectName(QStringLiteral("chat-image-gallery-page-%1").arg(index));
  m_pages.insert(index, page);
  return page;
}

// Passing the present shift lets an arrow key pressed in the middle of a slide go on from where
// the pages stand.
void ChatImageGalleryPage::setIndex(int index) { turnTo(index, m_shift); }

// Makes a page current and animates it in from the shift at which the pages stand now. An index
// past either end is clamped, which can leave the step at zero.
void ChatImageGalleryPage::turnTo(int index, double fromShift) {
  if (m_attachments.isEmpty()) return;
  index = std::clamp(index, 0, int(m_attachments.size()) - 1);
  const int step = index - m_index;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Slides just between direct neighbours, as showShift reveals one page beside the current one.
  // Longer jumps, a hidden page and a zero duration switch at once.
  const bool slides = std::abs(step) == 1 && isVisible() && width() > 0 && pageTurn.count() > 0;
  m_index = index;
  ensurePage(m_index);
  m_counter->setText(counterText());
  m_counter->setVisible(m_attachments.size() >= 2);
  place();
  if (slides) {
    // The new page comes in from the side the content moves away from.
    const int side = (step > 0) != rtl ? 1 : -1;
    // Moves the origin from the old page to the new one without a visible jump. At width 400 with
    // the old page dragged to -100, the next page starts at -100 + 400 = 300, and showShift puts
    // the old one at 300 - 400 = -100, where it was.
    m_shift = fromShift + side * width();
    slideTo(0);
  } else if (step == 0 && fromShift != 0 && isVisible()) {
    // The page stays the same but stands off its place, for instance after an arrow key past the
    // last page during a slide, so it glides back.
    m_shift = fromShift;
    slideTo(0);
  } else {
    m_slide.cancel();
    m_shift = 0;
  }
  showShift();
  update();
}

// Gives the index of the page physically to the right (positive side) or left, or -1 when there is
// none. In a right-to-left page the right neighbour has the lower index.
int ChatImageGalleryPage::neighbourIndex(int side) const {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int i = m_index + ((side > 0) != rtl ? 1 : -1);
  return i >= 0 && i < m_attachments.size() ? i : -1;
}

// Starts from the current m_shift, so callers set that first. A slide already running keeps its
// timer and just gets a new start, target and time.
void ChatImageGalleryPage::slideTo(double target) {
  m_shiftFrom = m_shift;
  m_shiftTarget = target;
  m_slideStartedAt = Clock::instance().monotonicMs();
  if (!m_slide.isActive()) m_slide = Clock::instance().startTimer(Millis(16), true, this, [this] { slideFrame(); });
}

void ChatImageGalleryPage::slideFrame() {
  // Progress comes from elapsed time, not from counted frames, so late frames don't lengthen the
  // slide. The divisor is at least 1 because gliding back also runs with a zero page duration.
  const double done = std::clamp(double(Clock::instance().monotonicMs() - m_slideStartedAt) /
                                     double(std::max<qint64>(1, pageTurn.count())), 0.0, 1.0);
  // Fast at first, then slowing. From 300 to 0, half the time covers 87.5 percent of the way and
  // leaves a shift of 37.5.
  m_shift = m_shiftFrom + (m_shiftTarget - m_shiftFrom) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(done);
  if (done >= 1) {
    // Ending exactly on the target matters, since later code compares the shift with 0 to see
    // whether the page is in place.
    m_shift = m_shiftTarget;
    m_slide.cancel();
  }
  showShift();
}

// The current page at its shift and, while it is off its place, the page
// that the gap reveals; the rest hidden. A page is made when it first shows.
void ChatImageGalleryPage::showShift() {
  const int w = width();
  const int x = int(std::lround(m_shift));
  int revealed = -1, revealedAt = 0;
  // A positive shift opens a gap on the left, which the left neighbour fills, set one page width
  // before the current page. A negative shift does the same on the right.
  if (x > 0) {
    revealed = neighbourIndex(-1);
    revealedAt = x - w;
  } else if (x < 0) {
    revealed = neighbourIndex(1);
    revealedAt = x + w;
  }
  // This has to come before the loop, because adding a page changes the map that the loop walks
  // through.
  if (revealed >= 0) ensurePage(revealed);
  for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
    ChatGalleryImage* page = it.value();
    page->setGeometry(m_pager->rect());
    if (it.key() == m_index) {
      page->move(x, 0);
      page->show();
    } else if (it.key() == revealed) {
      page->move(revealedAt, 0);
      page->show();
    } else {
      page->hide();
    }
  }
}

void ChatImageGalleryPage::saveCurrent() {
  const auto path = pathFor(m_index);
  // Until a local copy exists there is nothing to save, and the user gets the failure toast. A
  // usable path also proves the index valid for the at() below.
  if (!isUsableLocalFile(path)) {
    MediaGallerySaver::showSavedToast(this, false);
    return;
  }
  MediaGallerySaver::showSavedToast(this, GallerySaverPlatform::saveImageFile(*path, m_attachments.at(m_index).fileName));
}

void ChatImageGalleryPage::close() {
  if (Route* route = Route::of(this)) {
    // Pops just while this route is the top one, so a second tap or Escape during closing can't
    // take away the page below.
    if (Navigator* nav = route->navigator(); nav && route->isCurrent() && nav->canPop()) nav->pop();
  }
}

// Fits the pager and its pages to the new size and puts the controls in the corners, mirrored for
// right-to-left. At width 400 the close button sits at x 344 and the save button at 292; mirrored
// they sit at 12 and 64.
void ChatImageGalleryPage::place() {
  m_pager->setGeometry(rect());
  showShift();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int inset = 12;
  m_counter->adjustSize();
  m_counter->setFixedHeight(28);
  // The width follows the text, since "10 / 12" needs more room than "1 / 2", but never falls
  // below 44.
  const int counterWidth = std::max(44, m_counter->sizeHint().width());
  m_counter->setFixedWidth(counterWidth);
  const QPoint leading(inset, inset + 8), trailingClose(width() - inset - 44, inset), trailingSave(width() - inset - 44 - 8 - 44, inset);
  m_counter->move(rtl ? width() - inset - counterWidth : leading.x(), leading.y());
  m_close->move(rtl ? QPoint(inset, inset) : trailingClose);
  m_save->move(rtl ? QPoint(inset + 44 + 8, inset) : trailingSave);
}

void ChatImageGalleryPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

void ChatImageGalleryPage::resizeEvent(QResizeEvent*) { place(); }

void ChatImageGalleryPage::keyPressEvent(QKeyEvent* event) {
  // The arrows follow the screen, so the right arrow shows the page on the right, which is the
  // previous one in a right-to-left page. The ends need no check here, as turnTo clamps.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  switch (event->key()) {
    case Qt::Key_Right: setIndex(m_index + (rtl ? -1 : 1)); break;
    case Qt::Key_Left: setIndex(m_index + (rtl ? 1 : -1)); break;
    case Qt::Key_Escape: close(); break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

// The arrows and Escape work from the start, without a click first.
void ChatImageGalleryPage::showEvent(QShowEvent*) {
  // The keyboard once the page below has gone (its going may take the focus along).
  setFocus(Qt::OtherFocusReason);
  // With this page as the timer's context, the call is dropped if the page is deleted first.
  QTimer::singleShot(0, this, [this] {
    if (isVisible() && !hasFocus()) setFocus(Qt::OtherFocusReason);
  });
}

void ChatImageGalleryPage::mousePressEvent(QMouseEvent* event) {
  m_pressAt = event->position();
  m_lastAt = event->position();
  m_drag = Drag::undecided;
  // A finger on a sliding page holds it where it is.
  m_slide.cancel();
  // A drag adds to the shift at which the slide was stopped; starting from 0 would make the held
  // page jump.
  m_dragBase = m_shift;
  event->accept();
}

void ChatImageGalleryPage::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!m_pressAt || m_drag == Drag::none) return;
  const QPointF moved = event->position() - *m_pressAt;
  // The kind of drag is settled once, after 8 pixels, and holds until release. A picture larger
  // than the page is panned and doesn't turn pages; otherwise the stronger direction decides.
  if (m_drag == Drag::undecided && moved.manhattanLength() >= 8) {
    ChatGalleryImage* current = m_pages.value(m_index);
    if (current && current->canPan()) m_drag = Drag::pan;
    else m_drag = std::abs(moved.x()) > std::abs(moved.y()) ? Drag::pager : Drag::other;
  }
  if (m_drag == Drag::pan) {
    if (ChatGalleryImage* current = m_pages.value(m_index)) current->panBy(event->position() - m_lastAt);
  } else if (m_drag == Drag::pager) {
    double shift = m_dragBase + moved.x();
    // Past the first or last page the page only gives a little.
    if ((shift > 0 && neighbourIndex(-1) < 0) || (shift < 0 && neighbourIndex(1) < 0)) shift /= 3;
    m_shift = shift;
    showShift();
  }
  // Kept up to date during every kind of drag, so that a pan moves by the last step and not by the
  // whole way since the press.
  m_lastAt = event->position();
}

// The pages let the pointer through to this page, which hands the wheel to
// the picture on screen, so that it zooms.
void ChatImageGalleryPage::wheelEvent(QWheelEvent* event) {
  if (ChatGalleryImage* current = m_pages.value(m_index)) QCoreApplication::sendEvent(current, event);
  event->accept();
}

// A sideways swipe turns the page, a swipe down dismisses, a tap closes.
void ChatImageGalleryPage::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (!m_pressAt) return;
  // The press position is cleared as it is read, so a further release without a press does
  // nothing.
  const QPointF moved = event->position() - *std::exchange(m_pressAt, std::nullopt);
  const Drag drag = std::exchange(m_drag, Drag::none);
  if (drag == Drag::pan) return;
  // Distance is measured from press to release. Moving by (-70, 20) turns the page, while (-50,
  // 10) lets it glide back.
  const bool sideways = std::abs(moved.x()) > 60 && std::abs(moved.x()) > std::abs(moved.y());
  if (sideways) {
    // Dragged left shows the page on the right, and the other way round.
    const int side = moved.x() < 0 ? 1 : -1;
    const int next = neighbourIndex(side);
    if (next >= 0) turnTo(next, m_shift);
    else if (m_shift != 0) slideTo(0);
    return;
  }
  if (m_shift != 0) slideTo(0);
  if (moved.y() > 120 || moved.manhattanLength() < 8) close();
}

ChatGalleryImage::ChatGalleryImage(ChatAttachment attachment, std::function<void(const QString&)> onResolved, QWidget* parent)
    : QWidget(parent), m_attachment(std::move(attachment)), m_onResolved(std::move(onResolved)) {
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  m_thumb = decodedThumbnail(m_attachment.thumbnailUrl);
  if (m_thumb.isNull()) {
    if (const auto url = httpThumbnail(m_attachment.thumbnailUrl))
      fireAndForget(loadNetworkThumbnail(*url), QStringLiteral("messages.galleryThumbnail"));
  }
  // Repaints about 30 times a second so the waiting ring turns. Once the local file is there, the
  // ticks no longer ask for a paint.
  m_spin = Clock::instance().startTimer(Millis(33), true, this, [this] {
    if (!showsFullImage()) update();
  });
  fireAndForget(resolve(), QStringLiteral("messages.galleryImage"));
}

ChatGalleryImage::~ChatGalleryImage() {
  if (m_notifier) disconnect(m_notifier.data(), nullptr, this, nullptr);
}

bool ChatGalleryImage::showsFullImage() const { return ChatMediaSources::isLocalFile(m_path); }

// The address is taken by value, since the coroutine still needs it after the caller's string is
// gone.
QCoro::Task<> ChatGalleryImage::loadNetworkThumbnail(QString url) {
  QPointer<ChatGalleryImage> self(this);
  QImage image = co_await NetworkImage::load(url, stableMediaKey(url), NetworkImage::Source::peer);
  // The page may have been deleted during the load, so nothing of it is touched before this check.
  if (!self) co_return;
  self->m_thumb = image;
  self->update();
}

// Looks for the full picture in order of cost: the attachment's own file, then a copy already on
// this computer, then a download whose progress the page follows. With a blank address it stops at
// the thumbnail.
QCoro::Task<> ChatGalleryImage::resolve() {
  if (ChatMediaSources::isLocalFile(m_attachment.localPath)) {
    m_path = m_attachment.localPath;
    update();
    co_return;
  }
  const QString url = m_attachment.url;
  if (url.trimmed().isEmpty()) co_return;
  QPointer<ChatGalleryImage> self(this);
  // Copied before the wait, because the download lambda below gets its own values and must not
  // depend on this widget.
  const QString fileName = m_attachment.fileName;
  const std::optional<QString> copy = co_await AttachmentDownloadManager::instance().existingLocalCopy(url, fileName);
  if (!self) co_return;
  if (copy) {
    self->m_path = copy;
    self->update();
    if (self->m_onResolved) self->m_onResolved(*copy);
    co_return;
  }
  self->m_notifier = &AttachmentDownloadManager::instance().stateFor(url);
  // Connected before the download starts, so its first state changes are not missed.
  connect(self->m_notifier.data(), &ChangeNotifier::changed, self, [self] {
    if (self) self->onState();
  });
  // The gallery fetches whatever the auto-download rules say; the download
  // carries on in the manager when the page goes.
  fireAndForget([](QString url, QString fileName) -> QCoro::Task<> {
    (void)co_await AttachmentDownloadManager::instance().download(url, fileName);
  }(url, fileName), QStringLiteral("messages.galleryDownload"));
}

void ChatGalleryImage::onState() {
  // This just schedules a paint, so the path set further down is already in place when the paint
  // runs.
  update();
  if (!m_notifier) return;
  const AttachmentDownloadState state = m_notifier->value();
  if (state.phase == AttachmentDownloadPhase::done && state.localPath) {
    m_path = state.localPath;
    if (m_onResolved) m_onResolved(*state.localPath);
  }
}

void ChatGalleryImage::wheelEvent(QWheelEvent* event) {
  if (!showsFullImage()) return;
  const qreal step = event->angleDelta().y() > 0 ? 1.25 : 0.8;
  // The two steps cancel out, as 1.25 times 0.8 is 1. A zoom of 1 shows the whole picture, and it
  // can't get smaller than that.
  m_zoom = std::clamp(m_zoom * step, 1.0, maxZoom);
  // Zooming out shrinks the room for panning, so an old offset would otherwise leave the picture
  // off centre.
  clampPan();
  update();
  event->accept();
}

// The picture's size on screen: fitted into the page, then multiplied by the zoom. A 4000x3000
// picture in an 800x800 page measures 800x600, and 1600x1200 at zoom 2.
QSizeF ChatGalleryImage::fittedSize() const {
  if (m_full.isNull()) return {};
  return QSizeF(m_full.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * m_zoom;
}

void ChatGalleryImage::panBy(QPointF delta) {
  if (!canPan()) return;
  m_pan += delta;
  clampPan();
  update();
}

void ChatGalleryImage::clampPan() {
  const QSizeF fit = fittedSize();
  // The picture may move by half of what sticks out, so its edge can't come inside the page. For
  // 1600x1200 in 800x800 that is 400 sideways and 200 up or down. Where it fits, the limit is 0
  // and it stays centred.
  const qreal maxX = std::max(0.0, (fit.width() - width()) / 2), maxY = std::max(0.0, (fit.height() - height()) / 2);
  m_pan = QPointF(std::clamp(m_pan.x(), -maxX, maxX), std::clamp(m_pan.y(), -maxY, maxY));
}

void ChatGalleryImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (showsFullImage()) {
    // The file is decoded at first paint and again just when the path changes. The path is noted
    // before reading, so a file that can't be decoded isn't tried on every paint; the thumbnail is
    // drawn instead.
    if (m_fullPath != *m_path) {
      m_fullPath = *m_path;
      QImageReader reader(*m_path);
      reader.setAutoTransform(true);
      m_full = reader.read();
    }
    if (!m_full.isNull()) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      const QSizeF fit = fittedSize();
      p.drawImage(QRectF(width() / 2.0 - fit.width() / 2 + m_pan.x(), height() / 2.0 - fit.height() / 2 + m_pan.y(),
                         fit.width(), fit.height()),
                  m_full);
      return;
    }
  }
  const QPointF centre = QRectF(rect()).center();
  if (!m_thumb.isNull()) {
    const QSizeF fit = QSizeF(m_thumb.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    p.drawImage(QRectF(centre.x() - fit.width() / 2, centre.y() - fit.height() / 2, fit.width(), fit.height()), m_thumb);
  } else {
    drawPictureMark(p, QRectF(centre.x() - 32, centre.y() - 32, 64, 64), QColor(255, 255, 255, 120));
  }
  const double progress = m_notifier ? m_notifier->value().progress : 0.0;
  const QRectF ring(centre.x() - 20, centre.y() - 20, 40, 40);
  p.setPen(QPen(QColor(255, 255, 255, 60), 3));
  p.drawEllipse(ring);
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  if (progress > 0) {
    // Angles count in sixteenths of a degree and negative spans run clockwise, so the ring fills
    // from the top. A progress of 0.25 gives -1440, a quarter turn.
    p.drawArc(ring, 90 * 16, -int(std::clamp(progress, 0.0, 1.0) * 360 * 16));
  } else {
    // Without progress an arc of 100 degrees makes one turn a second. Its position comes from the
    // clock, at 250 ms a quarter turn, so irregular paints don't change its speed.
    const int start = int((Clock::instance().monotonicMs() % 1000) * 360 / 1000);
    p.drawArc(ring, -start * 16, 100 * 16);
  }
}
