/*
 * Draws a page of timer choices for vanishing messages, either for one conversation or for the
 * default, and rebuilds it when something it shows changes. The constructor sets up the
 * controller, the scrolling column and the signals once; render() then empties the column and
 * fills it from the controller's current state. A tap on a row goes to the controller's choose(),
 * and the page keeps no copy of the choice: the tick moves when a change signal runs render()
 * again.
 */
#include "features/messages/presentation/screens/disappearing_messages_screen.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/i18n/locale_controller.h"
#include "core/design_system/halvix_settings.h"
#include "core/runtime/async.h"
#include "features/messages/data/disappearing_messages.h"
#include "features/messages/presentation/controller/disappearing_messages_controller.h"
#include "features/messages/presentation/widgets/chat_organisation_parts.h"
#include "l10n/keys/msg.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

DisappearingMessagesScreen::DisappearingMessagesScreen(QString userId, QString conversationId, QString displayName,
                                                       bool defaultMode, QWidget* parent)
    : QWidget(parent),
      m_controller(new DisappearingMessagesController(std::move(userId), std::move(conversationId),
                                                      std::move(displayName), defaultMode, this)) {
  setObjectName(QStringLiteral("disappearing-messages-screen"));
  m_body = new QWidget;
  m_body->setObjectName(QStringLiteral("disappearing-body"));
  m_column = new QVBoxLayout(m_body);
  m_column->setContentsMargins(16, 12, 16, 24);
  m_column->setSpacing(12);
  auto* frame = organiserFrame(AppLocalizations::of(this).text(tx::msgFeatDisappearTitle),
                               QStringLiteral("/dashboard/messages/disappearing"), organiserScroll(m_body), {}, nullptr,
                               this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  connect(m_controller, &DisappearingMessagesController::changed, this, &DisappearingMessagesScreen::render);
  // The stored timers belong to an account session, so the connection is made to the store of the
  // session passed in. A changed revision there redraws the tick and the inherited-default text
  // even when this page's controller made no change.
  AccountSession::forEachSession(this, [this](AccountSession& session) {
    connect(&session.get<DisappearingMessages>().revision(), &ChangeNotifier::changed, this,
            &DisappearingMessagesScreen::render);
  });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  // Texts follow a new language in place.
  connect(&LocaleController::instance(), &LocaleController::localeChanged, this, &DisappearingMessagesScreen::render);
  render();
}

DisappearingMessagesScreen::~DisappearingMessagesScreen() = default;

void DisappearingMessagesScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Widgets go by deleteLater() because a rebuild could start from a row's own tap, while that row
  // is still on the call stack. The layout items are not QObjects and are deleted at once. The
  // trailing stretch is an item without a widget, hence the null check.
  while (QLayoutItem* item = m_column->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const bool defaults = m_controller->isDefaultMode();
  m_column->addWidget(organiserLabel(QStringLiteral("disappearing-heading"),
                                     defaults ? t.text(tx::msgFeatDisappearDefaultSubtitle) : m_controller->displayName(), 18,
                                     true, c.text, m_body));
  m_column->addWidget(organiserNote(QStringLiteral("disappearing-note"), OrganiserIcon::timer,
                                    t.text(tx::msgFeatDisappearThisDeviceNote), m_body));
  auto* section = new HalvixSettingsSection(t.text(tx::msgFeatDisappearTimerSection), m_body);
  section->setObjectName(QStringLiteral("disappearing-timers"));
  const DisappearingTimer current = m_controller->current();
  const QPointer<DisappearingMessagesController> ctl(m_controller);
  for (DisappearingTimer timer : DisappearingMessagesController::timers()) {
    auto* row = new HalvixSettingsRow(DisappearingMessagesController::label(timer),
                                      organiserIcon(timer == DisappearingTimer::off ? OrganiserIcon::timerOff
                                                                                    : OrganiserIcon::timer,
                                                    c.text),
                                      section);
    row->setObjectName(QStringLiteral("disappearing-timer:") + disappearingTimerId(timer));
    row->setProperty("checked", timer == current);
    auto* mark = new QLabel(row);
    // The label keeps its 22 by 22 size on unticked rows too, so the trailing column has the same
    // width throughout. With off as the current timer, the off row gets the tick and the others an
    // empty label.
    mark->setFixedSize(22, 22);
    if (timer == current) mark->setPixmap(organiserPixmap(OrganiserIcon::check, 22, c.primary, devicePixelRatioF()));
    row->setTrailing(mark);
    row->setOnTap([ctl, timer] {
      // A tap while a choice is stored does nothing (the controller says so too).
      if (ctl && !ctl->isBusy()) fireAndForget(ctl->choose(timer), QStringLiteral("disappearing.choose"));
    });
    section->addRow(row);
  }
  m_column->addWidget(section);
  const QString inherits = m_controller->inheritsDefaultText();
  if (!inherits.isEmpty())
    m_column->addWidget(organiserLabel(QStringLiteral("disappearing-inherits"), inherits, 12, false, c.textMuted, m_body));
  m_column->addStretch(1);
}
