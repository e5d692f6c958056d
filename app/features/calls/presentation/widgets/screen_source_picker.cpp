/*
 * Offers the screens and windows that can be shared and gives back the id of the chosen one. The
 * controller keeps the list, filled by an awaited loader and updated by source events, and signals
 * when it changes. The sheet answers a signal by building a new body, moving the tiles it still
 * needs into it by source id. A click on a tile or on the close button goes through the close
 * function into the overlay's result, which show() awaits. The sheet connects to the controller
 * before it starts it and owns it from then on.
 */
#include "features/calls/presentation/widgets/screen_source_picker.h"

#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "features/calls/presentation/widgets/call_console_parts.h"
#include "features/calls/presentation/widgets/call_video_view.h"
#include "l10n/keys/call.h"
#include "l10n/keys/common.h"
#include "l10n/keys/screen.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

// --- controller

ScreenSourcePickerController::ScreenSourcePickerController(Loader loader, ScreenSourceEvents* events,
                                                           std::optional<QString> currentId, QObject* parent)
    : QObject(parent), m_loader(std::move(loader)), m_events(events), m_current(std::move(currentId)) {}

ScreenSourcePickerController::~ScreenSourcePickerController() { close(); }

// Call it once: a second call would connect the events again and handle them twice. Without an
// event source the list changes only through reload().
void ScreenSourcePickerController::start() {
  if (m_events) {
    // Added, renamed and new-thumbnail events share put(), which inserts or replaces by id, so it
    // does not matter which of them comes first for a source.
    m_watches.append(connect(m_events, &ScreenSourceEvents::added, this, [this](const ScreenCaptureSource& s) { put(s); }));
    m_watches.append(connect(m_events, &ScreenSourceEvents::removed, this, [this](const ScreenCaptureSource& s) { drop(s); }));
    m_watches.append(connect(m_events, &ScreenSourceEvents::nameChanged, this, [this](const ScreenCaptureSource& s) { put(s); }));
    m_watches.append(
        connect(m_events, &ScreenSourceEvents::thumbnailChanged, this, [this](const ScreenCaptureSource& s) { put(s); }));
  }
  fireAndForget(reload(), QStringLiteral("call.screenSources.load"));
}

// May run more than once, as the sheet's destructor and the controller's own both call it: after
// the first run the list is empty.
void ScreenSourcePickerController::close() {
  for (const auto& watch : std::as_const(m_watches)) disconnect(watch);
  m_watches.clear();
}

int ScreenSourcePickerController::subscriptions() const {
  // A handle turns false once its connection is gone, so the count also falls when the event
  // source is destroyed.
  return int(std::count_if(m_watches.begin(), m_watches.end(), [](const auto& c) { return bool(c); }));
}

// Loads the list anew; overlapping calls are allowed. The part before the first wait runs inside
// the call, so the sheet is told of the loading state before reload() returns to its caller.
QCoro::Task<> ScreenSourcePickerController::reload() {
  const QPointer<ScreenSourcePickerController> self(this);
  // If Retry starts load 2 while load 1 is waiting, load 1 later finds 2 in the counter and leaves
  // without touching the list, the error or the loading flag, which now belong to load 2.
  const quint64 load = ++m_loads;
  m_loading = true;
  m_error.reset();
  Q_EMIT changed();
  QList<ScreenCaptureSource> listed;
  std::optional<QString> failure;
  try {
    // A missing loader takes the same path as a failing one, so the sheet shows its error box with
    // Retry.
    if (!m_loader) throw std::runtime_error("no screens can be listed here");
    listed = co_await m_loader();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    // The picker shows its error with Retry.
    failure = QStringLiteral("unknown error");
  }
  // Only the newest load speaks (a retry during a load replaces it).
  if (!self || self->m_loads != load) co_return;
  // A failure leaves the earlier sources in the list, but the sheet looks at the error first and
  // does not show them until a load succeeds.
  if (failure) {
    self->m_error = failure;
  } else {
    // The listing replaces the whole list, including what events put there during the load. The
    // loading flag is still set, so the puts below send no signal of their own.
    self->m_sources.clear();
    for (const ScreenCaptureSource& s : std::as_const(listed)) self->put(s);
  }
  // Cleared before the signal, because render() reads the flag and would otherwise show the
  // spinner again.
  self->m_loading = false;
  Q_EMIT self->changed();
}

// Keeps ids unique: a known source is replaced where it stands, so its tile does not move, and a
// new one goes to the end. The sheet relies on this when it looks up tiles by id.
void ScreenSourcePickerController::put(const ScreenCaptureSource& source) {
  auto known = std::find_if(m_sources.begin(), m_sources.end(), [&](const auto& s) { return s.id == source.id; });
  if (known != m_sources.end())
    *known = source;
  else
    m_sources.append(source);
  // During a load the change stays silent; the end of the load signals once for all of them.
  if (!m_loading) Q_EMIT changed();
}

void ScreenSourcePickerController::drop(const ScreenCaptureSource& source) {
  // Matched by id alone, since the event's copy may carry another name or thumbnail. An unknown id
  // removes nothing and sends no signal.
  const auto removed = m_sources.removeIf([&](const auto& s) { return s.id == source.id; });
  if (removed && !m_loading) Q_EMIT changed();
}

QList<ScreenCaptureSource> ScreenSourcePickerController::ofKind(ScreenSourceKind kind) const {
  QList<ScreenCaptureSource> out;
  for (const auto& s : m_sources)
    if (s.kind == kind) out.append(s);
  return out;
}

// --- tiles

class ScreenSourceTile final : public QAbstractButton {
public:
  ScreenSourceTile(const ScreenCaptureSource& source, bool current, QWidget* parent)
      : QAbstractButton(parent), m_current(current) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSource(source);
  }
  void setSource(const ScreenCaptureSource& source) {
    // Compared before m_source is overwritten below. A change of name alone leaves the bytes equal
    // and costs no decoding.
    if (source.thumbnail != m_source.thumbnail) {
      // The old picture stays until the new one decodes.
      QImage decoded;
      // Bytes that do not decode leave the old picture in place; empty bytes take it away, and the
      // tile falls back to the icon of its kind.
      if (!source.thumbnail.isEmpty() && decoded.loadFromData(source.thumbnail)) m_thumb = decoded;
      else if (source.thumbnail.isEmpty()) m_thumb = QImage();
    }
    m_source = source;
    setObjectName(QStringLiteral("screen-source-") + source.id);
    // Read after m_source is set, as shownName() takes the name from it.
    setAccessibleName(shownName());
    update();
  }
  QString shownName() const {
    if (!m_source.name.trimmed().isEmpty()) return m_source.name;
    const AppLocalizations& t = AppLocalizationScope::instance().current(this);
    return m_source.kind == ScreenSourceKind::window ? t.text(tx::callUiSourceWindow) : t.text(tx::callUiSourceScreen);
  }
  bool isCurrent() const { return m_current; }
  bool showsThumbnail() const { return !m_thumb.isNull(); }
  QImage thumbnail() const { return m_thumb; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = m_current ? 2.5 : 1;
    // The pen is centred on the outline, so the card is drawn in by half the border, 1.25 px for
    // the current source, to keep the stroke inside the widget.
    const QRectF card = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath clip;
    clip.addRoundedRect(card, 12, 12);
    p.fillPath(clip, QColor(0x2A, 0x2A, 0x2D));
    const QFont nameFont = CallUi::font(12.5);
    const double nameLine = QFontMetrics(nameFont).height() + 12;
    // The picture gets the height left above the name line, and 0 when the tile is lower than that
    // line.
    const QRectF top(card.left(), card.top(), card.width(), std::max(0.0, card.height() - nameLine));
    const QString kindIcon = m_source.kind == ScreenSourceKind::window ? QStringLiteral("app-window") : QStringLiteral("monitor");
    p.save();
    p.setClipPath(clip);
    if (!m_thumb.isNull()) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      // Intersected with the rounded clip: the default would replace it and let the picture run
      // over the card's corners.
      p.setClipRect(top, Qt::IntersectClip);
      // The larger ratio fills the box and crops the rest. A 1920 by 1080 thumbnail in a box of
      // 200 by 110 is scaled by 200 / 1920 to 200 by 112.5, losing 1.25 px at the top and at the
      // bottom.
      const double scale = std::max(top.width() / m_thumb.width(), top.height() / m_thumb.height());
      const QSizeF drawn(m_thumb.width() * scale, m_thumb.height() * scale);
      p.drawImage(QRectF(top.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), m_thumb);
    } else {
      p.fillRect(top, QColor(0x20, 0x20, 0x22));
      p.drawPixmap(top.center() - QPointF(20, 20), CallUi::icon(kindIcon, 40, CallUi::white(0.24), devicePixelRatioF()));
    }
    p.restore();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (m_current) {
      // The badge has a radius of 12 and keeps 6 px from the card's edges; it moves to the left
      // corner in a right-to-left layout.
      const QPointF centre(rtl ? card.left() + 6 + 12 : card.right() - 6 - 12, card.top() + 6 + 12);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(CallConsoleColors::active));
      p.drawEllipse(centre, 12, 12);
      p.drawPixmap(centre - QPointF(8, 8), CallUi::icon(QStringLiteral("check"), 16, Qt::white, devicePixelRatioF()));
    }
    const double lineTop = card.bottom() - nameLine;
    const double iconX = rtl ? card.right() - 10 - 14 : card.left() + 10;
    p.drawPixmap(QPointF(iconX, lineTop + (nameLine - 14) / 2), CallUi::icon(kindIcon, 14, Qt::white, devicePixelRatioF()));
    p.setFont(nameFont);
    p.setPen(Qt::white);
    // Side margins of 10, the icon's 14 and a gap of 6 leave 160 px on a card 200 wide. From right
    // to left the text starts at the left margin and ends 6 px before the icon.
    const QRectF text(rtl ? card.left() + 10 : iconX + 14 + 6, lineTop, card.width() - 20 - 14 - 6, nameLine);
    // The side is already chosen from the layout direction; without AlignAbsolute Qt would swap
    // left and right once more.
    p.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetrics(nameFont).elidedText(shownName(), Qt::ElideRight, int(text.width())));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(m_current ? QColor::fromRgba(CallConsoleColors::active) : CallUi::white(0.12), border));
    // Drawn last, so neither the picture nor the name line covers the border.
    p.drawRoundedRect(card, 12, 12);
  }

private:
  ScreenCaptureSource m_source;
  QImage m_thumb;
  bool m_current;
};

namespace {

// Tiles at most 220 px wide, as many columns as fit, 16 : 11, 12 px apart.
class SourceGrid final : public QWidget {
public:
  explicit SourceGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes the layout ask heightForWidth(), since the height follows from how many columns fit.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void setTiles(QList<ScreenSourceTile*> tiles) {
    m_tiles = std::move(tiles);
    for (auto* t : m_tiles) {
      // Takes a reused tile out of the old body's grid, so it survives when that body goes.
      // setParent hides a widget, hence the show() after it.
      t->setParent(this);
      t->show();
    }
    // The number of rows may have changed, so the layout is told; place() then runs at once
    // because a resize event may not follow when the size stays the same.
    updateGeometry();
    place();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const auto [columns, tile] = metrics(width);
    // Division rounded up: 5 tiles in 3 columns give (5 + 2) / 3 = 2 rows.
    const int rows = (int(m_tiles.size()) + columns - 1) / columns;
    // Rounded up, as the tiles' rounded places reach the last pixel row.
    return rows == 0 ? 0 : int(std::ceil(rows * tile.height() + (rows - 1) * 12));
  }
  QSize sizeHint() const override { return {460, heightForWidth(460)}; }

protected:
  void resizeEvent(QResizeEvent*) override { place(); }

private:
  static std::pair<int, QSizeF> metrics(int width) {
    // At least one column, or a width of 0 would lead to a division by zero. A width of 528 gives
    // 528 / 232, rounded up to 3 columns of (528 - 24) / 3 = 168 px, each tile 115.5 high.
    const int columns = std::max(1, int(std::ceil(double(width) / (220 + 12))));
    const double w = (width - 12.0 * (columns - 1)) / columns;
    return {columns, QSizeF(w, w * 11.0 / 16.0)};
  }
  void place() {
    const auto [columns, tile] = metrics(width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_tiles.size(); ++i) {
      const int row = i / columns, col = i % columns;
      const double x = col * (tile.width() + 12);
      // In a right-to-left layout the columns are mirrored, so the first tile stands at the right.
      const QRectF box(rtl ? width() - x - tile.width() : x, row * (tile.height() + 12), tile.width(), tile.height());
      m_tiles[i]->setGeometry(box.toRect());
    }
  }
  QList<ScreenSourceTile*> m_tiles;
};

QWidget* sectionHeader(const QString& icon, const QString& label, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 4, 0, 8);
  layout->setSpacing(8);
  auto* glyph = new QLabel(row);
  glyph->setPixmap(CallUi::icon(icon, 16, CallUi::white(0.54), row->devicePixelRatioF()));
  layout->addWidget(glyph);
  QLabel* text = CallUi::label(label, 13, 600, CallUi::white(0.7), row);
  QFont f = text->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
  text->setFont(f);
  layout->addWidget(text, 1);
  return row;
}

}  // namespace

// --- the sheet

ScreenSourcePicker::ScreenSourcePicker(ScreenSourcePickerController* controller, QString title,
                                       std::function<void(std::optional<QString>)> close, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_close(std::move(close)) {
  setObjectName(QStringLiteral("screen-source-picker"));
  setAttribute(Qt::WA_TranslucentBackground);
  // The sheet becomes the controller's owner; the caller must not delete it afterwards.
  m_controller->setParent(this);
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(16, 14, 16, 16);
  m_column->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  QLabel* heading = CallUi::label(title, 17, 600, Qt::white, this);
  heading->setObjectName(QStringLiteral("screen-source-title"));
  header->addWidget(heading, 1);
  auto* refresh = new CallRoundControl(CallRoundControl::Look::side, QStringLiteral("refresh"), 36, this);
  refresh->setTint(0.14);
  refresh->setObjectName(QStringLiteral("screen-source-refresh"));
  refresh->setToolTip(AppLocalizationScope::instance().current(this).text(tx::commonRefresh));
  refresh->setAccessibleName(refresh->toolTip());
  // Not awaited and not blocked during a load: the controller's load counter sorts out overlapping
  // clicks.
  connect(refresh, &QAbstractButton::clicked, this,
          [this] { fireAndForget(m_controller->reload(), QStringLiteral("call.screenSources.refresh")); });
  header->addWidget(refresh);
  auto* closeButton = new CallRoundControl(CallRoundControl::Look::side, QStringLiteral("close"), 36, this);
  closeButton->setTint(0.14);
  closeButton->setObjectName(QStringLiteral("screen-source-close"));
  closeButton->setToolTip(AppLocalizationScope::instance().current(this).text(tx::commonClose));
  closeButton->setAccessibleName(closeButton->toolTip());
  // An empty id tells the caller that the sheet closed without a choice.
  connect(closeButton, &QAbstractButton::clicked, this, [this] {
    if (m_close) m_close(std::nullopt);
  });
  header->addWidget(closeButton);
  m_column->addLayout(header);
  m_column->addSpacing(8);
  connect(m_controller, &ScreenSourcePickerController::changed, this, [this] { render(); });
  render();
  // Comes after the connection, because the first load signals its loading state before start()
  // returns.
  m_controller->start();
}

// The controller is a child and still alive here, as children are deleted later, in the base
// class's destructor. Ending the watches now keeps a source event from reaching render() when the
// sheet's members are gone.
ScreenSourcePicker::~ScreenSourcePicker() { m_controller->close(); }

QSize ScreenSourcePicker::sizeHint() const {
  QSize hint = QWidget::sizeHint().expandedTo(QSize(560, 260));
  // At most 80 % of the window's height: 800 in a window 1000 high. The cap comes after the least
  // size, so a window 300 high gives 240 and not 260. A sheet that is its own window has nothing
  // to measure against and is not capped.
  if (const QWidget* w = window(); w && w != this) hint.setHeight(std::min(hint.height(), int(w->height() * 0.8)));
  return hint;
}

void ScreenSourcePicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1B, 0x1B, 0x1D));
  p.drawPath(HalvixPaint::roundedRect(QRectF(rect()), 22, 22, 0, 0));
}

void ScreenSourcePicker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Follows the window as it is resized, but does not go below 200: a window 200 high would allow
  // 160.
  if (const QWidget* w = window(); w && w != this) setMaximumHeight(std::max(200, int(w->height() * 0.8)));
}

// Serves both the failed and the empty list. The key names the box, and with "-text" added its
// message, so the two states can be told apart by object name.
QWidget* ScreenSourcePicker::messageBox(const QString& icon, const QString& text, const QString& key) {
  auto* box = new QWidget(this);
  box->setObjectName(key);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(12, 24, 12, 24);
  column->setSpacing(0);
  auto* glyph = new QLabel(box);
  glyph->setPixmap(CallUi::icon(icon, 40, CallUi::white(0.38), devicePixelRatioF()));
  column->addWidget(glyph, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  QLabel* message = CallUi::label(text, 13, 400, CallUi::white(0.6), box);
  message->setObjectName(key + QStringLiteral("-text"));
  message->setAlignment(Qt::AlignCenter);
  message->setWordWrap(true);
  column->addWidget(message);
  column->addSpacing(14);
  auto* retry = new QPushButton(AppLocalizationScope::instance().current(this).text(tx::callUiRetry), box);
  retry->setObjectName(QStringLiteral("screen-source-retry"));
  retry->setCursor(Qt::PointingHandCursor);
  retry->setIcon(QIcon(CallUi::icon(QStringLiteral("refresh"), 18, QColor::fromRgba(CallConsoleColors::active), devicePixelRatioF())));
  retry->setStyleSheet(QStringLiteral("QPushButton { color: #25D366; background: transparent; border: none;"
                                      " font-size: 14px; font-weight: 600; padding: 6px 12px; }"));
  // reload() signals before its first wait, so this box is swapped for the spinner while the
  // button's click is still being handled.
  connect(retry, &QPushButton::clicked, this,
          [this] { fireAndForget(m_controller->reload(), QStringLiteral("call.screenSources.retry")); });
  column->addWidget(retry, 0, Qt::AlignHCenter);
  return box;
}

// Builds the body from the controller's state on each signal: loading first, then the error, the
// empty list and the tiles. The order matters, as the controller may still hold older sources
// while it loads or after it failed.
void ScreenSourcePicker::render() {
  const AppLocalizations& t = AppLocalizationScope::instance().current(this);
  QWidget* next = nullptr;
  const ScreenSourcePickerController& c = *m_controller;
  // Tiles outlive a rebuild of the list, so a new thumbnail replaces the old one in place.
  QHash<QString, ScreenSourceTile*> keep;
  if (c.isLoading()) {
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("screen-source-loading"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 32, 0, 32);
    column->addWidget(new CallSpinner(32, 3, QColor::fromRgba(CallConsoleColors::active), holder), 0, Qt::AlignHCenter);
    next = holder;
  } else if (c.error()) {
    next = messageBox(QStringLiteral("error"), t.text(tx::screenSourceCouldNotList, *c.error()), QStringLiteral("screen-source-error"));
  } else if (c.sources().isEmpty()) {
    next = messageBox(QStringLiteral("monitor-off"), t.text(tx::screenSourceNoneAvailable), QStringLiteral("screen-source-empty"));
  } else {
    QScrollArea* scroll = CallUi::scrollArea(this);
    scroll->setObjectName(QStringLiteral("screen-source-list"));
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto tilesFor = [&](const QList<ScreenCaptureSource>& sources) {
      QList<ScreenSourceTile*> tiles;
      for (const ScreenCaptureSource& s : sources) {
        // Taken out of m_tiles, not just read, so that what remains there after both grids are
        // built belongs to sources that are gone. A reused tile keeps its click connection.
        ScreenSourceTile* tile = m_tiles.take(s.id);
        if (tile)
          tile->setSource(s);
        else {
          tile = new ScreenSourceTile(s, c.currentId() && *c.currentId() == s.id, content);
          // Copied for the closure, as s refers into a list that ends with this call.
          const QString id = s.id;
          connect(tile, &QAbstractButton::clicked, this, [this, id] {
            if (m_close) m_close(id);
          });
        }
        keep.insert(s.id, tile);
        tiles.append(tile);
      }
      return tiles;
    };
    const QList<ScreenCaptureSource> screens = c.screens();
    const QList<ScreenCaptureSource> windows = c.windows();
    if (!screens.isEmpty()) {
      QWidget* header = sectionHeader(QStringLiteral("monitor"), t.text(tx::screenSourceEntireScreen), content);
      header->setObjectName(QStringLiteral("screen-source-screens"));
      column->addWidget(header);
      auto* grid = new SourceGrid(content);
      // Screens and windows share one map of kept tiles, which works because an id occurs once in
      // the controller's list.
      grid->setTiles(tilesFor(screens));
      column->addWidget(grid);
    }
    if (!windows.isEmpty()) {
      column->addSpacing(8);
      QWidget* header = sectionHeader(QStringLiteral("app-window"), t.text(tx::screenSourceAppWindow), content);
      header->setObjectName(QStringLiteral("screen-source-windows"));
      column->addWidget(header);
      auto* grid = new SourceGrid(content);
      grid->setTiles(tilesFor(windows));
      column->addWidget(grid);
    }
    column->addStretch(1);
    CallUi::setScrollContent(scroll, content);
    next = scroll;
  }
  // Tiles of sources that went are gone with the old body.
  for (ScreenSourceTile* gone : std::as_const(m_tiles)) gone->deleteLater();
  // While loading, and for an error or an empty list, keep is empty. A refresh therefore drops the
  // tiles, and the next list makes new ones.
  m_tiles = keep;
  if (m_body) {
    m_column->removeWidget(m_body);
    // By now the kept tiles have moved to the new grids. The old body may hold the Retry button
    // whose click led here, so deleting it on the spot would destroy a button inside its own
    // signal.
    CallUi::retire(m_body);
  }
  m_body = next;
  m_column->addWidget(m_body, 1);
  // A spinner, a message and a list need different heights, so the parent layout is asked to read
  // the size hint again.
  updateGeometry();
}

// Opens the sheet and resumes when it closes. The result is the chosen id, or nothing when it
// closed without a choice.
QCoro::Task<std::optional<QString>> ScreenSourcePicker::show(QWidget* context, ScreenSourcePickerController::Loader loader,
                                                             ScreenSourceEvents* events, std::optional<QString> currentId,
                                                             QString title) {
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::sheet;
  request.name = QStringLiteral("screen-source-picker");
  // The event source may be gone before the sheet is built. The weak pointer then gives null and
  // the controller works without live updates.
  const QPointer<ScreenSourceEvents> feed(events);
  request.build = [loader, feed, currentId, title](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto* controller = new ScreenSourcePickerController(loader, feed, currentId);
    return new ScreenSourcePicker(controller, title, [close](std::optional<QString> id) {
      // No choice travels as an invalid QVariant, which the check after the wait tells from an id.
      close(id ? QVariant(*id) : QVariant());
    });
  };
  const QVariant result = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  std::optional<QString> chosen;
  // An empty id counts as no choice too, so a returned id has at least one character.
  if (result.isValid() && !result.toString().isEmpty()) chosen = result.toString();
  co_return chosen;
}
