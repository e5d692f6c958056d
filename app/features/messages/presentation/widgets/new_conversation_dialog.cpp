/*
 * Builds a fixed-size panel whose widgets are thrown away and made again whenever colours,
 * language or direction change, so what must outlive a rebuild (query, typed request text, results
 * and the busy flags) sits in members, not in widgets. Typing in the contact search refills just
 * the list, and the request panel redraws just the part below its button. Choosing a row hands a
 * connection map to the caller's callback. Searching and sending run as coroutines that set a
 * flag, redraw, wait, then check that the dialog still exists before they touch it again.
 */
#include "features/messages/presentation/widgets/new_conversation_dialog.h"

#include "core/observability/app_errors.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/services/connections/connection_status_text.h"
#include "core/shared/services/message_service.h"
#include "features/messages/domain/people_filter.h"
#include "features/messages/presentation/widgets/messages_glyphs.h"
#include "features/messages/presentation/widgets/people_dialog_parts.h"
#include "features/messages/presentation/widgets/people_list.h"
#include "l10n/keys/msg.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

using namespace PeopleDialogParts;


// The options are taken over once, and the lists in them are not refreshed later: the rows show
// the connections and contacts as they stood when the dialog was made. The theme connection has
// the dialog as its context, so it ends with the dialog although the theme host is a shared
// instance.
NewConversationDialog::NewConversationDialog(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("new-conversation-dialog"));
  setFixedSize(panelWidth, panelHeight);
  rebuild();
  connect(&HalvixThemeHost::instance(), &HalvixThemeHost::colorsChanged, this, [this] { scheduleRebuild(); });
}

// Falls back to the app-wide service when the caller gave no callback. It needs a living dialog,
// which is why sendConnectionRequest copies the callback and makes the same choice by itself.
void NewConversationDialog::say(const QString& text) const {
  if (m_options.showMessage)
    m_options.showMessage(text);
  else
    MessageService::show(text);
}

// Can run any number of times. It reads the saved state back into new widgets and replaces every
// widget pointer member, so a pointer kept from before a rebuild must not be used afterwards.
void NewConversationDialog::rebuild() {
  // A widget holds one layout at a time, so the old one has to go before the new column can be
  // installed. Deleting it leaves the child widgets alive, hence the loop that follows. On the
  // first call both find nothing.
  delete layout();
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->deleteLater();
  stylePanel(this);
  const AppLocalizations& t = texts(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 16);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  QLabel* title = plainLabel(m_options.title, this, QStringLiteral("new-conversation-title"));
  title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700; color: %1;").arg(c.text.name()));
  header->addWidget(title, 1);
  // The button flips the panel in place instead of calling rebuild, so the results and both fields
  // keep their widgets. The icon is chosen here as well as in the handler because a rebuild may
  // happen while the panel is open.
  m_toggle = new PeopleIconButton(m_showRequestPanel ? PeopleIcon::close : PeopleIcon::addPerson,
                                  t.text(tx::msgSendConnectionRequest), [this] {
                                    m_showRequestPanel = !m_showRequestPanel;
                                    m_toggle->setIcon(m_showRequestPanel ? PeopleIcon::close : PeopleIcon::addPerson);
                                    m_requestPanel->setVisible(m_showRequestPanel);
                                    if (m_showRequestPanel) m_requestField->setFocus();
                                  },
                                  this);
  m_toggle->setObjectName(QStringLiteral("new-conversation-request-toggle"));
  header->addWidget(m_toggle);
  column->addLayout(header);

  m_requestPanel = new QWidget(this);
  m_requestPanel->setObjectName(QStringLiteral("new-conversation-request-panel"));
  // The field and the button must stay items 0 and 1 of this layout: rebuildRequestPanel removes
  // everything from index 2 on.
  m_requestLayout = new QVBoxLayout(m_requestPanel);
  m_requestLayout->setContentsMargins(0, 0, 0, 16);
  m_requestLayout->setSpacing(8);
  m_requestField = searchField(t.text(tx::msgSearchByEmailOrPhone), QStringLiteral("new-conversation-request-field"),
                               m_requestPanel, false);
  // Restores the text before textChanged is connected, so the handler does not run for a change
  // the user did not make.
  m_requestField->setText(m_requestText);
  m_requestLayout->addWidget(m_requestField);
  m_searchButton = new HalvixButton(m_searching ? t.text(tx::msgSearching) : t.text(tx::msgSearch), [this] { runConnectionSearch(); },
                                    HalvixButtonVariant::primary, HalvixButtonSize::sm, m_requestPanel);
  m_searchButton->setObjectName(QStringLiteral("new-conversation-request-search"));
  m_searchButton->setFullWidth(true);
  m_searchButton->setIcon(QIcon(messagesGlyphPixmap(MessagesGlyph::search, 16, c.onPrimary, devicePixelRatioF())));
  m_searchButton->setEnabled(!m_searching && !m_requestText.trimmed().isEmpty());
  m_requestLayout->addWidget(m_searchButton);
  connect(m_requestField, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_requestText = text;
    m_searchButton->setEnabled(!m_searching && !text.trimmed().isEmpty());
  });
  // Return reaches the search even while the button is disabled, so runConnectionSearch tests for
  // empty text and a running search itself.
  connect(m_requestField, &QLineEdit::returnPressed, this, [this] { runConnectionSearch(); });
  column->addWidget(m_requestPanel);
  m_requestPanel->setVisible(m_showRequestPanel);
  rebuildRequestPanel();

  m_search = searchField(t.text(tx::msgSearchContacts), QStringLiteral("new-conversation-search"), this);
  // Set before the connection below for a stronger reason than in the request field: the handler
  // calls rebuildList, and on the first build m_list is still null at this point.
  m_search->setText(m_query);
  connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_query = text;
    rebuildList();
  });
  column->addWidget(m_search);

  QWidget* scroll = listArea(QStringLiteral("new-conversation-list"), this, &m_listHost);
  m_list = new QVBoxLayout(m_listHost);
  m_list->setContentsMargins(0, 0, 0, 0);
  m_list->setSpacing(6);
  column->addWidget(scroll, 1);
  rebuildList();
  // Focus waits for the next turn of the event loop, after the new widgets are in place. With the
  // field as the timer's context and a QPointer in the lambda, nothing happens if another rebuild
  // has removed the field by then.
  QTimer::singleShot(0, m_search, [s = QPointer<QLineEdit>(m_search)] {
    if (s) s->setFocus();
  });
}

// Describes what a row does and leaves the making of rows to PeopleList::fill, which empties the
// list first. The search field is not touched, so typing keeps its focus and cursor.
void NewConversationDialog::rebuildList() {
  PeopleListRows rows;
  rows.key = QStringLiteral("new-conversation");
  const auto select = [this](const QVariantMap& connection) {
    if (m_options.onSelect) m_options.onSelect(connection);
  };
  rows.tapConnection = select;
  // The chevron repeats the row's own action. A click on it is handled by the button and does not
  // also reach the card, so the callback runs once. The lambdas copy the connection and so do not
  // depend on the list they came from.
  rows.endConnection = [this, select](QHBoxLayout* row, QWidget* tile, const QVariantMap& connection) {
    auto* chevron = new PeopleIconButton(PeopleIcon::chevron, QString(), [select, connection] { select(connection); }, tile);
    chevron->setColor(hv(this).isDark() ? Qt::white : Qt::black);
    row->addWidget(chevron);
  };
  rows.tapContact = [this](const Contact& contact) { chooseContact(contact); };
  rows.endContact = [this](QHBoxLayout* row, QWidget* tile, const Contact& contact, bool) {
    auto* chevron = new PeopleIconButton(PeopleIcon::chevron, QString(), [this, contact] { chooseContact(contact); }, tile);
    chevron->setColor(hv(this).isDark() ? Qt::white : Qt::black);
    row->addWidget(chevron);
  };
  PeopleList::fill(m_list, m_listHost, m_query, m_options.connections, m_options.contacts, rows);
}

// A contact cannot start a conversation by itself: the callback receives the matching connection's
// map, never the contact. Without a match the dialog stays open and names the contact in a
// message.
void NewConversationDialog::chooseContact(const Contact& contact) {
  if (const std::optional<QVariantMap> connection = PeopleFilter::matchConnection(contact, m_options.connections)) {
    if (m_options.onSelect) m_options.onSelect(*connection);
    return;
  }
  const AppLocalizations& t = texts(this);
  say(t.text(tx::msgContactNotConnectedUser, PeopleFilter::contactLabel(contact, t.text(tx::msgUnnamedContact))));
}

// Shows one state at a time, tested in this order: searching, searched without results, results,
// nothing. Because the running search comes first, the spinner hides older results, which return
// from m_results if that search fails.
void NewConversationDialog::rebuildRequestPanel() {
  // Everything below the button: a spinner, "no users", the results or nothing.
  while (m_requestLayout->count() > 2) {
    QLayoutItem* item = m_requestLayout->takeAt(2);
    // Deferred because this can run inside the click handler of a Connect button that sits in one
    // of these tiles. Deleting at once would destroy the button, and the e-mail its lambda holds,
    // while both are in use.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const AppLocalizations& t = texts(this);
  const HalvixColors c = hv(this);
  m_searchButton->setLabel(m_searching ? t.text(tx::msgSearching) : t.text(tx::msgSearch));
  m_searchButton->setEnabled(!m_searching && !m_requestText.trimmed().isEmpty());
  if (m_searching) {
    auto* spinner = new HalvixSpinner(18, m_requestPanel);
    spinner->setObjectName(QStringLiteral("new-conversation-request-spinner"));
    m_requestLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    return;
  }
  if (m_searched && m_results.isEmpty()) {
    QLabel* none = plainLabel(t.text(tx::msgNoUsersFound), m_requestPanel, QStringLiteral("new-conversation-no-users"));
    none->setStyleSheet(QStringLiteral("color: %1;").arg(c.textMuted.name()));
    m_requestLayout->addWidget(none);
    return;
  }
  // Reached with no results when no search has been started yet, so the panel ends at the button.
  if (m_results.isEmpty()) return;
  QWidget* inner = nullptr;
  // The cast holds because listArea creates a QScrollArea and returns it as a plain QWidget.
  auto* scroll = static_cast<QScrollArea*>(listArea(QStringLiteral("new-conversation-results"), m_requestPanel, &inner));
  auto* rows = new QVBoxLayout(inner);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(4);
  int index = 0;
  for (const ConnectionSearchResult& result : std::as_const(m_results)) rows->addWidget(resultTile(result, index++));
  inner->adjustSize();
  // The area is as tall as its tiles up to the limit, then scrolls: tiles of 120 pixels give a
  // maximum of 122, tiles of 400 give 240.
  scroll->setMaximumHeight(std::min(resultsMaxHeight, inner->sizeHint().height() + 2));
  m_requestLayout->addWidget(scroll);
}

QWidget* NewConversationDialog::resultTile(const ConnectionSearchResult& result, int index) {
  const AppLocalizations& t = texts(this);
  const HalvixColors c = hv(this);
  // Made without a tap action, so only the Connect button reacts. It has no parent yet; adding it
  // to the results layout gives it one.
  auto* tile = new PeopleCard;
  tile->setObjectName(QStringLiteral("result:") + QString::number(index));
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(10);
  const QString name = result.displayName();
  auto* avatar = new PeopleAvatar(name.isEmpty() ? QStringLiteral("U") : name, 40, tile);
  row->addWidget(avatar);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  QLabel* title = plainLabel(name, tile, QStringLiteral("tile-title"));
  title->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(c.text.name()));
  lines->addWidget(title);
  auto* meta = new QHBoxLayout;
  meta->setSpacing(6);
  const QString muted = QStringLiteral("color: %1; font-size: 12px;").arg(c.textMuted.name());
  const QString email = result.email.value_or(QString());
  const QString phone = result.phone.value_or(QString());
  for (const QString& part : {email, phone})
    if (!part.isEmpty()) {
      QLabel* l = plainLabel(part, tile);
      l->setStyleSheet(muted);
      meta->addWidget(l);
    }
  const QString status = result.status.value_or(QString());
  // A missing status gets its own wording, while a status that describe turns into empty text adds
  // no label at all.
  const QString said = status.isEmpty() ? t.text(tx::msgStatusNone) : ConnectionStatusText::describe(t, status);
  if (!said.isEmpty()) {
    QLabel* state = plainLabel(QStringLiteral("• ") + said, tile, QStringLiteral("tile-status"));
    state->setStyleSheet(muted);
    meta->addWidget(state);
  }
  meta->addStretch(1);
  lines->addLayout(meta);
  row->addLayout(lines, 1);
  auto* connect = new HalvixButton(t.text(tx::msgConnect), [this, email] { sendConnectionRequest(email); },
                                   HalvixButtonVariant::ghost, HalvixButtonSize::sm, tile);
  connect->setObjectName(QStringLiteral("tile-connect"));
  // The request is addressed by e-mail, so a person found with just a phone number is listed but
  // cannot be asked. While one request is under way every Connect button is off.
  connect->setEnabled(!m_sending && !email.isEmpty());
  row->addWidget(connect);
  return tile;
}

void NewConversationDialog::runConnectionSearch() {
  const QString text = m_requestText.trimmed();
  if (text.isEmpty() || m_searching) return;
  // Both flags are set before the redraw, since it reads them to show the spinner and turn off the
  // button. The field stays editable; the running search keeps the trimmed text copied above.
  m_searching = true;
  m_searched = true;
  rebuildRequestPanel();
  // The lambda captures nothing and gets its values as parameters, because a coroutine keeps
  // copies of its parameters but not of the lambda's captures, which would be gone after the first
  // wait.
  fireAndForget(
      [](QPointer<NewConversationDialog> self, QString query) -> QCoro::Task<> {
        // Unset means the search failed, an empty list means it found nobody. The two must stay
        // apart, as just the second may replace the earlier results.
        std::optional<QList<ConnectionSearchResult>> found;
        try {
          found = co_await ConnectionsApi::search(query);
        } catch (const std::exception&) {
          AppErrors::reportCaught(QStringLiteral("new_conversation_dialog.run_connection_search"));
        }
        // The dialog may have been destroyed during the wait, so no member is read before this
        // test. A failure is still reported above, but no message is shown then.
        if (!self) co_return;
        if (found)
          self->m_results = *found;
        else
          self->say(texts(self).text(tx::msgSearchFailed));  // the earlier results stay
        self->m_searching = false;
        self->rebuildRequestPanel();
      }(this, text),
      QStringLiteral("messages.connectionSearch"));
}

void NewConversationDialog::sendConnectionRequest(const QString& email) {
  if (m_sending || email.isEmpty()) return;
  m_sending = true;
  rebuildRequestPanel();
  // The answer's message shows even when the dialog has gone.
  const AppLocalizations& t = texts(this);
  // Texts and callback are copied now because after the wait there may be no dialog to read them
  // from.
  const QString sent = t.text(tx::msgRequestSent), failed = t.text(tx::msgFailedSendRequest);
  const std::function<void(QString)> showMessage = m_options.showMessage;
  fireAndForget(
      [](QPointer<NewConversationDialog> self, QString to, QString sentText, QString failedText,
         std::function<void(QString)> say) -> QCoro::Task<> {
        bool ok = false;
        try {
          co_await ConnectionsApi::request(to);
          ok = true;
        } catch (const std::exception&) {
          AppErrors::reportCaught(QStringLiteral("new_conversation_dialog.send_connection_request"));
        }
        const QString text = ok ? sentText : failedText;
        if (say)
          say(text);
        else
          MessageService::show(text);
        // Tested after the message, as the callback that shows it is also outside this class and
        // could end the dialog.
        if (!self) co_return;
        self->m_sending = false;
        // Success closes the dialog and returns without a redraw, since closing may destroy it.
        // After a failure, or without a close callback, the redraw enables the Connect buttons
        // again.
        if (ok && self->m_options.close) {
          self->m_options.close();
          co_return;
        }
        self->rebuildRequestPanel();
      }(this, email, sent, failed, showMessage),
      QStringLiteral("messages.connectionRequest"));
}

void NewConversationDialog::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Rebuilding sets a palette, which sends a different kind of event, so a rebuild does not ask
  // for another one here.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) scheduleRebuild();
}

// Merges requests made in the same turn: a language change that also flips the direction gives one
// rebuild, not two.
void NewConversationDialog::scheduleRebuild() {
  if (m_rebuildQueued) return;
  m_rebuildQueued = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before rebuilding, so a change that arrives during the rebuild queues a new one
    // instead of being lost.
    m_rebuildQueued = false;
    rebuild();
  });
}
