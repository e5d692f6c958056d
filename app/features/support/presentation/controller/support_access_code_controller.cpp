/*
 * Holds the state behind the access code page and tells its listeners after each change. load()
 * reads the pending request and turns its remaining seconds into a deadline; tick() then measures
 * against that deadline once a second until nothing is left. copyCode() and deny() act only while
 * canCopy() and canDeny() allow it. Both coroutines test a QPointer after each wait, since the
 * controller may have been deleted with its page meanwhile.
 */
#include "features/support/presentation/controller/support_access_code_controller.h"

#include "l10n/keys/my.h"
#include "l10n/keys/settings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

SupportAccessCodeController::SupportAccessCodeController(SupportAccessPrompts prompts, QObject* parent)
    : ChangeNotifier(parent), m_prompts(std::move(prompts)) {}

SupportAccessCodeController::~SupportAccessCodeController() = default;

QString SupportAccessCodeController::minutesSeconds(int seconds) {
  const int s = seconds < 0 ? 0 : seconds;
  return QString::number(s / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString SupportAccessCodeController::groupedCode(const std::optional<QString>& code) {
  if (!code) return QString();
  if (code->size() == 6) return code->left(3) + QLatin1Char(' ') + code->right(3);
  return *code;
}

QCoro::Task<> SupportAccessCodeController::load() {
  QPointer<SupportAccessCodeController> self(this);
  const LatestRead::Ticket ticket = m_reads.start();
  m_loading = true;
  m_failure.reset();
  notifyListeners();
  std::optional<MySupportAccessRequest> first;
  std::optional<QString> failure;
  try {
    first = co_await m_gateway.firstPendingRequest();
  } catch (const std::exception& e) {
    failure = MySupportAccessGateway::failureText(e);
  }
  // The pointer is tested first because m_reads is a member. A load overtaken by a newer one
  // changes nothing, not even m_loading, which the newer one still needs.
  if (!self || !m_reads.isLatest(ticket)) co_return;
  m_loading = false;
  if (failure) {
    m_failure = failure;
    notifyListeners();
    co_return;
  }
  // The old countdown runs on during the read and survives a failed one, so an earlier code keeps
  // its true time left.
  m_countdown.cancel();
  if (!first) {
    m_code.reset();
    m_grantId.reset();
    notifyListeners();
    co_return;
  }
  m_grantId = first->grantId;
  // Without a code the request still counts: the empty string makes hasRequest() true and
  // canCopy() false.
  m_code = first->code.value_or(QString());
  m_requestedBy = first->requestedBy;
  m_reason = first->reason;
  m_scopeDescription = first->scopeDescription;
  m_codeDelivery = first->codeDelivery;
  m_secondsLeft = first->secondsLeft < 0 ? 0 : first->secondsLeft;
  m_deadlineMs = Clock::instance().monotonicMs() + qint64(m_secondsLeft) * 1000;
  if (m_secondsLeft > 0)
    m_countdown = Clock::instance().startTimer(Millis(1000), true, this, [this] { tick(); });
  notifyListeners();
}

void SupportAccessCodeController::tick() {
  const qint64 leftMs = m_deadlineMs - Clock::instance().monotonicMs();
  // Rounds up, so 1500 ms gives 2, 1 ms still gives 1, and 0 appears only once the deadline is
  // reached.
  const int left = leftMs <= 0 ? 0 : static_cast<int>((leftMs + 999) / 1000);
  if (left < m_secondsLeft) m_secondsLeft = left;
  if (m_secondsLeft <= 0) {
    m_secondsLeft = 0;
    m_countdown.cancel();
  }
  notifyListeners();
}

void SupportAccessCodeController::copyCode() {
  if (!canCopy()) return;
  QGuiApplication::clipboard()->setText(*m_code);
  if (m_prompts.snack) m_prompts.snack(AppLocalizations::of(nullptr).text(tx::settingsAiChatCodeCopied), HalvixTone::neutral);
}

QCoro::Task<> SupportAccessCodeController::deny() {
  if (!canDeny()) co_return;
  QPointer<SupportAccessCodeController> self(this);
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  const QString title = t.text(tx::mySupportAccessDenyTitle);
  const QString body = t.text(tx::mySupportAccessDenyBody);
  const QString label = t.text(tx::mySupportAccessDeny);
  // Without a prompt to ask with, the answer is no and nothing is revoked.
  const bool confirmed = m_prompts.confirmDanger ? co_await m_prompts.confirmDanger(title, body, label) : false;
  if (!self || !confirmed) co_return;
  m_denying = true;
  notifyListeners();
  const QString grant = m_grantId.value_or(QString());
  std::optional<QString> failure;
  try {
    co_await m_gateway.close(grant);
  } catch (const std::exception& e) {
    failure = MySupportAccessGateway::failureText(e);
  }
  if (!self) co_return;
  if (!failure) {
    if (m_prompts.snack) m_prompts.snack(AppLocalizations::of(nullptr).text(tx::mySupportAccessDenied), HalvixTone::success);
    // Clearing the code makes hasRequest() false, so the page falls back to its no-request state;
    // after a failure the request and its countdown stay.
    m_countdown.cancel();
    m_code.reset();
    m_grantId.reset();
    m_secondsLeft = 0;
  } else if (m_prompts.snack) {
    m_prompts.snack(*failure, HalvixTone::alert);
  }
  m_denying = false;
  notifyListeners();
}
