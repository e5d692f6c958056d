/*
 * Builds the new call panel in two layers: rebuild() makes the title, the search field, the group
 * card and the list area, and rebuildList() fills the list alone. Typing refreshes only the list,
 * while a new theme, language or direction goes through scheduleRebuild() and replaces everything.
 * The search text is kept in m_query, so it outlives the field it was typed in. Choices leave
 * through the callbacks in the options; a contact first has to be matched to a connection, and a
 * message is shown when there is none.
 */
#include "features/messages/presentation/widgets/new_call_dialog.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/services/message_service.h"
#include "features/messages/domain/people_filter.h"
#include "features/messages/presentation/widgets/people_dialog_parts.h"
#include "features/messages/presentation/widgets/people_list.h"
#include "l10n/keys/msg.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

using namespace PeopleDialogParts;

NewCallDialog::NewCallDialog(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("new-call-dialog"));
  setFixedSize(panelWidth, panelHeight);
  // The first build runs at once, so the panel has its content before it is shown; later ones are
  // queued.
  rebuild();
  connect(&HalvixThemeHost::instance(), &HalvixThemeHost::colorsChanged, this, [this] { scheduleRebuild(); });
}

void NewCallDialog::say(const QString& text) const {
  if (m_options.showMessage)
    m_options.showMessage(text);
  else
    MessageService::show(text);
}

// Several changes in one turn of the event loop lead to one rebuild, since the flag turns the
// later requests away. It is cleared before rebuild() runs, so a change that arrives during the
// rebuild can queue another. With the dialog as its context, the timer does nothing once the
// dialog is gone.
void NewCallDialog::scheduleRebuild() {
  if (m_rebuildQueued) return;
  m_rebuildQueued = true;
  QTimer::singleShot(0, this, [this] {
    m_rebuildQueued = false;
    rebuild();
  });
}

void NewCallDialog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) scheduleRebuild();
}

void NewCallDialog::rebuild() {
  // A widget takes a new layout only when it has none, so the old one must go at once. Deleting it
  // leaves the widgets, which are removed next.
  delete layout();
  // Direct children are enough, as each takes its own children along. They live until control is
  // back in the event loop, so a child whose handler is still running is not destroyed under it.
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->deleteLater();
  stylePanel(this);
  const AppLocalizations& t = texts(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 16);
  column->setSpacing(10);
  QLabel* title = plainLabel(t.text(tx::msgNewCallTitle), this, QStringLiteral("new-call-title"));
  title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700; color: %1;").arg(c.text.name()));
  column->addWidget(title);
  m_search = searchField(t.text(tx::msgSearchContacts), QStringLiteral("new-call-search"), this);
  // The text is put back before the signal is connected; the other way round, it would call
  // rebuildList() before this build has made its list.
  m_search->setText(m_query);
  connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_query = text;
    rebuildList();
  });
  column->addWidget(m_search);
  // The group call stays whatever the filter hides.
  column->addWidget(groupCard());

  // Sets m_listHost, which the list's layout is created on, so this has to come first.
  QWidget* scroll = listArea(QStringLiteral("new-call-list"), this, &m_listHost);
  m_list = new QVBoxLayout(m_listHost);
  m_list->setContentsMargins(0, 0, 0, 0);
  m_list->setSpacing(6);
  column->addWidget(scroll, 1);
  rebuildList();
  // Focus waits one turn of the event loop, as the constructor runs before the panel is on screen.
  // If another rebuild has removed the field by then, nothing happens.
  QTimer::singleShot(0, m_search, [s = QPointer<QLineEdit>(m_search)] {
    if (s) s->setFocus();
  });
}

QWidget* NewCallDialog::groupCard() {
  const AppLocalizations& t = texts(this);
  const HalvixColors c = hv(this);
  // The card gets an empty callback: only its two buttons start a call, since a tap on the card
  // would not say whether voice or video is meant.
  auto* card = new PeopleCard({}, this);
  card->setObjectName(QStringLiteral("new-call-group"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(12, 8, 8, 8);
  row->setSpacing(12);
  auto* avatar = new PeopleAvatar(QString(), 40, card);
  avatar->setFill(c.primary, Qt::white);
  // A group glyph in place of the person.
  auto* glyph = new PeopleIconButton(PeopleIcon::group, QString(), {}, avatar);
  glyph->setColor(Qt::white);
  // The glyph is a button used only as a picture, so the mouse passes through it. At 2, 2 with a
  // side of 36 it sits in the middle of the avatar of 40.
  glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
  glyph->setGeometry(2, 2, 36, 36);
  row->addWidget(avatar);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  QLabel* head = plainLabel(t.text(tx::msgNewGroupCall), card, QStringLiteral("tile-title"));
  head->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(c.text.name()));
  lines->addWidget(head);
  QLabel* sub = plainLabel(t.text(tx::msgPickPeopleRingTogether), card);
  sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.textMuted.name()));
  lines->addWidget(sub);
  row->addLayout(lines, 1);
  const QColor ink = c.isDark() ? Qt::white : Qt::black;
  // False comes first, so voice stands before video here as it does in the list's rows.
  for (const bool video : {false, true}) {
    auto* button = new PeopleIconButton(video ? PeopleIcon::video : PeopleIcon::call,
                                        video ? t.text(tx::msgGroupVideoCall) : t.text(tx::msgGroupVoiceCall),
                                        [this, video] {
                                          if (m_options.onGroupCall) m_options.onGroupCall(video);
                                        },
                                        card);
    button->setObjectName(video ? QStringLiteral("new-call-group-video") : QStringLiteral("new-call-group-voice"));
    button->setColor(ink);
    row->addWidget(button);
  }
  return card;
}

// Hands the list two functions that add the buttons at the end of a row: one for connections,
// which can be called directly, and one for contacts, which may have no connection behind them.
// The filter is the current m_query.
void NewCallDialog::rebuildList() {
  PeopleListRows rows;
  rows.key = QStringLiteral("new-call");
  rows.markUnreachable = true;
  rows.endConnection = [this](QHBoxLayout* row, QWidget* tile, const QVariantMap& connection) {
    const AppLocalizations& t = texts(this);
    const QColor ink = hv(this).isDark() ? Qt::white : Qt::black;
    for (const bool video : {false, true}) {
      // The button keeps its own copy of the connection, because the click comes long after this
      // function has returned.
      auto* button = new PeopleIconButton(video ? PeopleIcon::video : PeopleIcon::call,
                                          video ? t.text(tx::msgVideoCall) : t.text(tx::msgVoiceCall),
                                          [this, connection, video] {
                                            if (m_options.onCall) m_options.onCall(connection, video);
                                          },
                                          tile);
      button->setObjectName(video ? QStringLiteral("tile-video") : QStringLiteral("tile-voice"));
      button->setColor(ink);
      row->addWidget(button);
    }
  };
  rows.endContact = [this](QHBoxLayout* row, QWidget* tile, const Contact& contact, bool reachable) {
    const AppLocalizations& t = texts(this);
    const HalvixColors c = hv(this);
    const QColor ink = reachable ? (c.isDark() ? QColor(Qt::white) : QColor(Qt::black)) : c.textMuted;
    for (const bool video : {false, true}) {
      // Not being connected goes before the kind of call, so both buttons of such a contact carry
      // the same tip, in muted ink.
      const QString tip = !reachable ? t.text(tx::msgContactNotConnected) : video ? t.text(tx::msgVideoCall) : t.text(tx::msgVoiceCall);
      // Still tappable when not connected: the tap says why nothing rings.
      auto* button = new PeopleIconButton(video ? PeopleIcon::video : PeopleIcon::call, tip,
                                          [this, contact, video] { callContact(contact, video); }, tile);
      button->setObjectName(video ? QStringLiteral("tile-video") : QStringLiteral("tile-voice"));
      button->setColor(ink);
      row->addWidget(button);
    }
  };
  PeopleList::fill(m_list, m_listHost, m_query, m_options.connections, m_options.contacts, rows);
}

// Looks for the contact's connection at the moment of the tap and passes on that connection, not
// the contact. A match ends here even when onCall is empty, so the message below appears only for
// a contact without a connection.
void NewCallDialog::callContact(const Contact& contact, bool video) {
  if (const std::optional<QVariantMap> connection = PeopleFilter::matchConnection(contact, m_options.connections)) {
    if (m_options.onCall) m_options.onCall(*connection, video);
    return;
  }
  const AppLocalizations& t = texts(this);
  // The message uses the name, else the e-mail, else a general phrase, so a contact with neither
  // still gets a full sentence.
  const QString name = !contact.name.isEmpty() ? contact.name : contact.email ? *contact.email : t.text(tx::msgThisContact);
  say(t.text(tx::msgNameNotConnectedYet, name));
}
