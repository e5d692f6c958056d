/*
 * Explains a permission in a bottom sheet and, if the user agrees, makes the system's own request.
 * `showIfNeeded` runs the steps in order: the quiet period, the current permission, the sheet,
 * then either `suppress` or the request. The widget itself only reports a yes or no through its
 * callback; closing the sheet and storing a refusal happen outside it. The two kinds share this
 * path but have separate texts and preference keys, so declining one doesn't silence the other.
 */
#include "features/presence/presentation/widgets/preprompt_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/observability/app_errors.h"
#include "core/runtime/clock.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "l10n/keys/comm.h"
#include "platform/permission_service.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

// `answer` is called without a check, so it must not be empty. Both buttons hold their own copy of
// it.
PrepromptSheet::PrepromptSheet(Kind kind, std::function<void(bool)> answer, QWidget* parent) : QWidget(parent) {
  const bool push = kind == Kind::push;
  setObjectName(push ? QStringLiteral("push-preprompt") : QStringLiteral("location-preprompt"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(12);
  auto* icon = new QLabel(this);
  icon->setPixmap(NavGlyphs::pixmap(push ? QStringLiteral("bell") : QStringLiteral("location"), 48, c.primary,
                                    devicePixelRatioF()));
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto* question = new HalvixTextLabel(push ? t.text(tx::commPresenceAllowNotificationsQ) : t.text(tx::commPresenceAllowLocationAccessQ), this);
  question->setAlignment(Qt::AlignCenter);
  HalvixPaint::styleLabel(question, HalvixPaint::font(QStringLiteral("Inter"), 700, 18), c.text);
  column->addWidget(question);
  auto* body = new HalvixTextLabel(push ? t.text(tx::commPresencePushPrepromptBody) : t.text(tx::commPresenceLocationPrepromptBody), this);
  body->setWordWrap(true);
  body->setAlignment(Qt::AlignCenter);
  HalvixPaint::styleLabel(body, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), c.textMuted);
  column->addWidget(body);
  auto* allow = new HalvixButton(push ? t.text(tx::commPresenceAllowNotifications) : t.text(tx::commPresenceAllowLocation),
                                 [answer] { answer(true); }, HalvixButtonVariant::primary, HalvixButtonSize::md, this);
  allow->setObjectName(QStringLiteral("preprompt-allow"));
  allow->setFullWidth(true);
  column->addWidget(allow);
  auto* later = new HalvixButton(t.text(tx::commConnNotNow), [answer] { answer(false); }, HalvixButtonVariant::ghost,
                                 HalvixButtonSize::md, this);
  later->setObjectName(QStringLiteral("preprompt-not-now"));
  later->setFullWidth(true);
  column->addWidget(later);
}

// These names are where earlier refusals are stored; with a changed key they would no longer be
// found and the sheet could show again early.
const char* PrepromptSheet::preferenceKey(Kind kind) {
  return kind == Kind::push ? "push_preprompt_not_now_ts" : "location_preprompt_not_now_ts";
}

bool PrepromptSheet::isSuppressed(Kind kind) {
  try {
    const std::optional<qint64> declined = Preferences::instance().getInt(QString::fromLatin1(preferenceKey(kind)));
    if (!declined) return false;
    // The division drops the part of an hour: 47 hours 59 minutes are 172740000 ms and give 47,
    // still quiet, while a full 48 hours give 48 and end it.
    const qint64 hours = (Clock::instance().nowUtc().toMSecsSinceEpoch() - *declined) / 3600000;
    return hours < quietHours;
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("presence.preprompt_read"));
    // A failed read counts as no refusal, so the sheet may be shown.
    return false;
  }
}

// Overwrites the earlier time, so each refusal starts the quiet period anew.
void PrepromptSheet::suppress(Kind kind) {
  // A write the store refuses leaves the sheet free to show next time.
  (void)Preferences::instance().setInt(QString::fromLatin1(preferenceKey(kind)),
                                       Clock::instance().nowUtc().toMSecsSinceEpoch());
}

// False covers several outcomes: still quiet, already granted, `context` gone, or declined. Only
// the last one stores a new time.
QCoro::Task<bool> PrepromptSheet::showIfNeeded(Kind kind, QWidget* context) {
  QPointer<QWidget> from(context);
  if (isSuppressed(kind)) co_return false;
  PermissionService& permissions = PermissionService::instance();
  try {
    if (kind == Kind::push) {
      const SystemNotificationPermission now = co_await permissions.notificationPermission();
      if (now == SystemNotificationPermission::granted) co_return false;
    } else {
      const SystemLocationPermission now = co_await permissions.locationPermission();
      // Only `always` ends it here; `whileInUse` goes on to the sheet, since the section offers
      // that state a way up to `always`.
      if (now == SystemLocationPermission::always) co_return false;
    }
  } catch (...) {
    // An unknown permission is not a granted one: the sheet explains and asks.
    AppErrors::reportCaught(QStringLiteral("presence.preprompt_check"));
  }
  // `context` may have been destroyed during the permission query, and both the texts and the
  // sheet need it. After the sheet closes `from` is no longer used, so it isn't checked again.
  if (!from) co_return false;
  const AppLocalizations& t = AppLocalizations::of(from);
  const QString title = kind == Kind::push ? t.text(tx::commPresenceNotificationsTitle) : t.text(tx::commPresenceLocationAccessTitle);
  HalvixBottomSheet::ContentBuilder build = [kind](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    // The buttons' bool travels through `close` as a `QVariant` and comes back as the result of
    // `show` below.
    return new PrepromptSheet(kind, [close](bool yes) { close(QVariant(yes)); });
  };
  const std::optional<QVariant> answer = co_await HalvixBottomSheet::show<QVariant>(from, build, title);
  // No answer, from a sheet closed some other way, is treated like "Not now".
  if (!answer || !answer->toBool()) {
    suppress(kind);
    co_return false;
  }
  try {
    if (kind == Kind::push)
      (void)co_await permissions.requestNotificationPermission();
    else
      (void)co_await permissions.requestLocationPermission();
  } catch (...) {
    // The answer is read again by the refresh that follows.
    AppErrors::reportCaught(QStringLiteral("presence.preprompt_request"));
  }
  // Also true when the request threw or the user refused the system's prompt; the caller must read
  // the permission to learn the result.
  co_return true;
}
