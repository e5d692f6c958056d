/*
 * Shows what a conversation shared as four tabs: a grid of pictures and videos, and lists of
 * files, links and voice messages. The constructor builds the tab strip and a stack with a spinner
 * in front, connects the controller's changed() to render(), then starts the load. When the load
 * ends, render() puts placeholder pages in place and showPage() swaps in the real page of a tab on
 * its first showing. Tapping an item goes through open(), which closes the page with the message's
 * id as the result. The order of the Tab enumerators is shared by the buttons, the pages and the
 * label arrays.
 */
#include "features/messages/presentation/screens/chat_shared_media_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/messages/presentation/widgets/retryable_network_image.h"
#include "l10n/keys/msg.h"

#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSizePolicy>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

using Tab = ChatSharedMediaController::Tab;
using Cell = ChatSharedMediaController::Cell;

enum class SharedMediaMark { image, document, link, mic, play };

// Shapes are drawn in fractions of the box, so one routine serves the 16 pixel play mark, the list
// icons and the larger mark of an empty tab. The painter's state is saved and restored, so callers
// keep their own pen and brush.
void drawSharedMediaMark(QPainter& p, SharedMediaMark mark, const QRectF& box, const QColor& colour) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The stroke grows with the box but never drops below 1.5: a box 46 wide gets about 3.8, one 16
  // wide would get 1.33 and is raised to 1.5.
  QPen pen(colour, std::max<qreal>(1.5, box.width() / 12));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (mark) {
    case SharedMediaMark::image: {
      p.drawRoundedRect(box, 3, 3);
      QPainterPath hill;
      hill.moveTo(box.left() + box.width() * 0.1, box.bottom() - box.height() * 0.1);
      hill.lineTo(box.center().x() - box.width() * 0.05, box.center().y());
      hill.lineTo(box.right() - box.width() * 0.1, box.bottom() - box.height() * 0.1);
      p.drawPath(hill);
      break;
    }
    case SharedMediaMark::document: {
      QPainterPath page;
      page.moveTo(box.left() + box.width() * 0.15, box.top());
      page.lineTo(box.right() - box.width() * 0.3, box.top());
      page.lineTo(box.right() - box.width() * 0.05, box.top() + box.height() * 0.25);
      page.lineTo(box.right() - box.width() * 0.05, box.bottom());
      page.lineTo(box.left() + box.width() * 0.15, box.bottom());
      page.closeSubpath();
      p.drawPath(page);
      break;
    }
    case SharedMediaMark::link: {
      // Two pills, each 0.6 of the width, start at 0 and at 0.4, so they overlap in the middle
      // fifth like two links of a chain.
      const qreal h = box.height() * 0.35;
      p.drawRoundedRect(QRectF(box.left(), box.center().y() - h / 2, box.width() * 0.6, h), h / 2, h / 2);
      p.drawRoundedRect(QRectF(box.left() + box.width() * 0.4, box.center().y() - h / 2, box.width() * 0.6, h), h / 2, h / 2);
      break;
    }
    case SharedMediaMark::mic:
      p.drawRoundedRect(QRectF(box.center().x() - box.width() * 0.17, box.top(), box.width() * 0.34, box.height() * 0.6),
                        box.width() * 0.17, box.width() * 0.17);
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
      // Starting at 180 and sweeping 180 more gives the lower half, the cradle under the
      // microphone.
      p.drawArc(QRectF(box.left() + box.width() * 0.12, box.top() + box.height() * 0.15, box.width() * 0.76,
                       box.height() * 0.6),
                180 * 16, 180 * 16);
      p.drawLine(QPointF(box.center().x(), box.bottom() - box.height() * 0.2), QPointF(box.center().x(), box.bottom()));
      break;
    case SharedMediaMark::play: {
      // This mark is a filled triangle, so the outline pen set above is switched off.
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      QPolygonF tri{box.topLeft() + QPointF(box.width() * 0.2, 0), QPointF(box.right(), box.center().y()),
                    box.bottomLeft() + QPointF(box.width() * 0.2, 0)};
      p.drawPolygon(tri);
      break;
    }
  }
  p.restore();
}

QPixmap sharedMediaMarkPixmap(SharedMediaMark mark, int size, const QColor& colour, qreal dpr) {
  // The pixmap is allocated in device pixels but drawn in logical ones: size 22 at a ratio of 2
  // holds 44 by 44 pixels, while the painter still sees 22 by 22.
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  // A new pixmap's contents are undefined until filled.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  // The inset of 1 gives room to strokes, which straddle the edge of the box.
  drawSharedMediaMark(p, mark, QRectF(1, 1, size - 2, size - 2), colour);
  return pm;
}

// The play mark of a video cell, above whatever the cell shows.
class SharedMediaPlayMark final : public QWidget {
public:
  explicit SharedMediaPlayMark(QWidget* parent) : QWidget(parent) {
    // Clicks on the mark go to the cell below it, which handles the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(20, 20);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    drawSharedMediaMark(p, SharedMediaMark::play, QRectF(2, 2, 16, 16), Qt::white);
  }
};

// A grid cell: an inline thumbnail decoded at the cell's size the first
// time it paints, a network picture, or the placeholder.
class SharedMediaCell final : public QWidget {
public:
  SharedMediaCell(Cell cell, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), m_cell(std::move(cell)), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    if (m_cell.source == Cell::Source::network) {
      // The network picture is a child that fills the cell, so paintEvent() draws nothing itself
      // for this source.
      m_network = new RetryableNetworkImage(this);
      m_network->setObjectName(QStringLiteral("shared-media-network"));
      m_network->setSource(m_cell.url, m_cell.cacheKey);
    }
    if (m_cell.video) {
      m_play = new SharedMediaPlayMark(this);
      m_play->setObjectName(QStringLiteral("shared-media-play"));
    }
  }
  // Stays false until the first paint of an inline picture, and turns false again when a resize
  // drops the decoded image.
  bool decoded() const { return !m_inline.isNull(); }
  const Cell& cell() const { return m_cell; }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (m_network) m_network->setGeometry(rect());
    if (m_play) {
      m_play->move(4, height() - m_play->height() - 4);
      // Keeps the mark above the network picture, its sibling in the same cell.
      m_play->raise();
    }
    if (!m_inline.isNull() && m_inline.size() != scaledTarget()) m_inline = QImage();  // decoded again at the new size
  }
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    // Decoding waits for a paint, so cells that are never scrolled into view cost no decoding. The
    // undecodable flag stops a broken thumbnail from being tried again at every repaint.
    if (m_cell.source == Cell::Source::inlineBytes && m_inline.isNull() && !m_undecodable) decodeInline();
    // For a cell of 100 at a pixel ratio of 2, an 800 by 400 picture is decoded to 400 by 200. The
    // source rectangle then starts at x = (400 - 200) / 2 = 100 and takes 200 by 200 pixels.
    if (m_cell.source == Cell::Source::inlineBytes && !m_inline.isNull()) {
      // Covers the cell: the centre of the picture, cut to the square.
      const QRect source(QPoint((m_inline.width() - width() * m_inline.devicePixelRatio()) / 2,
                                (m_inline.height() - height() * m_inline.devicePixelRatio()) / 2),
                         size() * m_inline.devicePixelRatio());
      p.drawImage(rect(), m_inline, source);
    } else if (m_cell.source != Cell::Source::network) {
      // Serves both a cell without a picture and one whose inline bytes did not decode.
      p.fillRect(rect(), c.surfaceAlt);
      // A third of the shorter side, capped at 28: a cell of 60 gets a mark of 20, a cell of 120
      // one of 28.
      const int s = std::min(28, std::min(width(), height()) / 3);
      drawSharedMediaMark(p, SharedMediaMark::image, QRectF(width() / 2.0 - s / 2.0, height() / 2.0 - s / 2.0, s, s),
                          c.textMuted);
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The button must be released over the cell, so dragging off it cancels the tap. The callback
    // comes last because it may close the page that owns this cell.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  QSize scaledTarget() const {
    const qreal dpr = devicePixelRatioF();
    // At least one pixel each way, so a cell that has no size yet never asks for an empty image.
    return QSize(qMax(1, int(width() * dpr)), qMax(1, int(height() * dpr)));
  }
  void decodeInline() {
    QBuffer buffer;
    buffer.setData(m_cell.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture. The size read next is the one before that
    // turn; since the grid's cells are square, a picture scaled to cover the target still covers
    // it after a quarter turn.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    const QSize target = scaledTarget();
    // Scaling while reading avoids holding the full picture in memory. When the format does not
    // tell its size beforehand, the picture is read unscaled.
    if (full.isValid() && !full.isEmpty()) reader.setScaledSize(full.scaled(target, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull()) {
      m_undecodable = true;
      return;
    }
    // paintEvent() uses this ratio to convert the cell's logical size to image pixels.
    image.setDevicePixelRatio(devicePixelRatioF());
    m_inline = std::move(image);
  }

  Cell m_cell;
  std::function<void()> m_onTap;
  RetryableNetworkImage* m_network = nullptr;
  SharedMediaPlayMark* m_play = nullptr;
  QImage m_inline;
  bool m_undecodable = false;
};

// The grid: three square cells a line, 2 apart and 2 in from the edges.
class SharedMediaGrid final : public QWidget {
public:
  explicit SharedMediaGrid(QWidget* parent) : QWidget(parent) {}
  // Adding a cell does not place it; resizeEvent() does. Cells therefore go in before the grid is
  // laid out, as buildGrid() does.
  void addCell(QWidget* cell) {
    cell->setParent(this);
    m_cells.append(cell);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    // Rounds up to whole lines: 7 cells in 3 columns give (7 + 2) / 3 = 3 lines. At width 360 a
    // side is 117, so the height is 2 + 3 * (117 + 2) = 359.
    const int lines = (int(m_cells.size()) + ChatSharedMediaScreen::gridColumns - 1) / ChatSharedMediaScreen::gridColumns;
    return lines == 0 ? 0 : ChatSharedMediaScreen::gridGap + lines * (side(w) + ChatSharedMediaScreen::gridGap);
  }
  QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const int s = side(width());
    const int gap = ChatSharedMediaScreen::gridGap;
    // Geometry set by hand is not mirrored by Qt, so right-to-left needs its own x. At width 360
    // the first cell, 117 wide, moves from x = 2 to 360 - 2 - 117 = 241.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_cells.size(); ++i) {
      const int col = i % ChatSharedMediaScreen::gridColumns, line = i / ChatSharedMediaScreen::gridColumns;
      const int x = gap + col * (s + gap);
      m_cells[i]->setGeometry(rtl ? width() - x - s : x, gap + line * (s + gap), s, s);
    }
    // Hands the height that follows from the width to the surrounding layout, which makes the
    // scrolled content tall enough. It depends on the width alone, so the resize it may trigger
    // settles at the same value.
    setMinimumHeight(heightForWidth(width()));
  }

private:
  static int side(int w) {
    const int cols = ChatSharedMediaScreen::gridColumns;
    // The gaps are one more than the columns, counting both edges. Division drops the remainder:
    // 360 leaves 352 for three cells, 117 each, with one pixel over. A very narrow grid still gets
    // cells of 1.
    return std::max(1, (w - ChatSharedMediaScreen::gridGap * (cols + 1)) / cols);
  }
  QList<QWidget*> m_cells;
};

// A tappable list line. Its icon and texts are plain labels, which pass mouse events they do not
// use up to this parent, so the whole line reacts.
class SharedMediaRow final : public QWidget {
public:
  SharedMediaRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  std::function<void()> m_onTap;
};

QScrollArea* sharedMediaScroll(const QString& key, QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(key);
  // Makes the content follow the viewport's width. The grid computes its cell size from that
  // width, and the lists rely on it because there is no horizontal scroll bar.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  // The scroll area takes ownership of the content; it has no parent itself until the caller puts
  // it into a stack.
  scroll->setWidget(content);
  return scroll;
}

}  // namespace

void ChatSharedMediaScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(screenName), [](const RouteTarget& target, Route&) -> QWidget* {
    // The target's own input takes precedence; the arguments in the route's settings are used when
    // there is none.
    return new ChatSharedMediaScreen(ChatSharedMediaController::fromArguments(target.input.value_or(target.settings.arguments)));
  });
}

ChatSharedMediaScreen::ChatSharedMediaScreen(ChatSharedMediaController::Options options, QWidget* parent, bool startNow)
    : QWidget(parent) {
  setObjectName(QStringLiteral("chat-shared-media-screen"));
  m_controller = new ChatSharedMediaController(std::move(options), this);
  const HalvixColors c = hv(this);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* tabStrip = new QWidget;
  auto* tabRow = new QHBoxLayout(tabStrip);
  tabRow->setContentsMargins(8, 4, 8, 4);
  tabRow->setSpacing(4);
  const char* keys[] = {"shared-tab-media", "shared-tab-files", "shared-tab-links", "shared-tab-voice"};
  // The index is converted straight to a Tab here and in render(), so names, labels and pages must
  // keep the order media, files, links, voice.
  for (int i = 0; i < 4; ++i) {
    auto* b = new QPushButton(tabStrip);
    b->setObjectName(QLatin1String(keys[i]));
    b->setCheckable(true);
    b->setFlat(true);
    b->setChecked(i == 0);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; border-bottom: 2px solid transparent; padding: 8px 14px; color: %1; }"
                                    "QPushButton:checked { border-bottom-color: %2; color: %2; font-weight: 600; }")
                         .arg(c.textMuted.name(), c.primary.name()));
    // Listens to clicked rather than toggled, because selectTab() changes the checked state itself
    // and must not be called again by doing so.
    connect(b, &QPushButton::clicked, this, [this, i] { selectTab(Tab(i)); });
    tabRow->addWidget(b);
    m_tabs.append(b);
  }
  tabRow->addStretch(1);
  auto* tabScroll = new QScrollArea;
  // A strip wider than the window scrolls sideways instead of forcing the page wider.
  tabScroll->setWidget(tabStrip);
  tabScroll->setWidgetResizable(true);
  tabScroll->setFrameShape(QFrame::NoFrame);
  tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // As tall as the tabs, so the chosen tab's underline shows.
  tabScroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  tabScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  column->addWidget(tabScroll);

  auto* bodyBox = new QWidget;
  m_body = new QStackedLayout(bodyBox);
  auto* spinnerPage = new QWidget;
  auto* spinnerLayout = new QVBoxLayout(spinnerPage);
  auto* spinner = new HalvixSpinner(28, spinnerPage);
  spinner->setObjectName(QStringLiteral("shared-media-spinner"));
  spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
  // Must stay the first entry: render() selects the spinner by index 0.
  m_body->addWidget(spinnerPage);
  m_pages = new QStackedWidget;
  m_pages->setObjectName(QStringLiteral("shared-media-pages"));
  m_body->addWidget(m_pages);
  column->addWidget(bodyBox, 1);

  DashboardScaffoldOptions frameOptions;
  frameOptions.title = AppLocalizations::of(this).text(tx::msgFeatSharedMediaTitle);
  frameOptions.currentRoute = QStringLiteral("/dashboard/messages/media");
  frameOptions.body = body;
  frameOptions.hideDrawer = true;
  frameOptions.hideBottomNav = true;
  auto* frame = new DashboardScaffold(std::move(frameOptions), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);

  // Connected before the load starts, so its changed() cannot be missed. The direct render() gives
  // the tabs their labels and shows the spinner in the meantime.
  connect(m_controller, &ChatSharedMediaController::changed, this, &ChatSharedMediaScreen::render);
  render();
  // Without startNow the page stays on its spinner until load() is run on the controller.
  if (startNow) fireAndForget(m_controller->load(), QStringLiteral("shared_media.load"));
}

ChatSharedMediaScreen::~ChatSharedMediaScreen() = default;

void ChatSharedMediaScreen::selectTab(Tab tab) {
  // Clicking the tab that is already chosen unchecks its button; setting every button again
  // restores it, so exactly one stays checked.
  for (int i = 0; i < m_tabs.size(); ++i) m_tabs[i]->setChecked(i == int(tab));
  // During loading there are no pages yet. The choice is kept in the checked button, and render()
  // reads it back later.
  if (m_built) showPage(tab);
}

void ChatSharedMediaScreen::showPage(Tab tab) {
  // Each page is built the first time its tab shows.
  QWidget* slot = m_pages->widget(int(tab));
  if (slot && slot->property("pending").toBool()) {
    QWidget* page = buildPage(tab);
    // Inserting at the tab's index pushes the placeholder one place on, and removing it moves the
    // later pages back, so index and Tab agree again. Removing does not delete the widget, hence
    // the deleteLater().
    m_pages->insertWidget(int(tab), page);
    m_pages->removeWidget(slot);
    slot->deleteLater();
  }
  m_pages->setCurrentIndex(int(tab));
}

// Closes the page and hands the message id to whoever opened it. A row without an id, or a page
// outside a navigator, does nothing.
void ChatSharedMediaScreen::open(const QVariantMap& row) {
  const QString id = ChatSharedMediaController::rowId(row);
  if (id.isEmpty()) return;
  if (Route* r = Route::of(this); r && r->navigator()) r->navigator()->pop(QVariant(id));
}

// Runs once from the constructor and again at each changed(). While loading it refreshes the tab
// labels, whose counts are then 0, and stays on the spinner; afterwards it prepares the pages and
// reveals them.
void ChatSharedMediaScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString labels[] = {t.text(tx::msgFeatSharedMediaTabMedia), t.text(tx::msgFeatSharedMediaTabFiles),
                            t.text(tx::msgFeatSharedMediaTabLinks), t.text(tx::msgFeatSharedMediaTabVoice)};
  for (int i = 0; i < m_tabs.size(); ++i)
    m_tabs[i]->setText(labels[i] + u' ' + MessageFormat::formatInteger(QLocale().name(), m_controller->count(Tab(i))));
  if (m_controller->isLoading()) {
    m_body->setCurrentIndex(0);
    return;
  }
  if (!m_built) {
    m_built = true;
    // All four placeholders are added before any page is built, because showPage() finds a page by
    // its tab's index. The property marks those still to be replaced.
    for (int i = 0; i < 4; ++i) {
      auto* slot = new QWidget;
      slot->setProperty("pending", true);
      m_pages->addWidget(slot);
    }
    // The user may have picked another tab while the spinner was showing, so the first page built
    // is that of the checked button.
    int current = 0;
    for (int i = 0; i < m_tabs.size(); ++i)
      if (m_tabs[i]->isChecked()) current = i;
    showPage(Tab(current));
  }
  m_body->setCurrentWidget(m_pages);
}

QWidget* ChatSharedMediaScreen::buildPage(Tab tab) {
  const AppLocalizations& t = AppLocalizations::of(this);
  // A tab without rows gets a notice with its own mark instead of a grid or list. The arrays below
  // are indexed by Tab.
  if (m_controller->rows(tab).isEmpty()) {
    const QString titles[] = {t.text(tx::msgFeatSharedMediaEmptyMedia), t.text(tx::msgFeatSharedMediaEmptyFiles),
                              t.text(tx::msgFeatSharedMediaEmptyLinks), t.text(tx::msgFeatSharedMediaEmptyVoice)};
    const SharedMediaMark marks[] = {SharedMediaMark::image, SharedMediaMark::document, SharedMediaMark::link,
                                     SharedMediaMark::mic};
    auto* empty = new HalvixEmptyState(titles[int(tab)], std::nullopt,
                                       QIcon(sharedMediaMarkPixmap(marks[int(tab)], 48, hv(this).textMuted, 2)));
    const char* keys[] = {"shared-media-empty", "shared-files-empty", "shared-links-empty", "shared-voice-empty"};
    empty->setObjectName(QLatin1String(keys[int(tab)]));
    return empty;
  }
  return tab == Tab::media ? buildGrid() : buildList(tab);
}

QWidget* ChatSharedMediaScreen::buildGrid() {
  auto* grid = new SharedMediaGrid(nullptr);
  // The tap callback holds a guarded pointer to the page and its own copy of the row, so it
  // depends neither on the page's lifetime nor on the controller's lists.
  const QPointer<ChatSharedMediaScreen> self(this);
  for (const QVariant& v : m_controller->rows(Tab::media)) {
    const QVariantMap row = v.toMap();
    const Cell cell = ChatSharedMediaController::cellOf(row);
    auto* w = new SharedMediaCell(cell, [self, row] {
      if (self) self->open(row);
    }, grid);
    w->setObjectName(QStringLiteral("shared-media-") + ChatSharedMediaController::rowId(row));
    grid->addCell(w);
  }
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(grid);
  // Takes up the spare height, so a few cells stay at the top instead of the grid being stretched.
  column->addStretch(1);
  auto* scroll = sharedMediaScroll(QStringLiteral("shared-media-grid"), holder);
  return scroll;
}

QWidget* ChatSharedMediaScreen::buildList(Tab tab) {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* content = new QWidget;
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 4, 0, 16);
  list->setSpacing(0);
  const QPointer<ChatSharedMediaScreen> self(this);
  // Media never gets here, since buildPage() sends it to buildGrid(); the last branch therefore
  // means voice.
  const char* prefix = tab == Tab::files ? "shared-file-" : tab == Tab::links ? "shared-link-" : "shared-voice-";
  const SharedMediaMark mark = tab == Tab::files ? SharedMediaMark::document
                               : tab == Tab::links ? SharedMediaMark::link
                                                   : SharedMediaMark::mic;
  for (const QVariant& v : m_controller->rows(tab)) {
    const QVariantMap row = v.toMap();
    const std::optional<ChatAttachment> attachment = ChatSharedMediaController::attachmentOf(row);
    QString title;
    // The attachment passed on for the size in the subtitle. Link rows leave it empty, so no size
    // appears under an address.
    std::optional<ChatAttachment> sized;
    switch (tab) {
      case Tab::files:
        title = attachment ? attachment->fileName : t.text(tx::msgFeatSharedMediaUnnamed);
        sized = attachment;
        break;
      case Tab::links: title = ChatSharedMediaController::linkTitle(row); break;
      default:
        title = t.text(tx::msgFeatSharedMediaVoiceItem);
        sized = attachment;
        break;
    }
    auto* item = new SharedMediaRow([self, row] {
      if (self) self->open(row);
    }, content);
    item->setObjectName(QLatin1String(prefix) + ChatSharedMediaController::rowId(row));
    auto* line = new QHBoxLayout(item);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(14);
    auto* icon = new QLabel(item);
    icon->setPixmap(sharedMediaMarkPixmap(mark, 22, c.textMuted, devicePixelRatioF()));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(item);
    titleLabel->setObjectName(QStringLiteral("shared-item-title"));
    // File names and addresses come from messages; plain text shows any markup in them literally
    // instead of rendering it.
    titleLabel->setTextFormat(Qt::PlainText);
    QFont tf = titleLabel->font();
    HalvixTextScale::apply(tf, 14.5);
    titleLabel->setFont(tf);
    titleLabel->setText(title);
    // A label otherwise asks for the full width of its text. This lets a long title be cut at the
    // edge rather than widen the list.
    titleLabel->setMinimumWidth(1);
    texts->addWidget(titleLabel);
    auto* sub = new QLabel(m_controller->subtitle(row, sized), item);
    sub->setObjectName(QStringLiteral("shared-item-subtitle"));
    sub->setTextFormat(Qt::PlainText);
    QFont sf = sub->font();
    HalvixTextScale::apply(sf, 12);
    sub->setFont(sf);
    QPalette pal = sub->palette();
    pal.setColor(QPalette::WindowText, c.textMuted);
    sub->setPalette(pal);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    list->addWidget(item);
  }
  list->addStretch(1);
  // The media entry keeps the array aligned with Tab, so files, at index 1, finds its own name.
  const char* keys[] = {"shared-media-grid", "shared-files-list", "shared-links-list", "shared-voice-list"};
  return sharedMediaScroll(QLatin1String(keys[int(tab)]), content);
}
