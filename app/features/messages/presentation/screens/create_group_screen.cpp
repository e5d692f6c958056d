/*
 * Builds the new-group page and keeps it in step with its controller. Typing and ticking go to the
 * controller, whose changed() signal runs render(), which rereads all of the state and builds the
 * member rows anew. No pick is stored in the widgets, so rows can be thrown away freely. When the
 * group has been created, the page closes and hands the group back as its route's result.
 */
#include "features/messages/presentation/screens/create_group_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/auto_direction_input.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/messages/presentation/screens/create_group_controller.h"
#include "l10n/keys/msg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

void CreateGroupScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("CreateGroupScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new CreateGroupScreen(); });
}

CreateGroupScreen::CreateGroupScreen(QWidget* parent, bool startNow) : QWidget(parent) {
  setObjectName(QStringLiteral("create-group-screen"));
  m_controller = new CreateGroupController(this);
  // The handlers below hold this guarded pointer, which turns null once the controller is
  // destroyed.
  const QPointer<CreateGroupController> ctl(m_controller);
  m_submit = new QToolButton(this);
  m_submit->setObjectName(QStringLiteral("create-group-submit"));
  m_submit->setAutoRaise(true);
  connect(m_submit, &QToolButton::clicked, this, [ctl] {
    if (ctl) fireAndForget(ctl->create(), QStringLiteral("create_group.create"));
  });

  // Made without a parent; the scroll area takes ownership in setWidget() below.
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);
  m_name = new QLineEdit(body);
  m_name->setObjectName(QStringLiteral("create-group-name"));
  m_name->setMaxLength(60);
  // setName() emits no changed(), so typing a name does not rebuild the rows, while each edit of
  // the search does.
  connect(m_name, &QLineEdit::textChanged, this, [ctl](const QString& text) {
    if (ctl) ctl->setName(text);
  });
  column->addWidget(m_name);
  m_search = new QLineEdit(body);
  m_search->setObjectName(QStringLiteral("create-group-search"));
  connect(m_search, &QLineEdit::textChanged, this, [ctl](const QString& text) {
    if (ctl) ctl->setQuery(text);
  });
  column->addWidget(m_search);
  for (QLineEdit* field : {m_name, m_search})
    AutoDirectionInput::attach(field, AutoDirectionInput::Placement::followsWindow);
  m_count = new QLabel(body);
  m_count->setObjectName(QStringLiteral("create-group-count"));
  m_count->setTextFormat(Qt::PlainText);
  column->addWidget(m_count);
  m_empty = new QLabel(body);
  m_empty->setObjectName(QStringLiteral("create-group-empty"));
  m_empty->setAlignment(Qt::AlignCenter);
  column->addWidget(m_empty);
  // The rows have a host and layout of their own, so render() can empty it without touching the
  // fields above.
  m_listHost = new QWidget(body);
  m_list = new QVBoxLayout(m_listHost);
  m_list->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_listHost);
  // Takes up the spare height, so a short list stays at the top.
  column->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(body);
  // The nested selector reaches body, which sits inside the scroll area's viewport, so the page
  // behind shows through.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));

  DashboardScaffoldOptions options;
  options.titleText = tx::msgCreateGroupTitle;
  options.currentRoute = QStringLiteral("/dashboard/messages/groups/create");
  options.body = scroll;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  options.actions = {m_submit};
  auto* frame = new DashboardScaffold(std::move(options), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);

  connect(m_controller, &CreateGroupController::changed, this, &CreateGroupScreen::render);
  connect(m_controller, &CreateGroupController::created, this, [this](const GroupChat& group) {
    // Without a route or navigator around the screen nothing is popped, and the page stays as it
    // is.
    if (Route* r = Route::of(this); r && r->navigator()) r->navigator()->pop(QVariant(group.toMap()));
  });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  // With startNow false nothing is fetched here, and the controller stays in its loading state
  // until its load() is run.
  if (startNow) fireAndForget(m_controller->load(), QStringLiteral("create_group.load"));
}

void CreateGroupScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  m_submit->setText(m_controller->isCreating() ? QStringLiteral("…") : t.text(tx::msgCreateGroupAction));
  m_submit->setEnabled(!m_controller->isCreating());
  m_name->setPlaceholderText(t.text(tx::msgGroupNameLabel));
  m_search->setPlaceholderText(t.text(tx::msgCreateGroupSearchHint));
  // Counts every pick, also those the search hides: three picked with one in view still shows 3.
  const int picked = int(m_controller->selected().size());
  m_count->setVisible(picked > 0);
  m_count->setText(t.text(tx::msgSelectedCount, picked));
  HalvixPaint::styleLabel(m_count, HalvixPaint::font(QStringLiteral("Inter"), 600, 13), c.primary);
  const QList<ConnectionListItem> shown = m_controller->filtered();
  m_empty->setText(m_controller->isLoading() ? QStringLiteral("…") : t.text(tx::msgCreateGroupNoConnections));
  // Shown while loading, and afterwards whenever no row is left, whether there are no connections
  // or the search matches none.
  m_empty->setVisible(m_controller->isLoading() || shown.isEmpty());
  // takeAt() gives up the layout item but not its widget, so both are released here; it returns
  // null once the layout is empty, which ends the loop.
  while (QLayoutItem* item = m_list->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // The old rows are already gone at this point, so only the "…" label stands in the list's place
  // while loading.
  if (m_controller->isLoading()) return;
  const QPointer<CreateGroupController> ctl(m_controller);
  for (const ConnectionListItem& c2 : shown) {
    auto* box = new QCheckBox(CreateGroupController::label(c2.user), m_listHost);
    box->setObjectName(QStringLiteral("create-group-member-") + c2.user.userId);
    // Set before toggled is connected. Otherwise restoring a tick would call setSelected(), which
    // always emits changed(), and render() would run again for every restored tick without end.
    box->setChecked(m_controller->selected().contains(c2.user.userId));
    // A copy for the handler, because c2 refers into a list that is gone when render() returns.
    const QString id = c2.user.userId;
    connect(box, &QCheckBox::toggled, this, [ctl, id](bool on) {
      // Queued, because setSelected() leads straight to render(), which discards this very
      // checkbox; its toggled signal returns first.
      if (ctl) QMetaObject::invokeMethod(ctl, [ctl, id, on] {
        if (ctl) ctl->setSelected(id, on);
      }, Qt::QueuedConnection);
    });
    m_list->addWidget(box);
  }
}
