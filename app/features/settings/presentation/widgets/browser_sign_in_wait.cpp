#include "features/settings/presentation/widgets/browser_sign_in_wait.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "features/settings/presentation/widgets/ai_access_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/connectors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QWidget* BrowserSignInWait::buildPanel(const QWidget* context, std::function<void()> cancel) {
  const HalvixColors c = hv(context);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("browser-sign-in-wait"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  row->addWidget(new HalvixSpinner(22, content));
  const AppLocalizations& t = AppLocalizations::of(context);
  auto* label = AiAccessParts::text(t.text(tx::connectorsWaitingForBrowser), c.text, 15, 500, content);
  label->setObjectName(QStringLiteral("browser-sign-in-wait-text"));
  row->addWidget(label, 1);
  column->addLayout(row);
  auto* stop = new HalvixButton(t.text(tx::commonCancel), std::move(cancel), HalvixButtonVariant::ghost,
                                HalvixButtonSize::md, content);
  stop->setObjectName(QStringLiteral("browser-sign-in-wait-cancel"));
  column->addWidget(stop, 0, Qt::AlignRight);
  auto* panel = new HvSurface(content);
  panel->setPadding(QMargins(20, 20, 20, 16));
  panel->setMinimumWidth(320);
  return panel;
}

void BrowserSignInWait::show(std::function<void()> cancel) {
  close();
  auto* context = dynamic_cast<QWidget*>(AppNavigator::key());
  const quint64 shown = ++m_shown;
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.dismissible = false;
  request.name = QStringLiteral("browser-sign-in-wait");
  request.build = [this, context, cancel, shown](const HalvixOverlayPresenter::Close& closePanel) -> QWidget* {
    if (m_shown == shown) m_close = closePanel;
    return buildPanel(context, [cancel, closePanel] {
      closePanel(QVariant());
      if (cancel) cancel();
    });
  };
  fireAndForget(
      [](QWidget* where, HalvixOverlayPresenter::Request r) -> QCoro::Task<> {
        co_await HalvixOverlayPresenter::instance().present(where, std::move(r));
      }(context, std::move(request)),
      QStringLiteral("connectors.sign_in_wait"));
}

void BrowserSignInWait::close() {
  if (auto closePanel = std::exchange(m_close, {})) closePanel(QVariant());
}
