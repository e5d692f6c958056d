/*
 * Builds two bottom sheets as coroutines that wait until the sheet has gone. The theme sheet drops
 * the result, since its picker works directly on a model, while the language sheet hands back a
 * tag through its close callback, and that tag becomes the stored locale. A sheet dismissed
 * without a tap gives no value at all, which has to stay distinct from the empty tag that stands
 * for the system's language.
 */
#include "shell/dashboard/appearance_sheets.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/halvix_theme_picker.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_locale.h"
#include "core/i18n/locale_controller.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/theme/app_theme_appearance.h"
#include "l10n/keys/language.h"
#include "l10n/keys/settings.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// A language's code as the platform files it: "iw" is Hebrew's old code.
QString sheetLanguageCode(const AppLocale& locale) {
  // Lower-cased before the comparisons, so "IW" and "he" both end as "he". A code outside the
  // three old ones passes through.
  const QString code = locale.languageCode().toLower();
  if (code == QLatin1String("iw")) return QStringLiteral("he");
  if (code == QLatin1String("in")) return QStringLiteral("id");
  if (code == QLatin1String("ji")) return QStringLiteral("yi");
  return code;
}

// The label keeps its 20 by 20 size when nothing is chosen, so the trailing space is the same in
// marked and unmarked rows.
QWidget* sheetCheck(bool chosen, QWidget* parent) {
  auto* mark = new QLabel(parent);
  mark->setObjectName(QStringLiteral("language-sheet-check"));
  mark->setFixedSize(20, 20);
  if (chosen) mark->setPixmap(NavGlyphs::pixmap(QStringLiteral("check"), 20, hv(parent).accent, parent->devicePixelRatioF()));
  return mark;
}

}  // namespace

namespace AppearanceSheets {

// When either side is missing, they match only if both are, so the system row is marked exactly
// when nothing is stored. Otherwise a stored "iw" marks the "he" row, while one language in two
// scripts gives two different rows.
bool showsChosen(const std::optional<AppLocale>& chosen, const std::optional<AppLocale>& language) {
  if (!chosen || !language) return !chosen && !language;
  return sheetLanguageCode(*chosen) == sheetLanguageCode(*language) &&
         chosen->scriptCode().toLower() == language->scriptCode().toLower();
}

QCoro::Task<> chooseTheme(QWidget* context) {
  if (!context) co_return;
  const QString title = AppLocalizations::of(context).text(tx::settingsAppearance);
  auto sheet = [](const HalvixOverlayPresenter::Close&) -> QWidget* {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("appearance-sheet"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 8);
    // A child of the box, so the model lives exactly as long as the sheet that edits it.
    auto* model = new AppThemeAppearance(box);
    auto* picker = new HalvixThemePicker(model, box);
    picker->setTexts(AppThemeAppearance::pickerTexts(AppLocalizations::of(box)));
    column->addWidget(picker);
    return box;
  };
  (void)co_await HalvixBottomSheet::show<QVariant>(context, sheet, title, true);
}

QCoro::Task<> chooseLanguage(QWidget* context) {
  if (!context) co_return;
  const AppLocalizations& t = AppLocalizations::of(context);
  const QString title = t.text(tx::languagePickerTitle);
  // Read before the sheet opens and copied into the builder, so every row is compared with the
  // same stored choice.
  const std::optional<AppLocale> chosen = LocaleController::instance().locale();
  auto sheet = [chosen](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("language-sheet"));
    const AppLocalizations& texts = AppLocalizations::of(box);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto* rows = new HalvixSettingsSection(QString(), box);
    const QColor tint = hv(box).textMuted;
    auto add = [&](const QString& key, const QString& name, const QString& subtitle, const QVariant& value, bool on) {
      auto* row = new HalvixSettingsRow(name, NavGlyphs::icon(QStringLiteral("language"), 20, tint));
      row->setObjectName(QStringLiteral("language-sheet:") + key);
      if (!subtitle.isEmpty()) row->setSubtitle(subtitle);
      row->setTrailing(sheetCheck(on, row));
      row->setChoice(on);
      // Copies of the callback and the value, because the tap comes after this builder has
      // returned and its references are gone.
      row->setOnTap([close, value] { close(value); });
      rows->addRow(row);
    };
    // The empty string is this row's result, and it is read below as "no locale of its own".
    add(QStringLiteral("system"), texts.text(tx::languageSystemDefault), QString(), QString(), showsChosen(chosen, std::nullopt));
    for (const HalvixLanguage& language : LocaleController::languages()) {
      // Each language by its own name, and under it by the reader's name for it.
      const QString known = LocaleController::nameInEffectiveLanguage(language);
      // The subtitle is dropped when both names agree: a German reader sees "Deutsch" once, not
      // twice.
      add(language.tag, language.nativeName, known == language.nativeName ? QString() : known, language.tag,
          showsChosen(chosen, language.locale));
    }
    column->addWidget(rows);
    return box;
  };
  const std::optional<QVariant> picked = co_await HalvixBottomSheet::show<QVariant>(context, sheet, title, true);
  // Dismissed without a tap: the stored language stays as it is.
  if (!picked) co_return;
  const QString tag = picked->toString();
  const std::optional<AppLocale> locale = tag.isEmpty() ? std::nullopt : LocaleController::localeForTag(tag);
  co_await LocaleController::instance().setLocale(locale);
}

}  // namespace AppearanceSheets
