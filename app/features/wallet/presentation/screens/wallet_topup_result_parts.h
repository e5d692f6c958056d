#pragma once

// What the two top-up result pages share: the round status mark, and the
// buttons that leave the page for the wallet, the form or the dashboard.

#include <QColor>
#include <QString>

class HalvixButton;
class QWidget;

namespace WalletTopupResult {

QWidget* statusMark(const char* asset, const QColor& color);
// Pushes `route` and drops every page above "/dashboard" (all of them when
// "/dashboard" is not on the stack).
void openAboveDashboard(QWidget* from, const QString& route);
// "/dashboard" as the only page.
void backToDashboard(QWidget* from);

}  // namespace WalletTopupResult
