/*
 * Builds the panels that a call console shows over the call: each factory function at the end
 * makes one sheet, fills it and hands it out. LiveSheet holds the common cycle: the controller's
 * `changed` signal leads to refresh(), which takes the old body out, has the subclass fill a new
 * one through build(), and puts the scroll position and the keyboard back. What the entries show
 * is therefore read from the controllers at each build, not kept in the widgets. Entries that both
 * close the sheet and act do the closing first, then go through a guarded pointer copied
 * beforehand.
 */
#include "features/calls/presentation/widgets/call_console_sheets.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_focus.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "features/calls/presentation/widgets/call_console_parts.h"
#include "features/calls/presentation/widgets/call_video_renderer.h"
#include "features/calls/presentation/widgets/call_video_view.h"
#include "l10n/keys/call.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Asks for the whole of its content, and scrolls it when the window is too
// short to give that.
class SheetScroll final : public QScrollArea {
public:
  explicit SheetScroll(QWidget* parent) : QScrollArea(parent) { CallUi::styleScrollArea(this, Qt::Vertical); }
  // Passes on the content's own hint, because the stock QScrollArea caps its hint at a few dozen
  // text lines. Before the first body is set there is no content, and the invalid QSize says that
  // there is no preference.
  QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QSize(); }
  // The width may not go below what the content needs, as sideways scrolling is not meant here.
  // The height may shrink to 0, which is what lets a short window squeeze the area and make it
  // scroll.
  QSize minimumSizeHint() const override { return {widget() ? widget()->minimumSizeHint().width() : 0, 0}; }
};

// A sheet that draws itself again from the controller after each change.
class LiveSheet : public CallSheetFrame {
public:
  // Only the frame is made here, not the entries: build() is virtual and would not reach the
  // subclass from a base constructor, so made() calls refresh() once the object is complete. The
  // connection has the sheet as its context and ends with it.
  LiveSheet(HalvixCallConsoleController* controller, CallConsoleSheets::Close close, QString key)
      : m_controller(controller), m_close(std::move(close)), m_scroll(new SheetScroll(this)) {
    setObjectName(key);
    setMinimumWidth(360);
    content()->addWidget(m_scroll);
    if (m_controller) connect(m_controller, &HalvixCallConsoleController::changed, this, [this] { refresh(); });
  }
  // Rebuilds the whole body from the controller's present state. Without a controller it returns
  // early and leaves the last body as it was, so build() can use `m_controller` without testing
  // it.
  void refresh() {
    if (!m_controller) return;
    // The keyboard stays on its entry while the entries are made anew: it
    // waits on the sheet meanwhile, else the old entry going would hand it
    // to the page under the sheet (where Escape minimises the call).
    QString focused;
    QWidget* had = QApplication::focusWidget();
    // Only focus inside the old body is taken along. Focus elsewhere, such as on the page or in
    // another window, is left alone, so a change during the call does not pull the keyboard into
    // the sheet.
    const bool keys = had && m_body && m_body->isAncestorOf(had);
    if (keys) {
      // The object name is all that links an old entry to its new one. Each entry that can hold
      // the keyboard needs a name that is unique in the sheet and the same from one build to the
      // next.
      focused = had->objectName();
      setFocus(Qt::OtherFocusReason);
    }
    // Read before the body is taken out, since the bar's range and value belong to the content it
    // scrolls.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // takeWidget() gives ownership back to the caller, so the old body has to be disposed of here
    // or it would stay behind without a parent.
    if (m_body) CallUi::retire(m_scroll->takeWidget());
    // Set before build() runs, because the subclasses give `m_body` as the parent of the widgets
    // they make. It has no parent itself until it goes into the scroll area.
    m_body = new QWidget;
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    build(column);
    CallUi::setScrollContent(m_scroll, m_body);
    m_scroll->updateGeometry();
    updateGeometry();
    // A widget put into a scroll area that is already visible stays hidden until it is shown
    // explicitly. On a refresh of an open sheet the new body would otherwise be missing.
    m_body->show();
    m_scroll->verticalScrollBar()->setValue(scrolled);
    if (!keys) return;
    QWidget* again = focused.isEmpty() ? nullptr : m_body->findChild<QWidget*>(focused);
    // The entry may be gone after the change, or be there but hidden or unable to take focus. The
    // strength slider, for example, exists only in blur mode. In such cases the keyboard enters
    // the new body afresh instead of staying on the bare sheet.
    if (again && again->isVisibleTo(this) && again->focusPolicy() != Qt::NoFocus)
      again->setFocus(Qt::OtherFocusReason);
    else
      HalvixFocus::enter(m_body);
  }

protected:
  // Fills the empty column of a new body. It runs again on each refresh, so it should only read
  // state and make widgets; a change of the controller from in here could start another refresh in
  // the middle of this one.
  virtual void build(QVBoxLayout* column) = 0;
  // The callback belongs to whoever opened the sheet and may destroy it. Code that runs after this
  // call must therefore not touch the sheet's members.
  void close() {
    if (m_close) m_close();
  }
  // Closes the sheet, then runs what the entry starts.
  void closeThen(std::function<QCoro::Task<>(HalvixCallConsoleController&)> action, const QString& site) {
    // Copied to the stack first, because `m_controller` may be gone with the sheet after close().
    // The copy also turns null if closing takes the controller along, and the action is then
    // dropped. `action` itself dies when this function returns, so it should hand back the task of
    // a member call and not be a coroutine lambda, whose captures would be lost while it is
    // suspended.
    const QPointer<HalvixCallConsoleController> controller = m_controller;
    close();
    if (controller) fireAndForget(action(*controller), site);
  }
  // Guarded, since the sheet does not own the controller: it turns null when the controller is
  // destroyed, and the later clicks and refreshes do nothing.
  QPointer<HalvixCallConsoleController> m_controller;
  CallConsoleSheets::Close m_close;
  SheetScroll* m_scroll;
  // The body now in the scroll area; null until the first refresh, and for good if the sheet was
  // made without a controller.
  QWidget* m_body = nullptr;
};

// A one-pixel line in the middle of an empty band, so that the space around the line is part of
// the widget and the columns need no spacing of their own.
QWidget* divider(int height, qreal opacity, QWidget* parent) {
  auto* band = new QWidget(parent);
  band->setFixedHeight(height);
  auto* layout = new QVBoxLayout(band);
  // The two margins and the line add up to exactly `height`, with the odd pixel going below. For
  // 12 that is 5 + 1 + 6, for 28 it is 13 + 1 + 14.
  layout->setContentsMargins(0, (height - 1) / 2, 0, height - 1 - (height - 1) / 2);
  auto* line = new QWidget(band);
  line->setFixedHeight(1);
  line->setAttribute(Qt::WA_StyledBackground);
  // Style sheets take the alpha here as 0 to 255, and the cast cuts the fraction off: 0.24 gives
  // 61.
  line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,%1);").arg(int(255 * opacity)));
  layout->addWidget(line);
  return band;
}

// One route: its icon and name, green with a check when it is the current one.
class RouteRow final : public QAbstractButton, public HalvixAccessibleControl {
public:
  // `current` is fixed for the life of the row. When the route changes, the sheet makes new rows
  // instead of updating these.
  RouteRow(QString icon, QString label, bool current, QWidget* parent)
      : QAbstractButton(parent), m_icon(std::move(icon)), m_label(std::move(label)), m_current(current) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(52);
    setAccessibleName(m_label);
    HalvixAccessibility::install();
  }
  bool isCurrent() const { return m_current; }
  // A reader hears which route is the current one.
  HalvixAccessibleState accessibleState() const override {
    HalvixAccessibleState s;
    s.role = QAccessible::RadioButton;
    s.name = m_label;
    s.checkable = true;
    s.checked = m_current;
    return s;
  }
  void accessibleActivate() override { click(); }
  QString label() const { return m_label; }
  QSize sizeHint() const override { return {320, 52}; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // QAbstractButton paints nothing itself, so pressed and focused have to be made visible here;
    // both get the same faint band.
    if (isDown() || hasFocus()) p.fillRect(rect(), CallUi::white(0.06));
    const QColor ink = m_current ? QColor::fromRgba(CallConsoleColors::active) : QColor(Qt::white);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Positions are mirrored by hand, as a painter does not follow the layout direction. The 24 px
    // icon sits 8 px from the start edge: x is 8 from left to right, and 288 in a row 320 wide
    // from right to left.
    p.drawPixmap(QPointF(rtl ? width() - 8 - 24 : 8, (height() - 24) / 2.0), CallUi::icon(m_icon, 24, ink, devicePixelRatioF()));
    if (m_current)
      p.drawPixmap(QPointF(rtl ? 8 : width() - 8 - 22, (height() - 22) / 2.0),
                   CallUi::icon(QStringLiteral("check"), 22, QColor::fromRgba(CallConsoleColors::active), devicePixelRatioF()));
    p.setFont(CallUi::font(16));
    p.setPen(ink);
    // Leaves 48 px at the start (8 margin, 24 icon, 16 gap) and 38 px at the end (8 margin, 22
    // check, 8 gap), in rows without a check too, so names line up. A row 320 wide has 234 px for
    // the name, from x 48, or from x 38 when mirrored.
    const QRectF text(rtl ? 8 + 30 : 8 + 24 + 16, 0, width() - (8 + 24 + 16) - (8 + 30), height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), m_label);
  }

private:
  QString m_icon;
  QString m_label;
  bool m_current;
};

// Lists the routes the controller offers at the moment, with the mute tile for the incoming sound
// under them. Choosing a route closes the sheet, while the tile leaves it open.
class AudioRouteSheet final : public LiveSheet {
public:
  using LiveSheet::LiveSheet;

protected:
  void build(QVBoxLayout* column) override {
    const AppLocalizations& t = CallUi::texts(this);
    QLabel* heading = CallUi::label(t.text(tx::callAudioOutput), 13, 400, CallUi::white(0.7), m_body);
    heading->setObjectName(QStringLiteral("call-audio-title"));
    column->addWidget(heading);
    column->addSpacing(6);
    CallConsoleCalls& calls = m_controller->calls();
    const AudioRoute current = calls.currentRoute();
    for (const AudioRoute route : m_controller->routes()) {
      auto* row = new RouteRow(CallConsoleSheets::routeIcon(route), AudioRouteL10n::localizedLabel(route, t),
                               route == current, m_body);
      // Named after the route's value and not its place in the list, so the keyboard finds the
      // same route again when a device comes or goes.
      row->setObjectName(QStringLiteral("call-audio-route-%1").arg(int(route)));
      connect(row, &QAbstractButton::clicked, this, [this, route] {
        closeThen([route](HalvixCallConsoleController& c) { return c.chooseRoute(route); }, QStringLiteral("call.console.route"));
      });
      column->addWidget(row);
    }
    column->addWidget(divider(12, 0.24, m_body));
    const bool muted = calls.outputMuted();
    auto* tile = new OutputMuteTile(muted, muted ? t.text(tx::callSoundMuted) : t.text(tx::callMuteSound), t.text(tx::callSilenceOther), m_body);
    tile->setObjectName(QStringLiteral("call-audio-mute-output"));
    // The handler needs the controller alone, so it captures a guarded copy of it and not the
    // sheet.
    const QPointer<HalvixCallConsoleController> controller = m_controller;
    // The tile keeps the sheet open and shows the new state.
    connect(tile, &QAbstractButton::clicked, this, [controller] {
      if (controller) controller->toggleOutputMute();
    });
    column->addWidget(tile);
  }
};

class ReactionsSheet final : public LiveSheet {
public:
  using LiveSheet::LiveSheet;

protected:
  void build(QVBoxLayout* column) override {
    auto* handle = new QWidget(m_body);
    handle->setFixedSize(38, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: rgba(255,255,255,61); border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    // One stretch before the first button and one after each, the plus included, share the spare
    // width evenly.
    row->addStretch(1);
    int i = 0;
    for (const QString& emoji : HalvixCallConsoleController::quickReactions()) {
      auto* button = new QAbstractButtonEmoji(emoji, m_body);
      button->setObjectName(QStringLiteral("call-reaction-%1").arg(i++));
      connect(button, &QAbstractButton::clicked, this, [this, emoji] {
        // The same order as in closeThen(), written out because sendReaction() is called directly
        // and not handed to fireAndForget() as a task. `this` must not be used after close().
        const QPointer<HalvixCallConsoleController> controller = m_controller;
        close();
        if (controller) controller->sendReaction(emoji);
      });
      row->addWidget(button);
      row->addStretch(1);
    }
    auto* plus = new CallRoundControl(CallRoundControl::Look::side, QStringLiteral("plus"), 36, m_body);
    plus->setObjectName(QStringLiteral("call-reaction-more"));
    plus->setToolTip(CallUi::texts(this).text(tx::callUiReactions));
    connect(plus, &QAbstractButton::clicked, this, [this] {
      closeThen([](HalvixCallConsoleController& c) { return c.openStickerPicker(); }, QStringLiteral("call.console.stickers"));
    });
    row->addWidget(plus, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addLayout(row);
    column->addSpacing(8);
  }

private:
  // Draws its emoji by hand, with a pale disc behind it while pressed or focused. The text is also
  // set on the button and as its accessible name, since painted text alone cannot be read by a
  // screen reader.
  class QAbstractButtonEmoji final : public QAbstractButton {
  public:
    QAbstractButtonEmoji(QString emoji, QWidget* parent) : QAbstractButton(parent), m_emoji(std::move(emoji)) {
      setFixedSize(52, 52);
      setText(m_emoji);
      setAccessibleName(m_emoji);
      setCursor(Qt::PointingHandCursor);
      setFocusPolicy(Qt::TabFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      if (isDown() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(CallUi::white(0.1));
        p.drawEllipse(QRectF(rect()));
      }
      p.setFont(CallUi::emojiFont(30));
      p.setPen(Qt::white);
      p.drawText(rect(), Qt::AlignCenter, m_emoji);
    }

  private:
    QString m_emoji;
  };
};

// The rows come ready from the controller's `more()` part, with title, icon, key and action, so
// this class does not know what any of them does.
class MoreSheet final : public LiveSheet {
public:
  using LiveSheet::LiveSheet;

protected:
  void build(QVBoxLayout* column) override {
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    // As wide as the close button at the other end; without it the lock and its text would be
    // centred in the remaining room and sit left of the sheet's middle.
    header->addSpacing(36);
    header->addStretch(1);
    auto* lock = new QLabel(m_body);
    lock->setPixmap(CallUi::icon(QStringLiteral("lock"), 14, CallUi::white(0.54), devicePixelRatioF()));
    header->addWidget(lock);
    header->addSpacing(6);
    QLabel* encrypted = CallUi::label(CallUi::texts(this).text(tx::callUiEncrypted), 13, 400, CallUi::white(0.54), m_body);
    encrypted->setObjectName(QStringLiteral("call-more-encrypted"));
    header->addWidget(encrypted);
    header->addStretch(1);
    auto* closeButton = new CallRoundControl(CallRoundControl::Look::side, QStringLiteral("close"), 36, m_body);
    closeButton->setTint(0.14);
    closeButton->setObjectName(QStringLiteral("call-more-close"));
    closeButton->setToolTip(CallUi::texts(this).text(tx::commonClose));
    connect(closeButton, &QAbstractButton::clicked, this, [this] { close(); });
    header->addWidget(closeButton);
    column->addLayout(header);
    column->addSpacing(10);
    column->addWidget(divider(28, 0.12, m_body));
    for (const CallConsoleMoreRow& r : m_controller->more().rows()) {
      auto* row = new CallSheetRow(r.title, r.subtitle, r.icon, m_body);
      row->setObjectName(r.key);
      // Copied for the click handler, because `r` refers into the list walked here and the click
      // comes long after the loop. The handler asks for `more()` anew at that time.
      const auto action = r.action;
      connect(row, &QAbstractButton::clicked, this, [this, action] {
        closeThen([action](HalvixCallConsoleController& c) { return c.more().run(action); }, QStringLiteral("call.console.more"));
      });
      column->addWidget(row);
    }
  }
};

// Unlike the other sheets it has two sources: the effect comes from the shared
// CallBackgroundController, while the call's controller tells whether there is video and triggers
// the redraws. Choosing an effect leaves the sheet open, so the preview can be compared.
class EffectsSheet final : public LiveSheet {
public:
  EffectsSheet(HalvixCallConsoleController* controller, CallVideoRenderer* local, CallConsoleSheets::Close close)
      : LiveSheet(controller, std::move(close), QStringLiteral("call-effects")), m_local(local) {}

protected:
  void build(QVBoxLayout* column) override {
    const AppLocalizations& t = CallUi::texts(this);
    // A copy taken once, so the preview, the chips and the thumbs of one build all agree on the
    // same effect.
    const CallBackgroundState state = CallBackgroundController::instance().state();
    auto* header = new QHBoxLayout;
    header->addSpacing(36);
    QLabel* title = CallUi::label(t.text(tx::callUiEffects), 16, 600, Qt::white, m_body);
    title->setAlignment(Qt::AlignCenter);
    header->addWidget(title, 1);
    auto* closeButton = new CallRoundControl(CallRoundControl::Look::side, QStringLiteral("close"), 36, m_body);
    closeButton->setTint(0.14);
    closeButton->setObjectName(QStringLiteral("call-effects-close"));
    closeButton->setToolTip(CallUi::texts(this).text(tx::commonClose));
    connect(closeButton, &QAbstractButton::clicked, this, [this] { close(); });
    header->addWidget(closeButton);
    column->addLayout(header);
    column->addSpacing(16);

    // The preview of my camera with the effect.
    auto* box = new QWidget(m_body);
    box->setObjectName(QStringLiteral("call-effects-preview"));
    box->setFixedSize(168, 224);
    box->setAttribute(Qt::WA_StyledBackground);
    // The `#` selector limits the style to the box. A bare rule would pass to the child widgets as
    // well and give each its own border and black ground.
    box->setStyleSheet(QStringLiteral("#call-effects-preview { background: black; border: 1px solid rgba(255,255,255,31);"
                                      " border-radius: 18px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(box);
    shadow->setColor(CallUi::black(0.4));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    box->setGraphicsEffect(shadow);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(1, 1, 1, 1);
    // Asked again at each build, so turning the camera on or off swaps the picture and the notice
    // at the next `changed`.
    if (m_controller->localHasVideo()) {
      auto* view = new CallVideoView(m_local, true, CallVideoFit::cover);
      // The box has a radius of 18 and a border of 1, and the layout keeps 1 px free for that
      // border; 17 makes the video's corners run along its inner edge.
      view->setCornerRadius(17);
      auto* preview = new CallBackgroundPreview(state, view, box);
      preview->setObjectName(QStringLiteral("call-effects-preview-video"));
      inner->addWidget(preview);
    } else {
      inner->addStretch(1);
      auto* off = new QLabel(box);
      off->setPixmap(CallUi::icon(QStringLiteral("video-off"), 30, CallUi::white(0.38), devicePixelRatioF()));
      inner->addWidget(off, 0, Qt::AlignHCenter);
      inner->addSpacing(8);
      QLabel* text = CallUi::label(t.text(tx::commCallCameraOff), 12, 400, CallUi::white(0.38), box);
      text->setObjectName(QStringLiteral("call-effects-camera-off"));
      inner->addWidget(text, 0, Qt::AlignHCenter);
      inner->addStretch(1);
    }
    column->addWidget(box, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(10);
    auto* none = new CallChip(CallUi::texts(this).text(tx::callUiEffectsNone), QStringLiteral("block"), state.mode == CallBackgroundMode::none, m_body);
    none->setObjectName(QStringLiteral("call-effects-none"));
    connect(none, &QAbstractButton::clicked, this, [this] {
      // The controller is only tested here, not called: once it is gone, a click no longer alters
      // the shared effect.
      if (m_controller) CallBackgroundController::instance().setNone();
    });
    chips->addWidget(none);
    auto* blur = new CallChip(CallUi::texts(this).text(tx::callUiEffectsBlur), QStringLiteral("blur"), state.mode == CallBackgroundMode::blur, m_body);
    blur->setObjectName(QStringLiteral("call-effects-blur"));
    connect(blur, &QAbstractButton::clicked, this, [this] {
      if (m_controller) CallBackgroundController::instance().setBlur();
    });
    chips->addWidget(blur);
    chips->addStretch(1);
    column->addLayout(chips);

    // The strength row exists in blur mode alone. A small dim icon and a large white one mark the
    // weak and the strong end of the slider, which runs from 2 to 30.
    if (state.mode == CallBackgroundMode::blur) {
      column->addSpacing(10);
      auto* row = new QHBoxLayout;
      row->setSpacing(8);
      auto* small = new QLabel(m_body);
      small->setPixmap(CallUi::icon(QStringLiteral("blur"), 18, CallUi::white(0.54), devicePixelRatioF()));
      row->addWidget(small);
      const QPointer<HalvixCallConsoleController> controller = m_controller;
      // This is a plain callback and not a connection with a context object, so it holds the
      // guarded controller and nothing of the sheet.
      auto* slider = new CallSlider(2, 30, state.blurSigma, [controller](double v) {
        if (controller) CallBackgroundController::instance().setBlurSigma(v);
      }, m_body);
      slider->setObjectName(QStringLiteral("call-effects-strength"));
      row->addWidget(slider, 1);
      auto* large = new QLabel(m_body);
      large->setPixmap(CallUi::icon(QStringLiteral("blur"), 24, Qt::white, devicePixelRatioF()));
      row->addWidget(large);
      column->addLayout(row);
    }
    column->addSpacing(6 + 10);
    QLabel* backgrounds = CallUi::label(CallUi::texts(this).text(tx::callUiBackgrounds), 13, 400, CallUi::white(0.54), m_body);
    column->addWidget(backgrounds);
    column->addSpacing(10);

    QScrollArea* scroll = CallUi::scrollArea(m_body, Qt::Horizontal);
    scroll->setFixedHeight(86 + 4);
    auto* list = new QWidget;
    list->setAttribute(Qt::WA_TranslucentBackground);
    auto* thumbs = new QHBoxLayout(list);
    thumbs->setContentsMargins(0, 0, 0, 0);
    thumbs->setSpacing(10);
    for (const CallBackgroundPreset& preset : HalvixCallConsoleController::backgroundPresets()) {
      // Both tests are needed: in the none and blur modes no thumb is marked, whatever
      // `imageAsset` holds.
      const bool selected = state.mode == CallBackgroundMode::image && state.imageAsset == preset.asset;
      auto* thumb = new CallBackgroundThumb(preset.asset, CallUi::texts(this).text(preset.label), selected, false, list);
      thumb->setObjectName(QStringLiteral("call-effects-preset-") + preset.name.toLower());
      const QString asset = preset.asset;
      connect(thumb, &QAbstractButton::clicked, this, [this, asset] {
        if (m_controller) CallBackgroundController::instance().setImage(asset);
      });
      thumbs->addWidget(thumb);
    }
    auto* photo = new CallBackgroundThumb(QString(), CallUi::texts(this).text(tx::callUiEffectsPhoto), false, true, list);
    photo->setObjectName(QStringLiteral("call-effects-photo"));
    connect(photo, &QAbstractButton::clicked, this, [this] {
      // The sheet stays open while the photo is picked, so this does not go through closeThen().
      if (m_controller) fireAndForget(m_controller->pickBackgroundPhoto(), QStringLiteral("call.console.photo"));
    });
    thumbs->addWidget(photo);
    thumbs->addStretch(1);
    CallUi::setScrollContent(scroll, list);
    column->addWidget(scroll);
    column->addSpacing(16);

    auto* note = new QWidget(m_body);
    note->setObjectName(QStringLiteral("call-effects-note"));
    note->setAttribute(Qt::WA_StyledBackground);
    note->setStyleSheet(QStringLiteral("#call-effects-note { background: rgba(255,255,255,15); border-radius: 12px; }"));
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 10, 12, 10);
    noteRow->setSpacing(10);
    auto* eye = new QLabel(note);
    eye->setPixmap(CallUi::icon(QStringLiteral("eye"), 18, CallUi::white(0.54), devicePixelRatioF()));
    noteRow->addWidget(eye, 0, Qt::AlignTop);
    QLabel* copy = CallUi::label(CallBackgroundController::peerVisibilityCopy(), 12, 400, CallUi::white(0.54), note);
    copy->setObjectName(QStringLiteral("call-effects-note-text"));
    copy->setWordWrap(true);
    noteRow->addWidget(copy, 1);
    column->addWidget(note);
  }

private:
  // Not owned. It is given to a new view at each build that has video, so it must stay valid for
  // as long as the sheet can refresh.
  CallVideoRenderer* m_local;
};

// Makes a sheet and fills it at once, so the caller gets one whose size hint already counts its
// entries. No parent is set here; the caller has to place the sheet or delete it.
template <typename Sheet, typename... Args>
QWidget* made(Args&&... args) {
  auto* sheet = new Sheet(std::forward<Args>(args)...);
  sheet->refresh();
  return sheet;
}

}  // namespace

QString CallConsoleSheets::routeIcon(AudioRoute route) {
  // No default case, so that a compiler can warn when a route is added without an icon. The return
  // after the switch serves values outside the enumerators.
  switch (route) {
    case AudioRoute::earpiece: return QStringLiteral("handset");
    case AudioRoute::speaker: return QStringLiteral("speaker");
    case AudioRoute::bluetooth: return QStringLiteral("bluetooth-audio");
    case AudioRoute::wiredHeadset: return QStringLiteral("headset");
  }
  return QStringLiteral("speaker");
}

QWidget* CallConsoleSheets::audioRoute(HalvixCallConsoleController* controller, Close close) {
  return made<AudioRouteSheet>(controller, std::move(close), QStringLiteral("call-audio-sheet"));
}

QWidget* CallConsoleSheets::reactions(HalvixCallConsoleController* controller, Close close) {
  return made<ReactionsSheet>(controller, std::move(close), QStringLiteral("call-reactions-sheet"));
}

QWidget* CallConsoleSheets::more(HalvixCallConsoleController* controller, Close close) {
  return made<MoreSheet>(controller, std::move(close), QStringLiteral("call-more-sheet"));
}

QWidget* CallConsoleSheets::effects(HalvixCallConsoleController* controller, CallVideoRenderer* localRenderer, Close close) {
  // No key is passed, unlike for the other three: EffectsSheet sets its own name and takes the
  // renderer in that place.
  return made<EffectsSheet>(controller, localRenderer, std::move(close));
}
