#include "core/design_system/widgets/halvix_overlays.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_theme.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "core/runtime/guarded_zone.h"
#include "core/runtime/service_owner.h"
#include "l10n/keys/common.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// A panel painted from the tokens: fill, corner radii and border.
class OverlayPanel final : public QWidget {
public:
  enum class Shape { dialog, sheet, snack };
  explicit OverlayPanel(Shape shape) : m_shape(shape) {
    setAttribute(Qt::WA_NoSystemBackground);
    HalvixContext::onThemeChanged(this, [this] { update(); });
  }

protected:
  // A dialog or a sheet keeps Tab inside until it closes.
  bool focusNextPrevChild(bool next) override {
    if (m_shape != Shape::snack && HalvixFocus::cycleWithin(this, next)) return true;
    return QWidget::focusNextPrevChild(next);
  }
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    const HalvixStructure& s = c.s();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    switch (m_shape) {
      case Shape::dialog: {
        const qreal bw = s.borderWidth;
        const QPainterPath shape =
            HalvixPaint::roundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), s.cardRadius + 4);
        p.fillPath(shape, c.surface);
        p.strokePath(shape, QPen(c.border, bw));
        break;
      }
      case Shape::sheet: {
        const qreal r = s.cardRadius + 8;
        p.fillPath(HalvixPaint::roundedRect(QRectF(rect()), r, r, 0, 0), c.surface);
        break;
      }
      case Shape::snack:
        // The inverse of the page, under text in the inverse of the text:
        // strong contrast in either theme (the strong border colour under
        // it reads at less than 2:1).
        p.fillPath(HalvixPaint::roundedRect(QRectF(rect()), 12), c.text);
        break;
    }
  }

private:
  Shape m_shape;
};

class SheetHandle final : public QWidget {
public:
  SheetHandle() { setFixedSize(44, 5); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hv(this).border);
    p.drawRoundedRect(QRectF(rect()), 2.5, 2.5);
  }
};

// The scroll area of a sheet that may grow: as tall as what it holds, so the
// sheet takes the height its content needs up to its cap, where a plain
// scroll area would ask for a couple of dozen lines at most.
class SheetScrollArea final : public QScrollArea {
public:
  QSize sizeHint() const override {
    const int frame = 2 * frameWidth();
    const QSize inner = widget() ? widget()->sizeHint().expandedTo(widget()->minimumSizeHint()) : QSize();
    return inner + QSize(frame, frame);
  }
  // Content whose height follows its width (rows that wrap) is measured at
  // the width it will have.
  bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
  int heightForWidth(int width) const override {
    if (!hasHeightForWidth()) return -1;
    const int frame = 2 * frameWidth();
    return widget()->heightForWidth(width - frame) + frame;
  }
};

QLabel* overlayTitle(const QString& text) {
  auto* title = new QLabel;
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  title->setText(text);
  title->setObjectName(QStringLiteral("halvix-overlay-title"));
  HalvixContext::onThemeChanged(title, [title] {
    const HalvixColors c = hv(title);
    HalvixPaint::styleLabel(title, HalvixPaint::font(HalvixThemeBuilder::headingFamily(c.design), 700, 18), c.text);
  });
  return title;
}

// The scrim over a window with one panel on it; ends the overlay when the
// panel closes it, when it is dismissed, or when the window goes away.
class OverlayLayer final : public QWidget {
public:
  OverlayLayer(QWidget* window, HalvixOverlayPresenter::Kind kind, bool dismissible, Completer<QVariant> done)
      : QWidget(window), m_kind(kind), m_dismissible(dismissible), m_done(std::move(done)) {
    setObjectName(kind == HalvixOverlayPresenter::Kind::dialog ? QStringLiteral("halvix-dialog-layer")
                                                                : QStringLiteral("halvix-sheet-layer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);
    setGeometry(window->rect());
  }
  ~OverlayLayer() override { m_done.complete(QVariant()); }

  void setPanel(QWidget* panel) {
    m_panel = panel;
    panel->setParent(this);
    // A sheet grows and shrinks with what it holds: a step that shows more
    // (a code sent, an error) is shown whole, up to the sheet's most.
    if (m_kind == HalvixOverlayPresenter::Kind::sheet) {
      panel->installEventFilter(this);
      m_scroll = panel->findChild<QScrollArea*>(QStringLiteral("halvix-bottom-sheet-scroll"));
      if (m_scroll && m_scroll->widget()) m_scroll->widget()->installEventFilter(this);
    }
    place();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
  }
  void finish(const QVariant& result) {
    if (m_finished) return;
    m_finished = true;
    hide();
    deleteLater();
    m_done.complete(result);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (m_panel && !m_panel->geometry().contains(event->position().toPoint()) && m_dismissible) finish(QVariant());
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && m_dismissible) return finish(QVariant());
    QWidget::keyPressEvent(event);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
      setGeometry(parentWidget()->rect());
      place();
    } else if (watched != parentWidget() && event->type() == QEvent::LayoutRequest && !m_placing) {
      // Placed once the content's layout has settled.
      m_placing = true;
      // What a scrolled sheet holds is measured again through its frame.
      const bool scrolled = m_scroll && watched == m_scroll->widget();
      QTimer::singleShot(0, this, [this, scrolled] {
        m_placing = false;
        if (scrolled && m_scroll) m_scroll->updateGeometry();
        place();
      });
    }
    return QWidget::eventFilter(watched, event);
  }

private:
  void place() {
    if (!m_panel) return;
    const QRect area = rect();
    if (m_kind == HalvixOverlayPresenter::Kind::dialog) {
      const int w = std::min(560, area.width() - 80);
      const int h = std::min(m_panel->heightForWidth(w) > 0 ? m_panel->heightForWidth(w) : m_panel->sizeHint().height(),
                             area.height() - 48);
      m_panel->setGeometry(area.center().x() - w / 2, area.center().y() - h / 2, w, h);
    } else {
      const int w = std::min(640, area.width());
      int h = m_panel->heightForWidth(w) > 0 ? m_panel->heightForWidth(w) : m_panel->sizeHint().height();
      h = std::clamp(h, m_panel->minimumHeight(), m_panel->maximumHeight());  // a sheet of fixed height keeps it
      h = std::min(h, area.height());
      m_panel->setGeometry(area.center().x() - w / 2, area.bottom() + 1 - h, w, h);
    }
  }

  HalvixOverlayPresenter::Kind m_kind;
  bool m_dismissible;
  Completer<QVariant> m_done;
  QPointer<QWidget> m_panel;
  QPointer<QScrollArea> m_scroll;
  bool m_finished = false;
  bool m_placing = false;
};

}  // namespace

// What the shell told the design system about where bars dock, in this root.
class HalvixSnackDockSlot {
public:
  HalvixSnackbar::DockFinder finder;
};

namespace {

HalvixSnackDockSlot& snackDockSlot() { return AppRoot::current().get<HalvixSnackDockSlot>(); }

// `within`: the window or the widget that fills it (the program's content in
// its window), which holds the pages.
HalvixSnackbar::Dock snackDockOf(QWidget* within) {
  const HalvixSnackbar::DockFinder& finder = snackDockSlot().finder;
  HalvixSnackbar::Dock dock = finder && within ? finder(within) : HalvixSnackbar::Dock{};
  if (!dock.area || !within->isAncestorOf(dock.area)) return {};
  return dock;
}

class SnackLayer final : public QWidget {
public:
  explicit SnackLayer(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("halvix-snackbar-layer"));
    setAttribute(Qt::WA_NoSystemBackground);
    window->installEventFilter(this);
    m_follow = HalvixSnackbar::followWhatBarsAvoid(window, this, [this] {
      if (isVisible()) place();
    });
    hide();
  }
  void showBar(QWidget* bar, Millis duration) {
    delete m_bar.data();
    m_bar = bar;
    bar->setParent(this);
    bar->show();
    place();
    show();
    raise();
    m_hide = Clock::instance().startTimer(duration, false, this, [this] {
      delete m_bar.data();
      hide();
    });
  }
  QWidget* bar() const { return m_bar; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((watched == parentWidget() || watched == m_area) && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
  }

private:
  void place() {
    if (!m_bar) return;
    QWidget* window = parentWidget();
    if (QWidget* area = HalvixSnackbar::dockArea(window); area != m_area) {
      if (m_area) m_area->removeEventFilter(this);
      m_area = area;
      if (m_area) m_area->installEventFilter(this);
    }
    m_follow();
    QWidget* shown = m_bar;
    const QRect placed = HalvixSnackbar::placeIn(window, this, 560, [shown](int w) {
      return shown->heightForWidth(w) > 0 ? shown->heightForWidth(w) : shown->sizeHint().height();
    });
    setGeometry(placed);
    m_bar->setGeometry(0, 0, placed.width(), placed.height());
  }
  QPointer<QWidget> m_bar;
  QPointer<QWidget> m_area;
  std::function<void()> m_follow;
  ClockTimer m_hide;
};

// Hears what bars keep clear of move, show, hide or go, and the keyboard
// move, and asks its bar to be placed again in the next turn (once for
// many): focus and visibility also change while a page is torn down, when
// its widgets cannot be walked.
class BarAvoidWatch final : public QObject {
public:
  BarAvoidWatch(QWidget* window, QObject* owner, std::function<void()> changed)
      : QObject(owner), m_window(window), m_changed(std::move(changed)) {
    connect(qApp, &QApplication::focusChanged, this, [this] { queue(); });
  }
  // Takes in what came since the last look.
  void rescan() {
    if (!m_window) return;
    std::erase_if(m_watched, [](const QPointer<QWidget>& w) { return !w; });
    for (QWidget* w : m_window->findChildren<QWidget*>()) {
      if (!HalvixSnackbar::keepsClear(w) && w->objectName() != u"halvix-bottom-sheet") continue;
      if (std::find(m_watched.begin(), m_watched.end(), w) != m_watched.end()) continue;
      m_watched.emplace_back(w);
      w->installEventFilter(this);
      connect(w, &QObject::destroyed, this, [this] { queue(); });
    }
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Hide || type == QEvent::Show) queue();
    return QObject::eventFilter(watched, event);
  }

private:
  void queue() {
    if (m_queued) return;
    m_queued = true;
    QMetaObject::invokeMethod(this, [this] {
      m_queued = false;
      if (m_changed) m_changed();
    }, Qt::QueuedConnection);
  }
  QPointer<QWidget> m_window;
  std::function<void()> m_changed;
  std::vector<QPointer<QWidget>> m_watched;
  bool m_queued = false;
};

class InWindowOverlayPresenter final : public HalvixOverlayPresenter {
public:
  QCoro::Task<QVariant> present(QWidget* context, Request request) override {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) co_return QVariant();
    Completer<QVariant> done;
    auto* layer = new OverlayLayer(window, request.kind, request.dismissible, done);
    QPointer<OverlayLayer> guard(layer);
    layer->setPanel(request.build([guard](const QVariant& result) {
      if (guard) guard->finish(result);
    }));
    co_return co_await done.future();
  }

  void showSnackBar(QWidget* context, QWidget* bar, Millis duration) override {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) {
      delete bar;
      return;
    }
    // By name: SnackLayer has no meta-object of its own, so a typed lookup
    // would take any child widget for it.
    auto* layer = dynamic_cast<SnackLayer*>(
        window->findChild<QWidget*>(QStringLiteral("halvix-snackbar-layer"), Qt::FindDirectChildrenOnly));
    if (!layer) layer = new SnackLayer(window);
    layer->showBar(bar, duration);
  }
};

}  // namespace

// Who puts overlays on screen for the process: one a test installed, else
// the shell's default (its navigator), else the caller's window.
class HalvixOverlaySlot {
public:
  HalvixOverlayPresenter* installed = nullptr;
  HalvixOverlayPresenter* fallback = nullptr;
};

namespace {
HalvixOverlaySlot& overlaySlot() { return AppRoot::current().get<HalvixOverlaySlot>(); }
}  // namespace

HalvixOverlayPresenter& HalvixOverlayPresenter::inWindow() {
  static InWindowOverlayPresenter presenter;
  return presenter;
}

HalvixOverlayPresenter& HalvixOverlayPresenter::instance() {
  HalvixOverlaySlot& slot = overlaySlot();
  if (slot.installed) return *slot.installed;
  if (slot.fallback) return *slot.fallback;
  return inWindow();
}

void HalvixOverlayPresenter::setInstance(HalvixOverlayPresenter* presenter) { overlaySlot().installed = presenter; }

void HalvixOverlayPresenter::setDefault(HalvixOverlayPresenter* presenter) { overlaySlot().fallback = presenter; }

// ---- Dialog ----

QWidget* HalvixDialog::buildPanel(const QString& title, QWidget* content, const QString& confirmLabel,
                                  const Options& options, const std::function<void(bool)>& close) {
  auto* panel = new OverlayPanel(OverlayPanel::Shape::dialog);
  panel->setObjectName(QStringLiteral("halvix-dialog"));
  panel->setMinimumWidth(320);
  panel->setMaximumWidth(560);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(22, 22, 22, 22);
  column->setSpacing(0);
  column->addWidget(overlayTitle(title));
  column->addSpacing(12);
  if (content) {
    if (auto* label = qobject_cast<QLabel*>(content)) {
      label->setWordWrap(true);
      if (label->textFormat() == Qt::AutoText) label->setTextFormat(Qt::PlainText);
      HalvixContext::onThemeChanged(label, [label] {
        HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), hv(label).textMuted);
      });
    }
    column->addWidget(content);
  }
  column->addSpacing(22);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addStretch(1);
  auto* cancel = new HalvixButton(options.cancelLabel.isEmpty() ? HalvixTexts::current().text(tx::commonCancel) : options.cancelLabel,
                                  [close] { close(false); }, options.cancelVariant, HalvixButtonSize::sm);
  cancel->setObjectName(QStringLiteral("halvix-dialog-cancel"));
  row->addWidget(cancel);
  row->addSpacing(10);
  auto onConfirm = options.onConfirm;
  auto* confirm = new HalvixButton(
      confirmLabel,
      [close, onConfirm] {
        if (onConfirm) {
          // A failing action keeps the dialog open; the error goes where
          // every uncaught error goes instead of escaping the click.
          try {
            onConfirm();
          } catch (...) {
            GuardedZone::report(std::current_exception(), QStringLiteral("HalvixDialog.onConfirm"));
            return;
          }
        }
        close(true);
      },
      options.confirmVariant, HalvixButtonSize::sm);
  confirm->setObjectName(QStringLiteral("halvix-dialog-confirm"));
  row->addWidget(confirm);
  column->addLayout(row);
  return panel;
}

QCoro::Task<QVariant> HalvixDialog::open(QWidget* context, QString title, QWidget* content, QString confirmLabel,
                                         Options options, bool wantsAnswer) {
  // The dialog owns `content`. A presenter may answer without building the
  // panel (a dismissal, a navigator that is closing): the content then has
  // no parent and goes when this step ends, however it ends.
  const auto dropUnplaced = qScopeGuard([unplaced = QPointer<QWidget>(content)] {
    if (unplaced && !unplaced->parent()) delete unplaced.data();
  });
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("HalvixDialog");
  request.build = [=](const HalvixOverlayPresenter::Close& close) {
    // Without a yes/no result type the dialog closes without a result.
    return buildPanel(title, content, confirmLabel, options,
                      [close, wantsAnswer](bool answer) { close(wantsAnswer ? QVariant(answer) : QVariant()); });
  };
  co_return co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
}

// ---- Bottom sheet ----

QWidget* HalvixBottomSheet::buildPanel(QWidget* content, const QString& title, bool isScrollControlled,
                                       int screenHeight) {
  auto* panel = new OverlayPanel(OverlayPanel::Shape::sheet);
  panel->setObjectName(QStringLiteral("halvix-bottom-sheet"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 12, 20, 24);
  column->setSpacing(0);
  column->addWidget(new SheetHandle, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  // A sheet whose content heads itself has no title row to leave blank.
  if (!title.isEmpty()) {
    column->addWidget(overlayTitle(title));
    column->addSpacing(14);
  }
  if (content) column->addWidget(content);
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(0, 0, 0, 0);
  if (isScrollControlled) {
    auto* scroll = new SheetScrollArea;
    scroll->setObjectName(QStringLiteral("halvix-bottom-sheet-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    panel->setMaximumHeight(int(screenHeight * 0.9));
  } else {
    outer->addWidget(body);
    // A sheet that does not scroll keeps to the lower part of the screen.
    panel->setMaximumHeight(int(screenHeight * 9 / 16));
  }
  return panel;
}

QCoro::Task<QVariant> HalvixBottomSheet::open(QWidget* context, ContentBuilder build, QString title,
                                              bool isScrollControlled) {
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::sheet;
  request.name = QStringLiteral("HalvixBottomSheet");
  const int screenHeight = context && context->window() ? context->window()->height() : 800;
  request.build = [=](const HalvixOverlayPresenter::Close& close) {
    return buildPanel(build(close), title, isScrollControlled, screenHeight);
  };
  co_return co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
}

// ---- Snack bar ----

QWidget* HalvixSnackbar::buildBar(const QString& message, HalvixTone tone, const QIcon& icon) {
  auto* bar = new OverlayPanel(OverlayPanel::Shape::snack);
  bar->setObjectName(QStringLiteral("halvix-snackbar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(10);
  auto* glyph = new QLabel;
  glyph->setObjectName(QStringLiteral("halvix-snackbar-icon"));
  glyph->setFixedSize(20, 20);
  row->addWidget(glyph, 0, Qt::AlignTop);
  auto* text = new QLabel;
  text->setObjectName(QStringLiteral("halvix-snackbar-message"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setText(message);
  row->addWidget(text, 1);
  HalvixContext::onThemeChanged(bar, [bar, glyph, text, tone, icon] {
    const HalvixColors c = hv(bar);
    const QColor col = halvixToneColor(c, tone);
    glyph->setPixmap(icon.isNull() ? HalvixGlyphs::pixmap(HalvixGlyph::bell, 20, col, bar->devicePixelRatioF())
                                   : HalvixGlyphs::tinted(icon, 20, col, bar->devicePixelRatioF()));
    HalvixPaint::styleLabel(text, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), c.textInverse);
  });
  return bar;
}

namespace {
constexpr char keepClearProperty[] = "halvixSnackbarKeepsClear";
}  // namespace

void HalvixSnackbar::keepClearOf(QWidget* widget) {
  if (widget) widget->setProperty(keepClearProperty, true);
}

bool HalvixSnackbar::keepsClear(const QWidget* widget) {
  return widget && widget->property(keepClearProperty).toBool();
}

void HalvixSnackbar::setDockFinder(DockFinder finder) { snackDockSlot().finder = std::move(finder); }

QWidget* HalvixSnackbar::dockArea(QWidget* within) { return snackDockOf(within).area; }

std::function<void()> HalvixSnackbar::followWhatBarsAvoid(QWidget* window, QObject* owner, std::function<void()> changed) {
  QPointer<BarAvoidWatch> watch(new BarAvoidWatch(window, owner, std::move(changed)));
  return [watch] {
    if (watch) watch->rescan();
  };
}

QRect HalvixSnackbar::keyboardRect(const QWidget* window, const QWidget* focus) {
  const QRect whole(focus->mapTo(window, QPoint(0, 0)), focus->size());
  // In a list, what has the keyboard is its current row, where it shows.
  const auto* view = qobject_cast<const QAbstractItemView*>(focus);
  if (!view || !view->currentIndex().isValid()) return whole;
  const QRect row = view->visualRect(view->currentIndex()).intersected(view->viewport()->rect());
  if (row.isEmpty()) return QRect(whole.topLeft(), QSize(0, 0));
  return QRect(view->viewport()->mapTo(window, row.topLeft()), row.size());
}

QRect HalvixSnackbar::placeIn(QWidget* window, const QWidget* bar, int maxWidth, const std::function<int(int)>& heightFor) {
  constexpr int gap = 8;
  constexpr int margin = 16;
  constexpr int narrowest = 240;
  const QRect win = window->rect();
  const QWidget* area = dockArea(window);
  const auto inBar = [bar](const QWidget* w) { return w == bar || (bar && bar->isAncestorOf(w)); };
  const auto rectOf = [window](const QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
  // What bars keep clear of (the bottom bar, a call's controls, a sheet, a
  // drawer) and the sheets of the window.
  std::vector<QRect> avoided;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (inBar(w) || !w->isVisible()) continue;
    if (HalvixSnackbar::keepsClear(w) || w->objectName() == u"halvix-bottom-sheet") avoided.push_back(rectOf(w));
  }
  // Beside a panel that stands along a side of the window (an open drawer),
  // where there is room for a bar there.
  int roomLeft = win.left(), roomRight = win.right() + 1;
  for (const QRect& r : avoided) {
    if (r.height() * 2 <= win.height()) continue;
    if (r.left() <= win.left() && r.right() + 1 - roomLeft < roomRight - roomLeft)
      roomLeft = std::max(roomLeft, r.right() + 1);
    else if (r.right() >= win.right() && roomRight - r.left() < roomRight - roomLeft)
      roomRight = std::min(roomRight, r.left());
  }
  if (roomRight - roomLeft - 2 * margin < narrowest) roomLeft = win.left(), roomRight = win.right() + 1;
  const int width = std::max(0, std::min(maxWidth, roomRight - roomLeft - 2 * margin));
  const int height = heightFor(width);
  const int left = (roomLeft + roomRight) / 2 - width / 2;
  // Whether `r` lies (in part) where the bar would stand with its foot at `bottom`.
  const auto under = [&](const QRect& r, int bottom) {
    return r.right() >= left && r.left() < left + width && r.top() < bottom && r.bottom() >= bottom - height;
  };
  int bottom = area ? area->mapTo(window, QPoint(0, area->height())).y() - gap : win.bottom() + 1 - margin;
  // Above what it keeps clear of; one that it then meets is cleared in turn.
  for (bool moved = true; moved;) {
    moved = false;
    for (const QRect& r : avoided)
      if (under(r, bottom)) {
        bottom = r.top() - gap;
        moved = true;
      }
  }
  // Nor over the control that has the keyboard, when there is room above it.
  if (QWidget* focus = QApplication::focusWidget(); focus && window->isAncestorOf(focus) && !inBar(focus)) {
    const QRect r = keyboardRect(window, focus);
    if (under(r, bottom) && r.top() - gap - height >= 0) bottom = r.top() - gap;
  }
  return QRect(left, std::max(0, bottom - height), width, height);
}

void HalvixSnackbar::show(QWidget* context, const QString& message, HalvixTone tone, const QIcon& icon,
                          Millis duration) {
  HalvixOverlayPresenter::instance().showSnackBar(context, buildBar(message, tone, icon), duration);
  HalvixAccessibility::announce(context, message);
}
