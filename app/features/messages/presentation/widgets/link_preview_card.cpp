/*
 * Looks up the preview of a web address, lays it out as wrapped lines and paints it as a rounded
 * card. A new address goes through resolve(), which takes a cached answer or starts fetchFor();
 * either way loadPicture() then brings the picture and the icon separately. Each resolve() raises
 * m_generation, and the coroutines compare their own number with it before they touch the card.
 * lay() is the shared measure: the size hints and paintEvent() both call it, so its heights and
 * the painting steps have to agree.
 */
#include "features/messages/presentation/widgets/link_preview_card.h"

#include "features/messages/data/link_preview_service.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/runtime/async.h"
#include "core/shared/services/network_image.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// lay() measures with these and paintEvent() places with them, so a new gap or padding has to go
// into both.
constexpr int kCardPadH = 10;
constexpr int kCardPadTop = 8;
constexpr int kCardPadBottom = 9;
constexpr int kCardRadius = 12;
constexpr int kCardBar = 3;
constexpr int kCardIcon = 12;
constexpr int kCardIconGap = 5;
constexpr int kCardLineGap = 2;

QFont cardHostFont() { return HalvixPaint::font(HalvixFonts::inter(), 600, 10.5); }
QFont cardTitleFont() { return HalvixPaint::font(HalvixFonts::inter(), 600, 13); }
QFont cardDescriptionFont() { return HalvixPaint::font(HalvixFonts::inter(), 400, 11.5); }

// `text` in at most `lines` lines of `width`, the last cut with an ellipsis.
QStringList cardLines(const QString& text, const QFont& font, qreal width, int lines) {
  QStringList out;
  if (text.isEmpty() || width <= 0) return out;
  QTextLayout layout(text, font);
  QTextOption option;
  // A word wider than the line, such as a long address, is broken inside instead of running out of
  // the card.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // The width decides how much text the line takes, so it has to be set before textLength() is
    // read.
    line.setLineWidth(width);
    // The last allowed line takes all the text that is left, and elidedText() shortens it only if
    // it is too wide. With two lines, the first is wrapped as usual and the second gets the rest.
    if (out.size() == lines - 1) {
      const QString rest = text.mid(line.textStart());
      out << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
      break;
    }
    out << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return out;
}

}  // namespace

struct LinkPreviewCard::Lines {
  QStringList title;
  QStringList description;
  qreal height = 0;
  qreal width = 0;
};

LinkPreviewCard::LinkPreviewCard(QString url, bool isMine, std::function<void(const QString&)> onTap, QWidget* parent)
    : QWidget(parent), m_url(std::move(url)), m_mine(isMine), m_onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("link-preview-card"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The gap above the card and its rounded corners are not painted, so what lies under the widget
  // shows there.
  setAttribute(Qt::WA_NoSystemBackground);
  setCursor(Qt::PointingHandCursor);
  HalvixContext::onThemeChanged(this, [this] { update(); });
  resolve();
}

LinkPreviewCard::~LinkPreviewCard() = default;

void LinkPreviewCard::setUrl(const QString& url) {
  if (url == m_url) return;
  m_url = url;
  // resolve() does not clear these itself; left in place, the old preview would stand under the
  // new address until an answer came.
  m_data.reset();
  m_picture = QImage();
  m_icon = QImage();
  resolve();
}

void LinkPreviewCard::resolve() {
  // Numbers start at 1, so the sign is free to tell the two loads apart: in generation 3 the
  // picture is loaded with 3 and the icon with -3.
  const int generation = ++m_generation;
  updateGeometry();
  update();
  // Signed out there is nobody whose links these are.
  AccountSession* session = AccountSession::currentIfAny();
  if (!session || !session->isSignedIn() || m_url.isEmpty()) return;
  LinkPreviewService& service = LinkPreviewService::instance();
  // A resolved address may have no preview. m_data then stays empty, the card keeps no height and
  // no new fetch is started.
  if (service.isResolved(m_url)) {
    // Known already: shown in the first frame, without a frame of waiting.
    m_data = service.cachedPreview(m_url);
    if (m_data) {
      if (!m_data->imageUrl.isEmpty()) fireAndForget(loadPicture(m_data->imageUrl, generation), QStringLiteral("link.preview.image"));
      if (!m_data->faviconUrl.isEmpty()) fireAndForget(loadPicture(m_data->faviconUrl, -generation), QStringLiteral("link.preview.icon"));
    }
    return;
  }
  fireAndForget(fetchFor(m_url, generation), QStringLiteral("link.preview.fetch"));
}

// The address is taken by value because the coroutine outlives the call. After the wait the guard
// is tested before any member is read, as the card may have been destroyed meanwhile.
QCoro::Task<> LinkPreviewCard::fetchFor(QString url, int generation) {
  QPointer<LinkPreviewCard> guard(this);
  auto fetch = LinkPreviewService::instance().fetch(url);
  const std::optional<LinkPreviewData> data = co_await std::move(fetch);
  // A card gone, or showing another address by now, drops the answer.
  if (!guard || generation != m_generation || url != m_url) co_return;
  m_data = data;
  updateGeometry();
  update();
  if (m_data) {
    if (!m_data->imageUrl.isEmpty()) fireAndForget(loadPicture(m_data->imageUrl, generation), QStringLiteral("link.preview.image"));
    if (!m_data->faviconUrl.isEmpty()) fireAndForget(loadPicture(m_data->faviconUrl, -generation), QStringLiteral("link.preview.icon"));
  }
}

QCoro::Task<> LinkPreviewCard::loadPicture(QString url, int generation) {
  QPointer<LinkPreviewCard> guard(this);
  // The page's pictures are its owner's choice: fetched as a peer's address.
  auto load = NetworkImage::load(url, QString(), NetworkImage::Source::peer);
  const QImage image = co_await std::move(load);
  // std::abs() lets the icon's negative number match too. A failed load leaves the card as it was,
  // without that image.
  if (!guard || std::abs(generation) != m_generation || image.isNull()) co_return;
  if (generation > 0)
    m_picture = image;
  else
    m_icon = image;
  updateGeometry();
  update();
}

// Without a renderable preview the height stays 0, which the size hints pass on and paintEvent()
// takes as nothing to draw. A width of 400 is capped at 320, which leaves 320 - 3 - 20 = 297 for
// the text.
LinkPreviewCard::Lines LinkPreviewCard::lay(int width) const {
  Lines l;
  if (!m_data || !m_data->isRenderable()) return l;
  l.width = std::min(width, kMaxWidth);
  const qreal inner = l.width - kCardBar - 2 * kCardPadH;
  l.title = cardLines(m_data->title, cardTitleFont(), inner, 2);
  l.description = cardLines(m_data->description, cardDescriptionFont(), inner, 3);
  qreal h = kGapAbove + (m_picture.isNull() ? 0 : kImageHeight) + kCardPadTop;
  // The host row has the same height with or without the icon, so a late icon does not move the
  // lines below it.
  h += std::max<qreal>(kCardIcon, QFontMetricsF(cardHostFont()).height());
  if (!l.title.isEmpty()) h += kCardLineGap + l.title.size() * QFontMetricsF(cardTitleFont()).height();
  if (!l.description.isEmpty()) h += kCardLineGap + l.description.size() * std::round(11.5 * 1.25);
  l.height = std::ceil(h + kCardPadBottom);
  return l;
}

int LinkPreviewCard::heightForWidth(int width) const { return int(lay(width).height); }
QSize LinkPreviewCard::sizeHint() const {
  const Lines l = lay(kMaxWidth);
  return QSize(int(l.width), int(l.height));
}
// The zero width lets a layout make the card narrower than its preferred size.
QSize LinkPreviewCard::minimumSizeHint() const { return QSize(0, heightForWidth(kMaxWidth)); }

void LinkPreviewCard::mousePressEvent(QMouseEvent* e) {
  // A press counts only once there is a preview; any other button resets the mark, so its release
  // is no tap.
  m_pressed = e->button() == Qt::LeftButton && m_data.has_value();
  e->accept();
}

void LinkPreviewCard::mouseReleaseEvent(QMouseEvent* e) {
  const bool tap = m_pressed && rect().contains(e->position().toPoint());
  m_pressed = false;
  e->accept();
  if (tap && m_onTap) m_onTap(m_url);
}

void LinkPreviewCard::setOwnInk(std::optional<QColor> ink) {
  if (ink == m_ownInk) return;
  m_ownInk = std::move(ink);
  update();
}

void LinkPreviewCard::paintEvent(QPaintEvent*) {
  const Lines l = lay(width());
  // Passing this test also means m_data is set, which the dereferences below depend on.
  if (l.height <= 0) return;
  const HalvixColors c = hv(this);
  const QColor own = m_ownInk.value_or(c.onPrimary);
  const QColor ink = m_mine ? own : c.accent;
  const QColor titleInk = m_mine ? own : c.text;
  const QColor descriptionInk = m_mine ? HalvixPaint::withAlpha(own, 0.7) : c.textMuted;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRectF card(rtl ? width() - l.width : 0, kGapAbove, l.width, l.height - kGapAbove);
  QPainterPath shape;
  shape.addRoundedRect(card, kCardRadius, kCardRadius);
  // The clip rounds the corners of the side bar and the picture as well.
  p.setClipPath(shape);
  p.fillPath(shape, m_mine ? HalvixPaint::withAlpha(own, 0.14) : c.surface);
  p.fillRect(QRectF(rtl ? card.right() - kCardBar : card.left(), card.top(), kCardBar, card.height()), ink);
  qreal y = card.top();
  if (!m_picture.isNull()) {
    // Scaled to cover and cropped.
    const QSizeF box(card.width(), kImageHeight);
    const QImage scaled = m_picture.scaled(box.toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Takes the middle of the scaled picture. For a box of 320 by 150, a picture of 640 by 480 is
    // scaled to 320 by 240, and 45 rows are cut off at the top and at the bottom.
    const QRect source((scaled.width() - int(box.width())) / 2, (scaled.height() - int(box.height())) / 2,
                       int(box.width()), int(box.height()));
    p.drawImage(QRectF(card.left(), y, box.width(), box.height()), scaled, source);
    y += kImageHeight;
  }
  y += kCardPadTop;
  const qreal left = card.left() + kCardBar + kCardPadH;
  const qreal inner = card.width() - kCardBar - 2 * kCardPadH;
  // The card sits at the layout's start; its lines run the way the page's
  // own words do, as the message text's paragraphs do.
  const bool textRtl = (m_data->title.isEmpty() ? m_data->description : m_data->title).isRightToLeft();
  p.setLayoutDirection(textRtl ? Qt::RightToLeft : Qt::LeftToRight);
  // AlignAbsolute keeps Qt from mirroring left and right again for the right-to-left direction
  // just set on the painter.
  const Qt::Alignment start = Qt::AlignAbsolute | (textRtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  qreal hostX = left;
  const qreal hostH = std::max<qreal>(kCardIcon, QFontMetricsF(cardHostFont()).height());
  if (!m_icon.isNull() && !m_data->faviconUrl.isEmpty()) {
    const qreal iconX = textRtl ? left + inner - kCardIcon : left;
    p.drawImage(QRectF(iconX, y + (hostH - kCardIcon) / 2, kCardIcon, kCardIcon), m_icon);
    if (!textRtl) hostX += kCardIcon + kCardIconGap;
  }
  // The icon and its gap take 17 from the host's width: 297 becomes 280. In right-to-left text the
  // icon stands at the right, so the host keeps its left edge and is merely shorter.
  const qreal hostW = inner - (m_icon.isNull() ? 0 : kCardIcon + kCardIconGap);
  p.setFont(cardHostFont());
  p.setPen(ink);
  p.drawText(QRectF(hostX, y, hostW, hostH), start,
             QFontMetricsF(cardHostFont()).elidedText(m_data->host, Qt::ElideRight, hostW));
  y += hostH;
  if (!l.title.isEmpty()) {
    y += kCardLineGap;
    p.setFont(cardTitleFont());
    p.setPen(titleInk);
    const qreal lh = QFontMetricsF(cardTitleFont()).height();
    for (const QString& line : l.title) {
      p.drawText(QRectF(left, y, inner, lh), start, line);
      y += lh;
    }
  }
  if (!l.description.isEmpty()) {
    y += kCardLineGap;
    p.setFont(cardDescriptionFont());
    p.setPen(descriptionInk);
    // Must stay equal to the line height in lay(), 14.375 rounded to 14, or the text would no
    // longer fit the measured card.
    const qreal lh = std::round(11.5 * 1.25);
    for (const QString& line : l.description) {
      p.drawText(QRectF(left, y, inner, lh), start, line);
      y += lh;
    }
  }
}
