#include "core/voice_assist/resolved_action_summary.h"

#include "core/shared/services/auth/auth_storage.h"
#include "core/voice_assist/ai_spoken_call.h"
#include "core/voice_assist/call_target_resolver.h"
#include "core/voice_assist/sensitive_actions.h"

#include <QStringList>

namespace {

QString cutMessage(const QString& text, int length) {
  return text.size() > length ? text.left(length) + QStringLiteral("…") : text;
}

QString callDetailFor(const QString& name, bool video, const QString& message) {
  QString detail = QStringLiteral("Start ") + (video ? QStringLiteral("a video") : QStringLiteral("an audio")) +
                   QStringLiteral(" call to ") + name +
                   QStringLiteral(". They will see it is you, marked as placed by your assistant.");
  const QString said = message.trimmed();
  if (said.isEmpty()) return detail;
  return detail + QStringLiteral("\n\nYou wanted to say: “") + cutMessage(said, 120) +
         QStringLiteral("” — you will need to say it yourself; the assistant does not talk on the call.");
}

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
    const QString code = plan.reasonCode.value_or(QString()).trimmed();
    co_return refusedSummary(code.isEmpty() ? QStringLiteral("confirmation_unavailable") : code, plan.detail);
  }
  QString who = plan.whoLabel.trimmed();
  if (who.isEmpty()) who = plan.contactBacked ? QStringLiteral("your contact") : QStringLiteral("that number");
  QStringList paragraphs;
  paragraphs << (plan.contactBacked
                     ? QStringLiteral("The assistant will ring ") + who +
                           QStringLiteral(" on Halvix and DO THE TALKING, not you. They hear a spoken notice that they "
                                          "are speaking to an AI.")
                     : QStringLiteral("The assistant will call this number and DO THE TALKING, not you. Whoever answers "
                                      "hears a spoken notice that they are speaking to an AI."));
  const QString serverSays = plan.confirmation->message.trimmed();
  if (!serverSays.isEmpty()) paragraphs << serverSays;
  ResolvedActionSummary out;
  out.title = QStringLiteral("Ring ") + who + QStringLiteral(" — and speak for you?");
  out.detail = paragraphs.join(QStringLiteral("\n\n"));
  out.aiSpokenCallPlan = plan.toJson();
  co_return out;
}

QCoro::Task<ResolvedActionSummary> contactCallSummary(HvAction action, QJsonObject args, QString target) {
  const bool video = args.value("mode").toString() == u"video";
  const QString message = args.value("message").toString();
  CallTargetResolution found;
  try {
    found = co_await CallTargetResolver::resolve(target);
  } catch (...) {
    // Without a resolved contact the action is summarised as the model wrote it.
    co_return plain(action, args);
  }
  ResolvedActionSummary out;
  switch (found.status) {
    case CallTargetStatus::notFound:
      out.title = QStringLiteral("No saved contact called “") + target + QStringLiteral("”");
      out.detail = QStringLiteral("Nothing will be dialled. Add them to your connections first, or tell the assistant "
                                  "the exact name.");
      break;
    case CallTargetStatus::ambiguous:
      out.title = QStringLiteral("Which “") + target + QStringLiteral("”?");
      out.detail = QStringLiteral("More than one saved contact matches: ") + found.candidates.join(QStringLiteral(", ")) +
                   QStringLiteral(". Nothing will be dialled — tell the assistant which one you mean.");
      break;
    case CallTargetStatus::self: {
      out.title = QStringLiteral("Call you back?");
      out.detail = QStringLiteral("Ring your own other signed-in devices and put the assistant on the line.");
      // The user's own devices are the person approved here.
      const AuthSession session = co_await AuthStorage::read();
      const QString ownId = session.userId.value_or(QString()).trimmed();
      if (!ownId.isEmpty()) out.approvedUserId = ownId;
      break;
    }
    case CallTargetStatus::resolved:
      out.approvedUserId = found.target->userId;
      out.title = (video ? QStringLiteral("Video-call ") : QStringLiteral("Call ")) + found.target->displayName + u'?';
      out.detail = callDetailFor(found.target->displayName, video, message);
      break;
  }
  co_return out;
}

}  // namespace

QCoro::Task<ResolvedActionSummary> resolvedClientActionSummary(HvAction action, QJsonObject args) {
  if (action.name == u"start_ai_phone_call") {
    const ResolvedActionSummary spoken = co_await spokenCallSummary(args);
    co_return spoken;
  }
  const QString target = args.value("target").toString().trimmed();
  if (action.name == u"start_call" && !target.isEmpty()) {
    const ResolvedActionSummary contact = co_await contactCallSummary(action, args, target);
    co_return contact;
  }
  co_return plain(action, args);
}
