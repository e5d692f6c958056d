/*
 * Shows the groups by building the whole list anew from the controller's state rather than
 * patching single rows. The controller's changed signal schedules rebuild() through m_rebuilds,
 * and a click starts a controller coroutine whose changes come back by that same signal. Loading
 * begins with the first show, not in the constructor. Since a rebuild destroys the pressed button,
 * returningFocus() stores its place by object names and the next rebuild() looks the new button
 * up.
 */
#include "features/device_groups/presentation/widgets/device_groups_manager.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/async.h"
#include "core/shared/services/message_service.h"
#include "core/widgets/pages/elided_label.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "core/widgets/pages/tap_row.h"
#include "features/device_groups/presentation/controller/device_groups_manager_controller.h"
#include "features/device_groups/presentation/widgets/device_groups_dialogs.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/ext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

// PlainText keeps Qt from guessing that a text holds markup. AlignAbsolute turns off Qt's own
// swapping of left and right, so the side chosen here is not mirrored a second time. The direction
// comes from the page because the new label has no parent yet to inherit it from.
QLabel* groupLabel(const QString& text, const QWidget* page) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (page->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
  return label;
}

}  // namespace

DeviceGroupsManager::DeviceGroupsManager(bool standalone, std::shared_ptr<DeviceGroupsPrompt> prompt, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("device-groups-manager"));
  // Has to exist before the changed signal is connected below, as that handler uses m_rebuilds
  // without a check.
  m_rebuilds = new QueuedRebuild(this, [this] { rebuild(); });
  if (!prompt) prompt = std::make_shared<DeviceGroupsDialogs>(this);
  m_controller = new DeviceGroupsManagerController(standalone, std::move(prompt), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(standalone ? 16 : 0, 12, standalone ? 16 : 0, 12);
  // Scheduled, not called directly: rebuild() deletes the buttons, and a change can be raised
  // while a button's own click handler is still running.
  connect(m_controller, &DeviceGroupsManagerController::changed, this, [this] { m_rebuilds->schedule(); });
  connect(m_controller, &DeviceGroupsManagerController::message, this,
          [](const QString& text) { MessageService::show(text); });
  // Built at once, so m_content and m_layout exist when the constructor returns.
  rebuild();
}

// The controller is a child and is destroyed only in the base class's destructor, when this
// class's members are already gone. Cutting the connections first keeps a late signal from
// reaching the handlers above.
DeviceGroupsManager::~DeviceGroupsManager() {
  if (m_controller) m_controller->disconnect(this);
}

void DeviceGroupsManager::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget gets a show event each time it is shown again; the flag lets only the first one load.
  if (m_started) return;
  m_started = true;
  fireAndForget(m_controller->load(), QStringLiteral("device_groups.load"));
}

// Both parameters are taken by value, so they live in the coroutine's frame for as long as it is
// suspended. If the operation throws, the exception leaves from the co_await and no focus is
// requested.
QCoro::Task<> DeviceGroupsManager::returningFocus(QCoro::Task<> operation, Place from) {
  QPointer<DeviceGroupsManager> self(this);
  co_await std::move(operation);
  if (!self) co_return;
  // Stored only once the operation is over. Set earlier, it would be used up by the first rebuild
  // in between, and the one after that would drop the focus again.
  m_focusBack = std::move(from);
  // After the rebuild the operation's last change asked for, if it has not run yet.
  m_rebuilds->schedule();
}

void DeviceGroupsManager::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  DeviceGroupsManagerController* ctl = m_controller;
  // Everything of the last build goes with its container, rows and header alike.
  delete m_content;
  m_content = new QWidget(this);
  m_layout = new QVBoxLayout(m_content);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(8);
  // Deleting the old container also removed its item from the outer layout, so the new one takes
  // its place. The cast holds because the constructor installs a QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->addWidget(m_content);
  auto* header = new QHBoxLayout;
  auto* folder = new QLabel;
  folder->setPixmap(HalvixGlyphs::svg(QStringLiteral("assets/icons/folder.svg"), 20, c.primary, devicePixelRatioF()));
  header->addWidget(folder);
  auto* title = groupLabel(t.text(tx::extGroupsSectionTitle), this);
  title->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(c.text.name()));
  header->addWidget(title, 1);
  // The click handlers run long after this method has returned, so they hold weak pointers and do
  // nothing once either object is gone.
  QPointer<DeviceGroupsManagerController> guard(ctl);
  QPointer<DeviceGroupsManager> self(this);
  auto* add = new HalvixButton(t.text(tx::extGroupsAddGroup), [self, guard] {
    if (self && guard)
      fireAndForget(self->returningFocus(guard->createGroup(), {QString(), QStringLiteral("device-groups-add")}),
                    QStringLiteral("device_groups.create"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  add->setIcon(HalvixGlyphs::icon(HalvixGlyph::add));
  add->setObjectName(QStringLiteral("device-groups-add"));
  header->addWidget(add);
  m_layout->addLayout(header);

  // Tested before the list, so an empty list that is still loading shows the spinner and not the
  // empty text.
  if (ctl->isLoading()) {
    auto* spinner = new HalvixSpinner(24);
    spinner->setObjectName(QStringLiteral("device-groups-loading"));
    m_layout->addWidget(spinner, 0, Qt::AlignHCenter);
  } else if (ctl->groups().isEmpty()) {
    auto* empty = groupLabel(t.text(tx::extGroupsEmpty), this);
    empty->setObjectName(QStringLiteral("device-groups-empty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    empty->setStyleSheet(QStringLiteral("color: %1;").arg(c.textMuted.name()));
    m_layout->addWidget(empty);
  } else {
    for (const DeviceGroup& group : ctl->groups()) {
      // A busy group gets an empty tap callback, and a spinner where its options button would be.
      const bool busy = ctl->busyGroupId() == group.id;
      std::function<void()> onTap;
      if (!busy)
        onTap = [guard, group] {
          if (guard) fireAndForget(guard->assignDevices(group), QStringLiteral("device_groups.assign"));
        };
      auto* row = new TapRow(std::move(onTap));
      // The name has two uses: the style rule below selects by it, and rebuild() finds the row by
      // it when giving the focus back. Group "7" becomes "device-group-7".
      row->setObjectName(QStringLiteral("device-group-") + group.id);
      // Selecting by id keeps the background and border on the row itself; a bare rule would pass
      // down to its labels.
      row->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                             .arg(row->objectName(), c.surface.name(), c.border.name()));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(12, 8, 8, 8);
      auto* avatar = new QLabel;
      QColor tint = c.primary;
      tint.setAlphaF(0.15);
      avatar->setFixedSize(36, 36);
      avatar->setAlignment(Qt::AlignCenter);
      avatar->setPixmap(HalvixGlyphs::svg(QStringLiteral("assets/icons/folder.svg"), 18, c.primary, devicePixelRatioF()));
      // HexArgb keeps the alpha that plain name() drops: 0.15 of 255 is 38, so the colour starts
      // with "#26". The radius of 18 is half of the 36 pixel side, which makes a circle.
      avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px; border: none;")
                                .arg(tint.name(QColor::HexArgb)));
      line->addWidget(avatar);
      auto* texts = new QVBoxLayout;
      auto* name = new ElidedLabel(group.name);
      name->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
      name->setObjectName(QStringLiteral("device-group-name"));
      name->setStyleSheet(QStringLiteral("font-weight: 700; color: %1; border: none;").arg(c.text.name()));
      auto* count = groupLabel(group.deviceIds.isEmpty() ? t.text(tx::extGroupsNoDevicesTap)
                                                         : t.text(tx::extGroupsDeviceCount, group.deviceIds.size()),
                               this);
      count->setObjectName(QStringLiteral("device-group-count"));
      count->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(c.textMuted.name()));
      texts->addWidget(name);
      texts->addWidget(count);
      line->addLayout(texts, 1);
      if (busy) {
        auto* spinner = new HalvixSpinner(18);
        spinner->setObjectName(QStringLiteral("device-group-busy"));
        line->addWidget(spinner);
      } else {
        HalvixIconButtonOptions more;
        more.icon = HalvixGlyphs::icon(HalvixGlyph::moreVert);
        more.tooltip = t.text(tx::extGroupsOptions);
        more.size = 32;
        more.onPressed = [self, guard, group] {
          if (self && guard)
            fireAndForget(self->returningFocus(guard->showGroupOptions(group),
                                               {QStringLiteral("device-group-") + group.id,
                                                QStringLiteral("device-group-options")}),
                          QStringLiteral("device_groups.options"));
        };
        auto* button = new HalvixIconButton(more);
        // The same name in each row, so it identifies a button only together with the row's name.
        button->setObjectName(QStringLiteral("device-group-options"));
        // The tooltip is the same for all rows; the group's name lets a screen reader tell the
        // buttons apart.
        button->setAccessibleName(t.text(tx::a11yOptionsFor, group.name));
        line->addWidget(button);
      }
      m_layout->addWidget(row);
    }
  }
  // Takes up the spare height of the page, so the rows stay together at the top.
  if (ctl->isStandalone()) m_layout->addStretch(1);

  // The exchange empties m_focusBack, so the focus is moved once and later rebuilds leave it where
  // the user has put it.
  if (const std::optional<Place> back = std::exchange(m_focusBack, std::nullopt)) {
    // For {"device-group-7", "device-group-options"} the row is found first and the button inside
    // it; an empty row name searches the whole content, which reaches the header. When the group
    // was deleted, or is busy and has no button, the lookup gives null and the focus stays as it
    // is.
    QWidget* within = back->row.isEmpty() ? m_content : m_content->findChild<QWidget*>(back->row);
    if (QWidget* control = within ? within->findChild<QWidget*>(back->control) : nullptr)
      control->setFocus(Qt::OtherFocusReason);
  }
}
