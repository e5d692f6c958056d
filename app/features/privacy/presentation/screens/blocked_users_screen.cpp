/*
 * Shows the blocked people with a button to unblock each. The screen holds no list of its own: the
 * controller's changed signal schedules a rebuild, and render() replaces the whole view with a
 * spinner, a message or the rows, depending on what the controller holds. Clicks and the refresh
 * gesture start controller coroutines, whose results come back through the same signal. The
 * outcome of an unblock arrives separately and is told in a snackbar.
 */
#include "features/privacy/presentation/screens/blocked_users_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/services/network_image.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/elided_label.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/privacy/presentation/controller/blocked_users_controller.h"
#include "l10n/keys/comm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A tinted circle of radius 20 with the person's picture, else their letter.
class BlockedUserAvatar final : public QWidget {
public:
  // The letter is worked out at once and painted until a picture arrives, so the row never waits
  // for the network.
  BlockedUserAvatar(const BlockedUser& user, QWidget* parent = nullptr)
      : QWidget(parent), m_initial(BlockedUsersController::initialOf(user)) {
    setObjectName(QStringLiteral("blocked-avatar-") + user.userId);
    setFixedSize(40, 40);
    if (!user.pictureUrl.isEmpty()) {
      QPointer<BlockedUserAvatar> self(this);
      // Pointer and address are parameters, not captures: a coroutine keeps its parameters in its
      // own frame, while the captures would go with this temporary lambda at the end of the
      // statement, before the load has finished.
      fireAndForget([](QPointer<BlockedUserAvatar> avatar, QString url) -> QCoro::Task<> {
        const QImage picture = co_await NetworkImage::load(url);
        // The row may have been rebuilt during the load, which deletes this avatar; a picture that
        // couldn't be loaded leaves the letter.
        if (avatar && !picture.isNull()) {
          avatar->m_picture = picture;
          avatar->update();
        }
      }(self, user.pictureUrl), QStringLiteral("privacy.blocked_avatar"));
    }
  }
  QString initial() const { return m_initial; }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = c.primary;
    tint.setAlphaF(0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(rect());
    if (!m_picture.isNull()) {
      QPainterPath clip;
      clip.addEllipse(QRectF(rect()));
      // Cuts the square picture area down to the circle.
      p.setClipPath(clip);
      // Scales to device pixels, so the picture stays sharp on a high-density screen: at a ratio
      // of 2 the 40 px circle is filled from at least 80 px.
      p.drawImage(rect(), m_picture.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
      return;
    }
    p.setPen(c.primary);
    p.setFont(HalvixPaint::font(QStringLiteral("Inter"), 700, 16));
    p.drawText(rect(), Qt::AlignCenter, m_initial);
  }

private:
  QString m_initial;
  QImage m_picture;
};

}  // namespace

BlockedUsersScreen::BlockedUsersScreen(QWidget* parent) : QWidget(parent), m_controller(new BlockedUsersController(this)) {
  setObjectName(QStringLiteral("blocked-users"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The body stays for the life of the screen; render() only swaps the one view in its layout, so
  // the scaffold around it is never rebuilt.
  auto* body = new QWidget;
  m_bodyLayout = new QVBoxLayout(body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  DashboardScaffoldOptions options;
  options.titleText = tx::commPrivacyBlockedTitle;
  options.body = body;
  options.showBack = true;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  // The scaffold keeps the callback, so it holds a guarded pointer instead of relying on the
  // controller outliving it.
  QPointer<BlockedUsersController> controller(m_controller);
  options.onRefresh = [controller] {
    if (controller) fireAndForget(controller->load(), QStringLiteral("privacy.blocked_refresh"));
  };
  layout->addWidget(new DashboardScaffold(std::move(options)));
  // Rebuilds go through a queue because changed can fire in the middle of a click on a row's
  // button, a widget that render() is about to replace.
  m_rebuild = new QueuedRebuild(this, [this] { render(); });
  connect(m_controller, &BlockedUsersController::changed, this, [this] { m_rebuild->schedule(); });
  // Only the success text names the person. The signal comes after changed, so the rebuild is
  // already scheduled by then.
  connect(m_controller, &BlockedUsersController::unblocked, this, [this](const QString& label, bool ok) {
    const AppLocalizations& t = AppLocalizations::of(this);
    HalvixSnackbar::show(this, ok ? t.text(tx::commPrivacyUnblockedName, label) : t.text(tx::commPrivacyUnblockError),
                         ok ? HalvixTone::success : HalvixTone::alert);
  });
  // The list is still none here, so this draws the spinner before the first load starts.
  render();
  fireAndForget(m_controller->load(), QStringLiteral("privacy.blocked_load"));
}

// Has to run before the route is opened; each opening then builds a new screen, which loads the
// list afresh.
void BlockedUsersScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new BlockedUsersScreen; });
}

void BlockedUsersScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Hidden at once so that old and new view are never seen together, but deleted later, since one
  // of its widgets may still be handling an event.
  if (m_view) {
    m_view->hide();
    m_view->deleteLater();
  }
  const std::optional<QList<BlockedUser>>& users = m_controller->users();
  if (!users) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("blocked-users-loading"));
    auto* box = new QVBoxLayout(holder);
    box->addStretch(1);
    box->addWidget(new HalvixSpinner(28, holder), 0, Qt::AlignHCenter);
    box->addStretch(1);
    m_view = holder;
    m_bodyLayout->addWidget(holder);
    // No scroll area here: the spinner is centred by the stretches above and below it.
    return;
  }
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  // A failed load also ends here, as the controller then holds an empty list; loadFailed() picks
  // the text.
  if (users->isEmpty()) {
    content->setObjectName(QStringLiteral("blocked-users-empty"));
    column->addStretch(1);
    auto* icon = new QLabel(content);
    icon->setPixmap(HalvixGlyphs::svg(QStringLiteral("assets/icons/block.svg"), 56, c.textMuted, devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* text = new HalvixTextLabel(m_controller->loadFailed() ? t.text(tx::commPrivacyBlockedLoadError) : t.text(tx::commPrivacyBlockedEmpty),
                                     content);
    text->setObjectName(QStringLiteral("blocked-users-empty-text"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    HalvixPaint::styleLabel(text, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), c.textMuted);
    column->addWidget(text);
    // Twice the stretch of the top, so the message sits a third of the way down the free space.
    column->addStretch(2);
  } else {
    content->setObjectName(QStringLiteral("blocked-users-list"));
    auto* intro = new HalvixTextLabel(t.text(tx::commPrivacyBlockedIntro), content);
    intro->setWordWrap(true);
    HalvixPaint::styleLabel(intro, HalvixPaint::font(QStringLiteral("Inter"), 400, 12), c.textMuted);
    intro->setContentsMargins(0, 0, 0, 12);
    column->addWidget(intro);
    // Guarded for the buttons' callbacks below.
    QPointer<BlockedUsersController> controller(m_controller);
    for (const BlockedUser& user : *users) {
      auto* divider = new QWidget(content);
      divider->setFixedHeight(1);
      // 56 is the avatar's 40 plus the row's spacing of 16, the left edge of the texts.
      divider->setStyleSheet(QStringLiteral("background: %1; margin-left: 56px;").arg(c.border.name(QColor::HexArgb)));
      column->addWidget(divider);
      auto* row = new QWidget(content);
      row->setObjectName(QStringLiteral("blocked-row-") + user.userId);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 10, 0, 10);
      line->setSpacing(16);
      line->addWidget(new BlockedUserAvatar(user, row));
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      const QString label = BlockedUsersController::shownName(user, t);
      auto* title = new ElidedLabel(label, row);
      title->setObjectName(QStringLiteral("blocked-label"));
      HalvixPaint::styleLabel(title, HalvixPaint::font(QStringLiteral("Inter"), 600, 15), c.text);
      texts->addWidget(title);
      // The label may itself be the address, and then a second line would only repeat it.
      if (!user.email.isEmpty() && user.email != label) {
        auto* email = new ElidedLabel(user.email, row);
        email->setObjectName(QStringLiteral("blocked-email"));
        HalvixPaint::styleLabel(email, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), c.textMuted);
        texts->addWidget(email);
      }
      line->addLayout(texts, 1);
      // While an unblock runs, the ring takes the button's place for this person only; the other
      // rows can still be used.
      if (m_controller->isBusy(user.userId)) {
        auto* ring = new HalvixSpinner(20, row);
        ring->setObjectName(QStringLiteral("blocked-busy"));
        ring->setFixedSize(20, 20);
        line->addWidget(ring);
      } else {
        // Takes a copy of the user, because a reload or a finished unblock replaces the list that
        // the loop's reference points into.
        auto* unblock = new HalvixButton(t.text(tx::commPrivacyUnblock), [controller, user] {
          if (controller) fireAndForget(controller->unblock(user), QStringLiteral("privacy.unblock"));
        }, HalvixButtonVariant::secondary, HalvixButtonSize::sm, row);
        unblock->setObjectName(QStringLiteral("blocked-unblock"));
        line->addWidget(unblock);
      }
      column->addWidget(row);
    }
    // Keeps a short list at the top instead of spreading its rows over the height.
    column->addStretch(1);
  }
  QScrollArea* scroll = clearScrollArea(content);
  // The scroll area, not its content, is remembered, so the next render() removes both together.
  m_view = scroll;
  m_bodyLayout->addWidget(scroll);
}
