/*
 * Turns a list of loaded users and the text in a field into one picked target, reported through a
 * callback. The constructor builds the widgets and then starts loadUsers, which fills m_users once
 * and calls showChips or showSuggestions, depending on the entry mode. Typing goes through typed
 * and a tap through the row's or chip's handler; both end in pick, which stores m_picked and calls
 * the callback. Taps redraw the list later through the event loop, because a redraw deletes the
 * widget that was tapped.
 */
#include "features/ai_usage/presentation/widgets/connected_user_picker.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "l10n/app_localizations.h"

#include <QRegularExpression>
#include <QVBoxLayout>

#include <exception>

// An empty Source falls back to connections(). The field and the suggestion list are built in both
// modes; without e-mail entry the field is only hidden, and the heading and chip area are added.
ConnectedUserPicker::ConnectedUserPicker(Source source, QWidget* parent, EmailEntry emailEntry)
    : QWidget(parent), m_source(source ? std::move(source) : connections()), m_emailEntry(emailEntry) {
  setObjectName(QStringLiteral("connected-user-picker"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  HalvixTextFieldOptions options;
  options.hint = AppLocalizations::of(this).commShareSearchPeople();
  options.keyboardType = Qt::ImhEmailCharactersOnly;
  options.autocorrect = false;
  m_field = new HalvixTextField(options, this);
  m_field->setObjectName(QStringLiteral("connected-user-picker-field"));
  m_field->setOnChanged([this](const QString& text) { typed(text); });
  column->addWidget(m_field);
  m_list = new QWidget(this);
  m_listLayout = new QVBoxLayout(m_list);
  m_listLayout->setContentsMargins(0, 0, 0, 0);
  m_listLayout->setSpacing(0);
  m_list->hide();
  column->addWidget(m_list);
  if (m_emailEntry == EmailEntry::off) {
    m_field->hide();
    auto* heading = new HalvixTextLabel(AppLocalizations::of(this).commConnTabConnected(), this);
    heading->setObjectName(QStringLiteral("connected-user-picker-heading"));
    HalvixPaint::styleLabel(heading, HalvixPaint::font(QStringLiteral("Inter"), 600, 13), hv(this).textMuted);
    column->addWidget(heading);
    m_chips = new QWidget(this);
    m_chips->setObjectName(QStringLiteral("connected-user-picker-chips"));
    // Constructing the layout with m_chips as parent installs it there, which is how showChips
    // finds it again through m_chips->layout().
    new HalvixFlowLayout(8, 8, m_chips);
    column->addWidget(m_chips);
  }
  // Loading comes last: the coroutine runs at once up to its first suspension, and a source that
  // finishes without suspending reaches showChips or showSuggestions inside this call, so their
  // widgets must already exist.
  fireAndForget(loadUsers(), QStringLiteral("ai_share.picker"));
}

ConnectedUserPicker::Source ConnectedUserPicker::connections() {
  return []() -> QCoro::Task<QList<ConnectionUser>> {
    const QString kind = QStringLiteral("connected");
    const QList<ConnectionListItem> items = co_await ConnectionsApi::list(kind);
    QList<ConnectionUser> users;
    // Entries without a userId are left out. An empty pick also has an empty userId, so showChips
    // would draw such a user as selected when nobody is picked.
    for (const ConnectionListItem& item : items)
      if (!item.user.userId.isEmpty()) users.append(item.user);
    co_return users;
  };
}

QCoro::Task<> ConnectedUserPicker::loadUsers() {
  // The widget can be destroyed while the source is awaited. The QPointer then turns null, and no
  // member may be touched after the await before it is checked.
  QPointer<ConnectedUserPicker> self(this);
  QList<ConnectionUser> users;
  try {
    // The copy lives in the coroutine frame, so the callable outlives the await even if the picker
    // and its m_source are gone.
    const Source source = m_source;
    users = co_await source();
  } catch (const std::exception&) {
    // Without the list a typed address still picks someone.
  }
  if (!self) co_return;
  m_users = users;
  // Passing the field's current text gives matches to someone who typed before the users arrived.
  if (m_emailEntry == EmailEntry::off)
    showChips();
  else
    showSuggestions(m_field->text());
}

bool ConnectedUserPicker::isAddress(const QString& text) {
  static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s.]+$"));
  return address.match(text.trimmed()).hasMatch();
}

// Keeps the order of the given users and stops at maxSuggestions hits. Blank text matches nobody,
// which is also how the list gets closed.
QList<ConnectionUser> ConnectedUserPicker::matching(const QList<ConnectionUser>& users, const QString& typed) {
  const QString needle = typed.trimmed();
  QList<ConnectionUser> out;
  if (needle.isEmpty()) return out;
  for (const ConnectionUser& u : users) {
    if (u.displayName().contains(needle, Qt::CaseInsensitive) ||
        u.email.value_or(QString()).contains(needle, Qt::CaseInsensitive))
      out.append(u);
    if (out.size() == maxSuggestions) break;
  }
  return out;
}

void ConnectedUserPicker::typed(const QString& text) {
  // A tapped row writes the person's name into the field. Handling that as typing would replace
  // the pick with an empty one, as a name is not an address.
  if (m_settingText) return;
  // Each edit replaces the earlier pick, so changing the text after choosing a person drops that
  // person. A typed address has no userId, only the trimmed e-mail.
  pick(isAddress(text) ? PickedTarget{QString(), text.trimmed()} : PickedTarget{});
  showSuggestions(text);
}

void ConnectedUserPicker::pick(const PickedTarget& target) {
  m_picked = target;
  if (m_onPicked) m_onPicked(m_picked);
}

void ConnectedUserPicker::showSuggestions(const QString& text) {
  // takeAt hands over the layout item but not its widget's deletion, so both are deleted here.
  while (QLayoutItem* item = m_listLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QList<ConnectionUser> found = matching(m_users, text);
  for (const ConnectionUser& u : found) {
    auto* row = new HalvixSettingsRow(u.displayName(), HalvixGlyphs::icon(HalvixGlyph::person), m_list);
    row->setObjectName(QStringLiteral("connected-user-") + u.userId);
    if (u.email) row->setSubtitle(*u.email);
    row->setShowChevron(false);
    const PickedTarget target{u.userId, u.email.value_or(QString())};
    const QString label = u.displayName();
    row->setOnTap([this, target, label] {
      m_settingText = true;
      m_field->setText(label);
      m_settingText = false;
      pick(target);
      // Rows are rebuilt after the tap that chose one.
      QMetaObject::invokeMethod(this, [this] { showSuggestions(QString()); }, Qt::QueuedConnection);
    });
    m_listLayout->addWidget(row);
  }
  m_list->setVisible(!found.isEmpty());
}

void ConnectedUserPicker::showChips() {
  QLayout* flow = m_chips->layout();
  while (QLayoutItem* item = flow->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const ConnectionUser& u : m_users) {
    const PickedTarget target{u.userId, u.email.value_or(QString())};
    // The state is fixed when the chip is built, and the tap handler captures it to decide between
    // picking and clearing. The chips must therefore be rebuilt after each tap.
    const bool selected = m_picked.userId == u.userId;
    auto* chip = new HalvixChip(u.displayName(), HalvixTone::primary, selected, [this, target, selected] {
      pick(selected ? PickedTarget{} : target);
      // The chips are rebuilt after the tap that changed the pick.
      QMetaObject::invokeMethod(this, [this] { showChips(); }, Qt::QueuedConnection);
    }, m_chips);
    chip->setObjectName(QStringLiteral("connected-user-") + u.userId);
    flow->addWidget(chip);
  }
}
