#pragma once

// Asks for the written reason a change to staff or a tenant carries. The
// confirm button is enabled only while the reason is not blank.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace SupportReasonDialog {

// The trimmed reason, or none when cancelled or dismissed. `warning`, when
// given, stands above the field in an alert banner.
QCoro::Task<std::optional<QString>> ask(QWidget* context, QString fieldLabel, QString title,
                                        std::optional<QString> warning);

}  // namespace SupportReasonDialog
