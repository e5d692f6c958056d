#pragma once

// The two appearance choices as bottom sheets: the theme picker (design,
// colour, light or dark), which applies each choice as it is made, and the
// language list ("System default", then every language by its own name),
// which applies the tapped language and closes. Each completes when its
// sheet has closed.

#include "core/i18n/app_locale.h"

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace AppearanceSheets {

QCoro::Task<> chooseTheme(QWidget* context);
QCoro::Task<> chooseLanguage(QWidget* context);

// Whether the row of `language` shows as chosen while `chosen` is the
// stored choice (none: the system's language): same language, same script.
bool showsChosen(const std::optional<AppLocale>& chosen, const std::optional<AppLocale>& language);

}  // namespace AppearanceSheets
