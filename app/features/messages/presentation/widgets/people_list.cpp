/*
 * Fills a dialog's list with a section of connections and, when some match, a section of contacts.
 * The dialog passes its callbacks in a PeopleListRows, so the tiles hold no knowledge of what a
 * tap does. Each fill empties the layout and builds the rows again from the query, and the tiles
 * copy the data their callbacks need.
 */
#include "features/messages/presentation/widgets/people_list.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_label.h"
#include "core/services/connections/connection_status_text.h"
#include "features/messages/domain/people_filter.h"
#include "features/messages/presentation/widgets/people_dialog_parts.h"
#include "l10n/keys/msg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace PeopleDialogParts;

namespace {

// A missing key and a null value both give an empty string, so callers need just one test.
QString connectionField(const QVariantMap& m, const char* key) {
  const QVariant v = m.value(QLatin1String(key));
  return v.isNull() ? QString() : v.toString();
}

QWidget* connectionTile(QWidget* host, const QVariantMap& connection, const PeopleListRows& rows) {
  const AppLocalizations& t = texts(host);
  const HalvixColors c = hv(host);
  const QString email = connectionField(connection, "email");
  const QString status = connectionField(connection, "status");
  const QString label =
      PeopleFilter::personLabel(email, PeopleFilter::connectionName(connection), t.text(tx::msgUnknownPerson));
  std::function<void()> tap;
  // The map is copied into the lambda, since the filtered list it comes from is local to fill and
  // gone before anyone can tap. Without a callback `tap` stays empty and the card shows no hand
  // cursor.
  if (rows.tapConnection) tap = [tapConnection = rows.tapConnection, connection] { tapConnection(connection); };
  auto* card = new PeopleCard(std::move(tap), host);
  card->setObjectName(QStringLiteral("conn:") + connectionField(connection, "userId"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(12, 8, 8, 8);
  row->setSpacing(12);
  row->addWidget(new PeopleAvatar(label, 40, card));
  auto* lines = new QVBoxLayout;
  lines->setSpacing(4);
  // A name stands at the row's reading start beside its avatar, whatever its script.
  auto* name = new HalvixTextLabel(label, card);
  name->setObjectName(QStringLiteral("tile-title"));
  name->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(c.text.name()));
  lines->addWidget(name);
  // The second line is left out when there is neither an e-mail nor a status, so the name stands
  // alone beside the avatar.
  if (!email.isEmpty() || !status.isEmpty()) {
    auto* sub = new QHBoxLayout;
    sub->setSpacing(6);
    const QString muted = QStringLiteral("color: %1; font-size: 12px;").arg(c.textMuted.name());
    if (!email.isEmpty()) {
      QLabel* mail = plainLabel(email, card);
      mail->setStyleSheet(muted);
      sub->addWidget(mail);
    }
    // The server's word for the state, in the reader's words (none for a word the app does not know).
    if (const QString said = ConnectionStatusText::describe(t, status); !said.isEmpty()) {
      QLabel* state = plainLabel(QStringLiteral("• ") + said, card);
      state->setStyleSheet(muted);
      sub->addWidget(state);
    }
    sub->addStretch(1);
    lines->addLayout(sub);
  }
  row->addLayout(lines, 1);
  // Called last, after the text has taken all the spare width, so what the dialog adds lands at
  // the far end of the row. The card is passed along to serve as the parent.
  if (rows.endConnection) rows.endConnection(row, card, connection);
  return card;
}

QWidget* contactTile(QWidget* host, const Contact& contact, int index, const QVariantList& connections,
                     const PeopleListRows& rows) {
  const AppLocalizations& t = texts(host);
  const HalvixColors c = hv(host);
  const QString label = PeopleFilter::contactLabel(contact, t.text(tx::msgUnnamedContact));
  // Looks through all connections, not just those matching the query. Otherwise typing a contact's
  // name could make a connected contact count as unreachable because the connection is filtered
  // out.
  const bool reachable = PeopleFilter::matchConnection(contact, connections).has_value();
  QWidget* tile = nullptr;
  // Without a tap callback a plain widget is enough. With one, the card is left unfilled, which
  // sets contacts apart from the filled connection cards.
  if (rows.tapContact) {
    auto* card = new PeopleCard([tapContact = rows.tapContact, contact] { tapContact(contact); }, host);
    card->setFilled(false);
    tile = card;
  } else {
    tile = new QWidget(host);
  }
  // Numbered by position among the matching contacts, so the same contact can have another number
  // after the query changes.
  tile->setObjectName(QStringLiteral("contact:") + QString::number(index));
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(12, 6, 8, 6);
  row->setSpacing(12);
  // A contact without a name or an e-mail shows the person, not the fallback's letter.
  row->addWidget(new PeopleAvatar(PeopleFilter::contactLabel(contact, QString()), 40, tile));
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  auto* name = new HalvixTextLabel(label, tile);
  name->setObjectName(QStringLiteral("tile-title"));
  name->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
  lines->addWidget(name);
  QString subtitle = PeopleFilter::contactSubtitle(contact);
  // Needs both the dialog's wish for the mark and a contact without a connection. A subtitle "abc"
  // becomes "abc", the bullet and the mark; an empty one becomes the mark alone, without a leading
  // bullet.
  if (rows.markUnreachable && !reachable)
    subtitle = subtitle.isEmpty() ? t.text(tx::msgNotOnHalvix) : subtitle + QStringLiteral(" • ") + t.text(tx::msgNotOnHalvix);
  if (!subtitle.isEmpty()) {
    QLabel* sub = plainLabel(inReadingOrder(subtitle, host), tile, QStringLiteral("tile-subtitle"));
    sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.textMuted.name()));
    lines->addWidget(sub);
  }
  row->addLayout(lines, 1);
  // Passes `reachable` on so the dialog can vary its buttons without searching the connections
  // again.
  if (rows.endContact) rows.endContact(row, tile, contact, reachable);
  return tile;
}

}  // namespace

namespace PeopleList {

void fill(QVBoxLayout* list, QWidget* host, const QString& query, const QVariantList& connections,
          const QList<Contact>& contacts, const PeopleListRows& rows) {
  // Removes the rows, spacing and final stretch of the previous fill, so repeated calls do not
  // pile up.
  clearLayout(list);
  const AppLocalizations& t = texts(host);
  const HalvixColors c = hv(host);
  // Prepared once and used for both filters, so the two sections answer to the same query.
  const QString needle = PeopleFilter::needle(query);
  const QVariantList shown = PeopleFilter::connections(connections, needle);
  const QList<Contact> matching = PeopleFilter::contacts(contacts, needle);
  if (!shown.isEmpty()) {
    list->addWidget(heading(t.text(tx::msgConnectionsHeader), static_cast<int>(shown.size()),
                            rows.key + QStringLiteral("-connections"), host));
    for (const QVariant& v : shown) list->addWidget(connectionTile(host, v.toMap(), rows));
    list->addSpacing(12);
  } else {
    // Shown whenever no connection is left to list, whether the query removed them or there were
    // none, and even if contacts follow. The contacts section has no such text and simply
    // disappears with its divider.
    QLabel* none = plainLabel(t.text(tx::msgNoMatchingConnections), host, rows.key + QStringLiteral("-no-connections"));
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet(QStringLiteral("color: %1; padding: 12px;").arg(c.textMuted.name()));
    list->addWidget(none);
  }
  if (!matching.isEmpty()) {
    auto* divider = new QFrame(host);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(c.border.name(QColor::HexArgb)));
    list->addWidget(divider);
    // The -1 asks heading for no count, unlike the connections heading.
    list->addWidget(heading(t.text(tx::msgContactsHeader), -1, rows.key + QStringLiteral("-contacts"), host));
    int index = 0;
    // Gets the unfiltered connections, which contactTile needs to tell who is reachable.
    for (const Contact& contact : matching) list->addWidget(contactTile(host, contact, index++, connections, rows));
  }
  // Takes up the spare height, so a short list stays at the top instead of spreading over the
  // area.
  list->addStretch(1);
}

}  // namespace PeopleList
