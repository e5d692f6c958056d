/*
 * Shows one kind of cover, such as a curtain or garage door, with a device picker, its state, a
 * position slider and the open, stop and close buttons. The CoverControlController holds the
 * state, and its changed signal queues a render that replaces the whole content under the
 * scaffold. Dragging takes a separate path: dragChanged only updates the labels and slider in
 * place, because replacing the slider would break the gesture. Commands, the final slider position
 * and reloads run as tasks on the controller, and their results come back through the same
 * signals.
 */
#include "features/devices/presentation/screens/cover_control_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/device_screen_parts.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/devices/presentation/controller/cover_control_controller.h"
#include "l10n/keys/devices.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by the numeric value of the cover kind, so the order must follow that enum, and a new
// kind needs an entry here before buildCard can draw it.
const char* const kCoverIcons[] = {"assets/icons/curtain.svg", "assets/icons/garage.svg", "assets/icons/window.svg",
                                   "assets/icons/doorrail.svg", "assets/icons/blind.svg"};

// The colour is passed as a function of the palette instead of a fixed value, so that it can be
// picked from the theme in use.
QLabel* coverLabel(const QString& text, std::function<QColor(const HalvixColors&)> color, int size = 14, int weight = 400) {
  return DeviceScreenParts::label(text, std::move(color), size, weight);
}

// An obstruction outranks reachability: a blocked cover that is also offline gets the alert
// colour, not the offline one.
QColor coverStatusColor(const HalvixColors& c, bool obstructed, bool alive) {
  if (obstructed) return c.alert;
  return alive ? c.success : c.offline;
}

// The paint function receives the label itself, from which it can read the theme's colours and the
// pixel ratio. Nothing else sets the pixmap, so the function has to return the finished picture.
QLabel* coverTinted(std::function<QPixmap(const QLabel*)> paint) {
  auto* l = new QLabel;
  HalvixContext::onThemeChanged(l, [l, paint = std::move(paint)] { l->setPixmap(paint(l)); });
  return l;
}

}  // namespace

CoverStatePill::CoverStatePill(QString label, QColor color, QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_color(std::move(color)) {
  setObjectName(QStringLiteral("cover-state-pill"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Both sizeHint and paintEvent take their font from here, so the pill is measured with the same
// letters it is drawn with.
QFont CoverStatePill::pillFont() const {
  QFont f = font();
  HalvixTextScale::apply(f, 11);
  f.setWeight(QFont::ExtraBold);
  return f;
}

// The text is measured in capitals because it is painted that way. The extra 20 and 8 leave 10
// pixels at each side and 4 above and below: a text 50 wide and 14 high gives a pill of 70 by 22.
QSize CoverStatePill::sizeHint() const {
  const QFontMetrics fm(pillFont());
  return {fm.horizontalAdvance(m_label.toUpper()) + 20, fm.height() + 8};
}

void CoverStatePill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = m_color;
  // The background is the text's own colour at 16 percent, so one colour sets the whole pill.
  fill.setAlphaF(0.16f);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  const QRectF r = rect();
  // A radius of half the height makes the ends full half circles, 11 pixels for a pill 22 high.
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setFont(pillFont());
  p.setPen(m_color);
  p.drawText(rect(), Qt::AlignCenter, m_label.toUpper());
}

void CoverControlScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("CoverControlScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new CoverControlScreen(route.arguments());
  });
}

// The controller is made in the initialiser list because the scaffold's title already needs the
// kind it works out from the arguments.
CoverControlScreen::CoverControlScreen(QVariant arguments, QWidget* parent)
    : QWidget(parent), m_controller(new CoverControlController(std::move(arguments), this)) {
  setObjectName(QStringLiteral("cover-control-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* body = new QWidget;
  m_bodyLayout = new QVBoxLayout(body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  DashboardScaffoldOptions options;
  options.title = t.text(tx::devicesCoverControlTitle, CoverKindX::label(m_controller->kind(), t));
  options.currentRoute = QStringLiteral("/dashboard/cover-control");
  options.body = body;
  m_scaffold = new DashboardScaffold(std::move(options));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_scaffold);
  connect(m_controller, &CoverControlController::changed, this, [this] { scheduleRender(); });
  connect(m_controller, &CoverControlController::dragChanged, this, [this] { showDrag(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { scheduleRender(); });
  // The pill and the button icons take their colours once, when built, so a new theme needs a new
  // render and not just a repaint.
  connect(&HalvixThemeHost::instance(), &HalvixThemeHost::colorsChanged, this, [this] { scheduleRender(); });
  render();
  // The first render shows the controller's starting state, and init begins only on the next turn,
  // once the constructor has returned. With the page as the timer's context, the call is dropped
  // if the page is deleted first.
  QTimer::singleShot(0, this, [this] { fireAndForget(m_controller->init(), QStringLiteral("cover.init")); });
}

void CoverControlScreen::scheduleRender() {
  // Handlers of the widgets being replaced may still be running.
  if (m_renderQueued) return;
  m_renderQueued = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before rendering, so a change raised while render runs still queues another pass.
    m_renderQueued = false;
    render();
  });
}

// Replaces everything below the scaffold's bar. While the controller is loading there is only a
// spinner; otherwise come the picker row, any error, and then either the card or a line saying
// that there are no devices.
void CoverControlScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto* c = m_controller;
  m_scaffold->setTitle(t.text(tx::devicesCoverControlTitle, CoverKindX::label(c->kind(), t)));
  if (m_content) {
    // The deletion is delayed, so without hiding it the old content would share the layout with
    // the new one for a moment.
    m_content->hide();
    m_content->deleteLater();
  }
  if (c->loading()) {
    m_content = DeviceScreenParts::centered(new HalvixSpinner(28));
    m_bodyLayout->addWidget(m_content, 1);
    return;
  }
  const QString kindLabel = CoverKindX::label(c->kind(), t);
  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(16, 16, 16, 16);
  rows->setSpacing(12);

  auto* pickerRow = new QHBoxLayout;
  QStringList names;
  // Stays unset when the selected id matches no entry, in which case the picker opens with nothing
  // chosen. A device without a name is listed by its id.
  std::optional<int> selected;
  for (int i = 0; i < c->devices().size(); ++i) {
    const CoverPickerEntry& e = c->devices().at(i);
    names.append(e.name.isEmpty() ? e.id : e.name);
    if (e.id == c->selectedId()) selected = i;
  }
  auto* picker = new HalvixDropdown(names, selected, [this](int index) {
    const auto& devices = m_controller->devices();
    // The list is read at the time of the choice, and an index outside it becomes an empty id
    // instead of an invalid access.
    m_controller->pick(index >= 0 && index < devices.size() ? devices.at(index).id : QString());
  }, kindLabel);
  picker->setObjectName(QStringLiteral("cover-picker"));
  picker->setEnabled(!c->busy());
  pickerRow->addWidget(picker, 1);
  auto* refresh = DeviceScreenParts::glyphButton(HalvixControlGlyph::refresh, t.text(tx::devicesRefresh), [this] {
    fireAndForget(m_controller->reloadSelected(), QStringLiteral("cover.refresh"));
  });
  refresh->setObjectName(QStringLiteral("cover-refresh"));
  refresh->setEnabled(!c->selectedId().isEmpty());
  pickerRow->addWidget(refresh, 0, Qt::AlignBottom);
  rows->addLayout(pickerRow);

  if (c->error()) {
    // Any error other than load is reported as a failed command. The line comes before the check
    // for a selected device, so a failed load is still explained when there is no card.
    const QString text = *c->error() == CoverControlError::load ? t.text(tx::devicesCoverLoadFailed) : t.text(tx::devicesCoverCommandFailed);
    auto* error = coverLabel(text, [](const HalvixColors& k) { return k.alert; });
    error->setObjectName(QStringLiteral("cover-error"));
    rows->addWidget(error);
  }
  if (c->selectedId().isEmpty()) {
    auto* none = coverLabel(t.text(tx::devicesCoverNoDevices, kindLabel.toLower()), [](const HalvixColors& k) { return k.textMuted; });
    none->setObjectName(QStringLiteral("cover-no-devices"));
    none->setWordWrap(true);
    rows->addWidget(none);
  } else {
    rows->addWidget(buildCard());
  }
  rows->addStretch(1);
  m_content = clearScrollArea(column);
  m_bodyLayout->addWidget(m_content, 1);
}

void CoverControlScreen::showDrag() {
  // In place: the slider under the pointer stays the same widget.
  const AppLocalizations& t = AppLocalizations::of(this);
  // The labels show whole percents while the slider keeps the exact value: 42.4 is shown as 42 and
  // 49.5 as 50.
  const int rounded = int(std::lround(m_controller->shownPosition()));
  if (m_number) m_number->setText(t.text(tx::devicesConfigPercent, rounded));
  if (m_sliderValue) m_sliderValue->setText(t.text(tx::devicesConfigPercent, rounded));
  // The caption names the target only while it differs from the rounded position. At 42.4 with a
  // target of 80 it mentions 80; with a target of 42 it is the plain caption. buildCard uses the
  // same rule, and the two must stay alike or the caption would jump on the next render.
  const std::optional<int> target = m_controller->target();
  if (m_caption)
    m_caption->setText(!target || *target == rounded ? t.text(tx::devicesCoverPosition) : t.text(tx::devicesCoverPositionTarget, *target));
  // Looked up by name inside the current content, so a slider in replaced content that awaits
  // deletion is not touched. The name must match the one given in buildCard.
  if (auto* slider = m_content ? m_content->findChild<HalvixSlider*>(QStringLiteral("cover-slider")) : nullptr)
    slider->setValue(std::clamp(m_controller->shownPosition(), 0.0, 100.0));
}

// Builds the card from a single reading of the controller and stores the number, caption and
// slider value labels in members, through which showDrag reaches them later.
QWidget* CoverControlScreen::buildCard() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto* c = m_controller;
  const bool obstructed = c->obstructed();
  const bool alive = c->alive();
  const bool busy = c->busy();
  const int kindIndex = int(c->kind());

  auto* card = new QWidget;
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  // The state is captured by value, so a later repaint for a new theme shows the same state as the
  // rest of this card.
  auto* icon = coverTinted([kindIndex, obstructed, alive](const QLabel* l) {
    return HalvixGlyphs::svg(QString::fromLatin1(kCoverIcons[kindIndex]), 28, coverStatusColor(hv(l), obstructed, alive),
                             l->devicePixelRatioF());
  });
  icon->setObjectName(QStringLiteral("cover-kind-icon"));
  header->addWidget(icon);
  const HalvixColors colors = hv(this);
  // Movement comes first here: a moving cover gets the info colour even when it is obstructed or
  // offline, while the icon beside it keeps the status colour.
  const QColor pillColor = c->moving() ? colors.info : coverStatusColor(colors, obstructed, alive);
  header->addWidget(new CoverStatePill(coverStateLabel(t, c->state()), pillColor));
  header->addStretch(1);
  auto* dot = coverTinted([alive](const QLabel* l) {
    const HalvixColors k = hv(l);
    // Ten logical pixels scaled to the screen: a ratio of 2 gives 20 by 20 real ones. The ratio is
    // set before the painter opens, so the circle is still drawn in logical units, with a margin
    // of 1 for its smooth edge.
    QPixmap px(QSize(10, 10) * l->devicePixelRatioF());
    px.setDevicePixelRatio(l->devicePixelRatioF());
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(alive ? k.success : k.offline);
    p.drawEllipse(QRectF(1, 1, 8, 8));
    return px;
  });
  header->addWidget(dot);
  auto* reach = coverLabel(alive ? t.text(tx::devicesStatusOnline) : t.text(tx::devicesStatusOffline),
                           [](const HalvixColors& k) { return k.textMuted; }, 12);
  reach->setObjectName(QStringLiteral("cover-reach"));
  header->addWidget(reach);
  column->addLayout(header);

  if (obstructed) {
    auto* row = new QHBoxLayout;
    row->addWidget(coverTinted([](const QLabel* l) {
      return HalvixControlGlyphs::pixmap(HalvixControlGlyph::warning, 18, hv(l).alert, l->devicePixelRatioF());
    }));
    auto* text = coverLabel(t.text(tx::devicesCoverObstruction), [](const HalvixColors& k) { return k.alert; }, 14, 700);
    text->setObjectName(QStringLiteral("cover-obstruction"));
    row->addWidget(text, 1);
    column->addLayout(row);
  }

  const double shown = c->shownPosition();
  const int rounded = int(std::lround(shown));
  auto* number = coverLabel(t.text(tx::devicesConfigPercent, rounded), [](const HalvixColors& k) { return k.text; }, 44, 800);
  number->setObjectName(QStringLiteral("cover-position"));
  m_number = number;
  column->addWidget(number);
  const std::optional<int> target = c->target();
  auto* caption = coverLabel(!target || *target == rounded ? t.text(tx::devicesCoverPosition) : t.text(tx::devicesCoverPositionTarget, *target),
                             [](const HalvixColors& k) { return k.textMuted; }, 13);
  caption->setObjectName(QStringLiteral("cover-position-caption"));
  m_caption = caption;
  column->addWidget(caption);

  // Closed at the start, open at the end: the row mirrors with the slider.
  auto* sliderHolder = new QWidget;
  auto* sliderRow = new QHBoxLayout(sliderHolder);
  sliderRow->setContentsMargins(0, 0, 0, 0);
  sliderRow->addWidget(coverLabel(t.text(tx::devicesCoverClosed), [](const HalvixColors& k) { return k.textMuted; }, 12));
  // The position is clamped to the slider's range, while the labels show it as the controller
  // gives it. Each move goes to drag as a plain call; only the end of the gesture starts the
  // release task.
  auto* slider = new HalvixSlider(std::clamp(shown, 0.0, 100.0), 100, [this](qreal v) { m_controller->drag(v); });
  slider->setObjectName(QStringLiteral("cover-slider"));
  slider->setAccessibleName(t.text(tx::devicesCoverPosition));
  slider->setOnChangeEnd([this](qreal v) { fireAndForget(m_controller->release(v), QStringLiteral("cover.position")); });
  slider->setEnabled(!busy);
  sliderRow->addWidget(slider, 1);
  auto* sliderValue = coverLabel(t.text(tx::devicesConfigPercent, rounded), [](const HalvixColors& k) { return k.text; }, 12, 600);
  sliderValue->setObjectName(QStringLiteral("cover-slider-value"));
  m_sliderValue = sliderValue;
  sliderRow->addWidget(sliderValue);
  sliderRow->addWidget(coverLabel(t.text(tx::devicesCoverOpenEnd), [](const HalvixColors& k) { return k.textMuted; }, 12));
  column->addWidget(sliderHolder);

  auto* buttons = new QHBoxLayout;
  struct Command {
    const char* name;
    QString label;
    CoverCommand command;
    HalvixControlGlyph glyph;
    HalvixButtonVariant variant;
  };
  const Command commands[] = {
      {"cover-open", t.text(tx::devicesCoverOpen), CoverCommand::open, HalvixControlGlyph::doubleUp, HalvixButtonVariant::secondary},
      {"cover-stop", t.text(tx::devicesCoverStop), CoverCommand::stop, HalvixControlGlyph::stop, HalvixButtonVariant::danger},
      {"cover-close", t.text(tx::devicesCoverClose), CoverCommand::close, HalvixControlGlyph::doubleDown, HalvixButtonVariant::secondary},
  };
  for (const Command& cmd : commands) {
    // The handler outlives the local commands array, so it needs its own copy of the command and
    // must not capture cmd, which refers into that array.
    const CoverCommand command = cmd.command;
    // While the controller is busy, all three buttons get an empty handler, so a press starts no
    // second command. The render that follows the end of the work puts the handlers back.
    auto* b = new HalvixButton(cmd.label, busy ? std::function<void()>() : [this, command] {
      fireAndForget(m_controller->run(command), QStringLiteral("cover.command"));
    }, cmd.variant, HalvixButtonSize::md);
    b->setObjectName(QString::fromLatin1(cmd.name));
    b->setFullWidth(true);
    // White is used on the danger button and the theme's text colour on the others. The pixmap is
    // painted once in that colour, which is why a theme change has to render again.
    const QColor content = cmd.variant == HalvixButtonVariant::danger ? QColor(Qt::white) : colors.text;
    b->setIcon(QIcon(HalvixControlGlyphs::pixmap(cmd.glyph, 18, content, devicePixelRatioF())));
    buttons->addWidget(b, 1);
  }
  column->addLayout(buttons);
  if (busy) {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("cover-busy"));
    bar->setFixedHeight(2);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, colors.primary);
    bar->setPalette(pal);
    column->addWidget(bar);
  }
  // Kind and device id are read at the click, so the log page opens for the device selected then.
  // Without a navigator the click does nothing.
  auto* history = new HalvixButton(t.text(tx::devicesCoverHistory), [this] {
    if (Navigator* nav = Navigator::of(this))
      nav->pushNamed(QStringLiteral("/dashboard/cover-logs"),
                     {{"cover", CoverKindX::name(m_controller->kind())}, {"deviceId", m_controller->selectedId()}});
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  history->setObjectName(QStringLiteral("cover-history"));
  history->setIcon(QIcon(HalvixControlGlyphs::pixmap(HalvixControlGlyph::history, 16, colors.primary, devicePixelRatioF())));
  column->addWidget(history, 0, Qt::AlignLeft);

  auto* surface = new HvSurface(card);
  surface->setObjectName(QStringLiteral("cover-card"));
  return surface;
}
