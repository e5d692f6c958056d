#include "features/support/support_call.h"

#include "core/design_system/widgets/halvix_feedback.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "features/calls/services/call_api.h"
#include "features/calls/services/call_history_log.h"
#include "features/calls/services/call_manager.h"

#include <QTimer>
#include <QVBoxLayout>

namespace support {

QCoro::Task<> SupportCall::start() {
  CallManager& manager = CallManager::instance();
  co_await start(manager);
}

QCoro::Task<> SupportCall::start(CallManager& manager) {
  const QString target = QString::fromLatin1(callTarget);
  manager.labels().registerLabel(target, QString::fromLatin1(callLabel));
  fireAndForget(logOutgoing(), QStringLiteral("support.call_log"));
  co_await manager.startCall(target, false, false);
}

QCoro::Task<> SupportCall::logOutgoing() {
  CallLogCreateRequest request;
  request.peerUserId = QString::fromLatin1(callTarget);
  request.peerFirstName = QString::fromLatin1(callLabel);
  request.direction = QStringLiteral("outgoing");
  request.callType = callLogVoiceType;
  request.outcome = QStringLiteral("pending");
  request.startedAt = Clock::instance().nowUtc();
  try {
    (void)co_await CallApi::createCallLog(request);
  } catch (...) {
    // The history entry is a note beside the call; the call goes on
    // whether or not the backend kept it.
  }
}

void SupportCallLauncher::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("SupportCallLauncher"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new SupportCallLauncher; });
}

SupportCallLauncher::SupportCallLauncher(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("support-call-launcher"));
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  column->addWidget(new HalvixSpinner(28, this), 0, Qt::AlignCenter);
  column->addStretch(1);
}

void SupportCallLauncher::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_started) return;
  m_started = true;
  // After the first frame, as the page is on screen.
  QPointer<SupportCallLauncher> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) fireAndForget(self->run(), QStringLiteral("support.call_launcher"));
  });
}

QCoro::Task<> SupportCallLauncher::run() {
  const QPointer<SupportCallLauncher> self(this);
  try {
    co_await SupportCall::start();
  } catch (...) {
    // The call manager has told the member what went wrong; the page
    // leaves all the same.
  }
  if (!self) co_return;
  // Only this page leaves: a page opened above it in the meantime stays.
  Navigator* nav = Navigator::of(self);
  if (nav && nav->canPop() && nav->currentRoute() == Route::of(self)) nav->pop();
  if (!self) co_return;
  self->m_done = true;
  emit self->done();
}

}  // namespace support
