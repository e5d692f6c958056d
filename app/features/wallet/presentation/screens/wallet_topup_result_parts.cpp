/*
 * Draws the round mark of the result pages and moves from them to other routes, dropping pages
 * from the navigator's stack on the way.
 */
#include "features/wallet/presentation/screens/wallet_topup_result_parts.h"

#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"

#include <QLabel>
#include <QPointer>

namespace WalletTopupResult {

QWidget* statusMark(const char* asset, const QColor& color) {
  auto* mark = new QLabel;
  mark->setFixedSize(88, 88);
  mark->setAlignment(Qt::AlignCenter);
  mark->setPixmap(HalvixGlyphs::cachedSvg(QString::fromLatin1(asset), 48, color, 2.0));
  QColor fill = color;
  fill.setAlphaF(0.12);
  // The radius of 44 is half the fixed side of 88, which makes the square a circle; change both
  // together. HexArgb keeps the alpha that the plain colour name would lose.
  mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 44px;").arg(fill.name(QColor::HexArgb)));
  return mark;
}

void openAboveDashboard(QWidget* from, const QString& route) {
  Navigator* nav = Navigator::of(from);
  if (!nav) return;
  // The coroutine takes its data as parameters, which are copied into its frame. Captures would
  // live in the temporary lambda and be gone after the first suspension.
  fireAndForget([](QPointer<Navigator> n, QString name) -> QCoro::Task<> {
    if (!n) co_return;
    const Navigator::RoutePredicate until = Navigator::withName(QStringLiteral("/dashboard"));
    co_await n->pushAndRemoveUntil(name, until);
  }(QPointer<Navigator>(nav), route), QStringLiteral("wallet.topup.result"));
}

void backToDashboard(QWidget* from) {
  if (Navigator* nav = Navigator::of(from)) nav->pushNamedAndRemoveAll(QStringLiteral("/dashboard"));
}

}  // namespace WalletTopupResult
