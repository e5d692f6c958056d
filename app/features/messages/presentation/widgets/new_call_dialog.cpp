#include "features/messages/presentation/widgets/new_call_dialog.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_theme_host.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/services/message_service.h"
#include "features/messages/domain/people_filter.h"
#include "features/messages/presentation/widgets/people_dialog_parts.h"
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

namespace {

QString callField(const QVariantMap& m, const char* key) {
  const QVariant v = m.value(QLatin1String(key));
  return v.isNull() ? QString() : v.toString();
}

}  // namespace

NewCallDialog::NewCallDialog(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("new-call-dialog"));
  setFixedSize(panelWidth, panelHeight);
  rebuild();
  connect(&HalvixThemeHost::instance(), &HalvixThemeHost::colorsChanged, this, [this] { scheduleRebuild(); });
}

void NewCallDialog::say(const QString& text) const {
  if (m_options.showMessage)
    m_options.showMessage(text);
  else
    MessageService::show(text);
}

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
  delete layout();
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
  m_search->setText(m_query);
  connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_query = text;
    rebuildList();
  });
  column->addWidget(m_search);
  // The group call stays whatever the filter hides.
  column->addWidget(groupCard());

  QWidget* scroll = listArea(QStringLiteral("new-call-list"), this, &m_listHost);
  m_list = new QVBoxLayout(m_listHost);
  m_list->setContentsMargins(0, 0, 0, 0);
  m_list->setSpacing(6);
  column->addWidget(scroll, 1);
  rebuildList();
  QTimer::singleShot(0, m_search, [s = QPointer<QLineEdit>(m_search)] {
    if (s) s->setFocus();
  });
}

QWidget* NewCallDialog::groupCard() {
  const AppLocalizations& t = texts(this);
  const HalvixColors c = hv(this);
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

void NewCallDialog::rebuildList() {
  clearLayout(m_list);
  const AppLocalizations& t = texts(this);
  const HalvixColors c = hv(this);
  const QString needle = PeopleFilter::needle(m_query);
  const QVariantList connections = PeopleFilter::connections(m_options.connections, needle);
  const QList<Contact> contacts = PeopleFilter::contacts(m_options.contacts, needle);
  if (!connections.isEmpty()) {
    m_list->addWidget(heading(t.text(tx::msgConnectionsHeader), static_cast<int>(connections.size()),
                              QStringLiteral("new-call-connections"), m_listHost));
    for (const QVariant& v : connections) m_list->addWidget(connectionTile(v.toMap()));
    m_list->addSpacing(12);
  } else {
    QLabel* none = plainLabel(t.text(tx::msgNoMatchingConnections), m_listHost, QStringLiteral("new-call-no-connections"));
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet(QStringLiteral("color: %1; padding: 12px;").arg(c.textMuted.name()));
    m_list->addWidget(none);
  }
  if (!contacts.isEmpty()) {
    auto* divider = new QFrame(m_listHost);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(c.border.name(QColor::HexArgb)));
    m_list->addWidget(divider);
    m_list->addWidget(heading(t.text(tx::msgContactsHeader), -1, QStringLiteral("new-call-contacts"), m_listHost));
    int index = 0;
    for (const Contact& contact : contacts) m_list->addWidget(contactTile(contact, index++));
  }
  m_list->addStretch(1);
}

QWidget* NewCallDialog::connectionTile(const QVariantMap& connection) {
  const AppLocalizations& t = texts(this);
  const HalvixColors c = hv(this);
  const QString email = callField(connection, "email");
  const QString status = callField(connection, "status");
  const QString label = PeopleFilter::personLabel(email, PeopleFilter::connectionName(connection), t.text(tx::msgUnknownPerson));
  auto* card = new PeopleCard({}, m_listHost);
  card->setObjectName(QStringLiteral("conn:") + callField(connection, "userId"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(12, 8, 8, 8);
  row->setSpacing(12);
  row->addWidget(new PeopleAvatar(label, 40, card));
  auto* lines = new QVBoxLayout;
  lines->setSpacing(4);
  QLabel* name = plainLabel(label, card, QStringLiteral("tile-title"));
  name->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(c.text.name()));
  lines->addWidget(name);
  if (!email.isEmpty() || !status.isEmpty()) {
    auto* sub = new QHBoxLayout;
    sub->setSpacing(6);
    const QString muted = QStringLiteral("color: %1; font-size: 12px;").arg(c.textMuted.name());
    if (!email.isEmpty()) {
      QLabel* mail = plainLabel(email, card);
      mail->setStyleSheet(muted);
      sub->addWidget(mail);
    }
    if (!status.isEmpty()) {
      QLabel* state = plainLabel(QStringLiteral("• ") + status, card);
      state->setStyleSheet(muted);
      sub->addWidget(state);
    }
    sub->addStretch(1);
    lines->addLayout(sub);
  }
  row->addLayout(lines, 1);
  const QColor ink = c.isDark() ? Qt::white : Qt::black;
  for (const bool video : {false, true}) {
    auto* button = new PeopleIconButton(video ? PeopleIcon::video : PeopleIcon::call,
                                        video ? t.text(tx::msgVideoCall) : t.text(tx::msgVoiceCall),
                                        [this, connection, video] {
                                          if (m_options.onCall) m_options.onCall(connection, video);
                                        },
                                        card);
    button->setObjectName(video ? QStringLiteral("tile-video") : QStringLiteral("tile-voice"));
    button->setColor(ink);
    row->addWidget(button);
  }
  return card;
}

QWidget* NewCallDialog::contactTile(const Contact& contact, int index) {
  const AppLocalizations& t = texts(this);
  const HalvixColors c = hv(this);
  const QString label = PeopleFilter::contactLabel(contact, t.text(tx::msgUnnamedContact));
  const bool reachable = PeopleFilter::matchConnection(contact, m_options.connections).has_value();
  auto* tile = new QWidget(m_listHost);
  tile->setObjectName(QStringLiteral("contact:") + QString::number(index));
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(12, 6, 8, 6);
  row->setSpacing(12);
  // A contact without a name or an e-mail shows the person, not the fallback's letter.
  row->addWidget(new PeopleAvatar(PeopleFilter::contactLabel(contact, QString()), 40, tile));
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  QLabel* name = plainLabel(label, tile, QStringLiteral("tile-title"));
  name->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
  lines->addWidget(name);
  QString subtitle = PeopleFilter::contactSubtitle(contact);
  if (!reachable) subtitle = subtitle.isEmpty() ? t.text(tx::msgNotOnHalvix) : subtitle + QStringLiteral(" • ") + t.text(tx::msgNotOnHalvix);
  if (!subtitle.isEmpty()) {
    QLabel* sub = plainLabel(PeopleDialogParts::inReadingOrder(subtitle, this), tile, QStringLiteral("tile-subtitle"));
    sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(c.textMuted.name()));
    lines->addWidget(sub);
  }
  row->addLayout(lines, 1);
  const QColor ink = reachable ? (c.isDark() ? QColor(Qt::white) : QColor(Qt::black)) : c.textMuted;
  for (const bool video : {false, true}) {
    const QString tip = !reachable ? t.text(tx::msgContactNotConnected) : video ? t.text(tx::msgVideoCall) : t.text(tx::msgVoiceCall);
    // Still tappable when not connected: the tap says why nothing rings.
    auto* button = new PeopleIconButton(video ? PeopleIcon::video : PeopleIcon::call, tip,
                                        [this, contact, video] { callContact(contact, video); }, tile);
    button->setObjectName(video ? QStringLiteral("tile-video") : QStringLiteral("tile-voice"));
    button->setColor(ink);
    row->addWidget(button);
  }
  return tile;
}

void NewCallDialog::callContact(const Contact& contact, bool video) {
  if (const std::optional<QVariantMap> connection = PeopleFilter::matchConnection(contact, m_options.connections)) {
    if (m_options.onCall) m_options.onCall(*connection, video);
    return;
  }
  const AppLocalizations& t = texts(this);
  const QString name = !contact.name.isEmpty() ? contact.name : contact.email ? *contact.email : t.text(tx::msgThisContact);
  say(t.text(tx::msgNameNotConnectedYet, name));
}
