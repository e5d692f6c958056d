/*
 * Two widgets for the app bar that fetch their own data in coroutines, started by the constructor
 * and again by events: inbox changes for the bell, a change of the active account for the avatar.
 * A page can be destroyed while a fetch is waiting, so each coroutine holds a guarded pointer to
 * its widget and tests it before it touches members after a wait. Results go into members first,
 * and a render or repaint then shows them.
 */
#include "shell/dashboard/dashboard_app_bar_actions.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/i18n/app_localization_scope.h"
#include "core/identity/identity_context.h"
#include "core/runtime/async.h"
#include "core/services/notifications/notification_inbox_events.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/services/auth/account_store.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/shared/services/network_image.h"
#include "core/shared/services/user_service.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/shared/services/notification_unread.h"
#include "shell/dashboard/count_badge.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/core.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {
// Prefers the navigator found from the widget and falls back to the app-wide one. With neither,
// the tap does nothing.
void appBarPush(QWidget* from, const QString& route) {
  if (Navigator* nav = Navigator::of(from)) {
    nav->pushNamed(route);
  } else if (AppNavigator* key = AppNavigator::key()) {
    key->pushNamed(route);
  }
}

QString appBarFirstUpper(const std::optional<QString>& text) {
  // Trimmed first, so " anna" gives "A", and a missing or blank text gives an empty string.
  const QString t = text.value_or(QString()).trimmed();
  return t.isEmpty() ? QString() : QString(t.at(0).toUpper());
}
}  // namespace

NotificationBellAction::NotificationBellAction(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("app-bar-notifications-action"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  m_button = new QToolButton(this);
  m_button->setObjectName(QStringLiteral("app-bar-notifications"));
  m_button->setAutoRaise(true);
  m_button->setIconSize(QSize(22, 22));
  m_button->setFixedSize(40, 40);
  row->addWidget(m_button);
  m_badge = new CountBadge(this);
  // Button and badge share this widget as parent, which the badge's placement relies on.
  m_badge->pinTo(m_button);
  connect(m_button, &QToolButton::clicked, this, [this] { appBarPush(this, QStringLiteral("/notification")); });
  // An event carries no number here: it just starts a new fetch of the whole count.
  connect(&NotificationInboxEvents::instance(), &ChangeNotifier::changed, this,
          [this] { fireAndForget(refresh(), QStringLiteral("app_bar.bell")); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  fireAndForget(refresh(), QStringLiteral("app_bar.bell"));
}

// Sets icon, tooltip and badge together, so one method serves a new count, a new theme and a new
// language. The bell is filled from a count of 1.
void NotificationBellAction::render() {
  const HalvixColors c = hv(this);
  m_button->setIcon(NavGlyphs::icon(m_count < 1 ? QStringLiteral("bell_outlined") : QStringLiteral("bell"), 22, c.text));
  m_button->setToolTip(AppLocalizations::of(this).text(tx::commNotifTitle));
  m_badge->setCount(m_count);
}

QCoro::Task<> NotificationBellAction::refresh() {
  QPointer<NotificationBellAction> self(this);
  try {
    const AuthSession session = co_await AuthStorage::read();
    // With nobody signed in no count is asked for, and the one shown stays.
    if (session.userId.value_or(QString()).trimmed().isEmpty()) co_return;
    std::optional<QString> space;
    const auto active = IdentityContext::instance().active();
    // An active organisation narrows the count to its own space. Any other identity, or none,
    // leaves the space unset.
    if (active && active->kind == IdentityScopeKind::org) space = active->id;
    const int count = co_await NotificationUnread::current().unreadCount(space);
    // The widget may have gone during either wait, and no member is touched before this test.
    if (!self) co_return;
    m_count = count;
    render();
  } catch (...) {
    // The bell keeps its last count.
  }
}

AccountAvatarAction::AccountAvatarAction(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("app-bar-account"));
  setFixedSize(40, 40);
  setCursor(Qt::PointingHandCursor);
  // Named by its tooltip: Account.
  HalvixAccessibility::pressedByClick(this);
  setToolTip(AppLocalizations::of(this).text(tx::coreNavAccount));
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this,
          [this] { setToolTip(AppLocalizations::of(this).text(tx::coreNavAccount)); });
  connect(&AccountStore::activeChanged(), &ChangeNotifier::changed, this, [this] {
    // An empty id or the one already loaded starts nothing, so repeated notices about the same
    // account cost no fetch.
    const QString id = AccountStore::activeChanged().value().trimmed();
    if (!id.isEmpty() && id != m_loadedUserId) fireAndForget(load(), QStringLiteral("app_bar.avatar"));
  });
  HalvixContext::onThemeChanged(this, [this] { update(); });
  fireAndForget(load(), QStringLiteral("app_bar.avatar"));
}

// "Ada" and "Lovelace" give "AL", and a last name alone gives "L". The user name counts only when
// both are blank, and if that is blank too the result is empty and the person glyph is painted.
QString AccountAvatarAction::initialsFor(const UserProfile& profile) {
  const QString names = appBarFirstUpper(profile.firstName) + appBarFirstUpper(profile.lastName);
  return names.isEmpty() ? appBarFirstUpper(profile.userName) : names;
}

QCoro::Task<> AccountAvatarAction::load() {
  QPointer<AccountAvatarAction> self(this);
  try {
    const AuthSession session = co_await AuthStorage::read();
    const QString uid = session.userId.value_or(QString()).trimmed();
    if (uid.isEmpty() || !self) co_return;
    // Recorded before the profile is fetched, so a notice about this same account during the wait
    // doesn't start a second load.
    m_loadedUserId = uid;
    const UserProfile profile = co_await UserService::getById(uid);
    if (!self) co_return;
    m_initials = initialsFor(profile);
    const QString url = profile.pictureUrl.value_or(QString()).trimmed();
    // An unchanged address keeps the loaded picture, which avoids a fall back to the initials on
    // each reload.
    if (url != m_pictureUrl) {
      // Another account's picture, or one on its way for it, never stays.
      m_pictureUrl = url;
      m_picture = QImage();
      if (!url.isEmpty()) fireAndForget(loadPicture(url), QStringLiteral("app_bar.avatar.picture"));
    }
    update();
  } catch (...) {
    // The avatar keeps what it showed.
  }
}

// Through the app's loader: an address off the backend's origin is judged by
// the peer check. One that fails to load leaves the initials.
QCoro::Task<> AccountAvatarAction::loadPicture(QString url) {
  // The address is taken by value, since this coroutine can outlive the caller's string.
  QPointer<AccountAvatarAction> self(this);
  const QImage image = co_await NetworkImage::load(url);
  // If the account's address changed while this picture was loading, the result belongs to the
  // former one and is dropped.
  if (!self || m_pictureUrl != url) co_return;
  m_picture = image;
  update();
}

void AccountAvatarAction::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A 30 pixel circle in the middle of the 40 pixel widget.
  const QRectF circle(5, 5, 30, 30);
  p.setPen(Qt::NoPen);
  if (!m_picture.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath round;
    round.addEllipse(circle);
    p.setClipPath(round);
    // Scaled to cover the circle without distortion: a 200 by 100 picture becomes 60 by 30, and
    // the clip cuts 15 pixels from each side.
    const QSizeF scaled = QSizeF(m_picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), m_picture);
    return;
  }
  p.setBrush(HalvixPaint::withAlpha(c.primary, 0.15));
  p.drawEllipse(circle);
  if (m_initials.isEmpty()) {
    // Six pixels off each side of 30 leave 18, the size the glyph is made for, so it isn't scaled.
    p.drawPixmap(circle.adjusted(6, 6, -6, -6).toRect(), NavGlyphs::pixmap(QStringLiteral("person"), 18, c.primary, devicePixelRatioF()));
    return;
  }
  p.setPen(c.primary);
  p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 700, 12));
  p.drawText(circle, Qt::AlignCenter, m_initials);
}

void AccountAvatarAction::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the avatar before release opens nothing.
  if (rect().contains(event->position().toPoint())) appBarPush(this, QStringLiteral("/dashboard/account"));
}
