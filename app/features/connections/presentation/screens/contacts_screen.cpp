#include "features/connections/presentation/screens/contacts_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/di/layer_port.h"
#include "core/i18n/message_format.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/services/message_service.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/shared/widgets/lazy_rows.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/connections/presentation/controller/contacts_controller.h"
#include "features/connections/services/contact_badges.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr qsizetype kContactRowsPerStep = 20;

HalvixTextLabel* contactText(const QString& text, int weight, int size, const QColor& colour, QWidget* parent) {
  auto* l = new HalvixTextLabel(text, parent);
  l->setWordWrap(true);
  HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), weight, size), colour);
  return l;
}

HalvixButton* contactButton(const QString& name, const QString& label, HalvixButtonVariant variant,
                            std::function<void()> press, QWidget* parent) {
  auto* b = new HalvixButton(label, std::move(press), variant, HalvixButtonSize::sm, parent);
  b->setObjectName(name);
  return b;
}

// The line under a row, painted: a style sheet of its own would give every
// row a style of its own to build.
class ContactRule final : public QWidget {
public:
  ContactRule(const QColor& colour, QWidget* parent) : QWidget(parent), m_colour(colour) { setFixedHeight(1); }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
  QColor m_colour;
};

}  // namespace

ContactsScreen::ContactsScreen(QWidget* parent) : QWidget(parent), m_controller(new ContactsController(this)) {
  setObjectName(QStringLiteral("contacts"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  m_bodyLayout = new QVBoxLayout(body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* add = new HalvixButton(t.text(tx::commConnAddContactOption), [this] { showAddOptions(); }, HalvixButtonVariant::primary,
                               HalvixButtonSize::md, this);
  add->setObjectName(QStringLiteral("contacts-add"));
  add->setToolTip(t.text(tx::commConnAddContactOption));
  DashboardScaffoldOptions options;
  options.title = t.text(tx::commConnContactsTitle);
  options.currentRoute = QStringLiteral("/dashboard/contacts");
  options.body = body;
  options.floatingActionButton = add;
  layout->addWidget(new DashboardScaffold(std::move(options)));
  // The load starts first: what it has at once (the kept copy of the book)
  // is in the page's first build, which is not built again for it.
  connect(m_controller, &ContactsController::message, this, [](const QString& text) { MessageService::show(text); });
  fireAndForget(m_controller->load(), QStringLiteral("contacts.load"));
  m_rebuild = new QueuedRebuild(this, [this] { render(); });
  connect(m_controller, &ContactsController::changed, this, [this] { m_rebuild->schedule(); });
  render();
}

void ContactsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new ContactsScreen; });
}

QWidget* ContactsScreen::contactRow(const Contact& contact, bool divider, QWidget* list) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Made in their list, and the row inside its box, so each is styled once.
  QWidget* box = divider ? new QWidget(list) : nullptr;
  auto* row = new QWidget(divider ? box : list);
  row->setObjectName(QStringLiteral("contact-row-") + contact.id.value_or(QString()));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 6, 0, 6);
  auto* texts = new QVBoxLayout;
  auto* name = contactText(contact.name, 600, 14, c.text, row);
  name->setObjectName(QStringLiteral("contact-name"));
  texts->addWidget(name);
  QStringList bits;
  if (contact.email && !contact.email->isEmpty()) bits << *contact.email;
  // A number is shown in the language's digits, like every other number on the page.
  if (contact.phone && !contact.phone->isEmpty()) bits << MessageFormat::localDigits(t.localeName(), *contact.phone);
  auto* sub = contactText(bits.join(QStringLiteral(" \u2022 ")), 400, 12, c.textMuted, row);
  sub->setObjectName(QStringLiteral("contact-subtitle"));
  texts->addWidget(sub);
  line->addLayout(texts, 1);
  if (QWidget* badge = LayerPort<ContactBadges>::current<NoContactBadges>().make(contact.userId.value_or(QString()),
                                                                                   contact.email.value_or(QString()), row)) {
    line->addWidget(badge);
    line->addSpacing(6);
  }
  QPointer<ContactsScreen> self(this);
  const Contact held = contact;
  auto* edit = contactButton(QStringLiteral("contact-edit"), t.text(tx::commonEdit), HalvixButtonVariant::ghost,
                             [self, held] { if (self) self->addOrEdit(&held); }, row);
  edit->setToolTip(t.text(tx::commonEdit));
  edit->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::commonEdit), contact.name));
  line->addWidget(edit);
  auto* del = contactButton(QStringLiteral("contact-delete"), t.text(tx::commonDelete), HalvixButtonVariant::ghost,
                            [self, held] { if (self) self->confirmDelete(held); }, row);
  del->setToolTip(t.text(tx::commonDelete));
  del->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::commonDelete), contact.name));
  line->addWidget(del);
  if (!divider) return row;
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(row);
  v->addWidget(new ContactRule(c.border, box));
  return box;
}

void ContactsScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_view) {
    m_view->hide();
    m_view->deleteLater();
  }
  if (m_controller->loading() && m_controller->items().isEmpty()) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("contacts-loading"));
    auto* l = new QVBoxLayout(holder);
    l->addWidget(new HalvixSpinner(28, holder), 0, Qt::AlignCenter);
    m_view = holder;
    m_bodyLayout->addWidget(holder);
    return;
  }
  QPointer<ContactsScreen> self(this);
  QPointer<ContactsController> controller(m_controller);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);

  const QList<Contact> google = m_controller->googleContacts();
  auto* panel = new HvSurface(nullptr, content);
  panel->setObjectName(QStringLiteral("contacts-google"));
  auto* panelInner = new QWidget(panel);
  auto* pv = new QVBoxLayout(panelInner);
  pv->setContentsMargins(12, 10, 12, 10);
  pv->addWidget(contactText(t.text(tx::commConnGoogleContacts), 700, 15, c.text, panelInner));
  auto* hint = contactText(google.isEmpty() ? t.text(tx::commConnImportGoogleHint)
                                            : t.text(tx::commConnGoogleContactsImported, static_cast<int>(google.size())),
                           400, 13, c.textMuted, panelInner);
  hint->setObjectName(QStringLiteral("contacts-google-count"));
  pv->addWidget(hint);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contactButton(QStringLiteral("contacts-sync-google"), t.text(tx::commConnSyncGoogle), HalvixButtonVariant::primary,
                                   [controller] { if (controller) fireAndForget(controller->syncGoogle(), QStringLiteral("contacts.sync")); },
                                   panelInner));
  if (!google.isEmpty())
    buttons->addWidget(contactButton(QStringLiteral("contacts-remove-all-google"), t.text(tx::commConnRemoveAllGoogle),
                                     HalvixButtonVariant::danger, [self] { if (self) self->confirmRemoveAll(true); }, panelInner));
  buttons->addStretch(1);
  pv->addLayout(buttons);
  auto* googleRows = new QVBoxLayout;
  pv->addLayout(googleRows);
  panel->setChild(panelInner);
  column->addWidget(panel);

  const QList<Contact> own = m_controller->ownContacts();
  auto* header = new QHBoxLayout;
  header->addWidget(contactText(t.text(tx::commConnMyContacts), 700, 15, c.text, content), 1);
  if (!own.isEmpty())
    header->addWidget(contactButton(QStringLiteral("contacts-remove-all"), t.text(tx::commConnRemoveAll), HalvixButtonVariant::ghost,
                                    [self] { if (self) self->confirmRemoveAll(false); }, content));
  column->addLayout(header);
  if (own.isEmpty()) {
    auto* none = contactText(t.text(tx::commConnNoContactsYet), 400, 13, c.textMuted, content);
    none->setObjectName(QStringLiteral("contacts-empty"));
    column->addWidget(none);
  }
  auto* ownList = new QWidget(content);
  ownList->setObjectName(QStringLiteral("contacts-own"));
  auto* ol = new QVBoxLayout(ownList);
  ol->setContentsMargins(0, 0, 0, 0);
  ol->setSpacing(0);
  column->addWidget(ownList);
  column->addStretch(1);
  // Made in the page, and the rows in their lists, so that each is styled once.
  QScrollArea* scroll = clearScrollArea(content, m_bodyLayout->parentWidget());
  // Rows are made about a screenful at a time as the page nears the end of
  // what is made, the panel's first and then the page's own, so a long
  // cached book shows at once.
  new LazyRows(scroll, google.size() + own.size(), [self, panelInner, googleRows, ownList, ol, google, own](qsizetype i) -> QWidget* {
    if (!self) return nullptr;
    if (i < google.size()) {
      QWidget* row = self->contactRow(google[i], false, panelInner);
      googleRows->addWidget(row);
      return row;
    }
    QWidget* row = self->contactRow(own[i - google.size()], true, ownList);
    ol->addWidget(row);
    return row;
  }, kContactRowsPerStep);
  m_view = scroll;
  m_bodyLayout->addWidget(scroll);
}

void ContactsScreen::addOrEdit(const Contact* contact) {
  const std::optional<Contact> editing = contact ? std::optional<Contact>(*contact) : std::nullopt;
  fireAndForget([](QPointer<ContactsScreen> page, std::optional<Contact> held) -> QCoro::Task<> {
    const AppLocalizations& t = AppLocalizations::of(page);
    const ContactSheet sheet = ContactsScreen::contactSheet(held ? &*held : nullptr, page);
    QWidget* content = sheet.content;
    const QPointer<HalvixTextField> name(sheet.name), email(sheet.email), phone(sheet.phone);
    auto fields = std::make_shared<ContactFields>();
    HalvixDialogOptions options;
    options.onConfirm = [fields, name, email, phone] {
      if (name) fields->name = name->text().trimmed();
      if (email) fields->email = email->text().trimmed();
      if (phone) fields->phone = phone->text().trimmed();
    };
    const QString title = held ? t.text(tx::commConnEditContact) : t.text(tx::commConnAddContact);
    const QString saveLabel = t.text(tx::commonSave);
    const std::optional<bool> yes = co_await HalvixDialog::show<bool>(page, title, content, saveLabel, options);
    if (!page || !yes || !*yes) co_return;
    if (held)
      co_await page->controller()->edit(*held, *fields);
    else
      co_await page->controller()->add(*fields);
  }(QPointer<ContactsScreen>(this), editing), QStringLiteral("contacts.add_or_edit"));
}

ContactsScreen::ContactSheet ContactsScreen::contactSheet(const Contact* held, const QWidget* context) {
  const AppLocalizations& t = AppLocalizations::of(context);
  ContactSheet sheet;
  sheet.content = new QWidget;
  sheet.content->setObjectName(QStringLiteral("contact-sheet"));
  auto* col = new QVBoxLayout(sheet.content);
  auto field = [&](const char* name, const QString& label, const QString& value) {
    HalvixTextFieldOptions o;
    o.label = label;
    auto* f = new HalvixTextField(o, sheet.content);
    f->setObjectName(QString::fromLatin1(name));
    f->setText(value);
    col->addWidget(f);
    return f;
  };
  sheet.name = field("contact-field-name", t.text(tx::commConnName), held ? held->name : QString());
  sheet.email = field("contact-field-email", t.text(tx::commAuthEmail), held ? held->email.value_or(QString()) : QString());
  sheet.phone = field("contact-field-phone", t.text(tx::commAuthPhone), held ? held->phone.value_or(QString()) : QString());
  return sheet;
}

void ContactsScreen::confirmDelete(const Contact& contact) {
  fireAndForget([](QPointer<ContactsScreen> page, Contact held) -> QCoro::Task<> {
    const AppLocalizations& t = AppLocalizations::of(page);
    auto* body = contactText(t.text(tx::commConnDeleteContactBody, held.name), 400, 14, hv(page).text, nullptr);
    HalvixDialogOptions options;
    options.confirmVariant = HalvixButtonVariant::danger;
    const QString title = t.text(tx::commConnDeleteContact);
    const QString deleteLabel = t.text(tx::commonDelete);
    const std::optional<bool> yes = co_await HalvixDialog::show<bool>(page, title, body, deleteLabel, options);
    if (!page || !yes || !*yes) co_return;
    co_await page->controller()->remove(held);
  }(QPointer<ContactsScreen>(this), contact), QStringLiteral("contacts.delete"));
}

void ContactsScreen::confirmRemoveAll(bool google) {
  fireAndForget([](QPointer<ContactsScreen> page, bool googleOnes) -> QCoro::Task<> {
    const AppLocalizations& t = AppLocalizations::of(page);
    auto* body = contactText(googleOnes ? t.text(tx::commConnRemoveGoogleBody) : t.text(tx::commConnRemoveContactsBody), 400, 14,
                             hv(page).text, nullptr);
    HalvixDialogOptions options;
    options.confirmVariant = HalvixButtonVariant::danger;
    const QString title = googleOnes ? t.text(tx::commConnRemoveGoogleTitle) : t.text(tx::commConnRemoveContactsTitle);
    const QString removeLabel = t.text(tx::commConnRemoveAll);
    const std::optional<bool> yes = co_await HalvixDialog::show<bool>(page, title, body, removeLabel, options);
    if (!page || !yes || !*yes) co_return;
    if (googleOnes)
      co_await page->controller()->removeAllGoogle();
    else
      co_await page->controller()->removeAllUser();
  }(QPointer<ContactsScreen>(this), google), QStringLiteral("contacts.remove_all"));
}

void ContactsScreen::showAddOptions() {
  fireAndForget([](QPointer<ContactsScreen> page) -> QCoro::Task<> {
    const AppLocalizations& t = AppLocalizations::of(page);
    const QString title = t.text(tx::commConnAddToContacts);
    const HalvixBottomSheet::ContentBuilder build = [t = &t](const HalvixOverlayPresenter::Close& close) -> QWidget* {
          auto* box = new QWidget;
          auto* v = new QVBoxLayout(box);
          auto* contact = new HalvixButton(t->text(tx::commConnAddContactOption), [close] { close(QStringLiteral("contact")); },
                                           HalvixButtonVariant::secondary, HalvixButtonSize::md, box);
          contact->setObjectName(QStringLiteral("contacts-option-contact"));
          contact->setFullWidth(true);
          auto* connection = new HalvixButton(t->text(tx::commConnAddConnection), [close] { close(QStringLiteral("connection")); },
                                              HalvixButtonVariant::secondary, HalvixButtonSize::md, box);
          connection->setObjectName(QStringLiteral("contacts-option-connection"));
          connection->setFullWidth(true);
          v->addWidget(contact);
          v->addWidget(connection);
          return box;
        };
    const std::optional<QVariant> choice = co_await HalvixBottomSheet::show<QVariant>(page, build, title);
    if (!page || !choice) co_return;
    if (choice->toString() == u"contact") page->addOrEdit(nullptr);
    if (choice->toString() == u"connection") page->showConnectionSheet();
  }(QPointer<ContactsScreen>(this)), QStringLiteral("contacts.add_options"));
}

void ContactsScreen::showConnectionSheet() {
  QPointer<ContactsController> controller(m_controller);
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  fireAndForget(
      [](QPointer<ContactsScreen> page, QString title, HalvixBottomSheet::ContentBuilder build) -> QCoro::Task<> {
        (void)co_await HalvixBottomSheet::show<QVariant>(page, std::move(build), title, true);
      }(QPointer<ContactsScreen>(this), t.text(tx::commConnAddAConnection),
        [controller, t = &t, c](const HalvixOverlayPresenter::Close& close) -> QWidget* {
          auto* box = new QWidget;
          box->setObjectName(QStringLiteral("connection-sheet"));
          auto* v = new QVBoxLayout(box);
          auto* search = new HalvixSearchField(t->text(tx::commConnSearchEmailPhone), box);
          search->setObjectName(QStringLiteral("connection-sheet-search"));
          v->addWidget(search);
          auto* results = new QWidget(box);
          auto* rl = new QVBoxLayout(results);
          rl->setContentsMargins(0, 0, 0, 0);
          v->addWidget(results, 1);
          QPointer<QWidget> resultsGuard(results);
          QPointer<HalvixSearchField> field(search);
          auto run = [controller, resultsGuard, field, t, c, close] {
            if (!controller || !field) return;
            fireAndForget([](QPointer<ContactsController> state, QPointer<QWidget> area, QString q,
                             const AppLocalizations* texts, HalvixColors colours,
                             HalvixOverlayPresenter::Close done) -> QCoro::Task<> {
              const auto found = co_await state->searchUsers(q);
              if (!area || !found) co_return;
              auto* layout = area->layout();
              while (QLayoutItem* item = layout->takeAt(0)) {
                if (QWidget* w = item->widget()) {
                  w->hide();
                  w->deleteLater();
                }
                delete item;
              }
              if (found->isEmpty())
                layout->addWidget(contactText(texts->text(tx::commConnNoUsersFound), 400, 13, colours.textMuted, area));
              int index = 0;
              for (const ConnectionSearchResult& r : *found) {
                auto* row = new QWidget(area);
                row->setObjectName(QStringLiteral("connection-sheet-result-%1").arg(index++));
                auto* line = new QHBoxLayout(row);
                line->addWidget(contactText(r.displayName(), 600, 14, colours.text, row), 1);
                const QString email = r.email.value_or(QString());
                auto* connectButton = new HalvixButton(texts->text(tx::commConnConnect), {}, HalvixButtonVariant::ghost,
                                                       HalvixButtonSize::sm, row);
                connectButton->setObjectName(QStringLiteral("connection-sheet-connect"));
                if (!email.isEmpty())
                  connectButton->setOnPressed([state, email, done] {
                    if (!state) return;
                    fireAndForget([](QPointer<ContactsController> s, QString e, HalvixOverlayPresenter::Close d) -> QCoro::Task<> {
                      const bool sent = co_await s->requestConnection(e);
                      if (sent) d(QVariant(true));
                    }(state, email, done), QStringLiteral("contacts.request"));
                  });
                line->addWidget(connectButton);
                layout->addWidget(row);
              }
            }(controller, resultsGuard, field->text(), t, c, close), QStringLiteral("contacts.search"));
          };
          QObject::connect(search->editor(), &QLineEdit::returnPressed, box, run);
          auto* go = new HalvixButton(t->text(tx::commConnSearch), run, HalvixButtonVariant::primary, HalvixButtonSize::sm, box);
          go->setObjectName(QStringLiteral("connection-sheet-search-button"));
          go->setFullWidth(true);
          v->insertWidget(1, go);
          return box;
        }),
      QStringLiteral("contacts.connection_sheet"));
}
