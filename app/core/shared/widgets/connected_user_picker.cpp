/*
 * Lets the user choose one person, either by a chip from a loaded list or, when allowed, by typing
 * an email address. The two exclude each other: picking a chip empties the field, and typing drops
 * the chip. Both paths change m_selected, repaint the affected chips through markSelection() and
 * end in emitTarget(), which works out the current target and reports it. The list loads in the
 * background from the constructor, so the field can be used before any chip exists.
 */
#include "core/shared/widgets/connected_user_picker.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/shared/utils/email_check.h"
#include "l10n/keys/comm.h"

#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include <exception>

ConnectedUserPicker::ConnectedUserPicker(OnChanged onChanged, bool allowEmail, QWidget* parent, Source source)
    : QWidget(parent),
      m_onChanged(std::move(onChanged)),
      m_allowEmail(allowEmail),
      m_source(source ? std::move(source) : connections()) {
  setObjectName(QStringLiteral("connected-user-picker"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* caption = new HalvixTextLabel(t.text(tx::commShareAdminPerson), this);
  caption->setObjectName(QStringLiteral("picker-caption"));
  HalvixPaint::styleLabel(caption, HalvixPaint::font(QStringLiteral("Inter"), 600, 13), c.text);
  column->addWidget(caption);
  m_spinner = new HalvixSpinner(28, this);
  m_spinner->setObjectName(QStringLiteral("picker-loading"));
  column->addWidget(m_spinner, 0, Qt::AlignLeft);
  m_chips = new QWidget(this);
  m_chips->setObjectName(QStringLiteral("picker-chips"));
  new HalvixFlowLayout(8, 8, m_chips);
  m_chips->hide();
  column->addWidget(m_chips);
  if (m_allowEmail) {
    m_orType = new HalvixTextLabel(t.text(tx::commShareAdminOrTypeEmail), this);
    m_orType->setObjectName(QStringLiteral("picker-or-type"));
    HalvixPaint::styleLabel(m_orType, HalvixPaint::font(QStringLiteral("Inter"), 400, 12), c.textMuted);
    m_orType->hide();
    column->addWidget(m_orType);
    HalvixTextFieldOptions options;
    options.hint = QStringLiteral("name@example.com");
    options.prefixIcon = QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/mail.svg"), 40, Qt::black));
    options.keyboardType = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase;
    options.autocorrect = false;
    options.enableSuggestions = false;
    m_field = new HalvixTextField(options, this);
    m_field->setObjectName(QStringLiteral("connected-user-picker-field"));
    m_field->setOnChanged([this](const QString&) { typed(); });
    column->addWidget(m_field);
  }
  // Must stay last: a QCoro task runs at once up to its first suspension, so a source that answers
  // immediately reaches showUsers() from here and needs the widgets above.
  fireAndForget(load(), QStringLiteral("sharing.picker.load"));
}

ConnectedUserPicker::Source ConnectedUserPicker::connections() {
  return []() -> QCoro::Task<QList<ConnectionUser>> {
    const QString kind = QStringLiteral("connected");
    const QList<ConnectionListItem> items = co_await ConnectionsApi::list(kind);
    QList<ConnectionUser> users;
    for (const ConnectionListItem& item : items) users.append(item.user);
    co_return users;
  };
}

QCoro::Task<> ConnectedUserPicker::load() {
  // Taken before the wait, because the picker may be destroyed while the list loads. After the
  // wait no member is touched until this has been checked.
  QPointer<ConnectedUserPicker> self(this);
  QList<ConnectionUser> users;
  try {
    // The local copy keeps the callable and its captures alive through the wait, even if the
    // picker and its m_source are gone by then.
    const Source source = m_source;
    users = co_await source();
  } catch (const std::exception&) {
    // Without the list the chips stay away; a typed address still works.
    users.clear();
  }
  if (!self) co_return;
  QSet<QString> seen;
  for (const ConnectionUser& u : users) {
    // A user without an id cannot be named; a repeated one would be two chips of one person.
    if (u.userId.isEmpty() || seen.contains(u.userId)) continue;
    seen.insert(u.userId);
    m_users.append(u);
  }
  m_loading = false;
  // Also reached after a failed load, with an empty list, so the spinner still goes away.
  showUsers();
}

void ConnectedUserPicker::showUsers() {
  m_spinner->hide();
  QLayout* flow = m_chips->layout();
  for (const ConnectionUser& u : m_users) {
    const QString id = u.userId;
    QPointer<ConnectedUserPicker> self(this);
    auto* chip = new HalvixChip(u.displayName(), HalvixTone::primary, m_selected == id, [self, id] {
      if (self) self->pickUser(id);
    }, m_chips);
    chip->setIcon(HalvixGlyphs::icon(HalvixGlyph::person));
    chip->setObjectName(QStringLiteral("picker-chip-") + id);
    // Ids are unique and not empty here because load() filtered them, so each chip has its own
    // entry for markSelection() to find.
    m_chipById.insert(id, chip);
    flow->addWidget(chip);
  }
  // With nobody to show, both the chips and the line offering the alternative stay hidden; the
  // email field itself remains.
  m_chips->setVisible(!m_users.isEmpty());
  if (m_orType) m_orType->setVisible(!m_users.isEmpty());
}

// Callers save the old selection before changing m_selected and pass it in. At most two chips are
// updated: the one left and the one entered.
void ConnectedUserPicker::markSelection(const std::optional<QString>& before) {
  if (before == m_selected) return;
  if (before)
    if (HalvixChip* chip = m_chipById.value(*before)) chip->setSelected(false);
  if (m_selected)
    if (HalvixChip* chip = m_chipById.value(*m_selected)) chip->setSelected(true);
}

void ConnectedUserPicker::pickUser(const QString& userId) {
  const std::optional<QString> before = m_selected;
  // Picking the selected chip again clears the choice, and a target without that user is reported.
  if (m_selected == userId) {
    m_selected.reset();
  } else {
    m_selected = userId;
    if (m_field && !m_field->text().isEmpty()) {
      // Emptying the field can come back through typed(), which would drop the selection just made
      // and report a second time; the flag makes it return early.
      m_clearing = true;
      m_field->setText(QString());
      m_clearing = false;
    }
  }
  markSelection(before);
  emitTarget();
}

void ConnectedUserPicker::typed() {
  if (m_clearing) return;
  const std::optional<QString> before = m_selected;
  // Any edit by the user releases the chip, even while the text is not yet a valid address.
  m_selected.reset();
  markSelection(before);
  emitTarget();
}

void ConnectedUserPicker::emitTarget() {
  PickedTarget target;
  // A selected person takes precedence over the text. The email comes from the loaded list and
  // stays empty if that person has none.
  if (m_selected && !m_selected->isEmpty()) {
    target.userId = *m_selected;
    for (const ConnectionUser& u : m_users) {
      if (u.userId != *m_selected) continue;
      target.email = u.email.value_or(QString());
      break;
    }
  } else if (m_allowEmail && m_field) {
    const QString text = m_field->text().trimmed();
    // Text that fails the check leaves the target empty, and this is still reported, so the
    // listener learns that an earlier target no longer holds. Surrounding spaces are dropped
    // first.
    if (SharingEmail::isValid(text)) target.email = text;
  }
  // Stored before the callback runs, so the picker already holds the new target when the listener
  // is called.
  m_picked = target;
  if (m_onChanged) m_onChanged(m_picked);
}
