/*
 * Reads the two presence statuses asynchronously and draws them as settings rows, rebuilding the
 * whole view from `m_location` and `m_push` each time. `refresh()` is the one place that stores
 * new statuses; it then schedules `render()` through the queued rebuild. The row buttons start
 * coroutines that show a preprompt sheet or open the system's settings. An accepted sheet
 * refreshes directly, while a visit to the settings is picked up when the application becomes
 * active again. Each coroutine holds a `QPointer` to the section, because the widget can be
 * destroyed while it waits.
 */
#include "features/presence/presentation/widgets/background_presence_section.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/services/notifications/push_permission_outcome.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/presence/presentation/widgets/degraded_location_banner.h"
#include "features/presence/presentation/widgets/preprompt_sheet.h"
#include "l10n/keys/comm.h"
#include "platform/permission_service.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace {

// The row's pill: the success colour while on, the danger colour otherwise.
class PresencePill final : public QWidget {
public:
  PresencePill(bool on, QString text, QWidget* parent = nullptr) : QWidget(parent), m_on(on), m_text(std::move(text)) {
    setObjectName(QStringLiteral("presence-pill"));
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // Measures with the class's own `font()`, which hides `QWidget::font()` and matches the font set
  // in `paintEvent`; if the two differed, the text could be cut off. The extra 20 and 8 pixels
  // leave 10 at each side and 4 above and below.
  QSize sizeHint() const override {
    const QFontMetrics m(font());
    return {m.horizontalAdvance(m_text) + 20, m.height() + 8};
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    const QColor colour = m_on ? c.success : c.alert;
    QColor fill = colour;
    // The fill is the text's colour at 14 percent opacity, so one choice of colour serves both.
    fill.setAlphaF(0.14);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setPen(colour);
    p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 700, 12));
    p.drawText(rect(), Qt::AlignCenter, m_text);
  }
  QFont font() const { return HalvixPaint::font(QStringLiteral("Inter"), 700, 12); }

private:
  bool m_on;
  QString m_text;
};

// What one row shows. `action` decides its trailing widget: with a text there is a button that
// calls `run`, without one there is a pill that reads `on`. A look with an action therefore needs
// `run` set as well.
struct PresenceRowLook {
  QString status;
  bool on = false;
  std::optional<QString> action;
  std::function<void()> run;
};

}  // namespace

BackgroundPresenceSection::BackgroundPresenceSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("background-presence"));
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_rebuild = new QueuedRebuild(this, [this] { render(); });
  // The cast gives null under a plain `QCoreApplication`, which has no such signal; the section
  // then works without the refresh on resume.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      // The user may have changed a permission in the system's settings meanwhile, and this is how
      // the rows learn of it.
      if (state == Qt::ApplicationActive) fireAndForget(refresh(), QStringLiteral("presence.resume"));
    });
  // Draws at once with both statuses still `unknown`, so the rows show "—" until the first refresh
  // has its answers.
  render();
  fireAndForget(refresh(), QStringLiteral("presence.refresh"));
}

// Each call takes the next generation number and gives up after a wait if a newer call has
// started. With the first read at 1 and a resume raising the counter to 2, the first finds 1 != 2
// and ends without storing or emitting, however late its answer comes.
QCoro::Task<> BackgroundPresenceSection::refresh() {
  QPointer<BackgroundPresenceSection> self(this);
  const quint64 generation = ++m_generation;
  const PresenceLocationStatus location = co_await PresenceStatus::resolveLocation();
  // `self` must be tested first: `m_generation` is a member and can't be read once the section is
  // gone.
  if (!self || generation != m_generation) co_return;
  const PresencePushStatus push = co_await PresenceStatus::resolvePush();
  if (!self || generation != m_generation) co_return;
  // Both values are stored together after the last wait, so a rebuild never mixes the location of
  // one read with the push status of another.
  m_location = location;
  m_push = push;
  m_rebuild->schedule();
  // Emitted after the values are stored, so a listener that calls `locationStatus()` or
  // `pushStatus()` gets the new ones. A call that was overtaken doesn't emit.
  Q_EMIT refreshed();
}

void BackgroundPresenceSection::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // `deleteLater()` keeps the old view alive until control returns to the event loop. Hiding it
  // now takes it out of the layout's space, so the old and new rows don't appear together.
  if (m_view) {
    m_view->hide();
    m_view->deleteLater();
  }
  auto* view = new QWidget(this);
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  QPointer<BackgroundPresenceSection> self(this);
  // Wraps a member coroutine in a plain callback for a button. The callback does nothing once the
  // section is gone. `site` is kept as a bare pointer, so it must be a string literal or something
  // else that outlives the button.
  const auto later = [self](QCoro::Task<> (BackgroundPresenceSection::*step)(), const char* site) {
    return [self, step, site] {
      if (self) fireAndForget(((*self).*step)(), QString::fromLatin1(site));
    };
  };
  // The banner's button goes to the system's settings, while the location row in the same state
  // offers the preprompt sheet.
  if (m_location == PresenceLocationStatus::whileInUse)
    column->addWidget(new DegradedLocationBanner(later(&BackgroundPresenceSection::openAppSettings, "presence.fix"), view));

  PresenceRowLook location;
  switch (m_location) {
    // No action is set, so the row pairs the dash with the off pill; `on` keeps its default.
    case PresenceLocationStatus::unknown: location.status = QStringLiteral("—"); break;
    case PresenceLocationStatus::always:
      location.status = t.text(tx::commPresenceLocAlwaysOn);
      location.on = true;
      break;
    case PresenceLocationStatus::whileInUse:
      location.status = t.text(tx::commPresenceLocWhileInUse);
      location.action = t.text(tx::commPresenceEnableAlways);
      location.run = later(&BackgroundPresenceSection::requestLocation, "presence.location");
      break;
    case PresenceLocationStatus::denied:
      location.status = t.text(tx::commPresenceNotGranted);
      location.action = t.text(tx::commPresenceAllowLocation);
      location.run = later(&BackgroundPresenceSection::requestLocation, "presence.location");
      break;
    // Both states are left through the system's settings, so they share the button and differ only
    // in the status text.
    case PresenceLocationStatus::deniedForever:
    case PresenceLocationStatus::disabled:
      location.status = m_location == PresenceLocationStatus::disabled ? t.text(tx::commPresenceLocationOff)
                                                                      : t.text(tx::commPresencePermanentlyDenied);
      location.action = t.text(tx::commPresenceOpenSettings);
      location.run = later(&BackgroundPresenceSection::openAppSettings, "presence.settings");
      break;
  }
  PresenceRowLook push;
  // Where push does not exist no permission can turn it on: the row says
  // what the privacy page says.
  if (pushPermissionOutcome().value() == PushPermissionOutcome::unsupported) {
    // `m_push` is ignored here. With no action and `on` still false, the row ends in the off pill.
    push.status = t.text(tx::commPrivacyPushOff);
  } else {
    switch (m_push) {
      case PresencePushStatus::unknown: push.status = QStringLiteral("—"); break;
      case PresencePushStatus::granted:
        push.status = t.text(tx::commPresencePushAllowed);
        push.on = true;
        break;
      case PresencePushStatus::denied:
        push.status = t.text(tx::commPresenceNotGranted);
        push.action = t.text(tx::commPresenceAllowNotifications);
        push.run = later(&BackgroundPresenceSection::requestPush, "presence.push");
        break;
      case PresencePushStatus::deniedForever:
        push.status = t.text(tx::commPresencePermanentlyDenied);
        push.action = t.text(tx::commPresenceOpenSettings);
        push.run = later(&BackgroundPresenceSection::openAppSettings, "presence.settings");
        break;
    }
  }

  auto* section = new HalvixSettingsSection(t.text(tx::commPresenceSectionTitle), view);
  // Builds one row from its look; `name` also forms the object names, such as "presence-push" and
  // "presence-push-action". For location, `whileInUse` carries an action and gets a button, while
  // `always` has none and gets the on pill.
  const auto addRow = [&](const char* name, const QString& title, const char* glyph, const PresenceRowLook& look) {
    auto* row = new HalvixSettingsRow(title, NavGlyphs::icon(QString::fromLatin1(glyph), 20, c.primary), section->rowParent());
    row->setObjectName(QStringLiteral("presence-") + QString::fromLatin1(name));
    row->setSubtitle(look.status);
    if (look.action) {
      auto* button = new HalvixButton(*look.action, look.run, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
      button->setObjectName(QStringLiteral("presence-") + QString::fromLatin1(name) + QStringLiteral("-action"));
      row->setTrailing(button);
    } else {
      row->setTrailing(new PresencePill(look.on, look.on ? t.text(tx::commPresenceStatusOn) : t.text(tx::commPresenceStatusOff)));
    }
    section->addRow(row);
  };
  addRow("location", t.text(tx::commPresenceLocationLabel), "location", location);
  addRow("push", t.text(tx::commPresencePushLabel), "bell", push);
  column->addWidget(section);
  // Remembered so that the next `render()` can hide and delete it.
  m_view = view;
  m_column->addWidget(view);
}

// The sheet's answer is true once the system has been asked, whatever the user then chose, so the
// status is read again instead of assumed. `self` is checked before `refresh()`, which is a call
// on this object.
QCoro::Task<> BackgroundPresenceSection::requestPush() {
  QPointer<BackgroundPresenceSection> self(this);
  const bool asked = co_await PushPrepromptSheet::showIfNeeded(this);
  if (self && asked) co_await refresh();
}

QCoro::Task<> BackgroundPresenceSection::requestLocation() {
  QPointer<BackgroundPresenceSection> self(this);
  const bool asked = co_await LocationPrepromptSheet::showIfNeeded(this);
  if (self && asked) co_await refresh();
}

// A service that returns false and one that throws lead to the same message. Nothing is refreshed
// here: the change, if there is one, is made outside the application and read on return.
QCoro::Task<> BackgroundPresenceSection::openAppSettings() {
  QPointer<BackgroundPresenceSection> self(this);
  bool opened = false;
  try {
    opened = co_await PermissionService::instance().openAppSettings();
  } catch (...) {
    // Not opened: the toast below says where to go instead.
    opened = false;
  }
  // No settings page of its own to open: the message says where it is allowed on this computer.
  if (self && !opened) HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::commPresenceOpenSystemSettingsToast));
}
