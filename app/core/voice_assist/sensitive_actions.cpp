#include "core/voice_assist/sensitive_actions.h"

#include "core/i18n/locale_controller.h"
#include "core/runtime/service_owner.h"
#include "core/voice_assist/action_texts.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/appearance.h"
#include "l10n/keys/core.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <initializer_list>
#include <utility>

namespace {

QSet<QString> wordSet(std::initializer_list<const char*> list) {
  QSet<QString> out;
  for (const char* word : list) out.insert(QString::fromUtf8(word));
  return out;
}

QStringList splitToolName(const QString& name) {
  static const QRegularExpression camel(QStringLiteral("([a-z0-9])([A-Z])"));
  static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
  QString spaced = name;
  spaced.replace(camel, QStringLiteral("\\1_\\2"));
  return spaced.toLower().split(separators, Qt::SkipEmptyParts);
}

bool isReadVerb(const QString& word) {
  static const QSet<QString> readVerbs = wordSet({"list", "get", "find", "search", "lookup", "count", "show", "describe",
                                                  "diagnose", "fetch", "read", "query", "summarise", "summarize"});
  return readVerbs.contains(word);
}

QString trimmedText(const QJsonObject& args, const char* key) {
  const QJsonValue value = args.value(QLatin1String(key));
  if (value.isString()) return value.toString().trimmed();
  if (value.isDouble()) return QString::number(value.toDouble()).trimmed();
  if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

// The first of `keys` with a non-empty text.
QString firstText(const QJsonObject& args, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString text = trimmedText(args, key);
    if (!text.isEmpty()) return text;
  }
  return {};
}

// A person as the dialog names them: an e-mail address by its part before "@".
QString targetName(const QString& text) {
  const QString trimmed = text.trimmed();
  const qsizetype at = trimmed.indexOf(u'@');
  return at >= 0 ? trimmed.left(at) : trimmed;
}

QString cut(const QString& text, int length) {
  return text.size() > length ? text.left(length) + QStringLiteral("…") : text;
}

QString themeLabel(const AppLocalizations& t, const QString& mode) {
  if (mode == u"light") return t.text(tx::coreThemeModeLight);
  if (mode == u"dark") return t.text(tx::coreThemeModeDark);
  return t.text(tx::coreThemeModeAuto);
}

QString designLabel(const AppLocalizations& t, const QString& design) {
  if (design == u"daylight") return t.text(tx::appearanceThemeDaylight);
  if (design == u"frost") return t.text(tx::appearanceThemeFrost);
  if (design == u"horizon") return t.text(tx::appearanceThemeHorizon);
  if (design == u"velocity") return t.text(tx::appearanceThemeVelocity);
  if (design == u"tidal") return t.text(tx::appearanceThemeTidal);
  return design;
}

QString languageLabel(const QString& tag) {
  for (const HalvixLanguage& language : LocaleController::languages())
    if (language.tag.compare(tag, Qt::CaseInsensitive) == 0) return language.nativeName;
  return tag;
}

// What an app action does, for the dialog's detail.
QString actionDetail(const AppLocalizations& t, const HvAction& action, const QJsonObject& args) {
  const QString name = action.name;
  if (name == u"answer_call") return t.text(tx::aiConfirmAnswerCallDetail);
  if (name == u"end_call") return t.text(tx::aiConfirmEndCallDetail);
  if (name == u"toggle_setting") {
    const QString label = ActionTexts::settingLabel(t, trimmedText(args, "key"));
    return ActionTexts::settingValue(args) ? t.text(tx::aiConfirmTurnOnDetail, label) : t.text(tx::aiConfirmTurnOffDetail, label);
  }
  if (name == u"set_theme_mode") return t.text(tx::aiConfirmThemeDetail, themeLabel(t, trimmedText(args, "mode")));
  if (name == u"set_design") return t.text(tx::aiConfirmDesignDetail, designLabel(t, trimmedText(args, "design")));
  if (name == u"set_language") return t.text(tx::aiConfirmLanguageDetail, languageLabel(trimmedText(args, "lang")));
  if (name == u"set_voice_engine") return t.text(tx::aiConfirmVoiceEngineDetail);
  if (name == u"set_ai_provider") return t.text(tx::aiConfirmAiProviderDetail);
  return t.text(tx::aiConfirmGenericDetail);
}

}  // namespace

QSet<QString> toolNameTokens(const QString& name) {
  const QStringList words = splitToolName(name);
  return QSet<QString>(words.begin(), words.end());
}

bool isSensitiveMcpTool(const QString& rawName) {
  const QString name = rawName.trimmed().toLower();
  if (name.isEmpty()) return false;
  static const QSet<QString> always =
      wordSet({"start_call", "start_ai_phone_call", "call_user", "send_chat_message", "share_devices"});
  if (always.contains(name)) return true;
  const QStringList ordered = splitToolName(rawName.trimmed());
  if (ordered.isEmpty()) return false;
  const QSet<QString> words(ordered.begin(), ordered.end());

  static const QSet<QString> callControl =
      wordSet({"answer_call", "accept_call", "pick_up_call", "end_call", "hangup_call", "hang_up_call", "reject_call",
               "decline_call", "ignore_call", "mute_call", "unmute_call", "hold_call", "resume_call", "call_history",
               "call_log", "call_logs", "call_state", "call_status"});
  static const QSet<QString> callWords =
      wordSet({"call", "calls", "calling", "dial", "dials", "dialing", "dialling", "phone", "telephone", "pstn", "ring"});
  if (!isReadVerb(ordered.first()) && !callControl.contains(name) && words.intersects(callWords)) return true;

  static const std::vector<QSet<QString>> groups = {
      wordSet({"send", "message"}), wordSet({"send", "chat"}), wordSet({"send", "sms"}), wordSet({"send", "email"}),
      wordSet({"relay", "message"}), wordSet({"post", "message"}), wordSet({"reply", "message"}), wordSet({"share"}),
      wordSet({"unshare"}), wordSet({"grant"}), wordSet({"revoke"}), wordSet({"delete"}), wordSet({"remove"}),
      wordSet({"destroy"}), wordSet({"wipe"}), wordSet({"unregister"}), wordSet({"factory", "reset"}), wordSet({"buy"}),
      wordSet({"purchase"}), wordSet({"checkout"}), wordSet({"pay"}), wordSet({"topup"}), wordSet({"top", "up"}),
      wordSet({"withdraw"}), wordSet({"transfer"}), wordSet({"refund"}), wordSet({"spend"}), wordSet({"subscribe"}),
      wordSet({"logout"}), wordSet({"log", "out"}), wordSet({"signout"}), wordSet({"sign", "out"}),
      wordSet({"reset", "password"}), wordSet({"disable", "email"}),
  };
  for (const QSet<QString>& group : groups)
    if (words.contains(group)) return true;
  return false;
}

bool mcpToolNeedsConfirmation(const McpToolDef& tool, bool serverTrusted) {
  if (isSensitiveMcpTool(tool.name)) return true;
  if (serverTrusted) return false;
  // The read-only mark is the server's own word: it is taken only for a tool
  // whose name says it reads, so a door lock marked read-only still asks.
  const QStringList words = splitToolName(tool.name.trimmed());
  return !(tool.readOnlyHint == true && !words.isEmpty() && isReadVerb(words.first()));
}

QString embedded(const AppLocalizations& t, const QString& text) {
  const QString language = t.localeName();
  if (text.isEmpty() || (language != u"ar" && language != u"fa")) return text;
  return QChar(0x2068) + text + QChar(0x2069);
}

QString capitalisedTitle(QString title) {
  if (!title.isEmpty()) title[0] = title.at(0).toUpper();
  return title;
}

QString startCallDetail(const AppLocalizations& t, const QString& name, bool video, const QString& message) {
  const QString shown = embedded(t, name);
  const QString detail = video ? t.text(tx::aiConfirmVideoCallDetail, shown) : t.text(tx::aiConfirmAudioCallDetail, shown);
  const QString said = message.trimmed();
  if (said.isEmpty()) return detail;
  return detail + QStringLiteral("\n\n") + t.text(tx::aiConfirmCallMessage, embedded(t, cut(said, 120)));
}

ConfirmSummary sensitiveMcpToolSummary(const QString& rawName, const QJsonObject& args, const AppLocalizations& t) {
  const QString name = rawName.trimmed().toLower();
  if (name == u"call_user") {
    QString who = targetName(firstText(args, {"target_user_id", "target", "user_id"}));
    if (who.isEmpty()) who = t.text(tx::aiConfirmAContact);
    return {capitalisedTitle(t.text(tx::aiConfirmCallTitle, embedded(t, who))), t.text(tx::aiConfirmPlaceCallDetail, embedded(t, who))};
  }
  if (name == u"send_chat_message") {
    const QString message = cut(trimmedText(args, "message"), 80);
    return {t.text(tx::aiConfirmSendMessageTitle),
            message.isEmpty() ? t.text(tx::aiConfirmSendMessageDetail) : t.text(tx::aiConfirmQuoted, embedded(t, message))};
  }
  if (name == u"start_ai_phone_call") {
    const QString number = firstText(args, {"phoneNumber", "phone_number", "number"});
    const QString userId = trimmedText(args, "userId");
    const QString label = firstText(args, {"calleeLabel", "callee_label"});
    const QString reason = trimmedText(args, "reason");
    QString title;
    if (!number.isEmpty())
      title = t.text(tx::aiConfirmSpokenCallTitle, embedded(t, label.isEmpty() ? number : number + QStringLiteral(" (") + label + u')'));
    else if (!userId.isEmpty())
      title = capitalisedTitle(t.text(tx::aiConfirmRingOnHalvixTitle, label.isEmpty() ? t.text(tx::aiConfirmYourContact) : embedded(t, label)));
    else
      title = t.text(tx::aiConfirmRingSomebodyTitle);
    QString detail = !number.isEmpty() ? t.text(tx::aiConfirmToolNumberDetail) : t.text(tx::aiConfirmToolContactDetail);
    if (!reason.isEmpty()) detail += QStringLiteral("\n\n") + t.text(tx::aiConfirmReason, embedded(t, reason));
    return {title, detail};
  }
  if (name == u"share_devices") {
    QString who = targetName(firstText(args, {"shared_email", "email"}));
    if (who.isEmpty()) who = t.text(tx::aiConfirmAnotherPerson);
    return {t.text(tx::aiConfirmShareTitle, embedded(t, who)), capitalisedTitle(t.text(tx::aiConfirmShareDetail, embedded(t, who)))};
  }
  return {t.text(tx::aiConfirmGenericTitle), t.text(tx::aiConfirmGenericDetail)};
}

ConfirmSummary sensitiveClientActionSummary(const HvAction& action, const QJsonObject& args, const AppLocalizations& t) {
  if (action.name == u"start_call") {
    QString who = targetName(trimmedText(args, "target"));
    if (who.isEmpty()) who = t.text(tx::aiConfirmThisContact);
    const bool video = trimmedText(args, "mode") == u"video";
    const QString shown = embedded(t, who);
    return {capitalisedTitle(video ? t.text(tx::aiConfirmVideoCallTitle, shown) : t.text(tx::aiConfirmCallTitle, shown)),
            startCallDetail(t, who, video, trimmedText(args, "message"))};
  }
  return {t.text(tx::aiConfirmGenericTitle), actionDetail(t, action, args)};
}

struct ConfirmationQueue::Turn {
  ConfirmationQueue* queue;
  int ticket;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  bool suspended = false;
  bool resumed = false;

  Turn(ConfirmationQueue* q, int t) : queue(q), ticket(t) {}
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() {
    *alive = false;
    if (suspended && !resumed) queue->abandon(ticket);
  }
};

// The awaiter of a turn; the turn itself stays in the asking coroutine.
struct ConfirmationQueue::Wait {
  Turn* turn;
  bool await_ready() const noexcept { return turn->queue->m_serving == turn->ticket; }
  void await_suspend(std::coroutine_handle<> handle) {
    turn->suspended = true;
    turn->queue->m_waiting[turn->ticket] = Waiter{handle, turn->alive};
  }
  void await_resume() noexcept { turn->resumed = true; }
};

ConfirmationQueue& ConfirmationQueue::instance() { return AppRoot::current().get<ConfirmationQueue>(); }

void ConfirmationQueue::release() {
  ++m_serving;
  while (m_skipped.erase(m_serving) > 0) ++m_serving;
  const auto next = m_waiting.find(m_serving);
  if (next == m_waiting.end()) return;
  const Waiter waiter = next->second;
  m_waiting.erase(next);
  // The next dialog opens from the event loop, not inside the one closing.
  QTimer::singleShot(0, [waiter] {
    if (*waiter.alive) waiter.handle.resume();
  });
}

void ConfirmationQueue::abandon(int ticket) {
  if (m_waiting.erase(ticket) > 0) {
    m_skipped.insert(ticket);
  } else if (ticket == m_serving) {
    release();  // its turn had come and it will never take it
  }
}

QCoro::Task<bool> ConfirmationQueue::ask(std::function<QCoro::Task<bool>()> show) {
  const int ticket = m_next++;
  Turn turn(this, ticket);
  Wait wait{&turn};
  co_await wait;
  struct Done {
    ConfirmationQueue* queue;
    ~Done() { queue->release(); }
  } done{this};
  bool approved = false;
  try {
    approved = co_await show();
  } catch (...) {
    // A dialog that could not be shown or answered is a "no"; the next one
    // still gets its turn.
    approved = false;
  }
  co_return approved;
}
