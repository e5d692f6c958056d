/*
 * Shows a controller's state as one of three stacked pages (placeholders, strip list, empty state)
 * under a connection banner, and turns clicks and keys into controller calls or navigation. State
 * changes come back through the controller's signals into showState(), which picks the page and
 * rebuilds just the parts that were deleted or are out of date. The list paints through a model
 * and a delegate that share the same controller. Navigation and loading run as detached
 * coroutines, so they hold the screen or navigator through QPointer. buildTab() wraps the screen
 * in the dashboard frame, and registerTab() hands that builder to the shell.
 */
#include "features/devices/presentation/screens/devices_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/widgets/hv_connection_banner.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "features/devices/presentation/controller/devices_controller.h"
#include "features/devices/presentation/widgets/device_list_model.h"
#include "features/devices/presentation/widgets/device_strip_delegate.h"
#include "features/devices/presentation/widgets/device_strip_list.h"
#include "l10n/keys/devices.h"
#include "l10n/keys/nav.h"

#include <QIcon>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString addDeviceRoute = QStringLiteral("/dashboard/adddevice");
const QString deviceActionsRoute = QStringLiteral("/dashboard/device-actions");

// Draws a plus centred on (18, 18) of a 36 by 36 pixmap: both strokes run from 8 to 28, which
// leaves room at the edges for the round caps. The colour is fixed into the pixels, so another
// colour needs a new icon.
QIcon plusIcon(const QColor& color) {
  QPixmap px(QSize(36, 36));
  px.fill(Qt::transparent);
  QPainter p(&px);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(18, 8), QPointF(18, 28));
  p.drawLine(QPointF(8, 18), QPointF(28, 18));
  return QIcon(px);
}

// The outlined "other devices" picture of the empty state.
QIcon otherDevicesIcon(const QColor& color) {
  QPixmap px(QSize(96, 96));
  px.fill(Qt::transparent);
  QPainter p(&px);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawRoundedRect(QRectF(10, 22, 52, 40), 6, 6);
  p.drawLine(QPointF(24, 74), QPointF(48, 74));
  p.drawRoundedRect(QRectF(68, 34, 20, 40), 4, 4);
  return QIcon(px);
}

// Both parameters are taken by value because the coroutine outlives the call that started it. The
// page may be destroyed while the pushed route is open, hence the second check of the QPointer
// before loading. With no navigator it ends without a reload.
QCoro::Task<> pushThenReload(QPointer<DevicesScreen> screen, QString route) {
  Navigator* nav = screen ? Navigator::of(screen) : nullptr;
  if (!nav) co_return;
  (void)co_await nav->push(route);
  if (screen) co_await screen->controller().load();
}

}  // namespace

// Builds all three pages up front, wires the signals, shows the first state and then starts
// loading if asked. The order matters: showState() uses the stack, the list and the empty holder,
// so they must exist before it runs.
DevicesScreen::DevicesScreen(QWidget* parent, bool startLoading) : QWidget(parent) {
  setObjectName(QStringLiteral("devices-screen"));
  m_controller = new DevicesController(this);

  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);

  m_pages = new QStackedWidget(this);
  m_column->addWidget(m_pages, 1);

  m_skeletons = new QWidget;
  m_skeletons->setObjectName(QStringLiteral("devices-skeletons"));
  auto* skeletonColumn = new QVBoxLayout(m_skeletons);
  skeletonColumn->setContentsMargins(16, 16, 16, 16);
  skeletonColumn->setSpacing(12);
  for (int i = 0; i < 4; ++i) {
    auto* bone = new HalvixSkeleton(1, 84, 8);
    // Lifting the width limits and expanding horizontally lets each placeholder span the column,
    // while its height stays fixed.
    bone->setMinimumWidth(0);
    bone->setMaximumWidth(QWIDGETSIZE_MAX);
    bone->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    skeletonColumn->addWidget(bone);
  }
  skeletonColumn->addStretch(1);
  m_pages->addWidget(m_skeletons);

  m_model = new DeviceListModel(m_controller, this);
  m_delegate = new DeviceStripDelegate(m_controller, this);
  m_list = new DeviceStripList(m_controller, m_delegate);
  m_list->setObjectName(QStringLiteral("devices-list"));
  m_list->setModel(m_model);
  m_list->setItemDelegate(m_delegate);
  m_list->setSelectionMode(QAbstractItemView::NoSelection);
  m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setMouseTracking(true);
  // Adjust lays the rows out again when the view is resized, so they follow the page's width.
  m_list->setResizeMode(QListView::Adjust);
  m_list->viewport()->setAutoFillBackground(false);
  m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  m_list->verticalScrollBar()->setSingleStep(24);
  m_pages->addWidget(m_list);

  m_emptyHolder = new QWidget;
  m_emptyHolder->setObjectName(QStringLiteral("devices-empty-holder"));
  auto* emptyColumn = new QVBoxLayout(m_emptyHolder);
  emptyColumn->setContentsMargins(16, 16, 16, 16);
  m_pages->addWidget(m_emptyHolder);

  connect(m_delegate, &DeviceStripDelegate::foldClicked, m_controller, &DevicesController::toggleCollapsed);
  connect(m_delegate, &DeviceStripDelegate::switchClicked, m_controller, &DevicesController::toggle);
  connect(m_delegate, &DeviceStripDelegate::scheduleClicked, this, &DevicesScreen::openSchedule);
  // A fold changes the row's height.
  connect(m_controller, &DevicesController::stripChanged, this, [this](int row) {
    // The view listens to its delegate's sizeHintChanged and lays its items out again; a plain
    // repaint would keep the old row height.
    emit m_delegate->sizeHintChanged(m_model->index(row));
  });
  connect(m_controller, &DevicesController::changed, this, &DevicesScreen::showState);
  connect(&m_controller->toggles(), &SocketToggleFlow::changed, this, [this] {
    if (m_controller->toggles().pendingCount() > 0) {
      // Starting a running QTimer restarts its interval, so changes arriving less than 33 ms apart
      // would keep pushing the next repaint back. The check avoids that.
      if (!m_spinTick.isActive()) m_spinTick.start();
    } else {
      m_spinTick.stop();
    }
  });
  // 33 ms gives about 30 repaints a second while a toggle is pending; with none pending the timer
  // is stopped and costs nothing.
  m_spinTick.setInterval(33);
  connect(&m_spinTick, &QTimer::timeout, m_list->viewport(), qOverload<>(&QWidget::update));
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    // Both widgets got their texts when they were built, so they are dropped rather than updated.
    // Deleting them clears their QPointers, which is what makes showState() build them again.
    delete m_empty;
    delete m_banner;
    showState();
  });
  HalvixContext::onThemeChanged(this, [this] {
    // The empty state's icons carry theme colours in their pixels and must be redrawn. The list
    // needs no rebuild, just a repaint of its viewport.
    delete m_empty;
    showState();
    m_list->viewport()->update();
  });

  showState();
  if (startLoading) m_controller->start();
}

DevicesScreen::~DevicesScreen() {
  // The controller goes with the children, after this page's own parts: a
  // hub that closes on the way must not reach back into them.
  if (m_controller) m_controller->disconnect(this);
}

// Safe to call repeatedly: an up-to-date banner and an existing empty state are kept. Placeholders
// take precedence over the empty state, and the list is the fallback when neither applies.
void DevicesScreen::showState() {
  renderBanner();
  m_list->setAccessibleName(AppLocalizationScope::instance().current(this).text(tx::navDevices));
  if (m_controller->showsSkeletons()) {
    m_pages->setCurrentWidget(m_skeletons);
  } else if (m_controller->showsEmptyState()) {
    renderEmptyState();
    m_pages->setCurrentWidget(m_emptyHolder);
  } else {
    m_pages->setCurrentWidget(m_list);
  }
}

void DevicesScreen::renderBanner() {
  const bool reconnecting = !m_controller->realtimeConnected();
  // Rebuilds on the first call, after a language change (null banner) or when the link flips. For
  // example, a lost link makes reconnecting true against a stored false, so the banner is
  // replaced; a further change while still offline returns here.
  if (m_banner && reconnecting == m_bannerReconnecting) return;
  delete m_banner;
  m_bannerReconnecting = reconnecting;
  const AppLocalizations& l10n = AppLocalizationScope::instance().current(this);
  m_banner = new HvConnectionBanner(reconnecting, l10n.text(tx::devicesReconnectingBanner));
  m_banner->setObjectName(QStringLiteral("devices-banner"));
  m_column->insertWidget(0, m_banner);
}

// Builds the empty state the first time it is needed and keeps it while other pages are shown,
// until a language or theme change deletes it.
void DevicesScreen::renderEmptyState() {
  if (m_empty) return;
  const AppLocalizations& l10n = AppLocalizationScope::instance().current(this);
  const HalvixColors c = hv(this);
  auto* add = new HalvixButton(l10n.text(tx::devicesAddButton), [this] { openAddDevice(); }, HalvixButtonVariant::primary,
                               HalvixButtonSize::md);
  add->setObjectName(QStringLiteral("devices-empty-add"));
  add->setIcon(plusIcon(c.onPrimary));
  auto* empty = new HalvixEmptyState(l10n.text(tx::devicesEmptyTitle), l10n.text(tx::devicesEmptyMessage),
                                     otherDevicesIcon(c.textMuted), add);
  empty->setObjectName(QStringLiteral("devices-empty"));
  // The cast relies on the constructor having given the holder a QVBoxLayout.
  static_cast<QVBoxLayout*>(m_emptyHolder->layout())->addWidget(empty, 1);
  m_empty = empty;
}

QRect DevicesScreen::stripRect(int row) const { return m_list->visualRect(m_model->index(row)); }

void DevicesScreen::openAddDevice() {
  fireAndForget(pushThenReload(QPointer<DevicesScreen>(this), addDeviceRoute), QStringLiteral("devices.add"));
}

// Opens the actions page for one socket, and unlike openAddDevice() does not reload the list
// afterwards. Without a navigator nothing happens.
void DevicesScreen::openSchedule(const QString& deviceId, const QString& socketId) {
  Navigator* nav = Navigator::of(this);
  if (!nav) return;
  // The lambda captures nothing on purpose: a coroutine copies its parameters into its own frame,
  // whereas captures would die with the temporary closure at the first suspension.
  fireAndForget(
      [](QPointer<Navigator> n, QVariantMap args) -> QCoro::Task<> {
        if (n) (void)co_await n->push(deviceActionsRoute, QVariant(args));
      }(QPointer<Navigator>(nav), m_controller->scheduleArguments(deviceId, socketId)),
      QStringLiteral("devices.schedule"));
}

// F5 reloads and is consumed here; other keys go to the base class, so they can still reach a
// parent widget.
void DevicesScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F5) {
    fireAndForget(m_controller->load(), QStringLiteral("devices.load"));
    return;
  }
  QWidget::keyPressEvent(event);
}

// Returns the whole frame, not the screen. Without a parent the frame is left unparented, and the
// caller has to take it over.
QWidget* DevicesScreen::buildTab(QWidget* parent) {
  auto* screen = new DevicesScreen;
  const AppLocalizations& l10n = AppLocalizationScope::instance().current(screen);
  auto* add = new HalvixButton(l10n.text(tx::devicesAddButton), {}, HalvixButtonVariant::primary, HalvixButtonSize::md);
  add->setObjectName(QStringLiteral("devices-add"));
  add->setIcon(plusIcon(hv(screen).onPrimary));
  QPointer<DevicesScreen> target(screen);
  add->setOnPressed([target] {
    if (target) target->openAddDevice();
  });
  DashboardScaffoldOptions options;
  options.titleText = tx::navDevices;
  options.currentRoute = QString::fromLatin1(route);
  options.body = screen;
  options.floatingActionButton = add;
  options.onRefresh = [target] {
    if (target) fireAndForget(target->controller().load(), QStringLiteral("devices.load"));
  };
  auto* frame = new DashboardScaffold(std::move(options));
  // The tab stays built: its title and button follow a change of language.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, frame, [frame, add] {
    const AppLocalizations& t = AppLocalizations::of(frame);
    frame->setTitle(t.text(tx::navDevices));
    add->setLabel(t.text(tx::devicesAddButton));
  });
  if (parent) frame->setParent(parent);
  return frame;
}

void DevicesScreen::registerTab() {
  DashboardShell::setTabBuilder(QString::fromLatin1(route), [](DashboardShell&) { return buildTab(); });
}
