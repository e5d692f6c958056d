/*
 * Lets stickers fly up over a call and builds the picker they are chosen from. A sticker reaches
 * the overlay through its controller's `play()` or through a change of the feed it listens to, and
 * both end in `spawn()`, which adds it to `m_live` and starts the shared ticker. `tick()` drops
 * the ones whose time is up and asks for a repaint, and `paintEvent()` works out each position
 * from the sticker's age, so no position is stored. The picker loads the usage counts first, then
 * presents its panel and returns the choice.
 */
#include "features/calls/presentation/widgets/call_reaction_overlay.h"

#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "features/calls/services/call_stickers.h"
#include "features/calls/services/sticker_usage_store.h"
#include "features/calls/presentation/widgets/call_console_parts.h"
#include "l10n/keys/call.h"
#include "platform/haptics.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
quint64& reactionSequence() {
  static quint64 sequence = 0;
  return sequence;
}
constexpr double kFontSize = 96;
constexpr double kShadowBlur = 18;
}  // namespace

CallReactionOverlayController::~CallReactionOverlayController() {
  // Controller and overlay point at each other, and whichever goes first clears the other's link.
  // The comparison matters when the overlay has since been given another controller: that newer
  // link must stay.
  if (m_overlay && m_overlay->m_controller == this) m_overlay->m_controller = nullptr;
}

void CallReactionOverlayController::play(const QString& sticker) {
  if (m_overlay) m_overlay->spawn(sticker);
}

CallReactionOverlay::CallReactionOverlay(CallReactionOverlayController* controller, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("call-reaction-overlay"));
  // The layer lies over the call, so clicks have to pass through it to the widgets beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setController(controller);
  // Shown while something flies: an idle layer over a video would be
  // painted, empty, under every frame.
  hide();
}

CallReactionOverlay::~CallReactionOverlay() {
  detach();
  QObject::disconnect(m_feed);
}

void CallReactionOverlay::detach() {
  // If another overlay has taken over this controller, its `m_overlay` no longer points here and
  // is left alone.
  if (m_controller && m_controller->m_overlay == this) m_controller->m_overlay = nullptr;
  m_controller = nullptr;
}

void CallReactionOverlay::setController(CallReactionOverlayController* controller) {
  if (controller == m_controller) return;
  detach();
  m_controller = controller;
  if (m_controller) m_controller->m_overlay = this;
}

void CallReactionOverlay::listenTo(ChangeNotifier* feed, std::function<std::optional<QString>()> read) {
  // There is one feed at a time: a new one replaces the old, and a null feed just ends the
  // listening. `read` is asked at each change, and an empty answer spawns nothing.
  QObject::disconnect(m_feed);
  if (!feed) return;
  m_feed = connect(feed, &ChangeNotifier::changed, this, [this, read = std::move(read)] {
    if (const auto sticker = read ? read() : std::nullopt) spawn(*sticker);
  });
}

// Multiples of the golden ratio, taken without their whole part, spread well, so stickers sent one
// after another start apart. The result is a share of the width from 0.18 to below 0.82: n = 1
// gives about 0.58, n = 2 about 0.33 and n = 3 about 0.73.
double CallReactionOverlay::anchorFor(quint64 n) {
  const double golden = std::fmod(double(n) * 0.6180339887, 1.0);
  return golden * 0.64 + 0.18;
}

// `t` is the share of the flight that has passed, 0 to 1. The sticker pops in up to 0.18 and fades
// from 0.7: at 0.09 the scale is 0.5 and the font size 81.6, at 0.85 the opacity is 0.5. Meanwhile
// it sways up to 22 px to either side and its bottom edge climbs from 22% to 72% of the height.
CallReactionOverlay::Pose CallReactionOverlay::poseAt(double t, double anchor, QSizeF screen) {
  Pose pose;
  pose.scale = t < 0.18 ? t / 0.18 : 1;
  pose.fontSize = (0.7 + 0.3 * pose.scale) * kFontSize;
  pose.opacity = t < 0.7 ? 1 : std::clamp(1 - (t - 0.7) / 0.3, 0.0, 1.0);
  pose.left = screen.width() * anchor + 22 * std::sin(2.5 * M_PI * t) - pose.fontSize / 2;
  pose.bottom = 0.22 * screen.height() + 0.5 * screen.height() * t;
  return pose;
}

void CallReactionOverlay::spawn(const QString& sticker) {
  // Only the fixed set flies: anything else from the other side (a long
  // text, markup) never reaches the screen.
  if (sticker.isEmpty() || !CallStickers::isSticker(sticker)) return;
  // The counter is shared by all overlays, so a new overlay carries on the spread of anchors and
  // does not start it over.
  const quint64 n = ++reactionSequence();
  m_live.push_back(Flying{n, sticker, Clock::instance().monotonicMs(), anchorFor(n)});
  // A flood keeps the newest ones.
  while (int(m_live.size()) > maxInFlight) m_live.erase(m_live.begin());
  // One timer moves all the stickers in flight. Starting it only when idle keeps a second sticker
  // from restarting it.
  if (!m_ticker.isActive()) m_ticker = Clock::instance().startTimer(Millis(16), true, this, [this] { tick(); });
  show();
  update();
}

void CallReactionOverlay::tick() {
  const qint64 now = Clock::instance().monotonicMs();
  // Expired stickers go before the check for an empty list, so the tick that removes the last one
  // also stops the timer and hides the layer. The next `spawn()` starts both again.
  std::erase_if(m_live, [now](const Flying& f) { return now - f.startedAt >= duration.count(); });
  if (m_live.empty()) {
    m_ticker.cancel();
    hide();
  }
  update();
}

const QPixmap& CallReactionOverlay::stickerPicture(const QString& sticker, qreal dpr) {
  // Each sticker is drawn once with its shadow, at the largest size it flies at.
  static QHash<QString, QPixmap> pictures;
  // The pixel ratio is part of the key because a picture drawn for one screen would be blurred or
  // oversized on another. The returned reference points into the hash and holds only until a later
  // call inserts or clears, so use it at once.
  const QString key = sticker + u'@' + QString::number(dpr);
  auto known = pictures.find(key);
  if (known != pictures.end()) return *known;
  QFont font = CallUi::emojiFont(kFontSize);
  const QFontMetricsF fm(font);
  // Three sigmas of room on each side keep the blurred shadow from being cut off at the edge.
  // `paintEvent()` works out the same margin to find the emoji within the picture, so the two must
  // change together.
  const double margin = std::ceil(HalvixPaint::sigmaForRadius(kShadowBlur) * 3);
  const QSizeF glyph(std::max(fm.horizontalAdvance(sticker), kFontSize), fm.height());
  const QSize box = (glyph + QSizeF(2 * margin, 2 * margin)).toSize();
  QImage drawn(box * dpr, QImage::Format_ARGB32_Premultiplied);
  drawn.setDevicePixelRatio(dpr);
  drawn.fill(Qt::transparent);
  {
    QPainter p(&drawn);
    p.setFont(font);
    p.drawText(QRectF(margin, margin, glyph.width(), glyph.height()), Qt::AlignCenter, sticker);
  }
  QImage shadow = drawn;
  {
    QPainter p(&shadow);
    // `SourceIn` keeps the shape already drawn and replaces its colour, which turns the copy of
    // the emoji into a black silhouette at 54% opacity.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(box)), QColor(0, 0, 0, int(255 * 0.54)));
  }
  // The blur works on the image's real pixels, so sigma grows with the pixel ratio; at a ratio of
  // 2 it doubles.
  HalvixPaint::blur(shadow, HalvixPaint::sigmaForRadius(kShadowBlur) * dpr);
  QImage out(box * dpr, QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(dpr);
  out.fill(Qt::transparent);
  {
    QPainter p(&out);
    p.drawImage(QPointF(0, 0), shadow);
    p.drawImage(QPointF(0, 0), drawn);
  }
  // Clearing comes before the insert, so the picture about to be returned is never among those
  // dropped.
  if (pictures.size() > 64) pictures.clear();
  return *pictures.insert(key, QPixmap::fromImage(out));
}

void CallReactionOverlay::paintEvent(QPaintEvent*) {
  if (m_live.empty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const qint64 now = Clock::instance().monotonicMs();
  const QSizeF screen = size();
  for (const Flying& f : m_live) {
    const double t = std::clamp(double(now - f.startedAt) / double(duration.count()), 0.0, 1.0);
    const Pose pose = poseAt(t, f.anchor, screen);
    if (pose.opacity <= 0 || pose.scale <= 0) continue;
    const QPixmap& picture = stickerPicture(f.sticker, devicePixelRatioF());
    const QSizeF full = QSizeF(picture.size()) / picture.devicePixelRatio();
    const double margin = std::ceil(HalvixPaint::sigmaForRadius(kShadowBlur) * 3);
    // The picture is drawn at 96 px and scaled down from there. At t = 0.09 the font size of 81.6
    // gives 0.85, and with the pop-in scale of 0.5 the picture is drawn at 0.425 of its size.
    const double size = pose.fontSize / kFontSize;
    // The emoji's box at this font size, its left and bottom edges as posed.
    const QSizeF glyph((full.width() - 2 * margin) * size, (full.height() - 2 * margin) * size);
    // `bottom` is measured upwards from the lower edge, while the painter's y runs down. The box
    // follows the font size alone and the pop-in scale is applied around its centre, so the
    // sticker grows in place.
    const QPointF centre(pose.left + glyph.width() / 2, height() - pose.bottom - glyph.height() / 2);
    const double scale = size * pose.scale;
    const QSizeF drawn(full.width() * scale, full.height() * scale);
    p.setOpacity(pose.opacity);
    p.drawPixmap(QRectF(centre - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), picture, QRectF(picture.rect()));
  }
}

// --- the picker

namespace {

class StickerCell final : public QAbstractButton {
public:
  StickerCell(const QString& sticker, int size, QWidget* parent) : QAbstractButton(parent), m_sticker(sticker) {
    setFixedSize(size, size);
    setText(sticker);
    setAccessibleName(sticker);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown() || hasFocus() || underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(CallUi::white(isDown() ? 0.14 : 0.07));
      p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    p.setFont(CallUi::emojiFont(30));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, m_sticker);
  }

private:
  QString m_sticker;
};

QWidget* stickerButton(const QString& sticker, int size, const QString& key, const std::function<void(const QString&)>& close,
                       QWidget* parent) {
  auto* cell = new StickerCell(sticker, size, parent);
  cell->setObjectName(key);
  // `sticker` and `close` are captured by value, as the references passed in may be gone by the
  // time of a click.
  QObject::connect(cell, &QAbstractButton::clicked, cell, [sticker, close] {
    Haptics::instance().play(HapticCue::light);
    close(sticker);
  });
  return cell;
}

// Square cells at most 56 px wide, 4 px apart, as many to a row as fit.
class StickerGrid final : public QWidget {
public:
  StickerGrid(const std::function<void(const QString&)>& close, QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask for `heightForWidth()`, and the grid's height would
    // not follow its number of rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    int i = 0;
    for (const QString& s : CallStickers::all())
      m_cells.append(stickerButton(s, 56, QStringLiteral("call-sticker-%1").arg(i++), close, this));
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const auto [columns, cell] = metrics(width);
    // Rounds up, so a last row that is only partly filled still gets its height.
    const int rows = (int(m_cells.size()) + columns - 1) / columns;
    return int(rows * cell + (rows - 1) * 4);
  }
  QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
  void resizeEvent(QResizeEvent*) override {
    const auto [columns, cell] = metrics(width());
    // The cells are placed by hand, so a right-to-left layout has to be mirrored here: the first
    // cell then sits at the right edge.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_cells.size(); ++i) {
      const double x = (i % columns) * (cell + 4);
      m_cells[i]->setGeometry(QRectF(rtl ? width() - x - cell : x, (i / columns) * (cell + 4), cell, cell).toRect());
    }
  }

private:
  static std::pair<int, double> metrics(int width) {
    // Rounding the columns up makes the cells shrink to fill the row and not exceed 56 px. A width
    // of 360 gives 364 / 60, so 7 columns of (360 - 24) / 7 = 48 px. At least one column is kept,
    // as both this method and its callers divide by the number.
    const int columns = std::max(1, int(std::ceil((width + 4.0) / (56 + 4))));
    return {columns, (width - 4.0 * (columns - 1)) / columns};
  }
  QList<QWidget*> m_cells;
};

}  // namespace

QWidget* CallStickerPicker::buildPanel(const QStringList& mostUsed, const std::function<void(const QString&)>& close) {
  const AppLocalizations& t = AppLocalizationScope::instance().current(nullptr);
  auto* frame = new CallSheetFrame;
  frame->setObjectName(QStringLiteral("call-sticker-picker"));
  QVBoxLayout* column = frame->content();
  column->setContentsMargins(16, 16, 16, 16);
  QLabel* title = CallUi::label(t.text(tx::callUiReactions), 16, 600, Qt::white, frame);
  title->setObjectName(QStringLiteral("call-sticker-title"));
  column->addWidget(title);
  column->addSpacing(12);
  // With nothing used yet the heading, the row and the dividing line below it are all left out,
  // and the grid follows the title directly.
  if (!mostUsed.isEmpty()) {
    QLabel* heading = CallUi::label(t.text(tx::callReactionRecentlyUsed), 12, 400, CallUi::white(0.54), frame);
    heading->setObjectName(QStringLiteral("call-sticker-recent-heading"));
    column->addWidget(heading);
    column->addSpacing(6);
    QScrollArea* scroll = CallUi::scrollArea(frame, Qt::Horizontal);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(48);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("call-sticker-recent"));
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    int i = 0;
    for (const QString& s : mostUsed)
      layout->addWidget(stickerButton(s, 48, QStringLiteral("call-sticker-recent-%1").arg(i++), close, row));
    layout->addStretch(1);
    CallUi::setScrollContent(scroll, row);
    column->addWidget(scroll);
    auto* band = new QWidget(frame);
    // The height is the sum of the margins and the line: 12 + 1 + 13.
    band->setFixedHeight(26);
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(0, 12, 0, 13);
    auto* line = new QWidget(band);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,31);"));
    bandLayout->addWidget(line);
    column->addWidget(band);
  }
  QScrollArea* scroll = CallUi::scrollArea(frame);
  auto* grid = new StickerGrid(close, nullptr);
  grid->setObjectName(QStringLiteral("call-sticker-grid"));
  grid->setAttribute(Qt::WA_TranslucentBackground);
  CallUi::setScrollContent(scroll, grid);
  // A short set of stickers gets its full height and a long one at least 260 px, with the rest
  // scrolled. The 360 matches the frame's minimum width set below.
  scroll->setMinimumHeight(std::min(grid->heightForWidth(360), 260));
  column->addWidget(scroll, 1);
  frame->setMinimumWidth(360);
  return frame;
}

QCoro::Task<std::optional<QString>> CallStickerPicker::show(QWidget* context) {
  // The widget can be destroyed while the counts load, so it is watched and checked again before
  // it is used to present the sheet.
  const QPointer<QWidget> alive(context);
  const StickerUsageStore::Counts counts = co_await StickerUsageStore::instance().counts();
  if (!alive) co_return std::nullopt;
  const QStringList mostUsed = StickerUsageStore::mostUsed(counts);
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::sheet;
  request.name = QStringLiteral("call-sticker-picker");
  request.build = [mostUsed](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return buildPanel(mostUsed, [close](const QString& sticker) { close(sticker); });
  };
  const QVariant result = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  std::optional<QString> chosen;
  // An invalid or empty result means that no sticker was chosen, and the caller gets `nullopt`,
  // the same as when the widget has gone.
  if (result.isValid() && !result.toString().isEmpty()) chosen = result.toString();
  co_return chosen;
}
