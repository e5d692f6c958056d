/*
 * Lays out one reminder as a card and passes presses on the edit and delete buttons to the
 * callbacks it was given. The constructor sets everything from the reminder and the busy flag and
 * nothing updates it later, so a changed reminder needs a new card. The static text helpers are
 * shared: the delete question uses shownTitle() and the dialog uses shownMoment(), which keeps the
 * wording alike.
 */
#include "features/reminders/presentation/widgets/reminder_card.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/runtime/clock.h"
#include "features/reminders/presentation/controller/reminders_controller.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/common.h"
#include "l10n/keys/core.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* reminderCardLabel(const QString& text, const char* name, int weight, qreal size,
                          QColor (*color)(const HalvixColors&)) {
  auto* l = new QLabel(text);
  l->setObjectName(QLatin1String(name));
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  // The callback gets the label as its context and reads the colours anew each time, so the texts
  // follow a theme change by themselves.
  HalvixContext::onThemeChanged(l, [l, weight, size, color] {
    HalvixPaint::styleLabel(l, HalvixPaint::font(QStringLiteral("Inter"), weight, size), color(hv(l)));
  });
  return l;
}

}  // namespace

QString ReminderCard::momentText(const Reminder& reminder) {
  const std::optional<QDateTime> at = ReminderTime::parse(reminder.atUtc);
  return ReminderTime::format(at ? *at : Clock::instance().nowUtc().toLocalTime());
}

QString ReminderCard::shownTitle(const QString& title) {
  // Counts code points and not UTF-16 units, so an emoji stored as a surrogate pair counts once
  // and is never cut in half. A title of exactly maxTitleLength is returned whole; one code point
  // more gives maxTitleLength code points and the ellipsis.
  const QList<uint> points = title.toUcs4();
  if (points.size() <= RemindersController::maxTitleLength) return title;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), RemindersController::maxTitleLength) +
         QChar(0x2026);
}

QString ReminderCard::shownMoment(const QString& momentText) {
  // U+2068 opens an isolate that takes its direction from its first strong character, or left to
  // right if it has none, and U+2069 closes it. The order of digits and separators is thus not
  // disturbed by the sentence around them.
  return QChar(0x2068) + HalvixTexts::digits(momentText) + QChar(0x2069);
}

ReminderCard::ReminderCard(const Reminder& reminder, bool busy, std::function<void()> onEdit,
                           std::function<void()> onDelete, QWidget* parent)
    : HvSurface(nullptr, parent) {
  const AppLocalizations& t = AppLocalizations::of(this);
  setObjectName(QStringLiteral("reminder-card-") + reminder.id);
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  QLabel* title = reminderCardLabel(shownTitle(reminder.title), "reminder-card-title", 600, 15,
                                    [](const HalvixColors& c) { return c.text; });
  // The texts differ just when shownTitle() cut something, so a title shown whole gets no tooltip.
  if (title->text() != reminder.title) title->setToolTip(reminder.title);
  // A word longer than the card is cut at its edge rather than widening the page.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(title);
  if (!reminder.note.isEmpty())
    column->addWidget(reminderCardLabel(reminder.note, "reminder-card-note", 400, 14,
                                        [](const HalvixColors& c) { return c.textMuted; }));
  column->addWidget(reminderCardLabel(t.text(tx::coreAtLabel, shownMoment(momentText(reminder))),
                                      "reminder-card-at", 400, 14, [](const HalvixColors& c) { return c.textMuted; }));
  if (reminder.processed)
    column->addWidget(reminderCardLabel(t.text(tx::coreProcessed), "reminder-card-processed", 400, 12,
                                        [](const HalvixColors& c) { return c.success; }));
  row->addLayout(column, 1);

  // Read once for the two icons, which therefore keep this theme's colours for the life of the
  // card. RemindersScreen makes new cards when the theme changes.
  const HalvixColors c = hv(this);
  HalvixIconButtonOptions edit;
  edit.icon = QIcon(HalvixGlyphs::pixmap(HalvixGlyph::edit, 20, c.textMuted, devicePixelRatioF()));
  edit.color = c.textMuted;
  edit.tooltip = t.text(tx::coreEditReminder);
  // A busy card keeps no edit callback at all, besides having the button disabled below.
  if (!busy) edit.onPressed = std::move(onEdit);
  auto* editButton = new HalvixIconButton(edit);
  editButton->setObjectName(QStringLiteral("reminder-edit-") + reminder.id);
  editButton->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::coreEditReminder), reminder.title));
  editButton->setAccessibleDescription(reminder.title);
  editButton->setEnabled(!busy);
  row->addWidget(editButton, 0, Qt::AlignTop);

  // The holder takes the delete button's place and also its object name: for id "7" a lookup of
  // "reminder-delete-7" finds a widget in both states, disabled while busy.
  if (busy) {
    auto* spinner = new HalvixSpinner(16);
    spinner->setObjectName(QStringLiteral("reminder-busy-") + reminder.id);
    auto* holder = new QWidget;
    holder->setFixedSize(40, 40);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(spinner, 0, Qt::AlignCenter);
    holder->setObjectName(QStringLiteral("reminder-delete-") + reminder.id);
    holder->setEnabled(false);
    row->addWidget(holder, 0, Qt::AlignTop);
  } else {
    HalvixIconButtonOptions remove;
    remove.icon = QIcon(HalvixGlyphs::pixmap(HalvixGlyph::bin, 20, c.alert, devicePixelRatioF()));
    remove.color = c.alert;
    remove.tooltip = t.text(tx::commonDelete);
    remove.onPressed = std::move(onDelete);
    auto* deleteButton = new HalvixIconButton(remove);
    deleteButton->setObjectName(QStringLiteral("reminder-delete-") + reminder.id);
    deleteButton->setAccessibleName(t.text(tx::a11yControlFor, t.text(tx::commonDelete), reminder.title));
    deleteButton->setAccessibleDescription(reminder.title);
    row->addWidget(deleteButton, 0, Qt::AlignTop);
  }
  setPadding(QMargins(14, 12, 8, 12));
  // The body has to be inside the card before alignTexts(), which looks for labels among the
  // card's descendants.
  setChild(body);
  alignTexts();
}

void ReminderCard::changeEvent(QEvent* event) {
  HvSurface::changeEvent(event);
  // The sides are set as absolute ones, so Qt does not mirror them when the direction changes;
  // they have to be set again.
  if (event->type() == QEvent::LayoutDirectionChange) alignTexts();
}

void ReminderCard::alignTexts() {
  // AlignAbsolute below stops Qt from mirroring the side a second time. In a right-to-left card
  // AlignRight stays right; without the flag it would be turned into left.
  const Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
  for (QLabel* l : findChildren<QLabel*>()) l->setAlignment(side | Qt::AlignAbsolute | Qt::AlignVCenter);
}
