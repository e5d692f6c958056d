/*
 * Shows the user's hubs as cards, marks the active one and lets a tap switch to another. The
 * controller holds the state: its changed() signal schedules a rebuild, which picks the loading,
 * error, empty or list view from that state, and its message() signal goes to MessageService. The
 * first load waits until the widget is first shown; the retry action runs the same reload(). Cards
 * are never updated in place, so a switch of hub shows up through a new list.
 */
#include "features/hubs/presentation/screens/hub_switcher_list.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_page_state.h"
#include "core/runtime/async.h"
#include "core/shared/services/message_service.h"
#include "core/widgets/pages/elided_label.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "core/widgets/pages/tap_row.h"
#include "features/hubs/presentation/controller/hub_switcher_controller.h"
#include "l10n/keys/ext.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

// The label has no parent yet and so cannot know the page's direction; it is taken from `page`
// instead. An empty `horizontal` means the reading side.
QLabel* hubLabel(const QString& text, const QWidget* page, Qt::Alignment horizontal = {}) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  if (!horizontal) horizontal = page->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
  // AlignAbsolute keeps Qt from mirroring the side that was just chosen for a right-to-left page.
  label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | horizontal);
  return label;
}

// The empty radio circle of a hub that is not the active one.
QPixmap radioCircle(int size, const QColor& color, qreal dpr) {
  // At a ratio of 2 a size of 20 gives 40 by 40 device pixels. With the ratio set before painting,
  // the drawing below still works in units of 0 to 20.
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 2));
  // The 2 wide pen reaches 1 past the outline on each side: at size 20 the outline runs from 2 to
  // 18 and the stroke from 1 to 19, so no edge is cut.
  p.drawEllipse(QRectF(2, 2, size - 4, size - 4));
  return pm;
}

}  // namespace

HubSwitcherList::HubSwitcherList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("hub-switcher-list"));
  m_rebuilds = new QueuedRebuild(this, [this] { rebuild(); });
  m_controller = new HubSwitcherController(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  m_page = new HalvixPageState(QStringLiteral("hub-switcher"), nullptr, this);
  column->addWidget(m_page);
  // Scheduled, not called directly: the retry action runs load(), which emits changed() at once,
  // and a direct rebuild would replace the error view while its own handler is still running.
  connect(m_controller, &HubSwitcherController::changed, this, [this] { m_rebuilds->schedule(); });
  connect(m_controller, &HubSwitcherController::message, this, [](const QString& text) { MessageService::show(text); });
  // Shows the loading state from the start, as isLoading() is true before the first load.
  rebuild();
}

HubSwitcherList::~HubSwitcherList() {
  // The controller is a child and is destroyed only after this body. Cutting its signals now keeps
  // a late one from reaching a list that is partly torn down.
  if (m_controller) m_controller->disconnect(this);
}

void HubSwitcherList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again each time the widget is hidden and shown; only the first one loads.
  if (m_started) return;
  m_started = true;
  reload();
}

void HubSwitcherList::reload() { fireAndForget(m_controller->load(), QStringLiteral("hub_switcher.load")); }

void HubSwitcherList::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  HubSwitcherController* ctl = m_controller;
  // Tested first because hubs() is also empty before the first load ends, which would otherwise
  // pass for a user without hubs.
  if (ctl->isLoading()) {
    m_page->showLoading();
    return;
  }
  // Comes before the list, since a failed reload leaves the hubs of the earlier load in place.
  if (const std::optional<QString> error = ctl->errorText()) {
    m_page->showError(*error, t.text(tx::extHubsRetry), [this] { reload(); });
    return;
  }
  if (ctl->hubs().isEmpty()) {
    auto* view = new HalvixEmptyState(
        t.text(tx::extHubsEmptyTitle), t.text(tx::extHubsEmptyMessage),
        QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/hub.svg"), 40, c.textMuted, devicePixelRatioF())));
    view->setObjectName(QStringLiteral("hub-switcher-empty"));
    m_page->showEmpty(view);
    return;
  }
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("hub-switcher-hubs"));
  auto* layout = new QVBoxLayout(list);
  layout->setContentsMargins(16, 12, 16, 16);
  layout->setSpacing(10);
  auto* hint = hubLabel(t.text(tx::extHubsPickHint), this);
  hint->setObjectName(QStringLiteral("hub-switcher-hint"));
  hint->setWordWrap(true);
  hint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.textMuted.name()));
  layout->addWidget(hint);
  QPointer<HubSwitcherController> guard(ctl);
  for (const MyHub& hub : ctl->hubs()) {
    const bool active = ctl->isActive(hub);
    // Stays empty for the active hub, so its card has no action.
    std::function<void()> onTap;
    if (!active)
      onTap = [guard, hub] {
        // The hub was captured by value, because a later load replaces the controller's list while
        // this card may still exist.
        if (guard) fireAndForget(guard->switchTo(hub), QStringLiteral("hub_switcher.switch"));
      };
    auto* card = new TapRow(std::move(onTap));
    card->setObjectName(QStringLiteral("hub-card-") + hub.id);
    card->setProperty("active", active);
    // The selector repeats the card's object name, so that name has to be set first. The active
    // card gets a 2px border in the primary colour, the others 1px.
    card->setStyleSheet(QStringLiteral("TapRow, QWidget#%1 { background: %2; border: %3px solid %4; border-radius: 12px; }")
                            .arg(card->objectName(), c.surface.name(), active ? QStringLiteral("2") : QStringLiteral("1"),
                                 (active ? c.primary : c.border).name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    auto* dot = new QLabel;
    dot->setFixedSize(10, 10);
    // A radius of 5px on a 10px square makes a circle.
    dot->setStyleSheet(QStringLiteral("background: %1; border: none; border-radius: 5px;")
                           .arg((hub.online ? c.success : c.alert).name()));
    row->addWidget(dot);
    auto* texts = new QVBoxLayout;
    auto* nameRow = new QHBoxLayout;
    auto* name = new ElidedLabel(hub.name);
    // ElidedLabel is not made by hubLabel(), so the reading side is worked out again here.
    name->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
    name->setObjectName(QStringLiteral("hub-card-name"));
    name->setStyleSheet(QStringLiteral("font-weight: 600; color: %1; border: none;").arg(c.text.name()));
    nameRow->addWidget(name);
    if (!hub.isOwned) {
      auto* chip = hubLabel(t.text(tx::extHubsShared), this, Qt::AlignHCenter);
      chip->setObjectName(QStringLiteral("hub-card-shared"));
      QColor tint = c.primary;
      // 0.15 becomes the alpha byte 26 in hex. HexArgb writes it in front of the colour; plain
      // name() would drop it and give a solid chip.
      tint.setAlphaF(0.15);
      chip->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 11px; color: %1; background: %2; border: none; "
                                         "border-radius: 8px; padding: 1px 8px;")
                              .arg(c.primary.name(), tint.name(QColor::HexArgb)));
      nameRow->addWidget(chip);
    }
    // Takes the spare width, so the chip stays next to the name.
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    auto* state = hubLabel(hub.online ? t.text(tx::extHubsOnline) : t.text(tx::extHubsOffline), this);
    state->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; border: none;").arg(c.textMuted.name()));
    texts->addWidget(state);
    row->addLayout(texts, 1);
    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("hub-card-mark"));
    mark->setStyleSheet(QStringLiteral("border: none;"));
    // Both marks are 20 units wide and drawn for the screen's pixel ratio, so cards line up
    // whether active or not.
    mark->setPixmap(active ? HalvixGlyphs::pixmap(HalvixGlyph::check, 20, c.primary, devicePixelRatioF())
                           : radioCircle(20, c.textMuted, devicePixelRatioF()));
    row->addWidget(mark);
    layout->addWidget(card);
  }
  layout->addStretch(1);
  m_page->setContent(list);
  m_page->showContent();
}
