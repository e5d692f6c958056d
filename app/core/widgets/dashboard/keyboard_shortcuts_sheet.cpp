/*
 * Lists the app's key combinations with their meanings and shows them in a bottom sheet. Opening
 * takes the title and the number of places first, then hands the sheet a builder that makes the
 * content. The builder asks for the lines, turns each into two labels in a grid, and adds a button
 * that closes the sheet. Key names go through QKeySequence's native text, so they follow the
 * platform's own spelling.
 */
#include "core/widgets/dashboard/keyboard_shortcuts_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/widgets/dashboard/dashboard_chrome.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "l10n/app_localizations.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/common.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace {

// Joins the keys that do the same thing: Ctrl+K and the standard Find key read as "Ctrl+K /
// Ctrl+F" on Windows.
QString shortcutKeys(std::initializer_list<QKeySequence> keys) {
  QStringList out;
  for (const QKeySequence& k : keys) out << k.toString(QKeySequence::NativeText);
  return out.join(QStringLiteral(" / "));
}

QLabel* shortcutLabel(const QString& text, int weight, const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  // The colours are looked up inside the callback instead of being captured, so a run after a
  // theme change uses the new ones. The weight picks the colour too: 700 gives the text colour,
  // 400 the muted one.
  HalvixContext::onThemeChanged(label, [label, weight] {
    const HalvixColors c = hv(label);
    HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, 14), weight > 500 ? c.text : c.textMuted);
  });
  return label;
}

}  // namespace

QList<KeyboardShortcutsSheet::Line> KeyboardShortcutsSheet::lines(const AppLocalizations& t, int places) {
  // Digit keys run from 1 to 9, so a count of 0 becomes 1 and 12 becomes 9. Five places give Key_1
  // + 4, which is Key_5, and so a range from Ctrl+1 to Ctrl+5; a single place gives Ctrl+1 with no
  // range.
  const int last = std::clamp(places, 1, 9);
  QString placeKeys = QKeySequence(Qt::CTRL | Qt::Key_1).toString(QKeySequence::NativeText);
  if (last > 1)
    placeKeys += QStringLiteral(" … ") + QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + last - 1)).toString(QKeySequence::NativeText);
  return {
      {placeKeys, t.text(tx::a11yShortcutsPlaces)},
      {shortcutKeys({QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(QKeySequence::Find)}), t.text(tx::a11yShortcutsSearch)},
      {shortcutKeys({QKeySequence(QKeySequence::Refresh)}), t.text(tx::a11yShortcutsRefresh)},
      {shortcutKeys({QKeySequence(Qt::Key_Escape)}), t.text(tx::a11yShortcutsBack)},
      {shortcutKeys({QKeySequence(Qt::Key_Tab), QKeySequence(Qt::SHIFT | Qt::Key_Tab)}), t.text(tx::a11yShortcutsNextControl)},
      {shortcutKeys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Space)}), t.text(tx::a11yShortcutsPress)},
      {shortcutKeys({QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_Up),
                     QKeySequence(Qt::Key_Down)}),
       t.text(tx::a11yShortcutsArrows)},
      {shortcutKeys({QKeySequence(Qt::Key_Return)}), t.text(tx::a11yShortcutsSend)},
      {shortcutKeys({QKeySequence(Qt::SHIFT | Qt::Key_Return)}), t.text(tx::a11yShortcutsNewLine)},
      {shortcutKeys({QKeySequence(Qt::CTRL | Qt::Key_Slash)}), t.text(tx::a11yShortcutsList)},
  };
}

QCoro::Task<> KeyboardShortcutsSheet::open(QWidget* context) {
  if (!context) co_return;
  const QString title = AppLocalizations::of(context).text(tx::a11yShortcutsTitle);
  const QStringList places = DashboardChrome::current().places();
  // With no places listed, the shell's own five tabs set the count.
  const int count = places.isEmpty() ? DashboardShell::tabCount : static_cast<int>(places.size());
  // The count is captured by value, so the builder refers to none of this coroutine's locals.
  auto build = [count](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("keyboard-shortcuts-sheet"));
    const AppLocalizations& t = AppLocalizations::of(box);
    auto* column = new QVBoxLayout(box);
    // Room at the end for the Close button's focus ring.
    column->setContentsMargins(0, 0, 4, 8);
    column->setSpacing(16);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(10);
    int row = 0;
    for (const Line& line : lines(t, count)) {
      QLabel* keys = shortcutLabel(line.keys, 700, "keyboard-shortcut-keys", box);
      QLabel* action = shortcutLabel(line.action, 400, "keyboard-shortcut-action", box);
      action->setWordWrap(true);
      // Read as one line: the keys, then what they do.
      keys->setAccessibleName(t.text(tx::a11yControlFor, line.keys, line.action));
      action->setAccessibleName(line.action);
      grid->addWidget(keys, row, 0, Qt::AlignTop);
      grid->addWidget(action, row, 1);
      ++row;
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    // The handler holds its own copy of close, since the button outlives the call that passed the
    // reference in.
    auto* done = new HalvixButton(t.text(tx::commonClose), [close] { close(QVariant()); }, HalvixButtonVariant::secondary,
                                  HalvixButtonSize::sm, box);
    done->setObjectName(QStringLiteral("keyboard-shortcuts-close"));
    actions->addWidget(done);
    column->addLayout(actions);
    return box;
  };
  (void)co_await HalvixBottomSheet::show<QVariant>(context, build, title, true);
}
