/*
 * Turns a list of camera tracks into renderers and lays them out as sections of one widget. New
 * settings go to the bank first, which releases and starts renderers by track id, and then to a
 * rebuild, which picks the shape from track count and tile size and lays out the sections again.
 * Renderers become ready asynchronously, and the bank's callback then runs the same rebuild, so a
 * section can exist before it has a picture. The swapped and hidden state of the two-camera view
 * lives in the shared preferences, not in the tile: a click saves it there and the rebuild reads
 * it back.
 */
#include "features/calls/presentation/widgets/multi_cam_tile.h"

#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "features/calls/presentation/widgets/call_console_parts.h"
#include "l10n/keys/dual.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// --- bank

MultiCamRendererBank::MultiCamRendererBank(Factory factory) : m_factory(std::move(factory)) {
  if (!m_factory) m_factory = [] { return CallVideoRenderers::make(); };
}

// A build may still be waiting when the bank goes. It holds its own reference to the state, so the
// flag set here reaches it.
MultiCamRendererBank::~MultiCamRendererBank() { dispose(); }

void MultiCamRendererBank::reconcile(const QList<CallMediaTrack>& tracks, std::function<void()> onChanged) {
  // A disposed bank ignores further track lists, so a late call cannot start new renderers.
  if (m_state->disposed) return;
  QHash<QString, CallMediaTrack> wanted;
  QStringList order;
  for (const CallMediaTrack& t : tracks) {
    // Tracks a, b, a give the order a, b, with the data of the last a.
    if (!wanted.contains(t.id)) order.append(t.id);
    wanted.insert(t.id, t);  // a later track of the same id wins
  }
  // The ids are collected first because disposeOne erases from the map that this loop walks.
  QStringList gone;
  for (const auto& [id, renderer] : m_renderers)
    if (!wanted.contains(id)) gone.append(id);
  for (const QString& id : gone) disposeOne(id);
  for (const QString& id : order) {
    // Only the id is compared, so a track that is ready or being built keeps its renderer and is
    // not built twice.
    if (m_renderers.count(id) || m_pending.contains(id)) continue;
    // Must come before the build starts: a QCoro task runs at once up to its first real
    // suspension, so it may finish and remove the id before this call returns. Marked afterwards,
    // the id would stay pending and be skipped from then on.
    m_pending.insert(id);
    fireAndForget(build(id, wanted.value(id), onChanged), QStringLiteral("call.multicam.renderer"));
  }
}

// The parameters are taken by value because the coroutine can outlive the caller's track list and
// strings.
QCoro::Task<> MultiCamRendererBank::build(QString trackId, CallMediaTrack track, std::function<void()> onChanged) {
  // A copy of the shared state outlives the bank. After the await it is the one thing that may be
  // read until it shows that the bank is still there; reading a member first could touch a
  // destroyed object.
  const std::shared_ptr<State> state = m_state;
  std::unique_ptr<CallVideoRenderer> renderer;
  try {
    renderer = m_factory();
    co_await renderer->initialize();
    if (state->disposed) {
      renderer->dispose();
      co_return;
    }
    CallMediaStream stream;
    stream.id = QStringLiteral("multicam_") + trackId;
    stream.videoTracks.append(track);
    if (state->disposed) {
      renderer->dispose();
      co_return;
    }
    // The source is set before anything is stored, so a renderer that throws here never shows up
    // in rendererFor.
    renderer->setSource(stream);
    m_streams.insert(trackId, stream);
    m_renderers[trackId] = std::move(renderer);
    m_pending.remove(trackId);
  } catch (...) {
    // Nothing is stored: the next reconcile tries again.
    if (renderer) renderer->dispose();
    // With the bank disposed, its members may be gone, so the pending set is touched only while
    // the flag is clear.
    if (!state->disposed) m_pending.remove(trackId);
    co_return;
  }
  // Runs last, when the renderer is stored and no longer pending, so that a rebuild started from
  // here finds it. A failed build returns earlier and reports nothing.
  if (onChanged) onChanged();
}

// Null while the renderer is still being built, after a failed build and for an unknown id. The
// bank keeps ownership, so the pointer is good only until the track is dropped or the bank
// disposed.
CallVideoRenderer* MultiCamRendererBank::rendererFor(const QString& trackId) const {
  const auto it = m_renderers.find(trackId);
  return it == m_renderers.end() ? nullptr : it->second.get();
}

std::optional<CallMediaStream> MultiCamRendererBank::streamFor(const QString& trackId) const {
  if (!m_streams.contains(trackId)) return std::nullopt;
  return m_streams.value(trackId);
}

// The renderer is taken out of both maps before it is released, so a lookup during the release
// finds nothing. An id without a renderer is accepted, and errors from the release do not reach
// the caller, so a loop over several ids runs to its end.
void MultiCamRendererBank::disposeOne(const QString& trackId) {
  auto it = m_renderers.find(trackId);
  std::unique_ptr<CallVideoRenderer> renderer;
  if (it != m_renderers.end()) {
    renderer = std::move(it->second);
    m_renderers.erase(it);
  }
  m_streams.remove(trackId);
  if (!renderer) return;
  try {
    renderer->setSource(std::nullopt);
  } catch (...) {
    // A renderer that cannot let go of its source is disposed next.
  }
  try {
    renderer->dispose();
  } catch (...) {
    // The tile is going away; nothing is left to show.
  }
}

void MultiCamRendererBank::dispose() {
  if (m_state->disposed) return;
  // Set before the releases, so that a build resuming from now on drops its renderer. It also
  // makes a second call return at once, as when the tile's destructor disposes the bank and the
  // bank's own destructor follows.
  m_state->disposed = true;
  QStringList ids;
  for (const auto& [id, renderer] : m_renderers) ids.append(id);
  for (const QString& id : ids) disposeOne(id);
  m_renderers.clear();
  m_streams.clear();
  m_pending.clear();
}

// --- sections

class MultiCamSection : public CallVideoView {
public:
  MultiCamSection(bool mirror, CallVideoFit fit, QWidget* parent) : CallVideoView(nullptr, mirror, fit, parent) {
    // Rounded corners leave part of the rectangle unpainted, so Qt has to paint the parent
    // beneath.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
  }
  void setLook(double radius, QString caption, double captionSize, bool tappable) {
    m_radius = radius;
    m_caption = std::move(caption);
    m_captionSize = captionSize;
    m_tappable = tappable;
    setProperty("caption", m_caption);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
  QString caption() const { return m_caption; }
  std::function<void()> onTap;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_radius > 0) {
      QPainterPath clip;
      clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
      p.setClipPath(clip);
    }
    paintVideo(p, QRectF(rect()));
    if (m_caption.isEmpty()) return;
    const QFont f = CallUi::font(m_captionSize);
    const QFontMetrics fm(f);
    // 8 is the 4 px margin on both sides, 12 the chip's inner padding. At a width of 100 the text
    // gets 80, so the chip is at most 92 wide and spans 4 to 96.
    const int room = std::max(0, width() - 8 - 12);
    const QString text = fm.elidedText(m_caption, Qt::ElideRight, room);
    const QSizeF chip(fm.horizontalAdvance(text) + 12, fm.height() + 4);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box(rtl ? width() - 4 - chip.width() : 4, height() - 4 - chip.height(), chip.width(), chip.height());
    p.setPen(Qt::NoPen);
    p.setBrush(CallUi::black(0.42));
    p.drawRoundedRect(box, 7, 7);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // An ignored press goes on to the parent widget. An accepted one makes this section receive
    // the release, where the tap is decided.
    if (!m_tappable) return event->ignore();
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!m_tappable) return event->ignore();
    event->accept();
    // A release outside the section cancels the tap.
    if (rect().contains(event->position().toPoint()) && onTap) onTap();
  }

private:
  double m_radius = 8;
  QString m_caption;
  double m_captionSize = 10;
  bool m_tappable = false;
};

namespace {

// A circle of black at 55 % with a 20 px white icon.
class RoundTileControl final : public QAbstractButton {
public:
  RoundTileControl(QString icon, QString label, QWidget* parent) : QAbstractButton(parent), m_icon(std::move(icon)) {
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(CallUi::black(isDown() ? 0.7 : 0.55));
    // The disc takes the shorter side and is centred, so it stays round in a rectangle that is not
    // square.
    const double d = std::min(width(), height());
    const QRectF disc((width() - d) / 2, (height() - d) / 2, d, d);
    p.drawEllipse(disc);
    p.drawPixmap(disc.center() - QPointF(10, 10), CallUi::icon(m_icon, 20, Qt::white, devicePixelRatioF()));
  }

private:
  QString m_icon;
};

// The inset of two cameras: its section, a frame, a shadow and the swap mark; one button.
class InsetCard final : public QAbstractButton {
public:
  explicit InsetCard(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(CallUi::black(0.54));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 0);
    setGraphicsEffect(shadow);
  }
  MultiCamSection* section = nullptr;

protected:
  void resizeEvent(QResizeEvent*) override {
    // Keeps the picture filling the card while the inset animation changes the card's size.
    if (section) section->setGeometry(rect());
  }
  // The button paints nothing itself: the section and the decor are its children, and the shadow
  // effect works on what they draw.
  void paintEvent(QPaintEvent*) override {}
};

// Paints the card's border and swap mark over its section.
class InsetDecor final : public QWidget {
public:
  // Lies above the section, so it lets the mouse through and clicks still reach the card's button.
  explicit InsetDecor(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(CallUi::white(0.24), 1));
    p.setBrush(Qt::NoBrush);
    // Half a pixel inwards puts the 1 px line fully inside the widget. The radius of 12 matches
    // the one given to the inset's section.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QPixmap mark = CallUi::icon(QStringLiteral("swap"), 14, CallUi::white(0.7), devicePixelRatioF());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QPointF at(rtl ? 4 : width() - 4 - 14, 4);
    // A dark copy one pixel lower is drawn first, so that the light mark stands out on bright
    // video.
    p.drawPixmap(at + QPointF(0, 1), CallUi::icon(QStringLiteral("swap"), 14, CallUi::black(0.6), devicePixelRatioF()));
    p.drawPixmap(at, mark);
  }
};

// A side that is infinite or not a number counts as 0.
double sideOf(double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

// --- tile

MultiCamTile::MultiCamTile(Settings settings, QWidget* parent, MultiCamRendererBank::Factory factory)
    : QWidget(parent), m_settings(std::move(settings)), m_bank(std::move(factory)) {
  setObjectName(QStringLiteral("multicam-tile"));
  // Allowed because paintEvent fills the whole rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  const QPointer<MultiCamTile> self(this);
  // The bank's build keeps this callback across its wait, so it holds a guarded pointer rather
  // than a bare this.
  m_bank.reconcile(m_settings.tracks, [self] {
    if (self) self->rebuild();
  });
  rebuild();
}

MultiCamTile::~MultiCamTile() { m_bank.dispose(); }

void MultiCamTile::setSettings(Settings settings) {
  // Stored before reconcile, since a build that finishes at once calls rebuild, which reads these
  // settings. The rebuild at the end is needed even if no renderer is new: it binds the sections
  // again after the bank released dropped ones.
  m_settings = std::move(settings);
  const QPointer<MultiCamTile> self(this);
  m_bank.reconcile(m_settings.tracks, [self] {
    if (self) self->rebuild();
  });
  rebuild();
}

QString MultiCamTile::pipKey() const {
  QStringList ids;
  for (const CallMediaTrack& t : m_settings.tracks.mid(0, 2)) ids.append(t.id);
  return MultiCamPipPreferences::keyForTrackIds(ids);
}

MultiCamPipViewState MultiCamTile::pipState() const { return MultiCamPipPreferences::instance().stateFor(pipKey()); }

bool MultiCamTile::tappable() const { return m_settings.onSectionTap || m_settings.onTap; }

// The index is the track's place in the settings, not on the screen: with the cameras swapped, a
// tap on the large picture reports 1. A single camera prefers the tap on the whole tile, the other
// shapes the tap on a section.
void MultiCamTile::tap(int index) {
  if (m_shape == Shape::single && m_settings.onTap) return m_settings.onTap();
  if (m_settings.onSectionTap) return m_settings.onSectionTap(index);
  if (m_settings.onTap) m_settings.onTap();
}

void MultiCamTile::updatePip(const MultiCamPipViewState& state) {
  MultiCamPipPreferences::instance().save(pipKey(), state);
  rebuild();
}

// Creates the missing sections up to the index, so the list position equals the track index. New
// ones stay hidden until relayout shows them.
MultiCamSection* MultiCamTile::section(int index) {
  while (m_sections.size() <= index) {
    auto* s = new MultiCamSection(m_settings.mirror, m_settings.fit, this);
    s->setObjectName(QStringLiteral("multicam-section-%1").arg(m_sections.size()));
    m_sections.append(s);
  }
  return m_sections[index];
}

void MultiCamTile::rebuild() {
  const int n = int(m_settings.tracks.size());
  const double w = sideOf(width()), h = sideOf(height());
  // Only an explicit split rules out the inset view; an unset presentation allows it. Two cameras
  // at 400 x 300 get the inset, at 400 x 239 the grid, even if the inset was asked for.
  if (n == 0)
    m_shape = Shape::empty;
  else if (n == 1)
    m_shape = Shape::single;
  else if (m_settings.presentation != MultiCamPresentation::split && n == 2 && std::min(w, h) >= 240)
    m_shape = Shape::pictureInPicture;
  else
    m_shape = Shape::grid;
  m_grid = m_shape == Shape::grid ? MultiCamLayout::forCount(n, w >= h) : MultiCamLayout{};
  relayout();
}

void MultiCamTile::placeInset(const QRectF& rect) {
  m_insetShown = rect;
  if (m_inset) m_inset->setGeometry(rect.toRect());
}

void MultiCamTile::relayout() {
  const int n = int(m_settings.tracks.size());
  const AppLocalizations& t = AppLocalizationScope::instance().current(this);
  // Sections and controls not used by this shape go away.
  while (m_sections.size() > n) CallUi::retire(m_sections.takeLast());
  // Every section is the tile's own again; the inset takes its one back below.
  for (MultiCamSection* s : std::as_const(m_sections)) {
    // A section that was the inset let the mouse through; without this reset it would not react to
    // taps in a grid. Moving it out also has to come before the card is retired below, because a
    // widget takes its children with it.
    s->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (s->parentWidget() != this) s->setParent(this);
  }
  // Cleared so that a resize of the card cannot reach a section that has moved out or been
  // retired.
  if (m_inset) static_cast<InsetCard*>(m_inset)->section = nullptr;
  const auto captionOf = [this](int i) {
    if (!m_settings.showCaptions || i >= m_settings.labels.size()) return QString();
    return m_settings.labels.at(i).trimmed().isEmpty() ? QString() : m_settings.labels.at(i);
  };
  const auto bind = [this](MultiCamSection* s, int i) {
    s->setRenderer(m_bank.rendererFor(m_settings.tracks.at(i).id));
    s->onTap = [this, i] { tap(i); };
  };
  if (m_shape != Shape::pictureInPicture) {
    CallUi::retire(m_inset);
    m_inset = nullptr;
    CallUi::retire(m_hide);
    m_hide = nullptr;
    CallUi::retire(m_restore);
    m_restore = nullptr;
    m_insetTimer.cancel();
  }
  const QRectF area(QPointF(0, 0), QSizeF(size()));
  switch (m_shape) {
    case Shape::empty:
      break;
    case Shape::single: {
      MultiCamSection* s = section(0);
      bind(s, 0);
      s->setLook(0, QString(), 10, tappable());
      s->setGeometry(rect());
      s->show();
      break;
    }
    case Shape::grid: {
      const int c = std::max(1, m_grid.columns), r = std::max(1, m_grid.rows);
      const double gap = m_settings.spacing;
      const double rowHeight = area.height() / r;
      const bool rtl = layoutDirection() == Qt::RightToLeft;
      for (int i = 0; i < n; ++i) {
        const int row = i / c, col = i % c;
        // Gaps lie between columns but not at the outer sides, while rows keep half a gap above
        // and below. For 640 x 480 with two columns, two rows and a gap of 2, cells are 319 wide
        // at x 0 and 321, and 238 high at y 1 and 241. Right to left, the first column is the one
        // at 321.
        const double cellWidth = (area.width() - gap * (c - 1)) / c;
        const double x = col * (cellWidth + gap);
        const QRectF cell(rtl ? area.width() - x - cellWidth : x, row * rowHeight + gap / 2, cellWidth,
                          std::max(0.0, rowHeight - gap));
        MultiCamSection* s = section(i);
        bind(s, i);
        s->setLook(8, captionOf(i), 10, tappable());
        s->setGeometry(cell.toRect());
        s->show();
      }
      break;
    }
    case Shape::pictureInPicture: {
      const MultiCamPipViewState state = pipState();
      const int primary = state.swapped ? 1 : 0;
      const int inset = 1 - primary;
      MultiCamSection* big = section(primary);
      bind(big, primary);
      big->setLook(0, captionOf(primary), 10, tappable());
      big->setGeometry(rect());
      big->show();
      big->lower();
      MultiCamSection* small = section(inset);
      bind(small, inset);
      small->setLook(12, captionOf(inset), 9, false);
      // The whole inset acts as one button, so clicks pass through the picture to the card.
      small->setAttribute(Qt::WA_TransparentForMouseEvents);
      if (!m_inset) {
        auto* card = new InsetCard(this);
        card->setObjectName(QStringLiteral("multicam-inset"));
        card->setToolTip(t.text(tx::dualCamSwapCameras));
        card->setAccessibleName(t.text(tx::dualCamSwapCameras));
        connect(card, &QAbstractButton::clicked, this, [this] { updatePip(pipState().swap()); });
        m_inset = card;
        new InsetDecor(card);
      }
      auto* card = static_cast<InsetCard*>(m_inset);
      small->setParent(card);
      card->section = small;
      // Adding the section to the card puts it on top of its siblings, so the decor has to be
      // raised again each time.
      for (auto* decor : card->findChildren<InsetDecor*>(Qt::FindDirectChildrenOnly)) decor->raise();
      const MultiCamPipInset target = MultiCamPipGeometry::insetFor(area.width(), area.height());
      const QRectF to(target.left, target.top, target.width, target.height);
      if (state.secondaryHidden) {
        card->hide();
        CallUi::retire(m_hide);
        m_hide = nullptr;
        if (!m_restore) {
          auto* restore = new RoundTileControl(QStringLiteral("pip"), t.text(tx::dualCamShowSecondCamera), this);
          restore->setObjectName(QStringLiteral("multicam-restore"));
          connect(restore, &QAbstractButton::clicked, this, [this] { updatePip(pipState().toggleSecondaryHidden()); });
          m_restore = restore;
        }
        const MultiCamPipInset c = MultiCamPipGeometry::cornerControlFor(area.width(), area.height());
        m_restore->setGeometry(QRectF(c.left, c.top, c.width, c.height).toRect());
        m_restore->show();
        m_restore->raise();
        // The place is recorded even while hidden, so that showing the card again at the same tile
        // size does not start a move.
        m_insetTarget = to;
        placeInset(to);
        break;
      }
      CallUi::retire(m_restore);
      m_restore = nullptr;
      card->show();
      card->raise();
      // A move starts only when the target changes. It begins where the card is now, so a resize
      // in the middle of a move continues from there without a jump. The first placement and
      // reduced motion go straight to the target.
      if (m_insetTarget != to) {
        const bool first = m_insetTarget.isNull();
        m_insetFrom = m_insetShown.isNull() ? to : m_insetShown;
        m_insetTarget = to;
        if (first || HalvixMotion::reduced()) {
          m_insetTimer.cancel();
          placeInset(to);
        } else {
          m_insetStartedAt = Clock::instance().monotonicMs();
          m_insetTimer = Clock::instance().startTimer(Millis(16), true, this, [this] {
            // Progress follows the clock, not the number of ticks, so late ticks do not lengthen
            // the 180 ms. Halfway, at 90 ms, the curve gives 0.875: a left edge going from 100 to
            // 200 is then at 187.5.
            const double t = std::min(1.0, double(Clock::instance().monotonicMs() - m_insetStartedAt) / 180.0);
            const double e = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
            const QRectF& a = m_insetFrom;
            const QRectF& b = m_insetTarget;
            placeInset(QRectF(a.x() + (b.x() - a.x()) * e, a.y() + (b.y() - a.y()) * e,
                              a.width() + (b.width() - a.width()) * e, a.height() + (b.height() - a.height()) * e));
            if (t >= 1) m_insetTimer.cancel();
          });
        }
      } else if (!m_insetTimer.isActive()) {
        placeInset(to);
      }
      for (auto* decor : card->findChildren<InsetDecor*>(Qt::FindDirectChildrenOnly)) decor->setGeometry(card->rect());
      small->setGeometry(card->rect());
      small->show();
      if (!m_hide) {
        auto* hide = new RoundTileControl(QStringLiteral("eye-off"), t.text(tx::dualCamHideSecondCamera), this);
        hide->setObjectName(QStringLiteral("multicam-hide"));
        connect(hide, &QAbstractButton::clicked, this, [this] { updatePip(pipState().toggleSecondaryHidden()); });
        m_hide = hide;
      }
      // Computed from the target and not from the moving card, so the button is at its final place
      // from the start.
      const MultiCamPipInset hc = MultiCamPipGeometry::hideControlFor(target, area.width(), area.height());
      m_hide->setGeometry(QRectF(hc.left, hc.top, hc.width, hc.height).toRect());
      m_hide->show();
      m_hide->raise();
      break;
    }
  }
  update();
}

void MultiCamTile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new size can change the shape as well as the geometry, so the full rebuild runs, not just
  // the layout.
  rebuild();
}

void MultiCamTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Shows in the gaps of the grid, behind rounded corners and over the whole tile when there are
  // no tracks.
  p.fillRect(rect(), QColor::fromRgba(CallConsoleColors::videoBackground));
}
