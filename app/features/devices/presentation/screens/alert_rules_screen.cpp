/*
 * Lays out a list of alert rules as editable cards between a device row and a row of add and
 * delete buttons, all driven by an AlertRulesController. A change in the controller queues one
 * rebuild, which compares a text snapshot of the surrounding sections with the last one and
 * replaces those only if it differs. The cards are matched to the rules by row key on every pass,
 * so existing ones are updated instead of made again. Cards far down the list start as
 * placeholders, and their editors are built when scrolled near or one at a time from a timer.
 */
#include "features/devices/presentation/screens/alert_rules_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/device_screen_parts.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/devices/presentation/widgets/alert_rule_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>



namespace {



}  // namespace

AlertRulesScreen::AlertRulesScreen(const QString& objectName, QWidget* parent) : QWidget(parent) {
  setObjectName(objectName);
}

// The prompt may be asked after the screen has gone, so it holds a QPointer and answers no in that
// case, which leaves the rules in place.
AlertRulesPrompts AlertRulesScreen::prompts() {
  AlertRulesPrompts p;
  QPointer<AlertRulesScreen> self(this);
  p.confirmDeleteAll = [self]() -> QCoro::Task<bool> {
    if (!self) co_return false;
    const bool yes = co_await self->askDeleteAll();
    co_return yes;
  };
  return p;
}

// It calls the pure virtual title and, through rebuild, the other overrides, so it has to run from
// the subclass and cannot be moved into this class's constructor.
void AlertRulesScreen::setUp(AlertRulesController* controller, const QString& route) {
  m_controller = controller;
  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(16, 12, 16, 16);
  rows->setSpacing(12);
  // The top and foot sections each get a lasting holder. Rebuild can then replace either one
  // without disturbing its place around the cards.
  auto* top = new QWidget;
  m_topLayout = new QVBoxLayout(top);
  m_topLayout->setContentsMargins(0, 0, 0, 0);
  rows->addWidget(top);
  // The cards sit in the column itself: a holder of their own would be one
  // more ancestor for each of their many widgets to look through when styled.
  m_cardsLayout = new QVBoxLayout;
  m_cardsLayout->setContentsMargins(0, 0, 0, 0);
  m_cardsLayout->setSpacing(12);
  rows->addLayout(m_cardsLayout);
  auto* foot = new QWidget;
  m_footLayout = new QVBoxLayout(foot);
  m_footLayout->setContentsMargins(0, 0, 0, 0);
  rows->addWidget(foot);
  rows->addStretch(1);
  m_scroll = clearScrollArea(column);
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildInView(); });

  DashboardScaffoldOptions options;
  options.title = title();
  options.currentRoute = route;
  options.body = m_scroll;
  m_scaffold = new DashboardScaffold(std::move(options));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_scaffold);
  connect(m_controller, &AlertRulesController::changed, this, [this] { scheduleRender(); });
  // Texts such as the button labels are not part of the snapshot, so a new language alone could go
  // unnoticed. Clearing m_shown forces a mismatch, since a snapshot always contains separators and
  // is never empty; the cards redo their own texts.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    for (AlertRuleCard* c : std::as_const(m_cards)) c->rebuild();
    m_shown.clear();
    scheduleRender();
  });
  rebuild();
}

void AlertRulesScreen::scheduleRender() {
  // Several changes in one turn of the event loop lead to a single rebuild. The flag is cleared
  // before rebuild runs, so a change raised during it queues another pass.
  if (m_renderQueued) return;
  m_renderQueued = true;
  QTimer::singleShot(0, this, [this] {
    m_renderQueued = false;
    rebuild();
  });
}

AlertRuleCardInputs AlertRulesScreen::cardInputs() const {
  AlertRuleCardInputs in;
  in.variant = m_controller->variant();
  in.userEmail = m_controller->userEmail();
  in.userPhone = m_controller->userPhone();
  in.sockets = m_controller->sockets();
  in.rulesEnabled = m_controller->enabled();
  return in;
}

// Whatever topSection, deviceRow, footRow or the error and empty lines read from the controller
// must appear here, or a change in it will not be drawn. The \x01 stands for no error, which keeps
// it apart from an error with empty text, and the 0x1f separator keeps neighbouring values from
// running together.
QString AlertRulesScreen::shownState() const {
  const AlertRulesController* c = m_controller;
  QStringList parts = {title(), c->deviceId(), c->headerText(), c->error().value_or(QStringLiteral("\x01")),
                       QString::number(c->enabled()), QString::number(c->canSave()), QString::number(c->saving()),
                       QString::number(c->canAdd()), QString::number(c->rules().isEmpty())};
  for (const AlertRuleDevice& d : c->devices()) parts << d.id << d.name;
  return parts.join(QChar(0x1f));
}

void AlertRulesScreen::rebuild() {
  // Typing in a card changes nothing above or below the cards.
  const QString shown = shownState();
  if (m_top && m_foot && shown == m_shown) {
    syncCards();
    return;
  }
  m_shown = shown;
  m_scaffold->setTitle(title());
  if (m_top) {
    // Hidden at once so that old and new sections are not shown together, but deleted later
    // because the old one may own the control whose signal led here.
    m_top->hide();
    m_top->deleteLater();
  }
  auto* top = new QWidget;
  m_top = top;
  m_topLayout->addWidget(top);
  auto* column = new QVBoxLayout(top);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (QWidget* section = topSection()) column->addWidget(section);
  column->addWidget(deviceRow());
  if (m_controller->error()) {
    QLabel* error = AlertRuleParts::plain(*m_controller->error(), AlertRuleParts::alertText, 13, 600);
    error->setObjectName(QStringLiteral("alert-rules-error"));
    error->setWordWrap(true);
    column->addWidget(error);
  }
  if (m_controller->rules().isEmpty()) {
    QLabel* empty = AlertRuleParts::plain(emptyText(), AlertRuleParts::mutedText, 14);
    empty->setObjectName(QStringLiteral("alert-rules-empty"));
    empty->setWordWrap(true);
    column->addWidget(empty);
  }
  syncCards();
  if (m_foot) {
    m_foot->hide();
    m_foot->deleteLater();
  }
  m_foot = footRow();
  m_footLayout->addWidget(m_foot);
}

// With a device chosen, the row shows its header; without one, it offers a picker instead. The
// switch and Save follow in both cases.
QWidget* AlertRulesScreen::deviceRow() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  if (!m_controller->deviceId().isEmpty()) {
    auto* mark = AlertRuleParts::plain(QStringLiteral("⚠"), AlertRuleParts::mutedText, 16, 600);
    row->addWidget(mark);
    const QString header = m_controller->headerText();
    QLabel* name = AlertRuleParts::plain(header, AlertRuleParts::mainText, 16, 600);
    name->setObjectName(QStringLiteral("alert-rules-header"));
    // The Ignored width stops a long name from widening the page. The text is cut to 360 pixels
    // with an ellipsis, and the tooltip carries the whole of it.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setToolTip(header);
    name->setText(name->fontMetrics().elidedText(header, Qt::ElideRight, 360));
    row->addWidget(name, 1);
  } else {
    QStringList names;
    // The handler keeps its own copy of this list, so an index from the picker is looked up in the
    // same list that gave the names, even if the controller's devices have changed since.
    const QList<AlertRuleDevice> devices = m_controller->devices();
    for (const AlertRuleDevice& d : devices) names << d.name;
    auto* picker = new HalvixDropdown(
        names, std::nullopt,
        [this, devices](int i) {
          if (i >= 0 && i < devices.size()) m_controller->selectDevice(devices.at(i).id);
        },
        pickerLabel());
    picker->setObjectName(QStringLiteral("alert-rules-device"));
    row->addWidget(picker, 1);
  }
  auto* enable = new HalvixSwitch(m_controller->enabled(), [this](bool on) { m_controller->setEnabled(on); },
                                  t.text(tx::devicesRulesEnable));
  enable->setObjectName(QStringLiteral("alert-rules-enable"));
  row->addWidget(enable);
  auto* save = new HalvixButton(m_controller->saving() ? QStringLiteral("…") : t.text(tx::commonSave),
                                [this] { fireAndForget(m_controller->save(), QStringLiteral("alert_rules.save")); },
                                HalvixButtonVariant::primary, HalvixButtonSize::sm);
  save->setObjectName(QStringLiteral("alert-rules-save"));
  save->setEnabled(m_controller->canSave());
  row->addWidget(save);
  return w;
}

QWidget* AlertRulesScreen::footRow() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  auto* add = new HalvixButton(QStringLiteral("+ ") + t.text(tx::devicesRulesAdd), [this] { m_controller->addRule(); },
                               HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  add->setObjectName(QStringLiteral("alert-rules-add"));
  add->setEnabled(m_controller->canAdd());
  row->addWidget(add);
  row->addStretch(1);
  auto* removeAll = new HalvixButton(t.text(tx::devicesRulesDeleteAll), [this] {
    fireAndForget(m_controller->deleteAllRules(), QStringLiteral("alert_rules.delete_all"));
  }, HalvixButtonVariant::danger, HalvixButtonSize::sm);
  removeAll->setObjectName(QStringLiteral("alert-rules-delete-all"));
  removeAll->setEnabled(!m_controller->rules().isEmpty());
  row->addWidget(removeAll);
  return w;
}

// Walks the rules in order, making, updating or moving a card for each, then drops the cards whose
// rule is gone. The variable top estimates where each card will start, because new cards have no
// position until the layout runs. With a view 600 high, no width yet and the layout at 0, the
// first two cards start at 0 and 612 and are built; the third, at 1224, is past the limit of 1200
// and waits.
void AlertRulesScreen::syncCards() {
  const AlertRuleCardInputs inputs = cardInputs();
  QSet<quint64> held;
  int index = 0;
  const int width = m_cardsLayout->geometry().width();
  const int spacing = m_cardsLayout->spacing();
  // Where the next card will start, as far as is known before the layout.
  int top = m_cardsLayout->geometry().top();
  std::optional<int> typical;
  AlertRuleCard* lastBuilt = nullptr;
  bool pending = false;
  for (const AlertRulesController::Held& h : m_controller->rules()) {
    held.insert(h.row);
    AlertRuleCard* card = m_cards.value(h.row);
    if (!card) {
      // A card far below the view holds the place of its editor, as tall as
      // a card already built, until it comes near.
      std::optional<int> pendingHeight;
      if (!nearView(top)) {
        if (!typical) {
          // Worked out at most once per pass, from the last built card at the current width.
          // Before the first layout the width is 0 and the height of the view serves as the guess.
          typical = lastBuilt && width > 0 ? lastBuilt->heightForWidth(width) : m_scroll->viewport()->height();
        }
        pendingHeight = *typical;
        pending = true;
      }
      // Made inside the column, so its widgets are styled once, in place.
      card = new AlertRuleCard(h.row, h.rule, inputs, m_cardsLayout->parentWidget(), pendingHeight);
      // At the cards' width from the start: laid out once, where it goes.
      if (width > 0) card->resize(width, card->height());
      QPointer<AlertRulesScreen> self(this);
      // Edits go back under the row key, not the position, so they reach the right rule after
      // others have been added or removed.
      card->onChanged = [this](quint64 row, const OrderedJson& rule) { m_controller->changeRule(row, rule); };
      card->onDelete = [this](quint64 row) {
        // The card that asked goes with the next layout, not inside its own handler.
        QTimer::singleShot(0, this, [this, row] { m_controller->removeRule(row); });
      };
      card->onGoToAccount = [self] {
        QPointer<Navigator> nav = self ? Navigator::of(self) : nullptr;
        if (!nav) return;
        // The button that asked goes with this screen: replace it once its click has ended.
        QTimer::singleShot(0, nav, [nav] {
          fireAndForget([](QPointer<Navigator> n) -> QCoro::Task<> {
            if (n) (void)co_await n->pushReplacement(QStringLiteral("/dashboard/account"));
          }(nav), QStringLiteral("alert_rules.account"));
        });
      };
      m_cards.insert(h.row, card);
    } else {
      card->update(h.rule, inputs);
    }
    // Moves only cards that are out of place. If the layout holds A, B, C and A's rule was
    // removed, B moves from 1 to 0 and C from 2 to 1, which leaves A last until the loop below
    // removes it.
    if (m_cardsLayout->indexOf(card) != index) {
      m_cardsLayout->removeWidget(card);
      m_cardsLayout->insertWidget(index, card);
    }
    if (!card->pending()) lastBuilt = card;
    pending = pending || card->pending();
    // A card laid out before has its height; a new one is guessed.
    const bool laidOut = card->isVisible();
    top += (laidOut ? card->height() : typical.value_or(m_scroll->viewport()->height())) + spacing;
    ++index;
  }
  if (pending) schedulePendingBuild();
  // Erasing returns the next iterator, so the loop steps forward itself only for cards that stay.
  // The hidden card takes no room in the layout while it waits for deletion.
  for (auto it = m_cards.begin(); it != m_cards.end();) {
    if (held.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->hide();
    it.value()->deleteLater();
    it = m_cards.erase(it);
  }
}

// There is no lower limit, so cards above the view pass as well. With the view at 1000 and 600
// high, any top under 2200 counts as near.
bool AlertRulesScreen::nearView(int top) const {
  // What is in view and one view further down.
  const int viewTop = m_scroll->verticalScrollBar()->value();
  const int view = m_scroll->viewport()->height();
  return top < viewTop + 2 * view;
}

void AlertRulesScreen::buildInView() {
  bool pending = false;
  for (AlertRuleCard* card : std::as_const(m_cards)) {
    if (!card->pending()) continue;
    const int top = card->y();
    const int viewTop = m_scroll->verticalScrollBar()->value();
    // Adds the limit that nearView lacks: the card must end less than one view above the visible
    // part. With the view at 1000 and 600 high, it must start before 2200 and end after 400. Cards
    // are children of the scrolled column, so y() and the scroll bar's value share one scale.
    if (nearView(top) && top + card->height() > viewTop - m_scroll->viewport()->height())
      card->build();
    else
      pending = true;
  }
  if (pending) schedulePendingBuild();
}

// Builds one waiting card and then queues itself again, until a pass finds none. The flag keeps a
// single timer in flight even when scrolling and syncCards both ask for one.
void AlertRulesScreen::schedulePendingBuild() {
  if (m_pendingBuildQueued) return;
  m_pendingBuildQueued = true;
  m_pendingBuild = Clock::instance().startTimer(Millis(0), false, this, [this] {
    m_pendingBuildQueued = false;
    // The first waiting card in the list's order; one per turn keeps each
    // turn inside a frame.
    for (int i = 0; i < m_cardsLayout->count(); ++i) {
      // The layout is walked here, not m_cards, because a QHash has no useful order and the cards
      // should fill in from the top.
      auto* card = qobject_cast<AlertRuleCard*>(m_cardsLayout->itemAt(i)->widget());
      if (card && card->pending()) {
        card->build();
        schedulePendingBuild();
        return;
      }
    }
  });
}

QCoro::Task<bool> AlertRulesScreen::askDeleteAll() {
  const AppLocalizations& t = AppLocalizations::of(this);
  QLabel* body = AlertRuleParts::plain(t.text(tx::devicesRulesDeleteAllBody), AlertRuleParts::mainText);
  body->setWordWrap(true);
  HalvixDialogOptions options;
  options.confirmVariant = HalvixButtonVariant::danger;
  options.cancelLabel = t.text(tx::commonCancel);
  const std::optional<bool> yes =
      co_await HalvixDialog::show<bool>(this, t.text(tx::devicesRulesDeleteAllTitle), body, t.text(tx::commonDelete), options);
  // A dialog that closes without a value counts as no, so only an explicit yes lets the deletion
  // go on.
  co_return yes.value_or(false);
}
