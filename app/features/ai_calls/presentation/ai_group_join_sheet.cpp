/*
 * Builds the panel that asks how the assistant should join a group call, and shows it as a sheet
 * that yields the choice. buildPanel() first creates the widgets with empty texts and placeholder
 * colours; its retext and restyle lambdas then fill them in and can run again when the language or
 * the theme changes. The button reports the floor and the instruction through the `choose`
 * callback. show() supplies a callback that stores the choice and closes the overlay, then returns
 * what was stored.
 */
#include "features/ai_calls/presentation/ai_group_join_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "features/calls/presentation/widgets/call_console_parts.h"
#include "features/calls/presentation/widgets/call_video_view.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/t1.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The colours that restyle needs, so that it need not know which surface the panel stands on.
struct SheetColours {
  QColor text, muted, fieldBack, fieldBorder, action, onAction;
};

SheetColours coloursFor(const QWidget* sheet, bool onThemeSurface) {
  // Away from a theme surface the colours are fixed, with white text at different opacities;
  // otherwise they come from the theme the widget is in.
  if (!onThemeSurface)
    return {Qt::white, QColor(255, 255, 255, 180), QColor(255, 255, 255, 15), QColor(255, 255, 255, 40),
            QColor::fromRgba(CallConsoleColors::active), Qt::black};
  const HalvixColors c = hv(sheet);
  return {c.text, c.textMuted, c.surfaceAlt, c.borderStrong, c.primary, c.onPrimary};
}

}  // namespace

// The panel is created without a parent, so the caller has to place it in a widget tree or delete
// it.
QWidget* AiGroupJoinSheet::buildPanel(const std::function<void(AiGroupJoinChoice)>& choose, const Options& options) {
  QWidget* sheet = nullptr;
  QVBoxLayout* column = nullptr;
  if (options.onThemeSurface) {
    sheet = new QWidget;
    column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 24, 24, 24);
  } else {
    auto* frame = new CallSheetFrame;
    frame->setMinimumWidth(360);
    // The frame brings its own layout, which is used as the column; a second layout on the same
    // widget would be refused by Qt.
    column = frame->content();
    column->setContentsMargins(20, 18, 20, 20);
    sheet = frame;
  }
  sheet->setObjectName(QStringLiteral("ai-group-join-sheet"));
  column->setSpacing(10);
  // The empty text and the white here are placeholders, as for the other labels: retext and
  // restyle set the real ones before the panel is returned.
  auto* title = CallUi::label(QString(), 17, 600, Qt::white, sheet);
  title->setObjectName(QStringLiteral("ai-group-join-title"));
  title->setWordWrap(true);
  column->addWidget(title);
  // Stays null when the options have no note, so both lambdas below test it before use.
  QLabel* note = nullptr;
  if (options.note) {
    note = CallUi::label(QString(), 14, 400, Qt::white, sheet);
    note->setObjectName(QStringLiteral("ai-group-join-note"));
    note->setWordWrap(true);
    column->addWidget(note);
  }

  // The instruction: its label above, the hint inside, and what is left of
  // its 400 characters below.
  auto* fieldLabel = CallUi::label(QString(), 13, 500, Qt::white, sheet);
  fieldLabel->setObjectName(QStringLiteral("ai-group-instruction-label"));
  column->addWidget(fieldLabel);
  auto* instruction = new QPlainTextEdit(sheet);
  instruction->setObjectName(QStringLiteral("ai-group-instruction"));
  // The field is between two and three text lines high, plus 16 px: with a line spacing of 17 px
  // that is 50 to 67 px. Longer text scrolls inside.
  const int line = QFontMetrics(instruction->font()).lineSpacing();
  instruction->setMinimumHeight(line * 2 + 16);
  instruction->setMaximumHeight(line * 3 + 16);
  column->addWidget(instruction);
  auto* counter = CallUi::label(QString(), 12, 400, Qt::white, sheet);
  counter->setObjectName(QStringLiteral("ai-group-instruction-counter"));
  counter->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
  column->addWidget(counter);
  // Shows used over allowed, such as "12/400", with digits in the default locale. The size counts
  // UTF-16 units, so an emoji usually takes two or more.
  const auto count = [instruction, counter] {
    counter->setText(QStringLiteral("%1/%2").arg(QLocale().toString(instruction->toPlainText().size()),
                                                 QLocale().toString(maxInstruction)));
  };
  QObject::connect(instruction, &QPlainTextEdit::textChanged, instruction, [instruction, count] {
    const QString text = instruction->toPlainText();
    if (text.size() > maxInstruction) {
      // Setting the text emits textChanged again, so this handler runs nested. With 405 characters
      // pasted, the nested run sees 400, cuts nothing and updates the counter, which ends the
      // recursion.
      instruction->setPlainText(text.left(maxInstruction));
      // setPlainText() puts the cursor at the start; without this, typing at the limit would jump
      // to the front.
      instruction->moveCursor(QTextCursor::End);
    }
    count();
  });
  count();

  // What the later lambdas need of a note row: the text label for the language, and the icon label
  // with its glyph name for redrawing in a new colour.
  struct NoteRow {
    QLabel* icon;
    QLabel* text;
    QString glyph;
  };
  QList<NoteRow> notes;
  const auto addNote = [&](const char* name, const QString& glyph) {
    auto* row = new QWidget(sheet);
    row->setObjectName(QString::fromLatin1(name));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* icon = new QLabel(row);
    icon->setFixedSize(18, 18);
    auto* text = CallUi::label(QString(), 13, 400, Qt::white, row);
    text->setWordWrap(true);
    h->addWidget(icon, 0, Qt::AlignTop);
    h->addWidget(text, 1);
    // The order of the addNote calls fixes the indexes retext uses: 0 private, 1 microphone, 2
    // costs, 3 removal. A row added in between shifts the texts of those after it.
    notes.append({icon, text, glyph});
    return row;
  };
  column->addWidget(addNote("ai-group-note-private", QStringLiteral("lock")));

  // The floor: exactly one of the two is chosen.
  auto* floor = new QWidget(sheet);
  floor->setObjectName(QStringLiteral("ai-group-floor"));
  auto* floorRow = new QHBoxLayout(floor);
  floorRow->setContentsMargins(0, 0, 0, 0);
  floorRow->setSpacing(12);
  auto* group = new QButtonGroup(floor);
  group->setExclusive(true);
  auto* justAi = new QRadioButton(floor);
  justAi->setObjectName(QStringLiteral("ai-group-floor-ai-only"));
  // Checked from the start; in an exclusive group a click cannot clear the last choice, so one of
  // the two stays chosen.
  justAi->setChecked(true);
  auto* aiAndMe = new QRadioButton(floor);
  aiAndMe->setObjectName(QStringLiteral("ai-group-floor-ai-and-me"));
  group->addButton(justAi);
  group->addButton(aiAndMe);
  floorRow->addWidget(justAi);
  floorRow->addWidget(aiAndMe);
  floorRow->addStretch(1);
  column->addWidget(floor);
  column->addWidget(addNote("ai-group-note-mic", QStringLiteral("mic-off")));
  column->addWidget(addNote("ai-group-note-costs", QStringLiteral("wallet")));
  column->addWidget(addNote("ai-group-note-remove", QStringLiteral("person-remove")));

  auto* add = new QPushButton(sheet);
  add->setObjectName(QStringLiteral("ai-group-join-cta"));
  add->setCursor(Qt::PointingHandCursor);
  // Testing justAi is enough because the group is exclusive: unchecked means the other one is
  // chosen. The instruction is trimmed and may be empty, which does not block the button.
  QObject::connect(add, &QPushButton::clicked, sheet, [choose, instruction, justAi] {
    choose({justAi->isChecked() ? AiGroupFloor::aiOnly : AiGroupFloor::aiAndMe, instruction->toPlainText().trimmed()});
  });
  column->addWidget(add);

  // The texts in the language the sheet is shown in, again when it changes.
  const auto retext = [sheet, options, title, note, fieldLabel, instruction, justAi, aiAndMe, add, notes, count] {
    const AppLocalizations& t = AppLocalizations::of(sheet);
    // The title and the button text can be replaced through the options; without a function there
    // the standard texts are used.
    title->setText(options.title ? options.title(t) : t.text(tx::aiCallsGroupJoinTitle));
    if (note) note->setText(options.note(t));
    fieldLabel->setText(t.text(tx::aiCallsGroupInstructionLabel));
    instruction->setPlaceholderText(t.text(tx::aiCallsGroupInstructionHint));
    justAi->setText(t.text(tx::t1AssistantFloorJustAi));
    aiAndMe->setText(t.text(tx::t1AssistantFloorAiAndMe));
    notes[0].text->setText(t.text(tx::aiCallsGroupInstructionPrivateNote));
    notes[1].text->setText(t.text(tx::aiCallsGroupJoinMicNote));
    notes[2].text->setText(t.text(tx::aiCallsAssistantCostsWhileOn));
    notes[3].text->setText(t.text(tx::aiCallsGroupAnyoneCanRemove));
    add->setText(options.callToAction ? options.callToAction(t) : t.text(tx::aiCallsGroupJoinCta));
    // The counter is rewritten as well, because its digits depend on the locale.
    count();
  };
  retext();
  // With the sheet as context object the connection ends when the sheet is destroyed, so the
  // captured widget pointers are not used after that.
  QObject::connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, sheet, retext);

  const bool themed = options.onThemeSurface;
  const auto restyle = [sheet, themed, title, note, fieldLabel, instruction, counter, justAi, aiAndMe, add, notes] {
    // Looked up on each run, so a theme change takes effect when restyle runs again.
    const SheetColours c = coloursFor(sheet, themed);
    HalvixPaint::styleLabel(title, CallUi::font(17, 600), c.text);
    if (note) HalvixPaint::styleLabel(note, CallUi::font(14), c.muted);
    HalvixPaint::styleLabel(fieldLabel, CallUi::font(13, 500), c.text);
    HalvixPaint::styleLabel(counter, CallUi::font(12), c.muted);
    for (const NoteRow& n : notes) {
      HalvixPaint::styleLabel(n.text, CallUi::font(13), c.muted);
      // The icon is a pixmap drawn in the muted colour for the screen's pixel ratio, so a change
      // of colour means drawing it anew.
      n.icon->setPixmap(CallUi::icon(n.glyph, 18, c.muted, sheet->devicePixelRatioF()));
    }
    instruction->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; padding: 4px; }")
            .arg(c.fieldBack.name(QColor::HexArgb), c.text.name(QColor::HexArgb), c.fieldBorder.name(QColor::HexArgb)));
    // The style sheet above sets the colour of typed text; the hint takes its own from the
    // palette.
    QPalette field = instruction->palette();
    field.setColor(QPalette::PlaceholderText, c.muted);
    instruction->setPalette(field);
    // The chosen floor in the action colour, the other as a plain ring.
    const QString radioStyle =
        QStringLiteral("QRadioButton { color: %1; font-size: 14px; padding: 4px; }"
                       " QRadioButton::indicator { width: 14px; height: 14px; border-radius: 9px;"
                       " border: 2px solid %2; background: transparent; }"
                       " QRadioButton::indicator:checked { border: 2px solid %3; background: qradialgradient("
                       "cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %3, stop: 0.5 %3, stop: 0.6 transparent); }")
            .arg(c.text.name(QColor::HexArgb), c.muted.name(QColor::HexArgb), c.action.name(QColor::HexArgb));
    justAi->setIcon(QIcon(CallUi::icon(QStringLiteral("mic-off"), 18, c.text, sheet->devicePixelRatioF())));
    aiAndMe->setIcon(QIcon(CallUi::icon(QStringLiteral("groups"), 18, c.text, sheet->devicePixelRatioF())));
    justAi->setStyleSheet(radioStyle);
    aiAndMe->setStyleSheet(radioStyle);
    // A radius of 22 px is half the fixed height of 44 px, which gives the button fully round
    // ends.
    add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; font-weight: 600; font-size: 14px;"
                                      " border: none; border-radius: 22px; padding: 0 16px; min-height: 44px; max-height: 44px; }")
                           .arg(c.action.name(QColor::HexArgb), c.onAction.name(QColor::HexArgb)));
  };
  // On a theme surface restyle is handed to the theme hook; the fixed colours do not follow the
  // theme, so a single run is enough for them.
  if (themed)
    HalvixContext::onThemeChanged(sheet, restyle);
  else
    restyle();
  return sheet;
}

QCoro::Task<std::optional<AiGroupJoinChoice>> AiGroupJoinSheet::show(QWidget* context) {
  std::optional<AiGroupJoinChoice> chosen;
  // Shared with the callbacks below, which the overlay holds outside this coroutine's frame.
  auto holder = std::make_shared<std::optional<AiGroupJoinChoice>>();
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::sheet;
  request.name = QStringLiteral("ai-group-join-sheet");
  request.build = [holder](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return buildPanel([holder, close](AiGroupJoinChoice choice) {
      *holder = choice;
      // Closed after the choice is stored, because closing lets the await below finish and the
      // holder is read right after it.
      close(true);
    });
  };
  const QVariant result = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  // A result that is not valid means the sheet went away without the button, and the caller gets
  // no value.
  if (result.isValid()) chosen = *holder;
  co_return chosen;
}
