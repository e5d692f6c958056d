#include "shell/dashboard/dashboard_app_bar_actions.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/i18n/app_localization_scope.h"
#include "core/identity/identity_context.h"
#include "core/runtime/async.h"
#include "features/calls/presentation/widgets/call_pulse.h"
#include "features/calls/services/call_manager.h"
#include "features/calls/services/call_push_bridge.h"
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
void appBarPush(QWidget* from, const QString& route) {
  if (Navigator* nav = Navigator::of(from)) {
    nav->pushNamed(route);
  } else if (AppNavigator* key = AppNavigator::key()) {
    key->pushNamed(route);
  }
}

QString appBarFirstUpper(const std::optional<QString>& text) {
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
  m_badge->pinTo(m_button);
  connect(m_button, &QToolButton::clicked, this, [this] { appBarPush(this, QStringLiteral("/notification")); });
  connect(&NotificationInboxEvents::instance(), &ChangeNotifier::changed, this,
          [this] { fireAndForget(refresh(), QStringLiteral("app_bar.bell")); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  fireAndForget(refresh(), QStringLiteral("app_bar.bell"));
}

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
    if (session.userId.value_or(QString()).trimmed().isEmpty()) co_return;
    std::optional<QString> space;
    const auto active = IdentityContext::instance().active();
    if (active && active->kind == IdentityScopeKind::org) space = active->id;
    const int count = co_await NotificationUnread::current().unreadCount(space);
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
    const QString id = AccountStore::activeChanged().value().trimmed();
    if (!id.isEmpty() && id != m_loadedUserId) fireAndForget(load(), QStringLiteral("app_bar.avatar"));
  });
  HalvixContext::onThemeChanged(this, [this] { update(); });
  fireAndForget(load(), QStringLiteral("app_bar.avatar"));
}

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
    m_loadedUserId = uid;
    const UserProfile profile = co_await UserService::getById(uid);
    if (!self) co_return;
    m_initials = initialsFor(profile);
    const QString url = profile.pictureUrl.value_or(QString()).trimmed();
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
  QPointer<AccountAvatarAction> self(this);
  const QImage image = co_await NetworkImage::load(url);
  if (!self || m_pictureUrl != url) co_return;
  m_picture = image;
  update();
}

void AccountAvatarAction::paintEvent(QPaintEvent*) {
  const HalvixColors c = hv(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(5, 5, 30, 30);
  p.setPen(Qt::NoPen);
  if (!m_picture.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath round;
    round.addEllipse(circle);
    p.setClipPath(round);
    const QSizeF scaled = QSizeF(m_picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), m_picture);
    return;
  }
  p.setBrush(HalvixPaint::withAlpha(c.primary, 0.15));
  p.drawEllipse(circle);
  if (m_initials.isEmpty()) {
    p.drawPixmap(circle.adjusted(6, 6, -6, -6).toRect(), NavGlyphs::pixmap(QStringLiteral("person"), 18, c.primary, devicePixelRatioF()));
    return;
  }
  p.setPen(c.primary);
  p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 700, 12));
  p.drawText(circle, Qt::AlignCenter, m_initials);
}

void AccountAvatarAction::mouseReleaseEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint())) appBarPush(this, QStringLiteral("/dashboard/account"));
}

CallStatusAction::CallStatusAction(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("app-bar-call-status"));
  // Its size, centred in the bar: it fills its square in the bar's colour,
  // which stretched to the bar's height would cover the bar's lower edge.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setToolTip(AppLocalizations::of(this).text(tx::coreReturnToCall));
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this,
          [this] { setToolTip(AppLocalizations::of(this).text(tx::coreReturnToCall)); });
  m_pulse = new CallPulse(pulsePeriod, this);
  m_pulse->addViewer(this);
  connect(m_pulse, &CallPulse::changed, this, [this] {
    const int step = qRound(m_pulse->value() * pulseSteps);
    if (step == m_step) return;
    m_step = step;
    update();
  });
  m_visible = !m_visible;  // recompute() applies the first state whichever it is
  AccountSession::forEachSession(this, [this](AccountSession&) {
    connect(&CallManager::instance().changes(), &ChangeNotifier::changed, this, [this] { recompute(); });
    recompute();
  });
}

bool CallStatusAction::showsVideo() const {
  const auto& manager = CallManager::instance();
  if (manager.pendingOffer() && manager.pendingOffer()->video) return true;
  return manager.phase() != CallPhase::idle && manager.isVideoCall();
}

void CallStatusAction::recompute() {
  const auto& manager = CallManager::instance();
  const bool visible = manager.phase() != CallPhase::idle || manager.pendingOffer().has_value();
  // From 0 each time it shows; back to 0 when it hides. A page made while a
  // call runs pulses from the start too.
  m_pulse->setRunning(visible);
  if (visible == m_visible) {
    update();
    return;
  }
  m_visible = visible;
  setVisible(visible);
  updateGeometry();
  update();
}

bool CallStatusAction::pulses() const { return m_pulse->isTicking(); }

QSize CallStatusAction::sizeHint() const { return m_visible ? QSize(40, 40) : QSize(0, 0); }

void CallStatusAction::paintEvent(QPaintEvent*) {
  if (!m_visible) return;
  const QColor light = HalvixPaint::withAlpha(QColor(0x69, 0xF0, 0xAE), 0.7);
  const QColor strong(0x00, 0xE6, 0x76);
  QColor color;
  const qreal pulse = this->pulse();
  color.setRgbF(light.redF() + (strong.redF() - light.redF()) * pulse,
                light.greenF() + (strong.greenF() - light.greenF()) * pulse,
                light.blueF() + (strong.blueF() - light.blueF()) * pulse,
                light.alphaF() + (strong.alphaF() - light.alphaF()) * pulse);
  QPainter p(this);
  // The bar's own colour under the icon (the frame paints the bar in it): a
  // pulse step then repaints this square alone, not the bar and its title.
  const QColor bar = hv(this).surface;
  setAttribute(Qt::WA_OpaquePaintEvent, bar.alpha() == 255);
  if (bar.alpha() == 255) p.fillRect(rect(), bar);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal scale = 1 + 0.12 * pulse;
  const int size = qRound(22 * scale);
  const QPixmap icon = NavGlyphs::pixmap(showsVideo() ? QStringLiteral("video") : QStringLiteral("phone"), size, color,
                                         devicePixelRatioF());
  p.drawPixmap((width() - size) / 2, (height() - size) / 2, icon);
}

void CallStatusAction::mouseReleaseEvent(QMouseEvent* event) {
  if (m_visible && rect().contains(event->position().toPoint())) CallPushBridge::expandCall();
}
