/*
 * Shows a catalogue of connectors as a scrolling list of cards and lets the user connect, switch
 * or unlink each one. The screen keeps no connector state of its own: cards are drawn from the
 * controller, and their buttons call back into it. When the controller needs an answer from the
 * user, it goes the other way, through a set of port functions that open sheets, dialogs and
 * snackbars over this screen. The controller's changed signal then schedules a rebuild, and
 * render() replaces the whole view. Handlers hold guarded pointers, because sheets and requests
 * can outlast the screen.
 */
#include "features/settings/presentation/screens/ai_connectors_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/settings/presentation/controller/ai_connectors_controller.h"
#include "features/settings/presentation/widgets/ai_access_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/conn.h"
#include "l10n/keys/connectors.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

using AiAccessParts::text;

// Translates a connector's icon name into the name of an asset. Several names may share one asset,
// as "calendar" and "code" both give "app-window", and a name not listed here falls back to
// "extension", so a new catalogue entry still gets an icon.
QString connectorIconAsset(const QString& name) {
  if (name == u"home") return QStringLiteral("hub");
  if (name == u"calendar") return QStringLiteral("app-window");
  if (name == u"mail") return QStringLiteral("message");
  if (name == u"folder") return QStringLiteral("folder");
  if (name == u"search") return QStringLiteral("sparkle");
  if (name == u"message") return QStringLiteral("chat-bubble");
  if (name == u"code") return QStringLiteral("app-window");
  return QStringLiteral("extension");
}

// A small bordered tag: the auth kind or a tool name.
QWidget* connectorTag(const QString& label, const QString& iconName, const HalvixColors& c) {
  auto* tag = new QWidget;
  tag->setObjectName(QStringLiteral("connector-tag"));
  tag->setAttribute(Qt::WA_StyledBackground);
  // The rule is tied to the object name so that the icon and label inside the tag do not get a
  // border of their own. HexArgb keeps the colour's alpha, which the default form of name() would
  // drop.
  tag->setStyleSheet(QStringLiteral("#connector-tag { border: 1px solid %1; border-radius: 6px; }")
                         .arg(c.border.name(QColor::HexArgb)));
  auto* row = new QHBoxLayout(tag);
  row->setContentsMargins(6, 2, 6, 2);
  row->setSpacing(4);
  // An empty icon name gives a tag with text only, which is how capabilities() asks for its tool
  // names.
  if (!iconName.isEmpty()) row->addWidget(AiAccessParts::icon(iconName, 12, c.textMuted, tag));
  row->addWidget(text(label, c.textMuted, 11, 500, tag));
  return tag;
}

QWidget* surfaceOption(const QString& iconName, const QString& label, const QString& subtitle, const HalvixColors& c,
                       std::function<void()> tap, const QString& name) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(AiAccessParts::icon(iconName, 22, c.primary, content));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(text(label, c.text, 14, 700, content));
  texts->addWidget(text(subtitle, c.textMuted, 12, 400, content));
  // The stretch of 1 gives the spare width to the texts and so pushes the chevron to the right
  // edge.
  row->addLayout(texts, 1);
  row->addWidget(AiAccessParts::icon(QStringLiteral("chevron-right"), 18, c.textMuted, content));
  auto* tile = new HvSurface(content);
  tile->setObjectName(name);
  tile->setPadding(QMargins(12, 10, 12, 10));
  tile->setOnTap(std::move(tap));
  return tile;
}

}  // namespace

AiConnectorsScreen::AiConnectorsScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-connectors"));
  // The ports below may be called after the screen has been destroyed. This pointer turns null at
  // that moment, so each port tests it first and returns an empty or negative answer.
  QPointer<AiConnectorsScreen> self(this);
  AiConnectorsPorts ports;
  // Asks for an API key in a bottom sheet. The connector is taken by value so that the coroutine
  // owns its copy while the sheet is open. After the await only the local result is used, as the
  // screen may be gone by then.
  ports.promptApiKey = [self](ConnectorCatalogItem connector) -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    const QString name = connector.displayName();
    auto build = [name, context = self.data()](const HalvixOverlayPresenter::Close& close) -> QWidget* {
      const HalvixColors c = hv(context);
      const AppLocalizations& t = AppLocalizations::of(context);
      auto* content = new QWidget;
      content->setObjectName(QStringLiteral("connector-key-sheet"));
      auto* column = new QVBoxLayout(content);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(12);
      column->addWidget(text(t.text(tx::connectorsKeySheetBody, name), c.textMuted, 13, 400, content));
      HalvixTextFieldOptions options;
      options.label = t.text(tx::settingsAiApiKeyLabel);
      options.hint = QStringLiteral("sk-…");
      options.prefixIcon = AiAccessParts::iconOf(QStringLiteral("lock"), 18, c.textMuted);
      options.obscure = true;
      options.autocorrect = false;
      options.enableSuggestions = false;
      auto* field = new HalvixTextField(options, content);
      field->setObjectName(QStringLiteral("connector-key-field"));
      column->addWidget(field);
      // The button is tapped long after this builder has returned, so close, which arrives by
      // reference, is captured by copy. The value it carries must be a string to match the type
      // asked of show below. Spaces around the key are trimmed, so " abc " is passed on as "abc";
      // a blank field passes on an empty string.
      auto* go = new HalvixButton(t.text(tx::connectorsKeyContinue), [field, close] { close(QVariant(field->text().trimmed())); },
                                  HalvixButtonVariant::primary, HalvixButtonSize::md, content);
      go->setObjectName(QStringLiteral("connector-key-continue"));
      go->setIcon(AiAccessParts::iconOf(QStringLiteral("chevron-right"), 18, c.onPrimary));
      go->setFullWidth(true);
      column->addWidget(go);
      return content;
    };
    const QString title = AppLocalizations::of(self).text(tx::connectorsConnectTitle, name);
    const std::optional<QString> key = co_await HalvixBottomSheet::show<QString>(self.data(), build, title);
    co_return key;
  };
  // Asks where a connector may run and returns the chosen surfaces as a list of names. It is
  // nullopt when the screen has already gone.
  ports.chooseSurfaces = [self](ConnectorCatalogItem connector) -> QCoro::Task<std::optional<QStringList>> {
    if (!self) co_return std::nullopt;
    auto build = [context = self.data()](const HalvixOverlayPresenter::Close& close) -> QWidget* {
      const HalvixColors c = hv(context);
      const AppLocalizations& t = AppLocalizations::of(context);
      auto* content = new QWidget;
      content->setObjectName(QStringLiteral("connector-surface-sheet"));
      auto* column = new QVBoxLayout(content);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(10);
      column->addWidget(text(t.text(tx::connectorsSurfacesBody), c.textMuted, 13, 400, content));
      // Makes the tap handler for one option: the sheet closes with the given list as its result.
      // Running on both is not a value of its own but a list with two entries, "cloud" and
      // "local". The list type must match the one asked of show below.
      const auto pick = [close](QStringList surfaces) { return [close, surfaces] { close(QVariant(surfaces)); }; };
      column->addWidget(surfaceOption(QStringLiteral("cloud"), t.text(tx::connectorsSurfaceCloudAi),
                                      t.text(tx::connectorsSurfaceCloudAiHint), c, pick({"cloud"}),
                                      QStringLiteral("connector-surface-cloud")));
      column->addWidget(surfaceOption(QStringLiteral("device"), t.text(tx::connectorsSurfaceLocal),
                                      t.text(tx::connectorsSurfaceLocalHint), c, pick({"local"}),
                                      QStringLiteral("connector-surface-local")));
      column->addWidget(surfaceOption(QStringLiteral("swap"), t.text(tx::connectorsSurfaceBoth), t.text(tx::connectorsSurfaceBothHint), c,
                                      pick({"cloud", "local"}), QStringLiteral("connector-surface-both")));
      return content;
    };
    const QString title = AppLocalizations::of(self).text(tx::connectorsSurfacesTitle, connector.displayName());
    const std::optional<QStringList> surfaces = co_await HalvixBottomSheet::show<QStringList>(self.data(), build, title);
    co_return surfaces;
  };
  // Title and body are taken by value, unlike the message of showMessage below, because this
  // coroutine stays suspended while the dialog is open and a reference could dangle by then.
  ports.explain = [self](QString title, QString body) -> QCoro::Task<> {
    if (!self) co_return;
    auto* content = text(body, hv(self).textMuted, 14);
    content->setObjectName(QStringLiteral("connector-explain-body"));
    const QString gotIt = AppLocalizations::of(self).text(tx::connGotIt);
    co_await HalvixDialog::show(self.data(), title, content, gotIt);
  };
  ports.showNotConfigured = [self](ConnectorCatalogItem connector) -> QCoro::Task<> {
    if (!self) co_return;
    const AppLocalizations& t = AppLocalizations::of(self);
    auto* content = text(t.text(tx::connectorsNotConfiguredBody, connector.displayName()), hv(self).textMuted, 14);
    const QString title = t.text(tx::connectorsNotConfiguredTitle);
    const QString confirm = t.text(tx::commonOk);
    co_await HalvixDialog::show(self.data(), title, content, confirm);
  };
  ports.confirmUnlink = [self](ConnectorCatalogItem connector) -> QCoro::Task<bool> {
    if (!self) co_return false;
    const AppLocalizations& t = AppLocalizations::of(self);
    auto* content = text(t.text(tx::connectorsUnlinkBody), hv(self).textMuted, 14);
    HalvixDialogOptions options;
    options.confirmVariant = HalvixButtonVariant::danger;
    const QString title = t.text(tx::connectorsUnlinkTitle, connector.displayName());
    const QString confirm = t.text(tx::connectorsUnlink);
    const std::optional<bool> yes = co_await HalvixDialog::show<bool>(self.data(), title, content, confirm, options);
    // Only an explicit yes counts as consent: a dialog that ends without an answer gives nullopt,
    // which becomes false, the same as when the screen has gone.
    co_return yes.value_or(false);
  };
  ports.showMessage = [self](const QString& message) {
    if (self) HalvixSnackbar::show(self, message);
  };
  // The ports are moved away here, so each of them has to be set above this line. As a child of
  // the screen, the controller is destroyed along with it.
  m_controller = new AiConnectorsController(std::move(ports), this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  // This layout stays for the life of the screen; render() only swaps the single view inside it.
  // It has to exist before the first render().
  m_bodyLayout = new QVBoxLayout(body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  DashboardScaffoldOptions options;
  options.titleText = tx::settingsAiConnectorsTitle;
  options.currentRoute = QStringLiteral("/dashboard/settings");
  options.body = body;
  options.showBack = true;
  // The refresh, switch and button handlers hold the controller through a guarded pointer, so one
  // that fires after the controller is gone does nothing.
  QPointer<AiConnectorsController> controller(m_controller);
  options.onRefresh = [controller] {
    if (controller) fireAndForget(controller->load(), QStringLiteral("connectors.refresh"));
  };
  layout->addWidget(new DashboardScaffold(std::move(options)));
  // The order matters from here on. The rebuild helper must exist before the signal that uses it
  // is connected, and the connection must be in place before load() starts, or an early change
  // would go unseen. The direct render() gives the page its first content without waiting for a
  // signal.
  m_rebuild = new QueuedRebuild(this, [this] { render(); });
  connect(m_controller, &AiConnectorsController::changed, this, [this] { m_rebuild->schedule(); });
  render();
  fireAndForget(m_controller->load(), QStringLiteral("connectors.load"));
}

void AiConnectorsScreen::registerRoute() {
  // Each call of the builder makes a new screen, which starts loading its own data in the
  // constructor. The target and route are not used.
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AiConnectorsScreen; });
}

// Rebuilds the view from the controller's current state: a spinner, an empty notice or the list of
// cards. Nothing is carried over from the old view, not even the scroll position, so whatever must
// survive a change belongs in the controller.
void AiConnectorsScreen::render() {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // There is no view on the first call. Later, the old one is hidden at once so that it takes no
  // room beside its successor, but deleted only when control is back in the event loop, since one
  // of its own widgets may still be handling the event that led here.
  if (m_view) {
    m_view->hide();
    m_view->deleteLater();
  }
  // While loading, the spinner is the whole view, and the early return means the catalogue is not
  // read. An empty catalogue below therefore means that there is nothing to list, not that the
  // answer is still to come.
  if (m_controller->loading()) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("connectors-loading"));
    auto* box = new QVBoxLayout(holder);
    box->addStretch(1);
    box->addWidget(new HalvixSpinner(28, holder), 0, Qt::AlignHCenter);
    box->addStretch(1);
    m_view = holder;
    m_bodyLayout->addWidget(holder);
    return;
  }
  // Starts as null and is filled in by scrollingColumn, which hands back both the scroll area and
  // the column inside it.
  QVBoxLayout* column = nullptr;
  QScrollArea* scroll = AiAccessParts::scrollingColumn(column);
  scroll->setObjectName(QStringLiteral("connectors-list"));
  auto* introRow = new QWidget;
  auto* introLine = new QHBoxLayout(introRow);
  introLine->setContentsMargins(0, 0, 0, 0);
  introLine->setSpacing(10);
  introLine->addWidget(AiAccessParts::icon(QStringLiteral("extension"), 20, c.primary, introRow), 0, Qt::AlignTop);
  introLine->addWidget(text(t.text(tx::connectorsIntro), c.textMuted, 12),
                       1);
  column->addWidget(new HvSurface(introRow));
  if (m_controller->catalogue().isEmpty()) {
    auto* empty = new HalvixEmptyState(t.text(tx::connectorsEmptyTitle), t.text(tx::connectorsEmptyBody),
                                       AiAccessParts::iconOf(QStringLiteral("extension"), 48, c.textMuted));
    empty->setObjectName(QStringLiteral("connectors-empty"));
    column->addWidget(empty);
  } else {
    for (const ConnectorCatalogItem& connector : m_controller->catalogue()) column->addWidget(card(connector));
  }
  // Takes up the height left over, so that a short list stays at the top and its cards are not
  // spread out.
  column->addStretch(1);
  m_view = scroll;
  m_bodyLayout->addWidget(scroll);
}

// Lists a connector's tools as tags and, if a local model is known, adds a line saying whether
// that model can run the connector. card() calls this only for connectors that have tools, so one
// without tools shows no model line either.
QWidget* AiConnectorsScreen::capabilities(const ConnectorCatalogItem& connector) {
  const HalvixColors c = hv(this);
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* tools = new QWidget(box);
  tools->setObjectName(QStringLiteral("connector-tools"));
  auto* flow = new HalvixFlowLayout(6, 6, tools);
  // A tool goes by the name its server gives it, which is code: set as code.
  for (const QString& tool : connector.tools.mid(0, 8)) {
    QWidget* tag = connectorTag(tool, QString(), c);
    // connectorTag hands back the finished tag and not its label, so the label is looked up inside
    // it to change the font. The style hint helps Qt find a fixed-width font where no family
    // called "monospace" is installed.
    for (QLabel* label : tag->findChildren<QLabel*>()) {
      QFont mono = label->font();
      mono.setFamilies({QStringLiteral("monospace")});
      mono.setStyleHint(QFont::Monospace);
      label->setFont(mono);
    }
    flow->addWidget(tag);
  }
  column->addWidget(tools);
  const LocalAiCapability& capability = m_controller->capability();
  // The model is an optional that is dereferenced below, so this test has to come first. Without a
  // model the line is left out altogether.
  if (capability.hasModel()) {
    auto* line = new QWidget(box);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const bool runs = capability.canRun(connector);
    const QString model = *capability.model;
    row->addWidget(AiAccessParts::icon(runs ? QStringLiteral("check") : QStringLiteral("cloud"), 14,
                                       runs ? c.success : c.textMuted, line));
    const AppLocalizations& t = AppLocalizations::of(this);
    auto* label = text(runs ? t.text(tx::connectorsRunsLocally, model) : t.text(tx::connectorsNeedsCloud, model),
                       runs ? c.success : c.textMuted, 12, 500, line);
    label->setObjectName(QStringLiteral("connector-local-line"));
    row->addWidget(label, 1);
    column->addWidget(line);
  }
  return box;
}

// Builds one card as a snapshot: link and busy state are read once here, and a later change shows
// only when render() makes a new card. The link decides most of the layout, as it picks the chip
// and whether the footer offers a switch and an unlink button or a single connect button.
QWidget* AiConnectorsScreen::card(const ConnectorCatalogItem& connector) {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const std::optional<UserConnector> link = m_controller->linkOf(connector.id);
  const bool busy = m_controller->isBusy(connector.id);
  QPointer<AiConnectorsController> controller(m_controller);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* tile = new QWidget(content);
  tile->setFixedSize(42, 42);
  tile->setObjectName(QStringLiteral("connector-icon-tile"));
  tile->setAttribute(Qt::WA_StyledBackground);
  QColor tint = c.primary;
  // A faint wash of the primary colour, at 12 percent opacity, so that the icon in the full colour
  // stands out against it.
  tint.setAlphaF(0.12);
  tile->setStyleSheet(QStringLiteral("#connector-icon-tile { background: %1; border-radius: 10px; }").arg(tint.name(QColor::HexArgb)));
  auto* tileBox = new QHBoxLayout(tile);
  tileBox->setContentsMargins(0, 0, 0, 0);
  tileBox->addWidget(AiAccessParts::icon(connectorIconAsset(AiConnectorsController::iconFor(connector)), 22, c.primary, tile),
                     0, Qt::AlignCenter);
  header->addWidget(tile, 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* title = text(connector.displayName(), c.text, 15, 700, content);
  title->setObjectName(QStringLiteral("connector-title"));
  titles->addWidget(title);
  // Without a description the card shows how the connector signs in. Only a missing description is
  // replaced; one that is present but empty is shown as it is.
  auto* subtitle = text(connector.description.value_or(connector.localizedAuthLabel(t)), c.textMuted, 12, 400, content);
  subtitle->setObjectName(QStringLiteral("connector-subtitle"));
  titles->addWidget(subtitle);
  header->addLayout(titles, 1);
  HalvixChip* chip = nullptr;
  // An existing link outweighs alwaysAvailable. An always-available connector shows "always on"
  // only while it has no link; once linked it shows the active or the off chip like the others. A
  // connector that is neither linked nor always available gets no chip, which is why the pointer
  // is tested afterwards.
  if (connector.alwaysAvailable && !link) {
    chip = new HalvixChip(t.text(tx::connectorsAlwaysOn), HalvixTone::info, false, {}, content);
    chip->setIcon(AiAccessParts::iconOf(QStringLiteral("power"), 14, c.info));
  } else if (link && link->enabled) {
    chip = new HalvixChip(t.text(tx::settingsAiConnActiveChip), HalvixTone::success, false, {}, content);
    chip->setIcon(AiAccessParts::iconOf(QStringLiteral("check"), 14, c.success));
  } else if (link) {
    chip = new HalvixChip(t.text(tx::connectorsOffChip), HalvixTone::neutral, false, {}, content);
    chip->setIcon(AiAccessParts::iconOf(QStringLiteral("pause"), 14, c.textMuted));
  }
  if (chip) {
    chip->setObjectName(QStringLiteral("connector-chip"));
    header->addWidget(chip, 0, Qt::AlignTop);
  }
  column->addLayout(header);

  if (!connector.tools.isEmpty()) column->addWidget(capabilities(connector));
  if (link && !link->surfaces.isEmpty()) {
    auto* runs = text(t.text(tx::connectorsRunsOn, AiConnectorsController::surfacesLabel(link->surfaces, t)), c.textMuted, 12,
                      400, content);
    runs->setObjectName(QStringLiteral("connector-runs-on"));
    column->addWidget(runs);
  }

  auto* footer = new QHBoxLayout;
  footer->setSpacing(10);
  const QString authIcon = connector.authKind == u"oauth2"   ? QStringLiteral("open-in-new")
                           : connector.authKind == u"apikey" ? QStringLiteral("lock")
                                                             : QStringLiteral("lock");
  footer->addWidget(connectorTag(connector.localizedAuthLabel(t), authIcon, c));
  footer->addStretch(1);
  if (link) {
    // Copied out of the optional so that the handlers own the link they act on. They copy the
    // connector too, as the parameter is only a reference into the catalogue and the tap comes
    // much later.
    const UserConnector current = *link;
    // While a request for this connector is running, the switch gets an empty handler and is
    // disabled as well, so a second request cannot start from it. The empty function is spelled
    // out with its type because both arms of the conditional need a common one.
    auto* toggle = new HalvixSwitch(current.enabled, busy ? std::function<void(bool)>() : [controller, connector, current](bool on) {
      if (controller) fireAndForget(controller->setEnabled(connector, current, on), QStringLiteral("connectors.enable"));
    });
    toggle->setObjectName(QStringLiteral("connector-enabled-") + connector.id);
    toggle->setEnabled(!busy);
    // A tool tip would read markup in a connector's name: it goes in escaped.
    const QString tip = current.enabled ? t.text(tx::connectorsSwitchOnTip, connector.displayName())
                                        : t.text(tx::connectorsSwitchOffTip, connector.displayName());
    toggle->setToolTip(Qt::convertFromPlainText(tip));
    // The accessible name takes the plain tip: it is not read as markup, so the escaped form would
    // put tags and entities into what a screen reader says.
    toggle->setAccessibleName(tip);
    footer->addWidget(toggle);
    // The tap goes straight to the controller without asking here; the question itself is
    // available to it as the confirmUnlink port.
    auto* unlink = new HalvixButton(t.text(tx::connectorsUnlink), busy ? std::function<void()>() : [controller, connector, current] {
      if (controller) fireAndForget(controller->unlink(connector, current), QStringLiteral("connectors.unlink"));
    }, HalvixButtonVariant::danger, HalvixButtonSize::sm, content);
    unlink->setObjectName(QStringLiteral("connector-unlink"));
    unlink->setIcon(AiAccessParts::iconOf(QStringLiteral("close"), 14, c.onPrimary));
    unlink->setLoading(busy);
    footer->addWidget(unlink);
  } else {
    // The sign-in kind is tested before availability. An always-available connector with "oauth2"
    // therefore reads "connect", one with "apikey" reads "set up", and an "apikey" connector that
    // is not always available reads "link".
    const QString label = connector.authKind == u"oauth2" ? t.text(tx::connectorsConnect)
                          : connector.alwaysAvailable     ? t.text(tx::connectorsSetUp)
                                                          : t.text(tx::connectorsLink);
    auto* go = new HalvixButton(label, busy ? std::function<void()>() : [controller, connector] {
      if (controller) fireAndForget(controller->connectConnector(connector), QStringLiteral("connectors.connect"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm, content);
    go->setObjectName(QStringLiteral("connector-connect"));
    go->setIcon(AiAccessParts::iconOf(connector.isOauth() ? QStringLiteral("open-in-new") : QStringLiteral("extension"), 14,
                                      c.onPrimary));
    // A busy button shows its loading state and, as with the unlink button above, has an empty
    // handler. The next rebuild after the work ends restores both.
    go->setLoading(busy);
    footer->addWidget(go);
  }
  column->addLayout(footer);

  auto* surface = new HvSurface(content);
  // The id makes the name differ from card to card, so a single card can be found among the
  // others.
  surface->setObjectName(QStringLiteral("connector-card-") + connector.id);
  // Connectors that are linked or always available stand out from those still to be connected. A
  // link that is switched off counts too, as only its presence is tested.
  surface->setHighlighted(link.has_value() || connector.alwaysAvailable);
  // A dynamic property, which lets code outside this class read the busy state from the card
  // without knowing the controller.
  surface->setProperty("busy", busy);
  return surface;
}
