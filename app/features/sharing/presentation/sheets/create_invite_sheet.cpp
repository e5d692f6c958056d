/*
 * Shows a form for choosing devices, an access level, a channel and an expiry, sends them as one
 * invitation, and then shows the answer in the same sheet. The choices live in members of the
 * sheet, and render() throws the visible widgets away and builds them anew from those members,
 * with the form before an invitation exists and the result after. Controls write their choice
 * straight into the members, so a rebuild on a theme change loses nothing. The pickers and the
 * request are coroutines that may outlast the sheet, so each checks a QPointer to it after a wait
 * before touching members.
 */
#include "features/sharing/presentation/sheets/create_invite_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/message_format.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/display_names.h"
#include "core/shared/widgets/qr_code_image.h"
#include "core/widgets/pages/elided_label.h"
#include "features/sharing/access/sharing_access_api.h"
#include "features/sharing/presentation/widgets/access_page_parts.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"
#include "l10n/keys/core.h"
#include "l10n/keys/devices.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace {

constexpr qint64 kInviteDefaultExpirySecs = 7 * 24 * 3600;
// 3650 days of 86400 seconds, so leap days put the last day on offer two or three days short of
// the same date ten years on.
constexpr qint64 kInviteLastPickSecs = 3650LL * 24 * 3600;
constexpr int kInviteQrSide = 200;

// The prompts are plain function members, so a caller can put its own in place of the dialogs
// through current(). Each lambda takes its pick by value, which keeps it alive in the coroutine
// while the dialog is open.
CreateInvitePrompts inviteDialogPrompts() {
  CreateInvitePrompts p;
  p.pickDay = [](QWidget* where, HalvixPickers::DayPick pick) -> QCoro::Task<std::optional<QDate>> {
    co_return co_await HalvixPickers::pickDay(where, std::move(pick));
  };
  p.pickTime = [](QWidget* where, HalvixPickers::TimePick pick) -> QCoro::Task<std::optional<QTime>> {
    co_return co_await HalvixPickers::pickTime(where, std::move(pick));
  };
  return p;
}

// "View only" / "Full control" in lower case, from the fixed English words;
// empty for any other level.
QString inviteLevelWords(const QString& level) {
  if (level == QLatin1String("view")) return QStringLiteral("view only");
  if (level == QLatin1String("control")) return QStringLiteral("full control");
  return {};
}

// The colour is read from the theme once, when the label is built, which is one reason a theme
// change has to rebuild the sheet.
QLabel* inviteHeading(const QString& text, const QWidget* context) {
  return AccessParts::text(text, hv(context).textMuted, 11, 600);
}

QIcon inviteIcon(const char* name, const QColor& color) {
  return QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(name)), 18, color));
}

}  // namespace

// One shared set, made on first use and handed out by reference: replacing a member changes what
// every later pickExpiry() asks, until reset().
CreateInvitePrompts& CreateInvitePrompts::current() {
  static CreateInvitePrompts prompts = inviteDialogPrompts();
  return prompts;
}

void CreateInvitePrompts::reset() { current() = inviteDialogPrompts(); }

// The code is drawn into an image once, here; painting only copies that image, so a new payload
// needs a new tile.
InviteQrTile::InviteQrTile(const QString& payload, int side, QWidget* parent)
    : QWidget(parent), m_image(QrCodeImage::render(payload, side)), m_side(side) {
  setObjectName(QStringLiteral("invite-qr"));
  setFixedSize(sizeHint());
}

// The tile is white whatever the theme, since scanners need a light ground around the dark
// modules. A null image leaves the tile blank.
void InviteQrTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(rect()), 14, 14);
  p.fillPath(tile, Qt::white);
  if (!m_image.isNull()) p.drawImage(QRect(kPad, kPad, m_side, m_side), m_image);
}

CreateInviteSheet::CreateInviteSheet(QList<AccessDeviceRef> devices, std::function<void()> done, QWidget* parent)
    : QWidget(parent),
      m_devices(std::move(devices)),
      m_done(std::move(done)),
      // Fixed when the sheet opens, not when the invitation is sent.
      m_expiry(Clock::instance().nowUtc().toLocalTime().addSecs(kInviteDefaultExpirySecs)) {
  setObjectName(QStringLiteral("invite-sheet"));
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  // Colours are baked into the widgets and style sheets as they are built, so a new theme means
  // building them again.
  HalvixContext::onThemeChanged(this, [this] { render(); });
  render();
}

// Prints the date and time exactly as given, without converting zones, so the caller must pass
// local time. All but the year are padded to two digits: 7 March 2025, 9:05 gives "2025-03-07
// 09:05".
QString CreateInviteSheet::expiryText(const QDateTime& local) {
  const QDate d = local.date();
  const QTime t = local.time();
  return QStringLiteral("%1-%2-%3 %4:%5")
      .arg(d.year())
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(t.hour(), 2, 10, QLatin1Char('0'))
      .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

// Removing first keeps each id in the list at most once, even when it is ticked twice. The list is
// in the order of ticking, not in the order of the devices shown.
void CreateInviteSheet::setTicked(const QString& deviceId, bool ticked) {
  m_selected.removeAll(deviceId);
  if (ticked) m_selected.append(deviceId);
}

// Without a value the invitation is requested with no expiry. The rebuild changes the label and
// takes away the clear button, which is the very button that was pressed.
void CreateInviteSheet::clearExpiry() {
  m_expiry.reset();
  render();
}

// Asks for a day and then a time, and stores nothing until both prompts have ended. Cancelling the
// day leaves the expiry as it was; cancelling only the time still sets one.
QCoro::Task<> CreateInviteSheet::pickExpiry() {
  QPointer<CreateInviteSheet> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  const QDateTime now = Clock::instance().nowUtc().toLocalTime();
  // After a clear there is no expiry to start from, so the day prompt opens a week from now,
  // though the time prompt then opens at the current time.
  const QDateTime initial = m_expiry.value_or(now.addSecs(kInviteDefaultExpirySecs));
  HalvixPickers::DayPick day;
  day.title = t.text(tx::corePickDateTime);
  day.confirm = t.text(tx::commonOk);
  day.initial = initial.date();
  day.first = now.date();
  day.last = now.addSecs(kInviteLastPickSecs).date();
  day.objectName = QStringLiteral("invite-expiry-day");
  const std::optional<QDate> chosenDay = co_await CreateInvitePrompts::current().pickDay(this, day);
  // The sheet may have been closed while the prompt was open, so this test must come before any
  // use of a member.
  if (!self || !chosenDay) co_return;
  HalvixPickers::TimePick time;
  time.title = t.text(tx::corePickDateTime);
  time.confirm = t.text(tx::commonOk);
  const QTime base = (m_expiry ? *m_expiry : now).time();
  time.initial = QTime(base.hour(), base.minute());
  time.objectName = QStringLiteral("invite-expiry-time");
  const std::optional<QTime> chosenTime = co_await CreateInvitePrompts::current().pickTime(this, time);
  if (!self) co_return;
  // A day without a time means the end of that day: 7 March with the time prompt dismissed becomes
  // 7 March 23:59 local. Seconds are dropped in either case.
  const QTime at = chosenTime ? QTime(chosenTime->hour(), chosenTime->minute()) : QTime(23, 59);
  m_expiry = QDateTime(*chosenDay, at, Qt::LocalTime);
  render();
}

// Sends the form at most once at a time, and never again once an invitation is held. Success swaps
// the form for the result; failure keeps the form and its choices so that the user can try again.
QCoro::Task<> CreateInviteSheet::create() {
  if (m_creating || m_created) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  if (m_selected.isEmpty()) {
    // Told twice: as a passing message and as a line in the form that stays until the next
    // attempt.
    MessageService::show(t.text(tx::commShareAdminSelectDevice));
    showRefusal(t.text(tx::commShareAdminSelectDevice));
    co_return;
  }
  QPointer<CreateInviteSheet> self(this);
  // Set before the first wait, so a second tap while the request runs ends at the check above.
  m_creating = true;
  showRefusal(std::nullopt);
  showCreating();
  // Copied because the level, channel, ticks and expiry can still be changed while the request
  // runs; what is sent is what stood at the tap. The copies also outlive the sheet.
  const QString channel = m_channel;
  const QStringList ids = m_selected;
  const std::optional<QDateTime> expiry = m_expiry;
  const QString level = m_level;
  std::optional<QString> refusal;
  try {
    const Invitation invitation = co_await SharingAccessApi::createInvitation(channel, ids, expiry, level);
    if (self) m_created = invitation;  // shown by the render below
  } catch (const ApiException& e) {
    AppErrors::reportCaught(QStringLiteral("sharing.create_invite"));
    // Kept in a local instead of shown here, because the sheet may be gone by now; the steps below
    // sort out what can still be shown.
    refusal = e.message();
  } catch (const std::exception& e) {
    AppErrors::reportCaught(QStringLiteral("sharing.create_invite"));
    refusal = QString::fromUtf8(e.what());
  }
  // The message does not need the sheet, so a failure is told even when the sheet was closed
  // during the request.
  if (refusal) MessageService::show(*refusal);
  if (!self) co_return;
  m_creating = false;
  if (m_created) {
    render();
    co_return;
  }
  // After a failure only the button and the refusal line are updated. The form is not rebuilt, so
  // the user's place in it is kept.
  showCreating();
  showRefusal(refusal);
}

void CreateInviteSheet::showCreating() {
  if (!m_createButton) return;
  m_createButton->setLoading(m_creating);
  m_createButton->setEnabled(!m_creating);
}

// The text is also kept in m_refusal, from which buildForm() fills the line again after a rebuild.
// An empty optional clears and hides the line.
void CreateInviteSheet::showRefusal(std::optional<QString> refusal) {
  m_refusal = std::move(refusal);
  if (!m_refusalLine) return;
  m_refusalLine->setText(m_refusal.value_or(QString()));
  m_refusalLine->setVisible(m_refusal.has_value());
  if (!m_refusal) return;
  // Into view once the sheet has laid the line out; the layouts settle over
  // a couple of turns of the event loop, hence the second hop.
  const QPointer<QLabel> line(m_refusalLine);
  // Runs after a turn of the event loop, when a rebuild may already have deleted the line, hence
  // the guarded pointer. Only the nearest enclosing scroll area is moved; without one nothing
  // happens.
  const auto reveal = [line] {
    if (!line) return;
    for (QWidget* w = line->parentWidget(); w; w = w->parentWidget())
      if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
        scroll->ensureWidgetVisible(line, 0, 16);
        return;
      }
  };
  // Queued with the sheet as context, so the call is dropped if the sheet is destroyed first.
  QMetaObject::invokeMethod(this, [this, reveal] {
    reveal();
    QMetaObject::invokeMethod(this, reveal, Qt::QueuedConnection);
  }, Qt::QueuedConnection);
}

// The message names what was copied and does not repeat the value itself.
void CreateInviteSheet::copy(const QString& value, const QString& name) {
  QGuiApplication::clipboard()->setText(value);
  MessageService::show(AppLocalizations::of(this).text(tx::commShareAdminCopied, name));
}

// Puts the sheet in its finished state with a given invitation and no request; from then on
// create() returns at once.
void CreateInviteSheet::showAnswer(const Invitation& invitation) {
  m_created = invitation;
  m_creating = false;
  render();
}

// Rebuilds everything visible from the members. Call it after changing a member that the widgets
// show, unless the control already shows the change itself.
void CreateInviteSheet::render() {
  if (m_face) {
    // Hidden at once so the old and new faces are never seen together, but deleted later: render()
    // can be running inside the click of a button that belongs to the old face.
    m_face->hide();
    m_face->deleteLater();
  }
  // The sheet heads itself: the link sign beside the title.
  const HalvixColors c = hv(this);
  auto* face = new QWidget;
  auto* column = new QVBoxLayout(face);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(new HalvixIcon(QStringLiteral("assets/icons/link-chain.svg"), 22, c.primary));
  head->addWidget(AccessParts::text(AppLocalizations::of(this).text(tx::commShareAdminInviteTitle), c.text, 13, 700,
                                    QStringLiteral("invite-title")),
                  1);
  column->addLayout(head);
  column->addWidget(m_created ? buildResult(*m_created) : buildForm());
  column->addStretch(1);
  m_face = face;
  m_column->addWidget(m_face);
}

// Builds the form from the current members, including a request under way or a refusal, so a
// rebuild in the middle of either looks the same as before.
QWidget* CreateInviteSheet::buildForm() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<CreateInviteSheet> self(this);
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("invite-form"));
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  column->addWidget(inviteHeading(t.text(tx::commShareAdminDevices), this));
  if (m_devices.isEmpty()) {
    // With no devices there is nothing to tick, and a tap on the create button ends in the request
    // to select one.
    column->addWidget(AccessParts::text(t.text(tx::commShareAdminNoDevices), c.textMuted, 11, 400,
                                        QStringLiteral("invite-no-devices")));
  } else {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("invite-devices"));
    // The rule names the box by its object name because QLabel is a QFrame too; a bare QFrame rule
    // would also draw the border around labels inside.
    box->setStyleSheet(QStringLiteral("QFrame#invite-devices{border:1px solid %1;border-radius:%2px;}")
                           .arg(c.border.name(QColor::HexArgb))
                           .arg(int(c.s().controlRadius)));
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(8, 4, 8, 4);
    rows->setSpacing(0);
    for (const AccessDeviceRef& d : m_devices) {
      const QString id = d.deviceId;
      const QString label = deviceLabel(std::optional<QString>(d.name), id, t.text(tx::devicesConfigFallbackTitle));
      // The box shows what it is given: a tap sets it along with the selection.
      auto shownBox = std::make_shared<QPointer<HalvixCheckbox>>();
      // The callback needs the checkbox it is being passed to, which does not exist yet. It
      // therefore holds a shared slot that is filled just after construction, and the slot's
      // QPointer turns null if the box is deleted.
      auto* tick = new HalvixCheckbox(m_selected.contains(id), [self, id, shownBox](bool on) {
        if (!self) return;
        self->setTicked(id, on);
        if (*shownBox) (*shownBox)->setValue(on);
      }, label);
      *shownBox = tick;
      tick->setObjectName(QStringLiteral("invite-device-") + id);
      rows->addWidget(tick);
    }
    column->addWidget(box);
  }

  column->addWidget(inviteHeading(t.text(tx::commShareAdminAccessLevel), this));
  // The keys are sent as they stand to createInvitation(), and inviteLevelWords() matches the same
  // two words; the translated labels are for display only.
  auto* level = new HalvixSegmented(
      m_level, {{QStringLiteral("view"), t.text(tx::commShareAdminViewOnly)}, {QStringLiteral("control"), t.text(tx::commShareAdminFullControl)}},
      [self](const QString& key) {
        if (self) self->m_level = key;
      });
  level->setObjectName(QStringLiteral("invite-level"));
  column->addWidget(level);

  column->addWidget(inviteHeading(t.text(tx::commShareAdminShareVia), this));
  // The key "qr" is also what buildResult() compares with the answer's channel to decide on the
  // picture.
  auto* channel = new HalvixSegmented(m_channel,
                                      {{QStringLiteral("link"), t.text(tx::commShareAdminLink)},
                                       {QStringLiteral("code"), t.text(tx::commShareAdminCode)},
                                       {QStringLiteral("qr"), t.text(tx::commShareAdminChannelQr)}},
                                      [self](const QString& key) {
                                        if (self) self->m_channel = key;
                                      });
  channel->setObjectName(QStringLiteral("invite-channel"));
  column->addWidget(channel);

  auto* expiryRow = new QHBoxLayout;
  const QString expiryLabel = m_expiry ? t.text(tx::commShareAdminExpiresAt, MessageFormat::localDigits(t.localeName(), expiryText(*m_expiry)))
                                       : t.text(tx::commShareAdminExpiryNoneLabel);
  auto* pick = new HalvixButton(expiryLabel, [self] {
    if (self) fireAndForget(self->pickExpiry(), QStringLiteral("sharing.invite_expiry"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  pick->setObjectName(QStringLiteral("invite-expiry"));
  pick->setIcon(inviteIcon("calendar", c.text));
  expiryRow->addWidget(pick, 1);
  if (m_expiry) {
    HalvixIconButtonOptions clearOptions;
    clearOptions.asset = QStringLiteral("assets/icons/close.svg");
    clearOptions.tooltip = t.text(tx::commonClear);
    clearOptions.size = 32;
    clearOptions.onPressed = [self] {
      if (self) self->clearExpiry();
    };
    auto* clear = new HalvixIconButton(clearOptions);
    clear->setObjectName(QStringLiteral("invite-expiry-clear"));
    expiryRow->addWidget(clear);
  }
  column->addLayout(expiryRow);

  // Enabled with nothing ticked: the check happens on the tap and says why.
  auto* createButton = new HalvixButton(t.text(tx::commShareAdminCreateInvite), [self] {
    if (self) fireAndForget(self->create(), QStringLiteral("sharing.create_invite"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  createButton->setObjectName(QStringLiteral("invite-create"));
  createButton->setFullWidth(true);
  createButton->setLoading(m_creating);
  createButton->setEnabled(!m_creating);
  column->addWidget(createButton);
  m_createButton = createButton;
  // Built even when there is nothing to say, so showRefusal() can fill and show it without
  // rebuilding the form.
  auto* refusalLine = AccessParts::text(m_refusal.value_or(QString()), c.alert, 11, 400,
                                        QStringLiteral("invite-create-failure"));
  refusalLine->setVisible(m_refusal.has_value());
  column->addWidget(refusalLine);
  m_refusalLine = refusalLine;
  return form;
}

// One value with its copy button. The label may shorten the value to fit, but the button holds the
// full text and copies that.
QWidget* CreateInviteSheet::copyRow(const QString& value, const QString& name, const QString& objectName) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<CreateInviteSheet> self(this);
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* text = new ElidedLabel(value);
  text->setObjectName(objectName + QStringLiteral("-value"));
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette pal = text->palette();
  pal.setColor(QPalette::WindowText, c.text);
  text->setPalette(pal);
  line->addWidget(text, 1);
  HalvixIconButtonOptions options;
  options.asset = QStringLiteral("assets/icons/copy.svg");
  options.tooltip = t.text(tx::commShareAdminCopyWhat, name);
  options.size = 32;
  options.onPressed = [self, value, name] {
    if (self) self->copy(value, name);
  };
  auto* button = new HalvixIconButton(options);
  button->setObjectName(objectName);
  line->addWidget(button);
  return row;
}

// Shows what the answer says, not what the form asked for: level, channel and expiry are all read
// from the invitation.
QWidget* CreateInviteSheet::buildResult(const Invitation& invitation) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* result = new QWidget;
  result->setObjectName(QStringLiteral("invite-result"));
  auto* column = new QVBoxLayout(result);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* ready = new QFrame;
  ready->setObjectName(QStringLiteral("invite-ready"));
  QColor tint = c.success;
  tint.setAlphaF(0.12);
  ready->setStyleSheet(QStringLiteral("QFrame#invite-ready{background:%1;border-radius:%2px;}")
                           .arg(tint.name(QColor::HexArgb))
                           .arg(int(c.s().controlRadius)));
  auto* readyRow = new QHBoxLayout(ready);
  readyRow->addWidget(new HalvixIcon(QStringLiteral("assets/icons/check.svg"), 20, c.success), 0, Qt::AlignTop);
  auto* readyText = AccessParts::text(t.text(tx::commShareAdminInviteReady, inviteLevelWords(invitation.proposedAccessLevel)),
                                      c.text, 11, 500, QStringLiteral("invite-ready-text"));
  readyRow->addWidget(readyText, 1);
  column->addWidget(ready);

  const QString link = invitation.deepLink();
  // The picture carries the same link as the copy row below, and is left out when the link is
  // empty. The link row is there for every channel, the code row only when there is a code.
  if (invitation.channel == QLatin1String("qr") && !link.isEmpty())
    column->addWidget(new InviteQrTile(link, kInviteQrSide), 0, Qt::AlignHCenter);
  if (!invitation.code.isEmpty()) {
    column->addWidget(inviteHeading(t.text(tx::commShareAdminCode), this));
    column->addWidget(copyRow(invitation.code, t.text(tx::commShareAdminCode), QStringLiteral("invite-copy-code")));
  }
  column->addWidget(inviteHeading(t.text(tx::commShareAdminLink), this));
  column->addWidget(copyRow(link, t.text(tx::commShareAdminLink), QStringLiteral("invite-copy-link")));
  if (invitation.expiresAt) {
    // Converted first because expiryText() prints the time as it stands: 22:30 UTC on 7 March
    // reads as 00:30 on 8 March two hours east.
    const QString when = MessageFormat::localDigits(t.localeName(), expiryText(invitation.expiresAt->toLocalTime()));
    column->addWidget(AccessParts::text(t.text(tx::commShareAdminExpiresAt, when), c.textMuted, 10, 400,
                                        QStringLiteral("invite-result-expiry")));
  }
  QPointer<CreateInviteSheet> self(this);
  auto* done = new HalvixButton(t.text(tx::commAuthDone), [self] {
    if (self && self->m_done) self->m_done();
  }, HalvixButtonVariant::secondary, HalvixButtonSize::md);
  done->setObjectName(QStringLiteral("invite-done"));
  done->setFullWidth(true);
  column->addWidget(done);
  return result;
}

// Finishes when the sheet is closed. The devices are taken by value and copied into the builder,
// so the caller's list need not outlive the call.
QCoro::Task<void> showCreateInviteSheet(QWidget* context, QList<AccessDeviceRef> devices) {
  auto build = [devices](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return new CreateInviteSheet(devices, [close] { close(QVariant(true)); });
  };
  auto sheet = HalvixBottomSheet::show<bool>(context, build, QString(), true);
  // Done closes with true and other ways of closing may give no value; the result is dropped, so
  // the caller cannot tell whether an invitation was made.
  const std::optional<bool> closed = co_await std::move(sheet);
  (void)closed;
}
