/*
 * Works out what a confirmation dialog says and pins down who would be rung before the user is
 * asked. A spoken AI call is prepared as a plan, a start_call with a target is looked up among the
 * user's connections, and other actions get a plain summary of their arguments. The confirmer
 * shows the result, or stops at once if a refusal is set, and after approval copies the user id or
 * plan into the action's context.
 */
#include "core/voice_assist/resolved_action_summary.h"

#include "core/design_system/halvix_texts.h"
#include "core/shared/services/auth/auth_storage.h"
#include "core/voice_assist/ai_spoken_call.h"
#include "core/voice_assist/call_target_resolver.h"
#include "core/voice_assist/sensitive_actions.h"
#include "l10n/keys/ai.h"

#include <QStringList>

namespace {

// Leaves the id, plan and refusal empty, so approving this summary ties the action to no
// particular person.
ResolvedActionSummary plain(const HvAction& action, const QJsonObject& args) {
  const ConfirmSummary summary = sensitiveClientActionSummary(action, args);
  return ResolvedActionSummary{summary.title, summary.detail, std::nullopt, std::nullopt, std::nullopt};
}

ResolvedActionSummary refusedSummary(const QString& code, const std::optional<QString>& detail) {
  ResolvedActionSummary out;
  out.refusal = ActionRefusal{code, detail.value_or(QString())};
  return out;
}

QCoro::Task<ResolvedActionSummary> spokenCallSummary(QJsonObject args) {
  AiSpokenCallPlan plan;
  try {
    plan = co_await AiSpokenCall::prepare(args);
  } catch (...) {
    // A plan that cannot be prepared is refused rather than summarised.
    co_return refusedSummary(QStringLiteral("confirmation_unavailable"), std::nullopt);
  }
  if (!plan.ok()) {
    // A missing or blank reason code falls back to "confirmation_unavailable", so the refusal has
    // a code either way.
    const QString code = plan.reasonCode.value_or(QString()).trimmed();
    co_return refusedSummary(code.isEmpty() ? QStringLiteral("confirmation_unavailable") : code, plan.detail);
  }
  const AppLocalizations& t = HalvixTexts::current();
  QString who = plan.whoLabel.trimmed();
  if (who.isEmpty()) who = plan.contactBacked ? t.text(tx::aiConfirmYourContact) : t.text(tx::aiConfirmThatNumber);
  QStringList paragraphs;
  paragraphs << (plan.contactBacked ? t.text(tx::aiConfirmSpokenContactDetail, embedded(t, who)) : t.text(tx::aiConfirmSpokenNumberDetail));
  // Reached only when plan.ok() holds, which reading `confirmation` without a test relies on.
  const QString serverSays = plan.confirmation->message.trimmed();
  if (!serverSays.isEmpty()) paragraphs << serverSays;
  ResolvedActionSummary out;
  out.title = capitalisedTitle(t.text(tx::aiConfirmSpokenCallTitle, embedded(t, who)));
  out.detail = paragraphs.join(QStringLiteral("\n\n"));
  out.aiSpokenCallPlan = plan.toJson();
  co_return out;
}

QCoro::Task<ResolvedActionSummary> contactCallSummary(HvAction action, QJsonObject args, QString target) {
  // Anything but "video", including a missing mode, is worded as an ordinary call.
  const bool video = args.value("mode").toString() == u"video";
  const QString message = args.value("message").toString();
  CallTargetResolution found;
  try {
    found = co_await CallTargetResolver::resolve(target);
  } catch (...) {
    // Without a resolved contact the action is summarised as the model wrote it.
    co_return plain(action, args);
  }
  const AppLocalizations& t = HalvixTexts::current();
  ResolvedActionSummary out;
  switch (found.status) {
    // This case and the ambiguous one set no refusal, so the dialog still opens to explain the
    // problem, while approvedUserId stays empty.
    case CallTargetStatus::notFound:
      out.title = t.text(tx::aiConfirmNotFoundTitle, embedded(t, target));
      out.detail = t.text(tx::aiConfirmNotFoundDetail);
      break;
    case CallTargetStatus::ambiguous:
      out.title = t.text(tx::aiConfirmAmbiguousTitle, embedded(t, target));
      out.detail = t.text(tx::aiConfirmAmbiguousDetail, HalvixTexts::locale().createSeparatedList(found.candidates));
      break;
    case CallTargetStatus::self: {
      out.title = t.text(tx::aiConfirmCallBackTitle);
      out.detail = t.text(tx::aiConfirmCallBackDetail);
      // The user's own devices are the person approved here.
      const AuthSession session = co_await AuthStorage::read();
      const QString ownId = session.userId.value_or(QString()).trimmed();
      // Without a stored user id the callback text is still shown, but no id is approved.
      if (!ownId.isEmpty()) out.approvedUserId = ownId;
      break;
    }
    case CallTargetStatus::resolved: {
      // The id and the name come from the same connection, so the dialog shows who was found and
      // not the words used: for "my wife" it may say "Mina".
      out.approvedUserId = found.target->userId;
      const QString name = found.target->displayName;
      out.title = capitalisedTitle(video ? t.text(tx::aiConfirmVideoCallTitle, embedded(t, name)) : t.text(tx::aiConfirmCallTitle, embedded(t, name)));
      out.detail = startCallDetail(t, name, video, message);
      break;
    }
  }
  co_return out;
}

}  // namespace

QCoro::Task<ResolvedActionSummary> resolvedClientActionSummary(HvAction action, QJsonObject args) {
  if (action.name == u"start_ai_phone_call") {
    const ResolvedActionSummary spoken = co_await spokenCallSummary(args);
    co_return spoken;
  }
  // Trimmed first, so a target of blanks counts as none and the start_call gets the plain summary.
  const QString target = args.value("target").toString().trimmed();
  if (action.name == u"start_call" && !target.isEmpty()) {
    const ResolvedActionSummary contact = co_await contactCallSummary(action, args, target);
    co_return contact;
  }
  co_return plain(action, args);
}
