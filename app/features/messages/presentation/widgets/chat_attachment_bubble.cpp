/*
 * Shows one chat attachment as an image, video, audio, round video note or file tile, and follows
 * the download of its address. build() picks the tile and, for a running or failed upload, lays a
 * dimming effect and an overlay over it; refresh() then brings the present state into the tile
 * that is there. The tiles keep a reference to the bubble, ask it what to show and send taps back
 * to it. Download state belongs to the shared manager: the bubble binds to the state of one
 * address, redraws on each change, and once per bound media looks for a local copy or fetches
 * unasked. Each binding has a number, so a waiting coroutine can tell that its attachment has been
 * replaced.
 */
#include "features/messages/presentation/widgets/chat_attachment_bubble.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/locale_controller.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/chat_auto_download_settings.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/message_service.h"
#include "features/messages/data/chat_image_processing.h"
#include "features/messages/presentation/widgets/audio_attachment_player.h"
#include "features/messages/presentation/widgets/chat_media_sources.h"
#include "features/messages/presentation/widgets/fullscreen_image_page.h"
#include "features/messages/presentation/widgets/media_gallery_saver.h"
#include "features/messages/presentation/widgets/retryable_network_image.h"
#include "features/messages/presentation/widgets/round_video_note_player.h"
#include "features/messages/presentation/widgets/video_player_page.h"
#include "features/messages/services/chat_file_opening.h"
#include "l10n/keys/msg.h"

#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

using Phase = AttachmentDownloadPhase;

// The names become part of object names and of cache keys for drawn shapes, so two phases must not
// share one. The last return covers a value outside the enum.
QString phaseName(Phase phase) {
  switch (phase) {
    case Phase::idle: return QStringLiteral("idle");
    case Phase::downloading: return QStringLiteral("downloading");
    case Phase::done: return QStringLiteral("done");
    case Phase::failed: return QStringLiteral("failed");
  }
  return QStringLiteral("idle");
}

// Decoders hand out formats the painter would convert on every paint.
QImage drawable(QImage image) {
  // A null image stays null, which the callers read as "did not decode".
  if (image.isNull()) return image;
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}


QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(alpha);
  return color;
}

// The marks drawn on the tiles, each fitted to a square box.
void drawImageMark(QPainter& p, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Shapes are designed on a 24 by 24 grid and u is one unit of it. In the 40 px box of the image
  // mark u is 1.67, so the frame is inset by 5 at the sides and 6.7 above and below.
  const qreal u = box.width() / 24.0;
  QPen pen(color, 2 * u);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QRectF frame = box.adjusted(3 * u, 4 * u, -3 * u, -4 * u);
  p.drawRoundedRect(frame, 2 * u, 2 * u);
  QPainterPath hills;
  hills.moveTo(frame.left() + 1 * u, frame.bottom() - 2 * u);
  hills.lineTo(frame.left() + 6 * u, frame.top() + 8 * u);
  hills.lineTo(frame.left() + 10 * u, frame.bottom() - 5 * u);
  hills.lineTo(frame.left() + 13 * u, frame.top() + 10 * u);
  hills.lineTo(frame.right() - 1 * u, frame.bottom() - 2 * u);
  p.drawPath(hills);
  p.setBrush(color);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(frame.right() - 4 * u, frame.top() + 4 * u), 1.6 * u, 1.6 * u);
  p.restore();
}

void drawFilmMark(QPainter& p, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal u = box.width() / 24.0;
  p.setPen(QPen(color, 2 * u));
  p.setBrush(Qt::NoBrush);
  const QRectF frame = box.adjusted(4 * u, 2 * u, -4 * u, -2 * u);
  p.drawRoundedRect(frame, 1.5 * u, 1.5 * u);
  p.drawLine(QPointF(frame.left() + 4 * u, frame.top()), QPointF(frame.left() + 4 * u, frame.bottom()));
  p.drawLine(QPointF(frame.right() - 4 * u, frame.top()), QPointF(frame.right() - 4 * u, frame.bottom()));
  // Three cuts a side at the quarters of the height, which make four holes in each strip. In the
  // 80 px box the frame is 66.7 high, so they sit 16.7, 33.3 and 50 below its top.
  for (int i = 1; i < 4; ++i) {
    const qreal y = frame.top() + frame.height() * i / 4.0;
    p.drawLine(QPointF(frame.left(), y), QPointF(frame.left() + 4 * u, y));
    p.drawLine(QPointF(frame.right() - 4 * u, y), QPointF(frame.right(), y));
  }
  p.restore();
}

void drawPlayMark(QPainter& p, const QRectF& box, const QColor& color, bool rtl) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  const qreal w = box.width(), h = box.height();
  QPolygonF tri;
  // A play mark points the way the content goes, so it is not mirrored.
  Q_UNUSED(rtl);
  // The triangle reaches from 0.34 to 0.78 of the width, right of the middle, because its weight
  // lies at the wide left side: the centroid is at 0.49, so it looks centred.
  tri << QPointF(box.left() + w * 0.34, box.top() + h * 0.24) << QPointF(box.left() + w * 0.34, box.top() + h * 0.76)
      << QPointF(box.left() + w * 0.78, box.top() + h * 0.5);
  p.drawPolygon(tri);
  p.restore();
}

void drawArrowDown(QPainter& p, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal u = box.width() / 24.0;
  QPen pen(color, 2.2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  const qreal cx = box.center().x();
  // The shaft and both head strokes meet at 15 units, and the line at 19.5 units below them stands
  // for the tray.
  p.drawLine(QPointF(cx, box.top() + 4 * u), QPointF(cx, box.top() + 15 * u));
  p.drawPolyline(QPolygonF{QPointF(cx - 5 * u, box.top() + 10 * u), QPointF(cx, box.top() + 15 * u),
                           QPointF(cx + 5 * u, box.top() + 10 * u)});
  p.drawLine(QPointF(box.left() + 5 * u, box.top() + 19.5 * u), QPointF(box.right() - 5 * u, box.top() + 19.5 * u));
  p.restore();
}

void drawRefresh(QPainter& p, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal u = box.width() / 24.0;
  p.setPen(QPen(color, 2.2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QRectF ring = box.adjusted(5 * u, 5 * u, -5 * u, -5 * u);
  // Angles are in sixteenths of a degree and run counter-clockwise from three o'clock. The arc
  // goes from 60 to 350 degrees, leaving a gap of 70 for the arrow head.
  p.drawArc(ring, 60 * 16, 290 * 16);
  // The point at 60 degrees, where the arc starts. The sine is subtracted because y grows
  // downwards.
  const QPointF tip(ring.center().x() + ring.width() / 2 * std::cos(M_PI / 3),
                    ring.center().y() - ring.height() / 2 * std::sin(M_PI / 3));
  p.drawPolyline(QPolygonF{tip + QPointF(-4.5 * u, -1.5 * u), tip, tip + QPointF(0.5 * u, 4.5 * u)});
  p.restore();
}

void drawCross(QPainter& p, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, std::max(1.5, box.width() / 7), Qt::SolidLine, Qt::RoundCap));
  // The arms take the middle half of the box. In the 14 px box used on the badge and the upload
  // circle they span 7 px, with a pen 2 wide.
  const QRectF in = box.adjusted(box.width() * 0.25, box.height() * 0.25, -box.width() * 0.25, -box.height() * 0.25);
  p.drawLine(in.topLeft(), in.bottomRight());
  p.drawLine(in.topRight(), in.bottomLeft());
  p.restore();
}

void drawOpenInNew(QPainter& p, const QRectF& box, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal u = box.width() / 24.0;
  p.setPen(QPen(color, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // An open outline: it stops short at the top right, where the arrow leaves the box.
  QPainterPath frame;
  frame.moveTo(box.left() + 11 * u, box.top() + 4 * u);
  frame.lineTo(box.left() + 4 * u, box.top() + 4 * u);
  frame.lineTo(box.left() + 4 * u, box.bottom() - 4 * u);
  frame.lineTo(box.right() - 4 * u, box.bottom() - 4 * u);
  frame.lineTo(box.right() - 4 * u, box.top() + 13 * u);
  p.drawPath(frame);
  p.drawLine(QPointF(box.left() + 11 * u, box.top() + 13 * u), QPointF(box.right() - 4 * u, box.top() + 4 * u));
  p.drawPolyline(QPolygonF{QPointF(box.right() - 10 * u, box.top() + 4 * u), QPointF(box.right() - 4 * u, box.top() + 4 * u),
                           QPointF(box.right() - 4 * u, box.top() + 10 * u)});
  p.restore();
}

// A page with a folded corner and, for the known families, a short label.
void drawFileMark(QPainter& p, const QRectF& box, const QColor& color, const QString& iconName) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal u = box.width() / 24.0;
  p.setPen(QPen(color, 1.8 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath page;
  page.moveTo(box.left() + 5 * u, box.top() + 2 * u);
  page.lineTo(box.left() + 14 * u, box.top() + 2 * u);
  page.lineTo(box.right() - 5 * u, box.top() + 8 * u);
  page.lineTo(box.right() - 5 * u, box.bottom() - 2 * u);
  page.lineTo(box.left() + 5 * u, box.bottom() - 2 * u);
  page.closeSubpath();
  p.drawPath(page);
  // The keys are the icon names that iconNameForFile() returns. A name missing here, such as the
  // general one, gets the three text lines instead of a label, so a new icon name needs an entry
  // to show letters.
  static const QHash<QString, QString> labels = {
      {QStringLiteral("picture_as_pdf"), QStringLiteral("PDF")}, {QStringLiteral("description"), QStringLiteral("DOC")},
      {QStringLiteral("table_chart"), QStringLiteral("XLS")},    {QStringLiteral("slideshow"), QStringLiteral("PPT")},
      {QStringLiteral("folder_zip"), QStringLiteral("ZIP")},     {QStringLiteral("article"), QStringLiteral("TXT")},
  };
  const QString label = labels.value(iconName);
  if (label.isEmpty()) {
    for (int i = 0; i < 3; ++i) {
      const qreal y = box.top() + (11 + 3.5 * i) * u;
      p.drawLine(QPointF(box.left() + 8 * u, y), QPointF(box.right() - 8 * u, y));
    }
  } else {
    QFont f = p.font();
    // At least 6 px so the label stays drawable. In the file row's 22 px box u is 0.92, and 6.5
    // units round to just 6.
    f.setPixelSize(std::max(6, int(std::round(6.5 * u))));
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(box.left(), box.top() + 9 * u, box.width(), 10 * u), Qt::AlignCenter, label);
  }
  p.restore();
}

// Shapes that look the same in every bubble are drawn once per size and
// colour and then only copied: large antialiased outlines are what costs.
QPixmap chrome(const QString& key, QSize size, qreal dpr, const std::function<void(QPainter&)>& draw) {
  // The key has to name everything the drawing depends on besides size and pixel ratio: on a hit
  // `draw` is not called, so a colour or direction left out of it would show the shape of another
  // bubble.
  const QString full = QStringLiteral("attachment-bubble:%1:%2x%3@%4").arg(key).arg(size.width()).arg(size.height()).arg(dpr);
  QPixmap pixmap;
  if (QPixmapCache::find(full, &pixmap)) return pixmap;
  // Sized in device pixels but drawn in logical ones: a 50 by 50 shape at a ratio of 2 takes 100
  // by 100 pixels. The cache may drop it at any time, and then it is drawn again.
  pixmap = QPixmap(size * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  // Painting ends before the pixmap is shared with the cache and the caller.
  p.end();
  QPixmapCache::insert(full, pixmap);
  return pixmap;
}

// A button-like area without a look of its own: a tap runs `onTap`.
class TapArea : public QWidget {
public:
  explicit TapArea(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    HalvixAccessibility::pressedByClick(this);
  }
  std::function<void()> onTap;
  std::function<void(QPainter&)> onPaint;

protected:
  void paintEvent(QPaintEvent*) override {
    if (!onPaint) return;
    QPainter p(this);
    onPaint(p);
  }
  // The press has to be accepted, or the release would go to the parent that took the press and
  // the tap would never end here.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    // Only a left release inside the area counts, so sliding off before letting go takes the tap
    // back.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
  }
};

}  // namespace

// A progress ring: the value's arc, or a turning quarter while none is known.
class AttachmentProgressRing : public QWidget {
public:
  AttachmentProgressRing(int size, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("attachment-progress-ring"));
    setFixedSize(size, size);
    // Clicks pass through to what lies under the ring, so the cross or the badge below stays
    // tappable.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // No value means that the progress is unknown, and the ring turns. Safe to call for every
  // progress step: the timer is started or stopped only when needed.
  void set(std::optional<double> value, QColor color) {
    m_value = value;
    m_color = color;
    syncSpin();
    update();
  }
  bool isSpinning() const { return !m_value; }

protected:
  // The timer runs only while the ring is visible. These two events keep it so when a tile hides
  // the ring or the whole bubble is hidden.
  void showEvent(QShowEvent*) override { syncSpin(); }
  void hideEvent(QHideEvent*) override { m_spin.cancel(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A twelfth of the size but at least 2: 2.8 for the 34 px ring, 2 for the 20 px one. The ring
    // is inset by half of it, as a pen draws to both sides of its line.
    const qreal stroke = std::max(2.0, width() / 12.0);
    const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.setPen(QPen(withAlpha(m_color, 0.18), stroke));
    p.drawEllipse(ring);
    p.setPen(QPen(m_color, stroke, Qt::SolidLine, Qt::RoundCap));
    if (m_value) {
      // Starts at twelve o'clock, and the negative span runs clockwise. A value of 0.25 gives
      // -1440 sixteenths, a quarter turn; values outside 0 to 1 are clamped.
      p.drawArc(ring, 90 * 16, -int(std::clamp(*m_value, 0.0, 1.0) * 360 * 16));
    } else {
      // The angle comes from the clock and not from a counter: one turn a second, so 250 ms into
      // it the arc starts at 90 degrees. Rings on screen turn together, and a late tick only skips
      // ahead.
      const int start = int((Clock::instance().monotonicMs() % 1000) * 360 / 1000);
      p.drawArc(ring, -start * 16, 100 * 16);
    }
  }

private:
  void syncSpin() {
    if (!m_value && isVisible()) {
      // About 30 repaints a second. The check for a running timer keeps a second set() without a
      // value from starting it over.
      if (!m_spin.isActive()) m_spin = Clock::instance().startTimer(Millis(33), true, this, [this] { update(); });
    } else {
      m_spin.cancel();
    }
  }
  std::optional<double> m_value;
  QColor m_color = Qt::white;
  ClockTimer m_spin;
};

namespace {

// The dark pill over a thumbnail or video: what a tap on it will do.
class DownloadBadge : public QWidget {
public:
  // The first set() gives the badge a real size at once, so a tile can measure it before any state
  // has arrived.
  explicit DownloadBadge(QWidget* parent) : QWidget(parent), m_ring(new AttachmentProgressRing(34, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    set(AttachmentDownloadState{}, QString());
  }
  void set(const AttachmentDownloadState& state, const QString& sizeText) {
    m_phase = state.phase;
    // The size text goes away during a download, so the badge shrinks back to its round shape
    // around the ring.
    m_size = m_phase == Phase::downloading ? QString() : sizeText;
    setObjectName(QStringLiteral("attachment-download-badge-") + phaseName(m_phase));
    m_ring->setVisible(m_phase == Phase::downloading);
    if (m_phase == Phase::downloading)
      m_ring->set(state.progress > 0 ? std::optional<double>(state.progress) : std::nullopt, Qt::white);
    QFont f = font();
    HalvixTextScale::apply(f, 11);
    setFont(f);
    const int text = m_size.isEmpty() ? 0 : int(std::ceil(QFontMetricsF(f).horizontalAdvance(m_size))) + 6;
    // 8 px around a 34 px mark, plus the text and 6 spare. Without text that is a circle of 50 by
    // 50; a text 40 wide makes it 96 by 50. Tiles read this size for their layout, so they call
    // set() first.
    setFixedSize(8 + 34 + text + 8, 8 + 34 + 8);
    m_ring->move(layoutDirection() == Qt::RightToLeft ? width() - 8 - 34 : 8, 8);
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF mark(rtl ? width() - 8 - 34 : 8, 8, 34, 34);
    const QSize box = size();
    const Phase phase = m_phase;
    // The direction is in the key because the mark sits at the other end in right-to-left layouts.
    // The size is added by chrome() itself.
    p.drawPixmap(0, 0, chrome(QStringLiteral("badge-%1-%2").arg(phaseName(phase)).arg(rtl), box, devicePixelRatioF(),
                              [box, mark, phase](QPainter& q) {
      q.setPen(Qt::NoPen);
      q.setBrush(QColor(0, 0, 0, 140));
      q.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), box.height() / 2.0, box.height() / 2.0);
      if (phase == Phase::downloading)
        drawCross(q, mark.adjusted(10, 10, -10, -10), Qt::white);
      else if (phase == Phase::failed)
        drawRefresh(q, mark.adjusted(5, 5, -5, -5), Qt::white);
      else
        drawArrowDown(q, mark.adjusted(5, 5, -5, -5), Qt::white);
    }));
    if (!m_size.isEmpty()) {
      p.setPen(Qt::white);
      // Sizes read left to right in every language: "239 KB", not "KB 239".
      p.setLayoutDirection(Qt::LeftToRight);
      // The text takes what the mark leaves. In a badge 96 wide it runs from 44 to 88 left to
      // right, and from 8 to 52 when mirrored, 2 px away from the mark.
      const QRectF text = rtl ? QRectF(8, 0, width() - 16 - 34 - 2, height()) : QRectF(8 + 34 + 2, 0, width() - 16 - 34 - 2, height());
      p.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), m_size);
    }
  }

private:
  Phase m_phase = Phase::idle;
  QString m_size;
  AttachmentProgressRing* m_ring;
};

// The image tile inside its frosted frame: the tile sits 3 inside, clipped
// to radius 13, within an outer radius of 16 with a soft shadow. The frame
// shows what lies behind it blurred and lightened.
class ImageTile : public QWidget {
public:
  static constexpr int inset = 3;
  static constexpr int shadow = 4;
  static constexpr qreal glassSigma = 8;
  // The backdrop is blurred at half its size: the same look at a quarter of
  // the work (a quarter would drop fine detail unevenly before the blur).
  static constexpr qreal backdropScale = 0.5;

  // The tile is a child of the bubble, so the reference holds for as long as the tile lives. Two
  // tap areas share the same place, one that opens and one that downloads, and refresh() shows one
  // of them.
  ImageTile(ChatAttachmentBubble& bubble, QWidget* parent) : QWidget(parent), m_bubble(bubble) {
    setObjectName(QStringLiteral("attachment-image"));
    m_network = new RetryableNetworkImage(this);
    m_network->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mark = new QLabel(this);
    m_mark->setObjectName(QStringLiteral("attachment-image-mark"));
    m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mark->setFixedSize(40, 40);
    m_open = new TapArea(this);
    m_open->setObjectName(QStringLiteral("attachment-image-open"));
    m_open->onTap = [this] { m_bubble.tapImage(); };
    m_area = new TapArea(this);
    m_area->setObjectName(QStringLiteral("attachment-image-download-area"));
    m_area->onTap = [this] { m_bubble.tapDownload(); };
    // Child of the download area, so it hides with it, and its position is measured from the
    // tile's corner and not from the frame's.
    m_badge = new DownloadBadge(m_area);
    HalvixContext::onThemeChanged(this, [this] {
      // A null glass is the sign for paintEvent() to make it again; the colours behind the tile
      // have changed with the theme.
      m_glass = QImage();
      inkMark();
    });
  }

  void refresh() {
    const auto source = m_bubble.imageSource();
    // The height for a picture whose proportions are not known: placeholders and network
    // thumbnails.
    int tileHeight = 170;
    if (source == ChatAttachmentBubble::ImageSource::localFile ||
        source == ChatAttachmentBubble::ImageSource::inlineThumbnail) {
      const QImage& image = m_bubble.inlineImage();
      if (!image.isNull() && image.width() > 0)
        tileHeight = std::clamp(int(std::round(220.0 * image.height() / image.width())), 120, 280 - 2 * inset);
    }
    const QRect tile(shadow + inset, shadow + inset, ChatAttachmentBubble::tileWidth, tileHeight);
    // Frame and shadow add 7 on each side, so the widget is 14 larger than the tile both ways.
    setFixedSize(tile.width() + 2 * (inset + shadow), tile.height() + 2 * (inset + shadow));
    m_tile = tile;

    const bool network = source == ChatAttachmentBubble::ImageSource::networkThumbnail;
    m_network->setVisible(network);
    if (network) {
      // Can be dereferenced without a check: imageSource() names the network only when this same
      // call gave an address.
      const QString url = *safeMediaUrlOrNull(m_bubble.attachment().thumbnailUrl);
      m_network->setGeometry(tile);
      // Set only when the address differs, since refresh() runs on every progress step and would
      // otherwise start the picture over.
      if (m_network->url() != url) m_network->setSource(url, stableMediaKey(url));
    }
    const bool local = source == ChatAttachmentBubble::ImageSource::localFile;
    // A local file opens full screen on a tap; in every other case a tap is about the download.
    m_open->setVisible(local);
    m_open->setGeometry(tile);
    m_area->setVisible(!local);
    m_area->setGeometry(tile);
    // The same conditions as at the start of tapDownload(), so the cursor and the badge promise
    // only what a tap does.
    const bool tappable = !m_bubble.options().isUploading && !m_bubble.attachment().url.trimmed().isEmpty();
    m_area->setEnabled(tappable);
    m_area->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Filled before the layout below, which needs the badge's new width and height.
    m_badge->set(m_bubble.downloadState(), m_bubble.sizeText());
    // No badge offers a download that a tap would not start (as on the video tile).
    m_badge->setVisible(tappable);
    // A picture not shown yet has its mark, above the badge when there is one.
    const bool placeholder = source == ChatAttachmentBubble::ImageSource::placeholder;
    m_mark->setVisible(placeholder);
    if (placeholder) inkMark();
    const int gap = 8;
    // Mark and badge are centred as one block. With a tile 170 high and a badge 50 high, the block
    // is 40 + 8 + 50 = 98, so the mark starts at 36 and the badge at 84.
    const int stack = m_mark->height() + (tappable ? gap + m_badge->height() : 0);
    const int top = (tile.height() - stack) / 2;
    // The mark is a child of the frame, so the tile's corner is added here; the badge below is a
    // child of the area, which starts at that corner already.
    m_mark->move(tile.left() + (tile.width() - m_mark->width()) / 2, tile.top() + top);
    const int badgeTop = placeholder && tappable ? top + m_mark->height() + gap : (tile.height() - m_badge->height()) / 2;
    m_badge->move((tile.width() - m_badge->width()) / 2, badgeTop);
    update();
  }

  QRect tileRect() const { return m_tile; }

  // The colour is part of the cache key, so own and received messages and each theme get a mark of
  // their own.
  void inkMark() {
    const QColor muted = m_bubble.options().isMine ? QColor(255, 255, 255, 178) : hv(this).textMuted;
    m_mark->setPixmap(chrome(QStringLiteral("image-mark-") + muted.name(QColor::HexArgb), QSize(40, 40), devicePixelRatioF(),
                             [muted](QPainter& q) { drawImageMark(q, QRectF(0, 0, 40, 40), muted); }));
  }

  // What lies behind the tile, blurred: each ancestor's own painting and
  // the siblings stacked below on the way down, never this tile or what it
  // holds. Empty for a tile that is a window of its own.
  QImage backdrop() const {
    QWidget* win = window();
    if (win == this) return {};
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Ordered from the window down to the direct parent, which is the order they are painted in,
    // the farthest first.
    QList<QWidget*> chain;  // window … parent
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
      chain.prepend(w);
      if (w == win) break;
    }
    QPainter p(&image);
    const QPoint origin = mapTo(win, QPoint(0, 0));
    const QRect ours(QPoint(0, 0), size());
    // Only what is really drawn: a widget that fills no background of its
    // own lets the ones below show.
    const auto own = [](const QWidget* w) {
      // A window always has a background. For another widget it is drawn only when it fills its
      // own; drawing it regardless would cover the ancestors already painted.
      return w->isWindow() || w->autoFillBackground() ? QWidget::RenderFlags(QWidget::DrawWindowBackground)
                                                      : QWidget::RenderFlags();
    };
    for (int i = 0; i < chain.size(); ++i) {
      QWidget* ancestor = chain[i];
      // The child on the way to this tile. children() is in stacking order, so whatever comes
      // after it lies in front and does not belong in the backdrop.
      const QObject* stop = i + 1 < chain.size() ? static_cast<const QObject*>(chain[i + 1]) : this;
      const QPoint at = ancestor->mapTo(win, QPoint(0, 0)) - origin;
      // Drawn without its children, which would include this tile and make it paint itself again
      // from inside its own paint event.
      ancestor->render(&p, at, QRegion(ours.translated(-at)), own(ancestor));
      for (QObject* o : ancestor->children()) {
        if (o == stop) break;
        auto* sibling = qobject_cast<QWidget*>(o);
        // Skips objects that are no widgets, such as layouts, and also dialogs, menus and hidden
        // widgets, none of which lie behind the tile.
        if (!sibling || sibling->isWindow() || !sibling->isVisible()) continue;
        const QPoint siblingAt = sibling->mapTo(win, QPoint(0, 0)) - origin;
        const QRect inSibling = ours.translated(-siblingAt).intersected(sibling->rect());
        if (!inSibling.isEmpty())
          sibling->render(&p, siblingAt, QRegion(inSibling), own(sibling) | QWidget::DrawChildren);
      }
    }
    p.end();
    const QSize small = (QSizeF(image.size()) * backdropScale).toSize().expandedTo(QSize(1, 1));
    QImage blurred = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The radius shrinks with the image, 8 becoming 4, so that it looks like 8 once the half-size
    // result is stretched back over the tile.
    HalvixPaint::blur(blurred, glassSigma * backdropScale);
    return blurred;
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(m_tile).adjusted(-inset, -inset, inset, inset);
    p.drawPixmap(0, 0, chrome(QStringLiteral("glass-shadow"), size(), devicePixelRatioF(), [outer](QPainter& q) {
      q.setPen(Qt::NoPen);
      q.setBrush(QColor(0, 0, 0, 10));
      // Four faint layers from the widest to the narrowest, each moved 2 down. They overlap near
      // the edge, so the shadow is strongest there and fades outwards.
      for (int i = shadow; i > 0; --i) q.drawRoundedRect(outer.adjusted(-i, -i + 2, i, i + 2), 16 + i, 16 + i);
      // No shadow under the glass itself.
      q.setCompositionMode(QPainter::CompositionMode_Source);
      q.setBrush(Qt::transparent);
      q.drawRoundedRect(outer, 16, 16);
    }));
    // The frame is one image, made again when the tile moves in its window,
    // changes size or the theme changes; a steady list paints the kept one.
    const QPoint at = window() == this ? QPoint() : mapTo(window(), QPoint(0, 0));
    const qreal dpr = devicePixelRatioF();
    // A move to a screen with another pixel ratio also makes the glass anew, as the kept image
    // would be the wrong size in pixels.
    if (m_glass.isNull() || m_backdropAt != at || m_backdropSize != size() || m_glass.devicePixelRatio() != dpr) {
      m_backdropAt = at;
      m_backdropSize = size();
      m_glass = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
      m_glass.setDevicePixelRatio(dpr);
      m_glass.fill(Qt::transparent);
      QPainter g(&m_glass);
      g.setRenderHint(QPainter::Antialiasing);
      g.setRenderHint(QPainter::SmoothPixmapTransform);
      QPainterPath glass;
      glass.addRoundedRect(outer, 16, 16);
      // Backdrop and white veil are cut to the rounded frame. The clip is lifted again before the
      // outline, whose soft edge it would otherwise roughen.
      g.setClipPath(glass);
      const QImage behind = backdrop();
      if (!behind.isNull()) g.drawImage(QRectF(rect()), behind);
      g.fillRect(outer, QColor(255, 255, 255, 56));
      g.setClipping(false);
      g.setPen(QPen(QColor(255, 255, 255, 90), 1));
      g.setBrush(Qt::NoBrush);
      // Moved in by half a pixel so the 1 px line falls on whole pixels, with the radius reduced
      // to match.
      g.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
    }
    p.drawImage(QPointF(0, 0), m_glass);

    QPainterPath clip;
    clip.addRoundedRect(QRectF(m_tile), 13, 13);
    p.setClipPath(clip);
    const auto source = m_bubble.imageSource();
    const QImage& image = m_bubble.inlineImage();
    if ((source == ChatAttachmentBubble::ImageSource::localFile ||
         source == ChatAttachmentBubble::ImageSource::inlineThumbnail) && !image.isNull()) {
      // Cover: the image fills the tile, cut at its longer side.
      const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(m_tile.size()), Qt::KeepAspectRatioByExpanding);
      const QRectF target(m_tile.left() + (m_tile.width() - scaled.width()) / 2,
                          m_tile.top() + (m_tile.height() - scaled.height()) / 2, scaled.width(), scaled.height());
      p.setRenderHint(QPainter::SmoothPixmapTransform, source == ChatAttachmentBubble::ImageSource::localFile);
      p.drawImage(target, image);
    } else if (source != ChatAttachmentBubble::ImageSource::networkThumbnail) {
      p.fillRect(m_tile, QColor(0, 0, 0, 20));
    }
  }

private:
  ChatAttachmentBubble& m_bubble;
  QRect m_tile;
  QImage m_glass;
  // The place and size the kept glass was made for; paintEvent() compares them with the present
  // ones.
  QPoint m_backdropAt;
  QSize m_backdropSize;
  RetryableNetworkImage* m_network = nullptr;
  TapArea* m_open = nullptr;
  TapArea* m_area = nullptr;
  DownloadBadge* m_badge = nullptr;
  QLabel* m_mark = nullptr;
};

class VideoTile : public QWidget {
public:
  VideoTile(ChatAttachmentBubble& bubble, QWidget* parent) : QWidget(parent), m_bubble(bubble) {
    setObjectName(QStringLiteral("attachment-video"));
    setFixedSize(ChatAttachmentBubble::tileWidth, 150);
    m_play = new TapArea(this);
    m_play->setObjectName(QStringLiteral("attachment-video-play"));
    m_play->setFixedSize(52, 52);
    m_play->move((width() - 52) / 2, (height() - 52) / 2);
    m_play->onTap = [this] { m_bubble.tapVideoPlay(); };
    m_play->setAccessibleName(AppLocalizations::of(this).text(tx::msgPlay));
    m_play->onPaint = [this](QPainter& p) {
      // Nothing in this shape varies with theme or direction, so a fixed key serves every video
      // bubble.
      p.drawPixmap(0, 0, chrome(QStringLiteral("play"), m_play->size(), m_play->devicePixelRatioF(), [](QPainter& q) {
        q.setPen(Qt::NoPen);
        q.setBrush(QColor(0, 0, 0, 120));
        q.drawEllipse(QRectF(0, 0, 52, 52));
        drawPlayMark(q, QRectF(12, 12, 28, 28), Qt::white, false);
      }));
    };
    m_download = new TapArea(this);
    m_download->setObjectName(QStringLiteral("attachment-video-download"));
    m_download->onTap = [this] { m_bubble.tapDownload(); };
    m_badge = new DownloadBadge(m_download);
  }

  void refresh() {
    // Offered only when there is something to fetch: no local copy, an address, and no upload
    // running. Play stays available in any case and decides in openVideo().
    const bool show = !m_bubble.hasUsableLocalCopy() && !m_bubble.attachment().url.trimmed().isEmpty() &&
                      !m_bubble.options().isUploading;
    m_download->setVisible(show);
    if (show) {
      m_badge->set(m_bubble.downloadState(), m_bubble.sizeText());
      // The tappable area is exactly as large as the badge, whose width changes with its text, so
      // it is measured and placed again each time, 6 px from the top right corner.
      m_download->setFixedSize(m_badge->size());
      m_download->move(width() - 6 - m_badge->width(), 6);
    }
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize box = size();
    p.drawPixmap(0, 0, chrome(QStringLiteral("video"), box, devicePixelRatioF(), [box](QPainter& q) {
      q.setPen(Qt::NoPen);
      q.setBrush(QColor(18, 18, 22));
      q.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), 12, 12);
      // Drawn into the cached background at low opacity, so the strip shows faintly behind the
      // play button.
      drawFilmMark(q, QRectF(box.width() / 2.0 - 40, box.height() / 2.0 - 40, 80, 80), QColor(255, 255, 255, 36));
    }));
    QFont f = font();
    HalvixTextScale::apply(f, 11);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 200));
    const QRectF line(10, height() - 22, width() - 20, 16);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute stops Qt from swapping left and right by itself; the side has been chosen from
    // the direction already, and swapping twice would undo it.
    p.drawText(line, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetricsF(f).elidedText(m_bubble.attachment().fileName, Qt::ElideRight, line.width()));
  }

private:
  ChatAttachmentBubble& m_bubble;
  TapArea* m_play = nullptr;
  TapArea* m_download = nullptr;
  DownloadBadge* m_badge = nullptr;
};

// One row: the type's icon box, the name and its status line, and the mark
// of what a tap does.
class FileTile : public TapArea {
public:
  FileTile(ChatAttachmentBubble& bubble, QWidget* parent) : TapArea(parent), m_bubble(bubble) {
    setObjectName(QStringLiteral("attachment-file-tile"));
    setMaximumWidth(240);
    setFixedWidth(240);
    onTap = [this] { m_bubble.tapFile(); };
    // The ring stands where the row's mark would be and is shown only while a download runs.
    m_ring = new AttachmentProgressRing(20, this);
  }

  // The order counts: the fonts are set first, the name is wrapped with them, and the height
  // follows from the number of lines. paintEvent() uses the stored lines and measures none anew.
  void refresh() {
    QFont name = font();
    HalvixTextScale::apply(name, 13);
    name.setWeight(QFont::Medium);
    m_nameFont = name;
    QFont small = font();
    HalvixTextScale::apply(small, 11);
    m_smallFont = small;
    const QString text = displayName();
    setAccessibleName(text);
    const qreal textWidth = textColumn().width();
    m_nameLines = wrap(text, textWidth);
    m_status = m_bubble.fileStatusText();
    const qreal lineH = QFontMetricsF(m_nameFont).lineSpacing();
    const qreal contentH = m_nameLines.size() * lineH + (m_status.isEmpty() ? 0 : QFontMetricsF(m_smallFont).lineSpacing() + 2);
    // At least the icon's 42, plus 4. Two name lines of 16 with a status line of 13 + 2 need 47,
    // so the row is 51 high; a single short name gives 46.
    setFixedHeight(std::max(42, int(std::ceil(contentH))) + 4);
    const auto mark = m_bubble.fileMark();
    m_ring->setVisible(mark == ChatAttachmentBubble::FileMark::progress);
    if (mark == ChatAttachmentBubble::FileMark::progress) {
      const double progress = m_bubble.downloadState().progress;
      m_ring->set(progress > 0 ? std::optional<double>(progress) : std::nullopt, fore());
      const QRectF box = markBox();
      m_ring->move(int(box.left()), int(box.top()));
    }
    update();
  }

protected:
  // refresh() sets the height and so causes a resize itself. That ends after one more round,
  // because the width is fixed and the same text gives the same height.
  void resizeEvent(QResizeEvent*) override { refresh(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const HalvixColors c = hv(this);
    const bool mine = m_bubble.options().isMine;
    const QColor muted = mine ? QColor(255, 255, 255, 178) : c.textMuted;
    const QRectF icon = visual(QRectF(0, (height() - 42) / 2.0, 42, 42));
    p.setPen(Qt::NoPen);
    p.setBrush(mine ? QColor(255, 255, 255, 61) : c.surfaceAlt);
    p.drawRoundedRect(icon, 10, 10);
    drawFileMark(p, QRectF(icon.center().x() - 11, icon.center().y() - 11, 22, 22), fore(),
                 ChatAttachmentBubble::iconNameForFile(m_bubble.attachment().fileName));

    const QRectF column = textColumn();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    const qreal lineH = QFontMetricsF(m_nameFont).lineSpacing();
    const qreal statusH = m_status.isEmpty() ? 0 : QFontMetricsF(m_smallFont).lineSpacing() + 2;
    // Name and status are centred as one block, with the same sums as in refresh(), so the text
    // fits the height set there.
    qreal y = (height() - (m_nameLines.size() * lineH + statusH)) / 2.0;
    p.setFont(m_nameFont);
    p.setPen(fore());
    for (const QString& line : m_nameLines) {
      p.drawText(QRectF(column.left(), y, column.width(), lineH), align | Qt::AlignVCenter, line);
      y += lineH;
    }
    if (!m_status.isEmpty()) {
      p.setFont(m_smallFont);
      p.setPen(muted);
      // A size reads left to right in every language; the download line is
      // a sentence of the reading language.
      if (m_bubble.downloadState().phase != Phase::downloading) p.setLayoutDirection(Qt::LeftToRight);
      p.drawText(QRectF(column.left(), y + 2, column.width(), statusH - 2),
                 align | Qt::AlignVCenter, m_status);
    }
    const QRectF mark = markBox();
    switch (m_bubble.fileMark()) {
      case ChatAttachmentBubble::FileMark::open: drawOpenInNew(p, mark.adjusted(1, 1, -1, -1), muted); break;
      case ChatAttachmentBubble::FileMark::retry: drawRefresh(p, mark.adjusted(1, 1, -1, -1), muted); break;
      case ChatAttachmentBubble::FileMark::download: drawArrowDown(p, mark.adjusted(1, 1, -1, -1), muted); break;
      // Nothing to draw, as the ring widget is in this place.
      case ChatAttachmentBubble::FileMark::progress: break;
    }
  }

private:
  QColor fore() const { return m_bubble.options().isMine ? QColor(Qt::white) : hv(this).text; }
  QString displayName() const {
    const QString name = m_bubble.attachment().fileName;
    return name.isEmpty() ? AppLocalizations::of(this).text(tx::msgAttachmentLabel) : name;
  }
  QRectF visual(const QRectF& r) const {
    if (layoutDirection() != Qt::RightToLeft) return r;
    // Mirrors a rectangle within the row: the icon at 0 to 42 moves to 198 to 240 in the 240 wide
    // row.
    return QRectF(width() - r.right(), r.top(), r.width(), r.height());
  }
  // Between the 42 px icon and the 20 px mark, with a gap of 10 on each side: 240 - 42 - 10 - 10 -
  // 20 = 158. The lower bound of 20 keeps the wrapping from working with no width.
  QRectF textColumn() const { return visual(QRectF(42 + 10, 0, std::max(20, width() - 42 - 10 - 10 - 20), height())); }
  QRectF markBox() const { return visual(QRectF(width() - 20, (height() - 20) / 2.0, 20, 20)); }
  // At most two lines; the second ends in an ellipsis when the name goes on.
  QStringList wrap(const QString& text, qreal width) const {
    QTextLayout layout(text, m_nameFont);
    QTextOption option;
    // Breaks between words where it can and inside a word where it must, so a long file name
    // without spaces still wraps.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      if (lines.size() == 1) {
        // The second line takes the whole rest of the name and not just what the layout put there,
        // so eliding can tell whether something is left over.
        lines << QFontMetricsF(m_nameFont).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
        break;
      }
      lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // At least one line always comes back, so the row height is never computed from none.
    if (lines.isEmpty()) lines << QString();
    return lines;
  }

  ChatAttachmentBubble& m_bubble;
  AttachmentProgressRing* m_ring = nullptr;
  QFont m_nameFont, m_smallFont;
  QStringList m_nameLines;
  QString m_status;
};

}  // namespace

// The dark circle over an uploading attachment: the upload's ring and,
// when it can be cancelled, a cross that cancels it.
class AttachmentUploadCircle : public QWidget {
public:
  // 44 across with the 34 px ring 5 in from the edges; the 14 px cross begins at 15 and so sits in
  // the middle of both.
  explicit AttachmentUploadCircle(QWidget* parent) : QWidget(parent), m_ring(new AttachmentProgressRing(34, this)) {
    setObjectName(QStringLiteral("attachment-upload-progress"));
    setFixedSize(44, 44);
    m_ring->move(5, 5);
  }
  // An empty callback means that the upload cannot be cancelled: no cross is drawn, the cursor is
  // a plain arrow and a click does nothing.
  void set(std::optional<double> progress, std::function<void()> cancel) {
    m_ring->set(progress, Qt::white);
    m_cancel = std::move(cancel);
    setCursor(m_cancel ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawEllipse(QRectF(rect()));
    if (m_cancel) drawCross(p, QRectF(15, 15, 14, 14), Qt::white);
  }
  // Accepted even when nothing can be cancelled, so a click on the circle does not fall through to
  // what lies behind it.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_cancel) m_cancel();
  }

private:
  AttachmentProgressRing* m_ring;
  std::function<void()> m_cancel;
};

ChatAttachmentBubble::ChatAttachmentBubble(ChatAttachment attachment, Options options, QWidget* parent)
    : QWidget(parent), m_attachment(std::move(attachment)), m_options(std::move(options)) {
  setObjectName(QStringLiteral("chat-attachment-bubble"));
  // The grid has to exist before build(), which fetches it through layout(). It uses a single
  // cell, where content and overlay lie on top of each other.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  build();
  HalvixContext::onThemeChanged(this, [this] { refresh(); });
  connect(&LocaleController::instance(), &LocaleController::localeChanged, this, [this] {
    // Retry's tooltip and accessible name are set apart from refresh(), which runs far more often
    // and does not touch them.
    applyTexts();
    refresh();
  });
  bindDownloadState();
  // A download that finished before this bubble was made shows at once.
  refresh();
}

// Lets go of the manager's state, which lives on for other bubbles of the same address and for a
// download still running.
ChatAttachmentBubble::~ChatAttachmentBubble() { unbindDownloadState(); }

// Compares endings in lower case, so "Report.PDF" counts as a PDF. An ending must match to the
// last letter: "a.docx" does not match ".doc" and goes on to ".docx". Unknown endings, such as in
// "a.tar.gz", give the general icon.
QString ChatAttachmentBubble::iconNameForFile(const QString& fileName) {
  static const std::pair<const char*, const char*> endings[] = {
      {".pdf", "picture_as_pdf"}, {".doc", "description"}, {".docx", "description"}, {".xls", "table_chart"},
      {".xlsx", "table_chart"},   {".csv", "table_chart"}, {".ppt", "slideshow"},    {".pptx", "slideshow"},
      {".zip", "folder_zip"},     {".rar", "folder_zip"},  {".7z", "folder_zip"},    {".txt", "article"},
  };
  const QString lower = fileName.toLower();
  for (const auto& [ending, icon] : endings) {
    if (lower.endsWith(QLatin1String(ending))) return QString::fromLatin1(icon);
  }
  return QStringLiteral("insert_drive_file");
}

// The tile's width in device pixels, the most detail it can show. A ratio of zero or less is taken
// as 1, so the width cannot become zero.
int ChatAttachmentBubble::inlineDecodeCacheWidth(qreal devicePixelRatio) {
  const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  return int(std::lround(dpr * tileWidth));
}

AttachmentDownloadState ChatAttachmentBubble::downloadState() const {
  // Without a bound address the default state stands in, so callers need no check of their own.
  return m_state ? m_state->value() : AttachmentDownloadState{};
}

// The attachment's own path comes first, then the one of a finished download. Each is checked on
// every call, so a file deleted meanwhile stops counting as a copy.
std::optional<QString> ChatAttachmentBubble::localPath() const {
  if (ChatMediaSources::isLocalFile(m_attachment.localPath)) return m_attachment.localPath;
  const AttachmentDownloadState state = downloadState();
  if (state.phase == Phase::done && ChatMediaSources::isLocalFile(state.localPath)) return state.localPath;
  return std::nullopt;
}

const QImage& ChatAttachmentBubble::inlineImage() const {
  if (const auto path = localPath()) {
    // Remembered by path, and the path is stored before decoding. A file that does not decode is
    // therefore tried once and not on every paint.
    if (m_localImagePath != *path) {
      m_localImagePath = *path;
      QImageReader reader(*path);
      // Turns the picture the way its orientation tag says; without it many phone photos would lie
      // on their side.
      reader.setAutoTransform(true);
      const QSize full = reader.size();
      const int width = inlineDecodeCacheWidth(devicePixelRatioF());
      // Scaled during reading and only ever down, so a large photo is not held in memory at full
      // size. For a width of 440, a 4000 by 3000 picture is read as 440 by 330. The height is at
      // least 1, as 10000 by 10 would round to 0.
      if (full.isValid() && full.width() > width)
        reader.setScaledSize(QSize(width, std::max(1, int(std::lround(double(full.height()) * width / full.width())))));
      m_localImage = drawable(reader.read());
    }
    if (!m_localImage.isNull()) return m_localImage;
  }
  // Kept by the thumbnail's text. The old image is cleared first, so a text that is no data URI or
  // does not decode leaves a null image and not the one before.
  if (m_thumbText != m_attachment.thumbnailUrl) {
    m_thumbText = m_attachment.thumbnailUrl;
    m_thumbImage = QImage();
    if (const auto bytes = decodeThumbnailDataUri(m_attachment.thumbnailUrl))
      m_thumbImage = drawable(QImage::fromData(*bytes));
  }
  return m_thumbImage;
}

ChatAttachmentBubble::ImageSource ChatAttachmentBubble::imageSource() const {
  // inlineImage() is called for its side effect: it loads m_localImage, which is then looked at
  // directly, because the returned image may be the thumbnail.
  if (localPath()) {
    (void)inlineImage();
    // A local file that does not decode shows the placeholder, not the thumbnail.
    return m_localImage.isNull() ? ImageSource::placeholder : ImageSource::localFile;
  }
  const auto& thumb = m_attachment.thumbnailUrl;
  if (!thumb || thumb->trimmed().isEmpty()) return ImageSource::placeholder;
  // A data URI is never fetched: it shows when it decodes, else the placeholder.
  if (ChatMediaSources::isDataUri(thumb)) return inlineImage().isNull() ? ImageSource::placeholder : ImageSource::inlineThumbnail;
  // Only an address that passes the check is given to the network; one that fails looks the same
  // as having no thumbnail.
  const auto safe = safeMediaUrlOrNull(thumb);
  return safe ? ImageSource::networkThumbnail : ImageSource::placeholder;
}

QString ChatAttachmentBubble::fileStatusText() const {
  const QString size = m_attachment.readableSize();
  // Without a known size there is no status line, and FileTile makes the row lower to match.
  if (size.isEmpty()) return QString();
  const AttachmentDownloadState state = downloadState();
  // The share becomes a whole percentage, clamped first: 0.456 reads as 46, and anything above 1
  // as 100.
  if (state.phase == Phase::downloading)
    return AppLocalizations::of(this).text(tx::msgDownloadingPercent, int(std::lround(std::clamp(state.progress, 0.0, 1.0) * 100)));
  return size;
}

ChatAttachmentBubble::FileMark ChatAttachmentBubble::fileMark() const {
  // A copy on disk wins over every phase, so after a failed new download of a file that is there
  // the row still offers to open it, as tapFile() does.
  if (hasUsableLocalCopy()) return FileMark::open;
  const Phase phase = downloadState().phase;
  if (phase == Phase::downloading) return FileMark::progress;
  if (phase == Phase::failed) return FileMark::retry;
  return FileMark::download;
}

double ChatAttachmentBubble::contentOpacity() const {
  // Failure is asked first, so a state with both flags set shows the fainter look.
  if (m_options.uploadFailed) return 0.55;
  if (m_options.isUploading) return 0.7;
  return 1.0;
}

ChatAttachmentBubble::Presentation ChatAttachmentBubble::presentationFor(const ChatAttachment& attachment) const {
  // Asked before the kind, because a video note also carries a kind and would otherwise get that
  // kind's tile.
  if (attachment.isVideoNote()) return Presentation::videoNote;
  switch (attachment.kind) {
    case ChatAttachmentKind::image: return Presentation::image;
    case ChatAttachmentKind::video: return Presentation::video;
    case ChatAttachmentKind::audio: return Presentation::audio;
    case ChatAttachmentKind::file: return Presentation::file;
  }
  return Presentation::file;
}

void ChatAttachmentBubble::build() {
  auto* grid = static_cast<QGridLayout*>(layout());
  // The dimming effect goes with the content, and the circle and retry button go with the overlay.
  // Their pointers are cleared here so that refresh() and applyTexts() do not use widgets that are
  // gone.
  delete m_content;
  delete m_overlay;
  m_content = nullptr;
  m_overlay = nullptr;
  m_uploadCircle = nullptr;
  m_retry = nullptr;
  m_dim = nullptr;
  m_presentation = presentationFor(m_attachment);
  switch (m_presentation) {
    case Presentation::image: m_content = new ImageTile(*this, this); break;
    case Presentation::video: m_content = new VideoTile(*this, this); break;
    case Presentation::audio: m_content = new AudioAttachmentPlayer(m_attachment, m_options.isMine, this); break;
    case Presentation::videoNote: m_content = nullptr; break;
    case Presentation::file:
    case Presentation::none: m_content = new FileTile(*this, this); break;
  }
  if (m_presentation == Presentation::videoNote) {
    // Without a stored identity refreshNote() makes a new player and puts it in the grid itself,
    // which is why the other branch adds only the other tiles.
    m_noteIdentity.clear();
    refreshNote();
  } else {
    grid->addWidget(m_content, 0, 0);
  }
  if (m_options.isUploading || m_options.uploadFailed) {
    // m_content is set for every kind by now, since refreshNote() has made the note's player. The
    // effect dims the content only; the overlay is a separate child and stays at full strength.
    m_dim = new QGraphicsOpacityEffect(m_content);
    m_dim->setOpacity(contentOpacity());
    m_content->setGraphicsEffect(m_dim);
    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("attachment-upload-overlay"));
    auto* row = new QHBoxLayout(m_overlay);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The stretch here and the one at the end keep the circle or the button in the middle of the
    // overlay.
    row->addStretch();
    if (m_options.isUploading) {
      m_uploadCircle = new AttachmentUploadCircle(m_overlay);
      m_uploadCircle->set(m_options.uploadProgress, m_options.onCancelUpload);
      row->addWidget(m_uploadCircle, 0, Qt::AlignCenter);
    }
    if (m_options.uploadFailed) {
      m_retry = new QToolButton(m_overlay);
      m_retry->setObjectName(QStringLiteral("attachment-upload-retry"));
      m_retry->setAutoRaise(true);
      m_retry->setFixedSize(40, 40);
      m_retry->setIconSize(QSize(26, 26));
      m_retry->setCursor(Qt::PointingHandCursor);
      connect(m_retry, &QToolButton::clicked, this, [this] {
        if (m_options.onRetryUpload) m_options.onRetryUpload();
      });
      row->addWidget(m_retry, 0, Qt::AlignCenter);
    }
    row->addStretch();
    // Over a file row the circle covers the type's icon, not the name.
    const bool fileRow = m_presentation == Presentation::file || m_presentation == Presentation::none;
    grid->addWidget(m_overlay, 0, 0, fileRow ? (Qt::AlignLeading | Qt::AlignVCenter) : Qt::AlignCenter);
    // Content and overlay share one cell, so the stacking order decides which one is seen and gets
    // the clicks.
    m_overlay->raise();
  }
  applyTexts();
  refresh();
}

void ChatAttachmentBubble::applyTexts() {
  // The button exists only after a failed upload; otherwise there is no text to set.
  if (!m_retry) return;
  const QString retry = AppLocalizations::of(this).text(tx::msgRetry);
  m_retry->setToolTip(retry);
  m_retry->setAccessibleName(retry);
}

void ChatAttachmentBubble::refresh() {
  if (m_retry) {
    // Drawn again on each refresh, so the icon matches the pixel ratio of the screen the bubble is
    // on now.
    QPixmap mark(QSize(26, 26) * devicePixelRatioF());
    mark.setDevicePixelRatio(devicePixelRatioF());
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    drawRefresh(p, QRectF(0, 0, 26, 26), Qt::white);
    p.end();
    m_retry->setIcon(QIcon(mark));
  }
  // The tile's own type decides which refresh runs. The tiles share no base with a refresh(), so a
  // new kind of tile needs a branch here to follow downloads and options.
  if (auto* image = dynamic_cast<ImageTile*>(m_content)) image->refresh();
  else if (auto* video = dynamic_cast<VideoTile*>(m_content)) video->refresh();
  else if (auto* file = dynamic_cast<FileTile*>(m_content)) file->refresh();
  else if (m_presentation == Presentation::videoNote) refreshNote();
}

// The address comes before the path, so the identity stays the same when the download finishes and
// a local copy appears; otherwise the note would start over at that moment. The stable key also
// keeps it through a re-signed address.
QString ChatAttachmentBubble::noteIdentity() const {
  const QString url = m_attachment.url;
  if (!url.trimmed().isEmpty()) return QStringLiteral("videonote-") + stableMediaKey(url);
  if (const auto path = localPath()) return QStringLiteral("videonote-") + *path;
  return QStringLiteral("videonote-pending");
}

void ChatAttachmentBubble::refreshNote() {
  RoundVideoNotePlayer::Inputs in;
  in.localPath = localPath();
  in.remoteUrl = safeMediaUrlOrNull(m_attachment.url);
  in.canDownload = !m_attachment.url.trimmed().isEmpty();
  in.isUploading = m_options.isUploading;
  in.downloadState = downloadState();
  // The player keeps these callbacks, so they hold a guarded pointer to the bubble and do nothing
  // once it is gone.
  QPointer<ChatAttachmentBubble> self(this);
  in.onDownload = [self] {
    if (self) self->startDownload();
  };
  in.onCancelDownload = [self] {
    if (self) self->cancelDownload();
  };
  in.mediaActions = m_options.mediaActions;
  if (in.localPath) {
    // Offered only with a file at hand. The path is copied, as the bubble may show another
    // attachment by the time it is used.
    in.onSave = [self, path = *in.localPath] {
      if (self) self->saveVideoNoteFile(path);
    };
  }
  auto* player = dynamic_cast<RoundVideoNotePlayer*>(m_content);
  const QString identity = noteIdentity();
  // The same note only gets new inputs, so a progress step or a change of theme does not interrupt
  // its playing.
  if (player && identity == m_noteIdentity) {
    player->setInputs(std::move(in));
    return;
  }
  // Another note (or the first): a fresh player, started afresh. Its dimming
  // went with the old player.
  m_noteIdentity = identity;
  // Only a replaced player had its own dimming to carry over. During build() there is no player
  // yet, and build() adds the effect after this call.
  const bool dimmed = player && m_dim;
  // Cleared before the delete, which destroys the effect along with the player.
  m_dim = nullptr;
  delete m_content;
  player = new RoundVideoNotePlayer(std::move(in), this);
  player->setProperty("noteIdentity", identity);
  m_content = player;
  static_cast<QGridLayout*>(layout())->addWidget(player, 0, 0, Qt::AlignLeading | Qt::AlignTop);
  if (dimmed) {
    m_dim = new QGraphicsOpacityEffect(player);
    m_dim->setOpacity(contentOpacity());
    player->setGraphicsEffect(m_dim);
  }
  // A new child is stacked on top, so the overlay has to be lifted above it again.
  if (m_overlay) m_overlay->raise();
}

void ChatAttachmentBubble::saveVideoNoteFile(const QString& path) {
  // Checked again at the tap, since the file may have been removed after the callback was made.
  if (!isUsableLocalFile(path)) return;
  const bool saved = GallerySaverPlatform::saveVideoFile(path, m_attachment.fileName);
  MediaGallerySaver::showSavedToast(this, saved);
}

void ChatAttachmentBubble::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Both change how the tiles measure and mirror: the file row wraps its name again and the badge
  // moves its ring to the other end.
  if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) refresh();
}

void ChatAttachmentBubble::setOptions(Options options) {
  // Compared before the options are moved in. These three decide which widgets exist and how they
  // are coloured at creation; the rest, such as upload progress, takes the cheaper way below
  // without building anew.
  const bool rebuild = options.isUploading != m_options.isUploading || options.uploadFailed != m_options.uploadFailed ||
                       options.isMine != m_options.isMine;
  m_options = std::move(options);
  if (rebuild) {
    build();
    // The one-time check waits for the upload to end.
    if (m_state && !m_autoChecked)
      fireAndForget(maybeResumeOrAutoDownload(), QStringLiteral("messages.attachmentAutoDownload"));
    return;
  }
  // The running upload's usual path: the ring gets the new progress and the callback is replaced
  // too, as the old one belongs to the old options.
  if (m_uploadCircle) m_uploadCircle->set(m_options.uploadProgress, m_options.onCancelUpload);
  refresh();
}

void ChatAttachmentBubble::setAttachment(ChatAttachment attachment) {
  // Decided before the new attachment takes the old one's place. The stable key treats two
  // addresses of the same media as equal even when their text differs.
  const bool sameMedia = stableMediaKey(m_attachment.url) == stableMediaKey(attachment.url);
  const bool rebuild = presentationFor(attachment) != m_presentation || attachment.kind != m_attachment.kind;
  m_attachment = std::move(attachment);
  if (!sameMedia) {
    unbindDownloadState();
    // Reset before binding, because bindDownloadState() starts the check, which would return at
    // once with the old flag. Other media is entitled to a check of its own.
    m_autoChecked = false;
    bindDownloadState();
  } else if (m_state && m_attachment.url != m_boundUrl) {
    // Re-signed: a copy that is there or coming stays under the old
    // address; otherwise the new address is the one to fetch, followed
    // without checking again.
    const Phase phase = m_state->value().phase;
    if (phase == Phase::idle || phase == Phase::failed) followDownloadState(m_attachment.url);
  }
  if (rebuild) build();
  else refresh();
}

void ChatAttachmentBubble::bindDownloadState() {
  const QString url = m_attachment.url;
  // An attachment without an address, such as one still being uploaded, has nothing to follow and
  // keeps the default state.
  if (url.trimmed().isEmpty()) return;
  // A new number makes a check that is still waiting for the old attachment stop when it wakes.
  ++m_binding;
  followDownloadState(url);
  fireAndForget(maybeResumeOrAutoDownload(), QStringLiteral("messages.attachmentAutoDownload"));
}

// Changes only which state is followed. The binding number stays, so a check that is under way
// goes on.
void ChatAttachmentBubble::followDownloadState(const QString& url) {
  // The old connection goes first; otherwise changes at the former address would still redraw this
  // bubble.
  disconnect(m_stateConnection);
  m_boundUrl = url;
  m_state = &AttachmentDownloadManager::instance().stateFor(url);
  m_stateConnection = connect(m_state.data(), &ChangeNotifier::changed, this, [this] { onDownloadStateChanged(); });
}

void ChatAttachmentBubble::unbindDownloadState() {
  disconnect(m_stateConnection);
  m_stateConnection = {};
  m_state.clear();
  m_boundUrl.clear();
  ++m_binding;
}

void ChatAttachmentBubble::onDownloadStateChanged() {
  // The tile is brought up to date before the path is reported, as the receiver may answer with
  // new options or a new attachment.
  refresh();
  const AttachmentDownloadState state = downloadState();
  if (state.phase == Phase::done && state.localPath && m_options.onLocalPath) m_options.onLocalPath(*state.localPath);
}

QCoro::Task<> ChatAttachmentBubble::maybeResumeOrAutoDownload() {
  // Returns without setting the flag while an upload runs or has failed, so setOptions() can ask
  // again later.
  if (m_autoChecked || m_options.isUploading || m_options.uploadFailed) co_return;
  // Set before the first wait, so a second call in the meantime does not start the same check
  // twice.
  m_autoChecked = true;
  if (hasUsableLocalCopy() || m_attachment.url.trimmed().isEmpty()) co_return;
  QPointer<ChatAttachmentBubble> self(this);
  // Taken before the first wait, as the members may belong to another attachment afterwards.
  const int binding = m_binding;
  const QString url = m_boundUrl;
  const QString fileName = m_attachment.fileName;
  const QString kind = chatAttachmentKindName(m_attachment.kind);
  const std::optional<QString> copy = co_await AttachmentDownloadManager::instance().existingLocalCopy(url, fileName);
  // After each wait the bubble may be gone or bound to other media, so both are tested before any
  // member is used. The same test follows the second wait.
  if (!self || self->m_binding != binding) co_return;
  // A copy from an earlier run is reported and ends the check, so nothing is fetched twice and the
  // day's total is not touched.
  if (copy) {
    if (self->m_options.onLocalPath) self->m_options.onLocalPath(*copy);
    co_return;
  }
  const AutoDownloadVerdict verdict = co_await ChatAutoDownloadSettings::verdictFor(kind, m_attachment.sizeBytes);
  if (!self || self->m_binding != binding) co_return;
  if (verdict == AutoDownloadVerdict::fetch) {
    self->startDownload(true);
  } else if (verdict == AutoDownloadVerdict::dayLimitReached && ChatAutoDownloadSettings::takeLimitNotice()) {
    // A blank attachment that serves only to format the limit like any file size.
    ChatAttachment limit;
    limit.sizeBytes = ChatAutoDownloadSettings::dayLimitBytes();
    MessageService::show(AppLocalizations::of(self).text(tx::msgAutoDownloadLimitReached, limit.readableSize()));
  }
}

void ChatAttachmentBubble::startDownload(bool unasked) {
  // Under the address whose state this bubble shows.
  const QString url = m_boundUrl;
  if (url.trimmed().isEmpty()) return;
  const QString fileName = m_attachment.fileName;
  // The download belongs to the manager and outlives the bubble; what came
  // unasked counts towards the day's total.
  fireAndForget([](QString url, QString fileName, bool unasked) -> QCoro::Task<> {
    // Both strings are parameters and not captures: the lambda object is gone at the first wait,
    // while the coroutine keeps copies of its parameters.
    const std::optional<QString> path = co_await AttachmentDownloadManager::instance().download(url, fileName);
    // The size is read from the finished file and not from the message, and a failed download has
    // no path, so it adds nothing to the total.
    if (unasked && path) ChatAutoDownloadSettings::noteFetched(QFileInfo(*path).size());
  }(url, fileName, unasked), QStringLiteral("messages.attachmentDownload"));
}

void ChatAttachmentBubble::cancelDownload() {
  // Uses the followed address and not the attachment's, since after a re-signing the running
  // download may still be under the older one.
  if (!m_boundUrl.isEmpty()) AttachmentDownloadManager::instance().cancel(m_boundUrl);
}

void ChatAttachmentBubble::tapDownload() {
  if (m_options.isUploading || m_attachment.url.trimmed().isEmpty()) return;
  // One tap area for both: during a download it cancels, in any other phase it starts one, which
  // is also how a failed download is tried again.
  if (downloadState().phase == Phase::downloading) cancelDownload();
  else startDownload();
}

void ChatAttachmentBubble::tapImage() {
  if (m_options.isUploading) return;
  // Without a copy on disk nothing happens; the tile shows its download area in that case.
  if (hasUsableLocalCopy()) openFullscreenImage();
}

void ChatAttachmentBubble::tapVideoPlay() {
  if (m_options.isUploading) return;
  openVideo();
}

void ChatAttachmentBubble::tapFile() {
  if (m_options.isUploading) return;
  if (const auto path = localPath()) {
    // The bubble goes along as a guarded pointer and the path by value, because opening may take
    // longer than the bubble lives.
    fireAndForget([](QPointer<QWidget> context, QString path) -> QCoro::Task<> {
      (void)co_await ChatFileOpening::open(context.data(), path);
    }(this, *path), QStringLiteral("messages.attachmentOpen"));
  } else {
    tapDownload();
  }
}

void ChatAttachmentBubble::openFullscreenImage() {
  const auto path = localPath();
  if (!path) return;
  Navigator* nav = Navigator::of(this);
  if (!nav) return;
  // Read again at full size, as the image kept for the tile is reduced to the tile's width. A file
  // that does not decode opens no page.
  QImageReader reader(*path);
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return;
  const QString label = m_attachment.fileName;
  const std::optional<ChatMediaActions> actions = m_options.mediaActions;
  const QString localPath = *path;
  // The page may close after the navigator has gone, so its close callback checks this pointer
  // first.
  QPointer<Navigator> guard(nav);
  auto route = std::make_unique<Route>(
      RouteSettings{QStringLiteral("fullscreen-image"), {}},
      [image, label, localPath, actions, guard](Route&) -> QWidget* {
        // The route's builder may run when this bubble no longer exists, so it works on copies
        // alone and captures no `this`.
        return new FullscreenImagePage(image, label, localPath, actions, [guard] {
          if (guard) guard->pop();
        });
      },
      Route::Kind::page, RouteTransition::fade());
  fireAndForget([](QPointer<Navigator> nav, std::unique_ptr<Route> route) -> QCoro::Task<> {
    // The route is moved into the coroutine and handed on only if the navigator is still there;
    // otherwise it is destroyed here.
    if (nav) (void)co_await nav->pushRoute(std::move(route));
  }(guard, std::move(route)), QStringLiteral("messages.attachmentImage"));
}

void ChatAttachmentBubble::openVideo() {
  // The local copy plays from the file (and may be saved); without one the
  // page fetches a safe address through the shared download, under the same
  // key as this bubble's; an unsafe one opens nothing.
  const std::optional<QString> file = localPath();
  const std::optional<QString> url =
      file || !safeMediaUrlOrNull(m_boundUrl) ? std::nullopt : std::optional<QString>(m_boundUrl);
  // From here on exactly one of the two is set, since the address is left empty whenever there is
  // a file.
  if (!file && !url) return;
  Navigator* nav = Navigator::of(this);
  if (!nav) return;
  const QString title = m_attachment.fileName;
  const std::optional<ChatMediaActions> actions = m_options.mediaActions;
  QPointer<Navigator> guard(nav);
  auto route = std::make_unique<Route>(
      RouteSettings{QStringLiteral("fullscreen-video"), {}},
      [file, url, title, actions, guard](Route&) -> QWidget* {
        // The file is passed twice, once as what to play and once as what may be saved; without a
        // local copy both are empty and the address is used.
        return new VideoPlayerPage(file, url, title, file, actions, [guard] {
          if (guard) guard->pop();
        });
      },
      Route::Kind::page, RouteTransition::fade());
  fireAndForget([](QPointer<Navigator> nav, std::unique_ptr<Route> route) -> QCoro::Task<> {
    if (nav) (void)co_await nav->pushRoute(std::move(route));
  }(guard, std::move(route)), QStringLiteral("messages.attachmentVideo"));
}
