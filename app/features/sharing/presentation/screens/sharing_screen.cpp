/*
 * Shows the sharing page: inviting by code or link, opening a received invitation, sharing the AI,
 * and managing who has access to what. The state lives in a SharingController, apart from the
 * received-invitation text and its refusal, which the screen keeps. Each change of state, theme or
 * language runs render, which throws the page away and builds it anew through content and its
 * section methods. Handlers write back to the controller; typing in the email field updates the
 * dependent controls in place. The code dialog and device picker are reached through launchers
 * that the controller calls.
 */
#include "features/sharing/presentation/screens/sharing_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/utils/display_names.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/sharing/access/sharing_records.h"
#include "features/sharing/presentation/widgets/access_page_parts.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/common.h"
#include "l10n/keys/core.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Stacks the widgets in a plain box and skips null entries. The box has no parent yet; whoever
// puts it into a layout or scroll area takes it over, with its rows.
QWidget* sharingColumnOf(const QList<QWidget*>& widgets, int spacing = 6, const QString& name = {}) {
  auto* box = new QWidget;
  if (!name.isEmpty()) box->setObjectName(name);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  for (QWidget* w : widgets)
    if (w) column->addWidget(w);
  return box;
}

// Pads the child on the side where reading starts, 24 pixels a step: indent 1 gives 24 on the
// left, or on the right in a right-to-left layout. Zero or less returns the child itself, without
// a box around it.
QWidget* sharingIndented(QWidget* child, int indent) {
  if (indent <= 0) return child;
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  // The margins of a layout do not follow the reading direction.
  const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
  row->setContentsMargins(rtl ? 0 : indent * 24, 0, rtl ? indent * 24 : 0, 0);
  row->addWidget(child);
  return box;
}

// A check row whose box leads; `onChanged` gets the new value.
QCheckBox* sharingCheck(const QString& title, bool checked, const QString& name, std::function<void(bool)> onChanged) {
  auto* box = new QCheckBox(title);
  box->setObjectName(name);
  box->setChecked(checked);
  // Uses clicked because it reports the user's action; setChecked from code does not emit it, so
  // giving a row its initial state does not call the handler.
  QObject::connect(box, &QCheckBox::clicked, box, [onChanged = std::move(onChanged)](bool value) { onChanged(value); });
  return box;
}

// A strip's three-state row. A tap turns none into all, some into none and
// all stays all, whatever order the box itself would cycle in.
QCheckBox* sharingStripCheck(const QString& title, Qt::CheckState state, const QString& name,
                             std::function<void(bool)> onChanged) {
  auto* box = new QCheckBox(title);
  box->setObjectName(name);
  box->setTristate(true);
  box->setCheckState(state);
  // Judges by the state the row was built with, since Qt has already moved the box when clicked
  // arrives: an unchecked tristate box goes to partially checked first. Built unchecked gives
  // true, partially checked gives false, checked gives true.
  QObject::connect(box, &QCheckBox::clicked, box, [state, onChanged = std::move(onChanged)](bool) {
    onChanged(state != Qt::PartiallyChecked);
  });
  return box;
}

// An unnamed socket is listed by its id, so its row still has something to tell it apart.
QString sharingSocketLabel(const DeviceSocket& s) { return s.name.isEmpty() ? s.id : s.name; }

}  // namespace

void SharingScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("SharingScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new SharingScreen; });
}

// Sets up the frame that outlives every render: the scaffold and the scroll area whose page is
// replaced. Connections and launchers are in place before loading starts, so nothing the
// controller reports goes unseen.
SharingScreen::SharingScreen(bool loadNow, QWidget* parent)
    : QWidget(parent), m_controller(new SharingController(this)) {
  setObjectName(QStringLiteral("sharing-screen"));
  m_scroll = new QScrollArea;
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setObjectName(QStringLiteral("sharing-scroll"));
  DashboardScaffoldOptions options;
  options.titleText = tx::coreNavSharing;
  options.currentRoute = QStringLiteral("/dashboard/sharing");
  options.body = m_scroll;
  auto* scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(scaffold);
  SharingSheetLaunchers& launchers = m_controller->launchers();
  // The controller asks for both dialogs through these launchers and hands over the widget to show
  // them on, so neither needs the screen itself.
  launchers.pickDevice = &SharingScreen::pickDevice;
  QPointer<SharingController> controller(m_controller);
  launchers.confirmCode = [controller](QWidget* context, ShareCodeRequest request) -> QCoro::Task<bool> {
    // Without a controller no code could be checked, so the answer is "not confirmed".
    if (!controller) co_return false;
    const bool confirmed = co_await showShareConfirmDialog(context, controller, request);
    co_return confirmed;
  };
  // All three sources lead to a full render, because texts and colours are written into the
  // widgets as they are built and would otherwise stay in the old language or theme.
  connect(m_controller, &SharingController::changed, this, [this] { render(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { render(); });
  render();
  // With loadNow false the page is drawn from the controller's initial state and starting the load
  // is left to the caller.
  if (loadNow) m_controller->start();
}

// Swaps the whole page inside the scroll area, either for a spinner or for new content. Whatever
// has to survive, such as typed text, open sections or a refusal, must therefore be kept outside
// the page's widgets.
void SharingScreen::render() {
  const int scrolled = m_scroll->verticalScrollBar()->value();
  // These refer to widgets of the page that setWidget is about to delete, so they are emptied
  // first. content() fills them again just for the sections it builds: m_shareButton stays null
  // while the invite form is closed.
  m_shareButton = nullptr;
  m_receivedInvitationField = nullptr;
  m_chips.clear();
  if (m_controller->loading()) {
    // The spinner already shows: the steps of a load change nothing in it.
    if (m_spinnerPage && m_scroll->widget() == m_spinnerPage) return;
    auto* page = new QWidget;
    m_spinnerPage = page;
    auto* column = new QVBoxLayout(page);
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("sharing-loading"));
    column->addWidget(spinner, 0, Qt::AlignCenter);
    m_scroll->setWidget(page);
    return;
  }
  m_scroll->setWidget(content());
  // Setting a new widget takes the scroll area back to the top, so the position read at the start
  // is put back; the scroll bar limits it if the new page is shorter.
  m_scroll->verticalScrollBar()->setValue(scrolled);
}

// Builds the page from the controller's current state and returns it without a parent; setWidget
// in render takes ownership.
QWidget* SharingScreen::content() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("sharing-content"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(14);
  column->addWidget(AccessParts::text(t.text(tx::coreNavSharing), c.text, 16, 600, QStringLiteral("sharing-title")));
  // A negative limit means there is no count to show, so the banner is left out. A limit of 0
  // still shows it.
  if (m_controller->shareLimit() >= 0) column->addWidget(usageBanner());
  if (m_controller->error())
    column->addWidget(AccessParts::text(*m_controller->error(), c.alert, 11, 400, QStringLiteral("sharing-error")));
  if (m_controller->info())
    column->addWidget(AccessParts::text(*m_controller->info(), c.success, 11, 400, QStringLiteral("sharing-info")));
  // Computed once per render and shared by the invite and people sections. It is gone when this
  // method returns, so their handlers copy the device or id they need and do not refer to it.
  const DeviceGroupings groupings = DeviceGroupings::fromDevices(m_controller->ownedDevices());
  column->addWidget(inviteSection(groupings));
  column->addWidget(inviteByLinkSection());
  column->addWidget(receivedInvitationSection());
  if (!m_controller->connections().isEmpty()) column->addWidget(connectionsSection());
  column->addWidget(shareAiSection());
  column->addWidget(peopleSection(groupings));
  column->addWidget(sharedWithMeSection());
  column->addStretch(1);
  return page;
}

// Gives the text for a camera's type, whatever its letter case: "IP" becomes "ip" and gets the
// network label. A missing or empty type gives an empty string, which callers take as "no type
// line"; an unknown one such as "USB" comes back as "usb".
QString SharingScreen::cameraTypeLabel(const std::optional<QString>& type) const {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString v = type.value_or(QString()).toLower();
  if (v.isEmpty()) return {};
  if (v == u"local") return t.text(tx::coreSharingCameraLocal);
  if (v == u"iot") return t.text(tx::coreSharingCameraIot);
  if (v == u"ip" || v == u"network") return t.text(tx::coreSharingCameraNetwork);
  return v;
}

QWidget* SharingScreen::usageBanner() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const int used = m_controller->usedShares(), limit = m_controller->shareLimit();
  // At the cap is tested before near the cap in tone, text and property alike, so the banner stays
  // consistent if both should hold.
  const bool atCap = m_controller->usageAtCap();
  const QColor tone = atCap ? c.alert : m_controller->usageNearCap() ? c.warning : c.textMuted;
  const QString text = atCap ? t.text(tx::coreSharingUsageAtCap, limit, m_controller->planName())
                             : t.text(tx::coreSharingUsageActive, used, limit, m_controller->planName());
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(12, 10, 12, 10);
  line->addWidget(new HalvixIcon(atCap ? QStringLiteral("assets/icons/lock.svg") : QStringLiteral("assets/icons/groups.svg"),
                                 20, tone));
  line->addWidget(AccessParts::text(text, c.text, 11, 400, QStringLiteral("sharing-usage-text")), 1);
  // The border is the tone at 40 percent: 0.4 of 255 is 102, hex 66, and HexArgb writes the alpha
  // first, so a tone of #ff0000 becomes #66ff0000.
  QColor border = tone;
  border.setAlphaF(0.4);
  row->setObjectName(QStringLiteral("sharing-usage-banner"));
  row->setProperty("tone", atCap ? "atCap" : m_controller->usageNearCap() ? "nearCap" : "normal");
  // The selector names this row by its object name, so the border does not spread to the icon and
  // text inside; the two names have to stay the same.
  row->setStyleSheet(QStringLiteral("#sharing-usage-banner { border: 1px solid %1; border-radius: 10px; }")
                         .arg(border.name(QColor::HexArgb)));
  return row;
}

// ---- Invite by code ----

QWidget* SharingScreen::inviteSection(const DeviceGroupings& groupings) {
  // Builds the heading with its toggle and, while the form is open, the fields, the device choices
  // and the Share button. The controller holds everything entered, so closing the form or
  // rebuilding the page does not depend on the widgets for it.
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool open = m_controller->inviteOpen();
  QList<QWidget*> parts;
  auto* toggle = new HalvixButton(open ? t.text(tx::coreHide) : t.text(tx::coreSharingAddNewUser),
                                  [this, open] { m_controller->setInviteOpen(!open); }, HalvixButtonVariant::ghost,
                                  HalvixButtonSize::sm);
  toggle->setObjectName(QStringLiteral("sharing-invite-toggle"));
  parts << AccessParts::row({AccessParts::text(t.text(tx::coreSharingInviteUser), c.text, 13, 600), toggle}, 0);
  if (open) {
    HalvixTextField::Options groupOptions;
    groupOptions.label = t.text(tx::coreSharingGroupNameOptional);
    auto* group = new HalvixTextField(groupOptions);
    group->setObjectName(QStringLiteral("sharing-invite-group"));
    // Filled from the controller before the handler is attached, so a rebuild brings back what was
    // typed without reporting it as a new change.
    group->setText(m_controller->groupName());
    group->setOnChanged([this](const QString& text) { m_controller->setGroupName(text); });
    HalvixTextField::Options emailOptions;
    emailOptions.label = t.text(tx::coreSharingInviteUserEmail);
    emailOptions.keyboardType = Qt::ImhEmailCharactersOnly;
    auto* email = new HalvixTextField(emailOptions);
    email->setObjectName(QStringLiteral("sharing-invite-email"));
    email->setText(m_controller->inviteEmail());
    // Stores the address first, then updates the button and chips that depend on it. A full render
    // here would replace the field while the user is typing in it.
    email->setOnChanged([this](const QString& text) {
      m_controller->setInviteEmail(text);
      refreshInviteControls();
    });
    if (auto* line = qobject_cast<QLineEdit*>(email->editor()))
      connect(line, &QLineEdit::returnPressed, this, [this] {
        // Enter does not pass through the Share button, so its disabled state gives no protection
        // here and canInvite has to be asked again.
        if (m_controller->canInvite()) fireAndForget(m_controller->invite(this), QStringLiteral("sharing.invite"));
      });
    parts << group << email;
    if (!groupings.hubs.isEmpty()) {
      parts << AccessParts::text(t.text(tx::coreSharingHub), c.textMuted, 10, 600);
      for (const HubGroup& g : groupings.hubs) parts << inviteHubRow(g);
    }
    // A family without devices yields a null box, so this list can hold null entries when it
    // reaches panel.
    parts << inviteDeviceBox(groupings.extensions, t.text(tx::coreSharingGroupExtensions))
          << inviteDeviceBox(groupings.temperatures, t.text(tx::coreSharingGroupTemperatures))
          << inviteDeviceBox(groupings.cameras, t.text(tx::coreSharingGroupCameras))
          << inviteDeviceBox(groupings.safetyDetectors, t.text(tx::coreSharingGroupSafetyDetectors))
          << inviteDeviceBox(groupings.covers, t.text(tx::coreSharingGroupCovers))
          << inviteDeviceBox(groupings.irDevices, t.text(tx::coreSharingGroupIrDevices));
    // Takes its label, loading mark and enabled state from the controller as built; between
    // renders refreshInviteControls keeps the enabled state current through m_shareButton.
    m_shareButton = new HalvixButton(m_controller->busy() ? t.text(tx::coreSharingSharingEllipsis) : t.text(tx::coreSharingShareButton),
                                     [this] { fireAndForget(m_controller->invite(this), QStringLiteral("sharing.invite")); });
    m_shareButton->setObjectName(QStringLiteral("sharing-invite-send"));
    m_shareButton->setLoading(m_controller->busy());
    m_shareButton->setEnabled(m_controller->canInvite());
    parts << m_shareButton;
  }
  return AccessParts::panel(parts, QStringLiteral("sharing-invite-section"));
}

// Lists one family of devices with a check for each. Returns null for an empty family, so no
// heading appears without rows.
QWidget* SharingScreen::inviteDeviceBox(const QList<DeviceItem>& devices, const QString& title) {
  if (devices.isEmpty()) return nullptr;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QList<QWidget*> rows{AccessParts::text(title, c.textMuted, 10, 600)};
  for (const DeviceItem& d : devices) {
    const QString name = QStringLiteral("sharing-invite-device-") + d.deviceId;
    // A strip with sockets gets a three-state row for the whole, then a check per socket one step
    // further in. A strip with 3 sockets gives 4 rows; one without sockets falls through to the
    // plain check below.
    if (d.type == u"extension" && !d.sockets.isEmpty()) {
      rows << sharingStripCheck(d.deviceName, m_controller->inviteExtensionValue(d), name,
                                [this, d](bool on) { m_controller->setInviteExtensionSelection(d, on); });
      for (const DeviceSocket& s : d.sockets)
        rows << sharingIndented(sharingCheck(sharingSocketLabel(s), m_controller->inviteChecked(s.id),
                                             QStringLiteral("sharing-invite-device-") + s.id,
                                             [this, d, s](bool on) { m_controller->toggleInviteSocket(d, s, on); }),
                                1);
      continue;
    }
    const QString typeLabel = d.type == u"camera" ? cameraTypeLabel(d.cameraType) : QString();
    // The type goes on a second line of the same check, so it belongs to the clickable label.
    // Without a type the title is just the device name.
    const QString title2 = typeLabel.isEmpty() ? d.deviceName : d.deviceName + QStringLiteral("\n") + t.text(tx::coreSharingTypeLabel, typeLabel);
    const QString id = d.deviceId;
    rows << sharingCheck(title2, m_controller->inviteChecked(id), name, [this, id](bool on) {
      m_controller->setInviteChecked(id, on);
      render();
    });
  }
  return AccessParts::panel(rows);
}

// Puts the hub first and its devices one step further in. Each has a check of its own, stored
// under its own device id, so this code does not tie a device's choice to the hub's.
QWidget* SharingScreen::inviteHubRow(const HubGroup& group) {
  QList<QWidget*> rows;
  const QString hubId = group.hub.deviceId;
  rows << sharingCheck(group.hub.deviceName, m_controller->inviteChecked(hubId),
                       QStringLiteral("sharing-invite-device-") + hubId, [this, hubId](bool on) {
                         m_controller->setInviteChecked(hubId, on);
                         render();
                       });
  for (const DeviceItem& ir : group.devices) {
    const QString id = ir.deviceId;
    rows << sharingIndented(sharingCheck(ir.deviceName, m_controller->inviteChecked(id),
                                         QStringLiteral("sharing-invite-hub-device-") + id, [this, id](bool on) {
                                           m_controller->setInviteChecked(id, on);
                                           render();
                                         }),
                            1);
  }
  return sharingColumnOf(rows, 4);
}

// Brings the Share button and the connection chips in line with the typed address without
// rebuilding the page. Works with the form closed too, when m_shareButton is null.
void SharingScreen::refreshInviteControls() {
  if (m_shareButton) m_shareButton->setEnabled(m_controller->canInvite());
  const QString typed = m_controller->inviteEmail().trimmed().toLower();
  // Uses the same comparison as connectionsSection, trimmed and lower-cased on both sides. An
  // empty address selects nothing; otherwise an empty field would mark each chip that has no
  // email.
  for (const auto& [chip, email] : m_chips)
    if (auto* c = qobject_cast<HalvixChip*>(chip)) c->setSelected(!email.trimmed().isEmpty() && email.trimmed().toLower() == typed);
}

// Shows the code dialog and waits for it to close. The request is taken by value, so it stays in
// the coroutine's frame for as long as the wait lasts, and the controller is held weakly for the
// same span.
QCoro::Task<bool> SharingScreen::showShareConfirmDialog(QWidget* context, SharingController* controller,
                                                        ShareCodeRequest request) {
  const QPointer<SharingController> owner(controller);
  HalvixOverlayPresenter::Request overlay;
  overlay.kind = HalvixOverlayPresenter::Kind::dialog;
  overlay.name = QStringLiteral("share-code-dialog");
  overlay.dismissible = false;
  // Holds copies, as the presenter decides when to call it. The panel reports a plain bool, which
  // is wrapped here as the overlay's answer.
  overlay.build = [owner, request](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return codeDialogPanel(owner, request, [close](bool confirmed) { close(QVariant(confirmed)); });
  };
  const QVariant answer = co_await HalvixOverlayPresenter::instance().present(context, overlay);
  // A dialog that closes without giving an answer counts as not confirmed.
  co_return answer.isValid() && answer.toBool();
}

// Builds the dialog's content and its own button row. The dialog closes with true once the
// controller accepts a code and with false on Cancel; a refused code leaves it open for another
// try.
QWidget* SharingScreen::codeDialogPanel(SharingController* controller, const ShareCodeRequest& request,
                                        const std::function<void(bool)>& close) {
  // Takes the texts from the application-wide scope, since this runs without a screen to ask.
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // Carries its own leading space and brackets, so an empty summary leaves no gap in the sentence:
  // "2 lamps" becomes " (2 lamps)".
  const QString summaryPart = request.summary.isEmpty() ? QString() : QStringLiteral(" (") + request.summary + QStringLiteral(")");
  auto* body = new QLabel(t.text(tx::coreSharingConfirmBody, request.channel, t.text(tx::coreSharingDeviceCount, request.deviceCount),
                                                   summaryPart, request.email));
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  column->addWidget(body);
  HalvixTextField::Options options;
  options.label = t.text(tx::coreSharingConfirmationCode);
  options.keyboardType = Qt::ImhDigitsOnly;
  auto* field = new HalvixTextField(options);
  field->setObjectName(QStringLiteral("share-code-field"));
  column->addWidget(field);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* cancel = new HalvixButton(t.text(tx::commonCancel), [close] { close(false); }, HalvixButtonVariant::ghost,
                                  HalvixButtonSize::sm);
  cancel->setObjectName(QStringLiteral("share-code-cancel"));
  auto* confirm = new HalvixButton(t.text(tx::coreSharingConfirmAndShare), {}, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  confirm->setObjectName(QStringLiteral("share-code-confirm"));
  row->addWidget(cancel);
  row->addWidget(confirm);
  column->addLayout(row);
  const QPointer<SharingController> owner(controller);
  const QString confirmationId = request.confirmationId;
  // Shared by the confirm button and the Enter key. An empty code is turned down here and does not
  // reach the controller.
  auto verify = [field, cancel, confirm, owner, confirmationId, close]() {
    // Enter still arrives while the button is disabled, so the disabled state doubles as the mark
    // of a running check and stops a second one for the same code.
    if (!confirm->isEnabled() || !owner) return;
    const QString code = field->text().trimmed();
    if (code.isEmpty()) {
      field->setErrorText(AppLocalizationScope::instance().current().text(tx::coreSharingEnterCode));
      return;
    }
    field->setErrorText(std::nullopt);
    // Cancel is blocked as well, so it cannot close the dialog with false while the controller may
    // be accepting the code.
    cancel->setEnabled(false);
    confirm->setEnabled(false);
    confirm->setLoading(true);
    // One weak pointer stands for the whole dialog: field and buttons sit in the same panel and go
    // together.
    const QPointer<QWidget> alive(confirm);
    // What is needed after the wait is passed as parameters, which the coroutine keeps in its
    // frame. Captures would belong to the lambda object, which is destroyed at the end of this
    // statement while the check may still run.
    fireAndForget([](QPointer<SharingController> state, QString id, QString entered, QPointer<QWidget> still,
                     HalvixTextField* codeField, HalvixButton* cancelButton, HalvixButton* confirmButton,
                     std::function<void(bool)> done) -> QCoro::Task<> {
      if (!state) co_return;
      // An empty result means the code was accepted; a value is the text of the refusal.
      const std::optional<QString> refused = co_await state->confirmCode(id, entered);
      // Has to come before the field and buttons are touched: they are passed as plain pointers
      // and are gone if the dialog was closed during the wait.
      if (!still) co_return;
      if (!refused) {
        done(true);
        co_return;
      }
      // Shows the reason under the field and unlocks the buttons, which also lets verify run
      // again.
      codeField->setErrorText(*refused);
      cancelButton->setEnabled(true);
      confirmButton->setEnabled(true);
      confirmButton->setLoading(false);
    }(owner, confirmationId, code, alive, field, cancel, confirm, close), QStringLiteral("sharing.confirm_code"));
  };
  confirm->setOnPressed(verify);
  if (auto* line = qobject_cast<QLineEdit*>(field->editor())) {
    QObject::connect(line, &QLineEdit::returnPressed, line, verify);
    line->setFocus();
  }
  // The panel's own callback does nothing, because the answer travels through close, called by the
  // dialog's buttons.
  auto* panel = HalvixDialog::buildPanel(t.text(tx::coreSharingConfirmTitle), content, QString(), {}, [](bool) {});
  // The panel's own buttons give way to the dialog's, which stay while a code is checked.
  for (const char* name : {"halvix-dialog-cancel", "halvix-dialog-confirm"})
    if (QWidget* w = panel->findChild<QWidget*>(QLatin1String(name))) w->hide();
  panel->setObjectName(QStringLiteral("share-code-dialog"));
  return panel;
}

// ---- Invite by link, connections ----

QWidget* SharingScreen::inviteByLinkSection() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* button = new HalvixButton(t.text(tx::coreSharingCreateInvitation), [this] {
    fireAndForget(m_controller->openCreateInvite(this), QStringLiteral("sharing.create_invite"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::md);
  button->setObjectName(QStringLiteral("sharing-create-invitation"));
  // An invitation needs something to offer, so the button stays disabled until at least one owned
  // device is known.
  button->setEnabled(!m_controller->ownedDevices().isEmpty());
  return AccessParts::panel({AccessParts::row({new HalvixIcon(QStringLiteral("assets/icons/person-add.svg"), 20, c.primary),
                                               AccessParts::text(t.text(tx::coreSharingInviteByLink), c.text, 13, 600)},
                                              1),
                             AccessParts::text(t.text(tx::coreSharingInviteByLinkDesc), c.textMuted, 10), button},
                            QStringLiteral("sharing-invite-link-section"));
}

// Takes a pasted or typed invitation and opens it by button or Enter. Text and refusal are kept in
// the screen's members, so a render in between rebuilds the field as the user left it.
QWidget* SharingScreen::receivedInvitationSection() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  HalvixTextField::Options options;
  options.label = t.text(tx::coreSharingInvitationEntryLabel);
  // The entry has to stay exactly as typed, so nothing may correct or complete it.
  options.autocorrect = false;
  options.enableSuggestions = false;
  // Brings the message back after a rebuild; setErrorText alone would last just as long as the
  // current field.
  if (m_receivedInvitationRefused) options.errorText = t.text(tx::coreSharingInvitationEntryRefused);
  auto* field = new HalvixTextField(options);
  field->setObjectName(QStringLiteral("sharing-received-invitation"));
  field->setText(m_receivedInvitation);
  field->setOnChanged([this](const QString& text) {
    m_receivedInvitation = text;
    // The first edit after a refusal lowers the flag and removes the message; later edits end here
    // and just store the text.
    if (!m_receivedInvitationRefused) return;
    m_receivedInvitationRefused = false;
    if (m_receivedInvitationField) m_receivedInvitationField->setErrorText(std::nullopt);
  });
  if (auto* line = qobject_cast<QLineEdit*>(field->editor()))
    connect(line, &QLineEdit::returnPressed, this, [this] { openReceivedInvitation(); });
  m_receivedInvitationField = field;
  auto* open = new HalvixButton(t.text(tx::coreSharingOpenInvitation), [this] { openReceivedInvitation(); },
                                HalvixButtonVariant::secondary, HalvixButtonSize::md);
  open->setObjectName(QStringLiteral("sharing-received-invitation-open"));
  return AccessParts::panel({AccessParts::row({new HalvixIcon(QStringLiteral("assets/icons/link-chain.svg"), 20, c.primary),
                                               AccessParts::text(t.text(tx::coreSharingHaveInvitation), c.text, 13, 600)},
                                              1),
                             AccessParts::text(t.text(tx::coreSharingHaveInvitationDesc), c.textMuted, 10), field, open},
                            QStringLiteral("sharing-received-invitation-section"));
}

// Reads a token from the entry and goes to the page for that invitation. When no token can be
// read, the refusal is remembered for later renders and shown at once on the current field.
void SharingScreen::openReceivedInvitation() {
  const std::optional<QString> token = InviteToken::fromEntered(m_receivedInvitation);
  if (!token) {
    m_receivedInvitationRefused = true;
    if (m_receivedInvitationField)
      m_receivedInvitationField->setErrorText(AppLocalizations::of(this).text(tx::coreSharingInvitationEntryRefused));
    return;
  }
  Navigator* navigator = Navigator::of(this);
  // Leaves before anything is cleared, so without a navigator the typed invitation stays in place.
  if (!navigator) return;
  // Opened once: the field does not keep the secret for the next visit.
  m_receivedInvitation.clear();
  // Lowered before the field is emptied, so a change report from setText would find nothing left
  // to clear.
  m_receivedInvitationRefused = false;
  if (m_receivedInvitationField) m_receivedInvitationField->setText(QString());
  // The token becomes one part of the route path, so characters with a meaning there are encoded:
  // "a/b" turns into "a%2Fb" and does not split into two parts.
  navigator->pushNamed(QStringLiteral("/dashboard/invite/") + QString::fromLatin1(QUrl::toPercentEncoding(*token)));
}

// Offers each connection as a chip that hands its user to the controller as the invitee. Every
// chip is also entered in m_chips with its email, so refreshInviteControls can change its mark as
// the address is typed.
QWidget* SharingScreen::connectionsSection() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QList<ConnectionListItem>& list = m_controller->connections();
  QStringList names, emails;
  for (const ConnectionListItem& item : list) {
    names << item.user.displayName();
    emails << item.user.email.value_or(QString()).trimmed();
  }
  // Names and emails run parallel to the connections, with an empty string for a missing email, so
  // labels[i] belongs to list[i]. Leaving entries out of either list would shift the labels.
  const QStringList labels = disambiguateLabels(names, emails);
  auto* chips = new QWidget;
  auto* flow = new QHBoxLayout(chips);  // a few connections; they wrap by scrolling
  flow->setContentsMargins(0, 0, 0, 0);
  flow->setSpacing(8);
  const QString typed = m_controller->inviteEmail().trimmed().toLower();
  for (int i = 0; i < list.size(); ++i) {
    const ConnectionUser user = list[i].user;
    const QString email = user.email.value_or(QString());
    const bool selected = !email.trimmed().isEmpty() && email.trimmed().toLower() == typed;
    // Without an email there is nobody to address an invitation to: the chip gets an empty
    // handler, is disabled below and cannot show as selected.
    auto* chip = new HalvixChip(labels[i], HalvixTone::primary, selected, email.trimmed().isEmpty() ? std::function<void()>() : std::function<void()>([this, user] {
      m_controller->pickConnection(user);
    }));
    chip->setObjectName(QStringLiteral("sharing-connection-") + list[i].connectionId);
    chip->setEnabled(!email.trimmed().isEmpty());
    m_chips.append({chip, email});
    flow->addWidget(chip);
  }
  flow->addStretch(1);
  return AccessParts::panel({AccessParts::text(t.text(tx::coreSharingYourConnections), c.text, 13, 600),
                             AccessParts::text(t.text(tx::coreSharingTapConnection), c.textMuted, 10), chips},
                            QStringLiteral("sharing-connections-section"));
}

// ---- AI ----

QWidget* SharingScreen::shareAiSection() {
  // Builds the heading with its toggle and, while open, a check for each eligible connection and a
  // send button. Selections are stored by trimmed email, which also serves as the key for the
  // row's state.
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const bool open = m_controller->aiShareOpen();
  auto* toggle = new HalvixButton(open ? t.text(tx::coreHide) : t.text(tx::coreSharingShareAi),
                                  [this, open] { m_controller->setAiShareOpen(!open); }, HalvixButtonVariant::ghost,
                                  HalvixButtonSize::sm);
  toggle->setObjectName(QStringLiteral("sharing-ai-toggle"));
  QList<QWidget*> parts{AccessParts::row({new HalvixIcon(QStringLiteral("assets/icons/sparkle.svg"), 20, c.primary),
                                          AccessParts::text(t.text(tx::coreSharingShareAiTitle), c.text, 13, 600), toggle},
                                         1),
                        AccessParts::text(t.text(tx::coreSharingShareAiDesc), c.textMuted, 10)};
  if (open) {
    const QList<ConnectionListItem> eligible = m_controller->aiEligibleConnections();
    if (eligible.isEmpty()) {
      parts << AccessParts::text(t.text(tx::coreSharingNoConnectionsYet), c.textMuted, 10, 400, QStringLiteral("sharing-ai-none"));
    } else {
      QSet<QString> current;
      for (const ConnectionListItem& item : eligible) {
        // Reads the email without a test, so aiEligibleConnections has to return just connections
        // that have one.
        const QString email = item.user.email->trimmed();
        current.insert(email);
        parts << sharingCheck(item.user.displayName() + QStringLiteral("\n") + email,
                              m_controller->aiShareSelection().contains(email), QStringLiteral("ai-share-") + email,
                              [this, email](bool on) { m_controller->setAiShareSelected(email, on); });
      }
      // Counts selected emails that are still on the list. If 3 are selected and one of those
      // connections has since gone, the button says 2, and with 0 left it is disabled.
      int sendable = 0;
      for (const QString& e : m_controller->aiShareSelection()) sendable += current.contains(e) ? 1 : 0;
      auto* send = new HalvixButton(m_controller->aiSharing() ? t.text(tx::coreSharingSharingEllipsis) : t.text(tx::coreSharingShareMyAiCount, sendable),
                                    [this] { fireAndForget(m_controller->shareAiWithSelected(), QStringLiteral("sharing.ai_share")); });
      send->setObjectName(QStringLiteral("ai-share-send"));
      send->setLoading(m_controller->aiSharing());
      send->setEnabled(!m_controller->aiSharing() && sendable > 0);
      parts << send;
    }
  }
  return AccessParts::panel(parts, QStringLiteral("sharing-ai-section"));
}

// ---- People ----

QWidget* SharingScreen::peopleSection(const DeviceGroupings& groupings) {
  // Lists the people with access in blocks by group name. The names are collected first and the
  // cards made per name, so the cards of one group stand together wherever its people come in the
  // list.
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QList<QWidget*> parts{AccessParts::text(t.text(tx::coreSharingPeopleWithAccess), c.text, 13, 600)};
  const QList<SharedPerson>& people = m_controller->people();
  if (people.isEmpty()) {
    parts << AccessParts::text(t.text(tx::coreSharingNoOneHasAccess), c.textMuted, 10);
    return sharingColumnOf(parts, 8, QStringLiteral("sharing-people-section"));
  }
  // Names keep the order in which they first appear. The empty name stands for people without a
  // group and is added once, however many there are.
  QStringList names;
  for (const SharedPerson& p : people) {
    if (p.groups.isEmpty() && !names.contains(QString())) names << QString();
    for (const SharedPersonGroup& g : p.groups)
      if (!names.contains(g.groupName)) names << g.groupName;
  }
  for (const QString& name : names) {
    QList<QWidget*> cards;
    for (const SharedPerson& p : people) {
      // Someone in several groups gets a card in each block. With one person in no group, a second
      // in Family and Work and a third in Family, the blocks are ungrouped, Family with two cards,
      // and Work with one.
      bool inBlock = name.isEmpty() && p.groups.isEmpty();
      for (const SharedPersonGroup& g : p.groups) inBlock = inBlock || g.groupName == name;
      if (inBlock) cards << personCard(p, groupings);
    }
    if (cards.isEmpty()) continue;
    parts << AccessParts::text(name.isEmpty() ? t.text(tx::coreSharingUngrouped) : name, c.text, 11, 600);
    parts << cards;
  }
  return sharingColumnOf(parts, 8, QStringLiteral("sharing-people-section"));
}

// Builds one person's card: a header that opens and closes it, with the actions beside the name,
// and below it, while open, a check for each owned device. The handlers keep the person's id,
// because the person passed in is not theirs to hold.
QWidget* SharingScreen::personCard(const SharedPerson& person, const DeviceGroupings& groupings) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString id = person.sharedUserId;
  // While the controller is busy all actions are disabled; opening and closing the card stays
  // possible.
  const bool busy = m_controller->busy();
  const bool open = m_controller->personOpen(id);
  auto* header = new HalvixPressable;
  header->setObjectName(QStringLiteral("person-header-") + id);
  header->setOnActivate([this, id] { m_controller->toggleUserOpen(id); });
  const QString who = person.sharedEmail.isEmpty() ? id : person.sharedEmail;
  // Opens and closes the person's devices; the buttons beside it say whom they act on.
  header->setName(who);
  // Passes the open state on for accessibility tools too; sighted users get it from the arrow at
  // the end of the row.
  header->setExpandable(true, open);
  auto* line = new QHBoxLayout(header);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  line->addWidget(AccessParts::line(person.sharedEmail.isEmpty() ? id : person.sharedEmail, c.text, 11, 600,
                                    QStringLiteral("person-label-") + id),
                  1);
  auto* access = new HalvixButton(t.text(tx::coreSharingAccessSchedule), [this, id] {
    fireAndForget(m_controller->openAccessControls(this, id), QStringLiteral("sharing.access_controls"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  access->setObjectName(QStringLiteral("person-access-") + id);
  access->setToolTip(t.text(tx::coreSharingAccessSchedule));
  // Spoken names include the person, as the same buttons repeat on every card and would otherwise
  // sound alike.
  access->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::coreSharingAccessSchedule), who));
  access->setEnabled(!busy);
  auto* save = new HalvixButton(t.text(tx::commonSave), [this, id] {
    fireAndForget(m_controller->savePerson(id), QStringLiteral("sharing.save_person"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  save->setObjectName(QStringLiteral("person-save-") + id);
  save->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::commonSave), who));
  // Needs both an idle controller and a selection that differs from what the controller has for
  // this person, so there is something to save.
  save->setEnabled(!busy && m_controller->personChanged(person));
  auto* menuButton = new QToolButton;
  menuButton->setObjectName(QStringLiteral("person-menu-") + id);
  menuButton->setText(QStringLiteral("⋮"));
  menuButton->setToolTip(t.text(tx::coreSharingMoreAccessOptions));
  menuButton->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::coreSharingMoreAccessOptions), who));
  menuButton->setPopupMode(QToolButton::InstantPopup);
  menuButton->setEnabled(!busy);
  // The button does not take ownership of a menu given to it, so it is made the menu's parent and
  // the two go together.
  auto* menu = new QMenu(menuButton);
  QAction* transfer = menu->addAction(t.text(tx::coreSharingTransferOwnership));
  transfer->setObjectName(QStringLiteral("transfer"));
  QAction* emergency = menu->addAction(t.text(tx::coreSharingEmergencyAccess));
  emergency->setObjectName(QStringLiteral("emergency"));
  connect(transfer, &QAction::triggered, this, [this, id] {
    fireAndForget(m_controller->startTransferForPerson(this, id), QStringLiteral("sharing.transfer"));
  });
  connect(emergency, &QAction::triggered, this, [this, id] {
    fireAndForget(m_controller->startEmergencyForPerson(this, id), QStringLiteral("sharing.emergency"));
  });
  menuButton->setMenu(menu);
  auto* revoke = new HalvixButton(t.text(tx::commonDelete), [this, id] {
    fireAndForget(m_controller->revokeAll(id), QStringLiteral("sharing.revoke"));
  }, HalvixButtonVariant::danger, HalvixButtonSize::sm);
  revoke->setObjectName(QStringLiteral("person-revoke-") + id);
  revoke->setToolTip(t.text(tx::commonDelete));
  revoke->setEnabled(!busy);
  line->addWidget(access);
  line->addWidget(save);
  line->addWidget(menuButton);
  line->addWidget(revoke);
  line->addWidget(AccessParts::line(open ? QStringLiteral("▴") : QStringLiteral("▾"), c.textMuted, 11));
  QList<QWidget*> parts{header};
  if (open) {
    // Adds a heading and its rows to the card, or nothing if the family has no rows. Order of the
    // calls below is the order on the card.
    auto block = [&](const QString& label, const QList<QWidget*>& rows) {
      if (rows.isEmpty()) return;
      parts << AccessParts::text(label, c.textMuted, 10, 600);
      parts << rows;
    };
    QList<QWidget*> hubRows;
    // Each hub is followed by its own devices, one step in, and all hubs share a single heading.
    for (const HubGroup& g : groupings.hubs) {
      hubRows << personDeviceRow(person, g.hub);
      for (const DeviceItem& ir : g.devices) hubRows << personDeviceRow(person, ir, 1);
    }
    block(t.text(tx::coreSharingHub), hubRows);
    QList<QWidget*> stripRows;
    for (const DeviceItem& strip : groupings.extensions) {
      // A strip without sockets is treated as an ordinary device; one with sockets gets a summary
      // row and a check per socket, as in the invite form, but acting on this person.
      if (strip.sockets.isEmpty()) {
        stripRows << personDeviceRow(person, strip);
        continue;
      }
      stripRows << sharingStripCheck(strip.deviceName, m_controller->personExtensionValue(person, strip),
                                     QStringLiteral("person-device-%1-%2").arg(id, strip.deviceId),
                                     [this, id, strip](bool on) { m_controller->setPersonExtensionSelection(id, strip, on); });
      for (const DeviceSocket& s : strip.sockets)
        stripRows << sharingIndented(sharingCheck(sharingSocketLabel(s), person.deviceIds.contains(s.id),
                                                  QStringLiteral("person-device-%1-%2").arg(id, s.id),
                                                  [this, id, strip, s](bool on) { m_controller->togglePersonSocket(id, strip, s, on); }),
                                     1);
    }
    block(t.text(tx::coreSharingGroupExtensions), stripRows);
    // Points at the lists in groupings to avoid copying them, which holds because the pointers are
    // used up before this method returns.
    const QList<QPair<QString, const QList<DeviceItem>*>> families{
        {t.text(tx::coreSharingGroupTemperatures), &groupings.temperatures},
        {t.text(tx::coreSharingGroupCameras), &groupings.cameras},
        {t.text(tx::coreSharingGroupSafetyDetectors), &groupings.safetyDetectors},
        {t.text(tx::coreSharingGroupCovers), &groupings.covers},
        {t.text(tx::coreSharingGroupIrDevices), &groupings.irDevices}};
    for (const auto& [label, list] : families) {
      QList<QWidget*> rows;
      for (const DeviceItem& d : *list) rows << personDeviceRow(person, d);
      block(label, rows);
    }
  }
  return AccessParts::panel(parts, QStringLiteral("person-card-") + id);
}

// Makes the check for one device of one person, ticked if the person's ids contain it. The handler
// keeps the two ids and leaves the change to the controller.
QWidget* SharingScreen::personDeviceRow(const SharedPerson& person, const DeviceItem& device, int indent) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString typeLabel = device.type == u"camera" ? cameraTypeLabel(device.cameraType) : QString();
  const QString title = typeLabel.isEmpty() ? device.deviceName : device.deviceName + QStringLiteral("\n") + t.text(tx::coreSharingTypeLabel, typeLabel);
  const QString personId = person.sharedUserId, deviceId = device.deviceId;
  return sharingIndented(sharingCheck(title, person.deviceIds.contains(deviceId),
                                      QStringLiteral("person-device-%1-%2").arg(personId, deviceId),
                                      [this, personId, deviceId](bool on) { m_controller->togglePersonDevice(deviceId, personId, on); }),
                         indent);
}

// Lets the user choose one of the devices from a bottom sheet. Gives nothing if the sheet closes
// without a choice. Title and devices are taken by value, so they are still there after the wait.
QCoro::Task<std::optional<AccessDeviceRef>> SharingScreen::pickDevice(QWidget* context, QString title,
                                                                      QList<AccessDeviceRef> devices) {
  // The list is copied into the builder, which the sheet may call at a moment of its own.
  const HalvixBottomSheet::ContentBuilder rowsOf = [devices](const HalvixOverlayPresenter::Close& close) -> QWidget* {
        QList<QWidget*> rows;
        for (const AccessDeviceRef& d : devices) {
          auto* row = new HalvixPressable;
          row->setObjectName(QStringLiteral("sharing-pick-") + d.deviceId);
          row->setName(d.name);
          auto* line = new QHBoxLayout(row);
          line->addWidget(new HalvixIcon(QStringLiteral("assets/icons/device.svg"), 20));
          line->addWidget(AccessParts::line(d.name, hv(row).text, 11), 1);
          const QString id = d.deviceId;
          // Closes the sheet with the device's id as the answer; the full entry is looked up again
          // from it below.
          row->setOnActivate([close, id] { close(QVariant(id)); });
          rows << row;
        }
        return sharingColumnOf(rows, 4);
      };
  const std::optional<QString> picked = co_await HalvixBottomSheet::show<QString>(context, rowsOf, title, true);
  if (!picked) co_return std::nullopt;
  // Turns the id back into its entry. With devices A and B and a tap on B, the sheet answers B's
  // id and B's entry is returned; if two shared an id, the first would be.
  for (const AccessDeviceRef& d : devices)
    if (d.deviceId == *picked) {
      AccessDeviceRef found = d;
      co_return found;
    }
  co_return std::nullopt;
}

// ---- Shared with me ----

QWidget* SharingScreen::sharedWithMeSection() {
  // Shows a card for each device others have shared, with strips first, then other devices, then
  // single sockets. With nothing shared, an empty state takes the place of the cards.
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QList<DeviceItem> items = m_controller->sharedWithMe();
  QList<QWidget*> parts{AccessParts::text(t.text(tx::coreSharingSharedWithMe), c.text, 13, 600)};
  if (items.isEmpty()) {
    parts << new HalvixEmptyState(t.text(tx::coreSharingNothingShared), t.text(tx::coreSharingNothingSharedMsg));
    return sharingColumnOf(parts, 8, QStringLiteral("sharing-shared-section"));
  }
  QSet<QString> ids;
  QList<DeviceItem> strips, sockets, rest;
  // Sorts by type first, because the socket cards at the end depend on all strips having been gone
  // through.
  for (const DeviceItem& d : items) {
    ids.insert(d.deviceId);
    if (d.type == u"extension") strips << d;
    else if (d.type == u"socket") sockets << d;
    else rest << d;
  }
  auto ownerLine = [&](const DeviceItem& d) {
    // Falls back to the owner's id when no name is known for it, so the line is not left blank.
    const QString owner = m_controller->ownerNames().value(d.ownerUserId, d.ownerUserId);
    return AccessParts::text(t.text(tx::coreSharingOwnerLabel, owner), c.textMuted, 10);
  };
  // Takes the lines by value, as it puts the device name before them and the owner after them. The
  // finished card goes straight into parts, so the order of the calls is the order on the page.
  auto card = [&](const DeviceItem& d, QList<QWidget*> lines) {
    lines.prepend(AccessParts::text(d.deviceName, c.text, 11, 600));
    lines << ownerLine(d);
    parts << AccessParts::panel(lines, QStringLiteral("shared-card-") + d.deviceId);
  };
  // Gathers the sockets of every strip shown, so that a socket which is also listed as an item of
  // its own does not appear twice.
  QSet<QString> socketsInStrips;
  for (const DeviceItem& strip : strips) {
    const bool whole = ids.contains(strip.deviceId);
    QStringList labels;
    for (const DeviceSocket& s : strip.sockets) {
      socketsInStrips.insert(s.id);
      if (!whole && !ids.contains(s.id)) continue;
      const QString label = sharingSocketLabel(s);
      if (!label.isEmpty()) labels << label;
    }
    QList<QWidget*> lines;
    // One line names the sockets, joined by commas; a strip without any gets no such line.
    if (!labels.isEmpty()) lines << AccessParts::text(t.text(tx::coreSharingSocketsList, labels.join(QStringLiteral(", "))), c.textMuted, 10);
    card(strip, lines);
  }
  for (const DeviceItem& d : rest) {
    QList<QWidget*> lines;
    const QString label = d.type == u"camera" ? cameraTypeLabel(d.cameraType) : QString();
    if (!label.isEmpty()) lines << AccessParts::text(t.text(tx::coreSharingTypeLabel, label), c.textMuted, 10);
    card(d, lines);
  }
  // Runs last, when the set is complete. If a strip has sockets 1 and 2 and the items also hold
  // sockets 2 and 7, socket 2 is covered by the strip's card and 7 gets its own.
  for (const DeviceItem& d : sockets)
    if (!socketsInStrips.contains(d.deviceId)) card(d, {});
  return sharingColumnOf(parts, 8, QStringLiteral("sharing-shared-section"));
}
