#pragma once

// Which requests an AI makes must be approved on screen first, and what the
// user is shown for them.

#include "core/design_system/halvix_texts.h"
#include "core/voice_assist/app_action_catalogue.h"
#include "core/voice_assist/mcp_tool_records.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <set>

struct ConfirmSummary {
  QString title;
  QString detail;
};

// The lower-case words of a tool name; camel case splits into words.
QSet<QString> toolNameTokens(const QString& name);

// Names that always need the user, whatever the server says about them.
bool isSensitiveMcpTool(const QString& name);

// The one rule for every road: a tool runs unconfirmed only when the user
// trusts its server, or when its server marks it read-only and its name reads
// as a read (get_, list_…); never when its name is one that always needs the
// user.
bool mcpToolNeedsConfirmation(const McpToolDef& tool, bool serverTrusted);

// The dialog's texts are in the user's language (`texts`).
ConfirmSummary sensitiveMcpToolSummary(const QString& name, const QJsonObject& args,
                                       const AppLocalizations& texts = HalvixTexts::current());
// For an app action, without looking anything up.
ConfirmSummary sensitiveClientActionSummary(const HvAction& action, const QJsonObject& args,
                                            const AppLocalizations& texts = HalvixTexts::current());
// A name, number or quote set into a right-to-left sentence keeps its own
// direction ("+441632960001" stays whole in Arabic and Persian).
QString embedded(const AppLocalizations& texts, const QString& text);
// A title that may start with a name or with a phrase the catalogue wrote
// in lower case ("diesen Kontakt anrufen?").
QString capitalisedTitle(QString title);
// The detail of a call to `name`, quoting what the user wanted said (cut at
// 120 characters).
QString startCallDetail(const AppLocalizations& texts, const QString& name, bool video, const QString& message);

// Shows one confirmation at a time: a dialog asked for while another is open
// waits until that one is answered, in the order they were asked.
class ConfirmationQueue {
public:
  static ConfirmationQueue& instance();

  // Runs `show` once every earlier one is done; a `show` that throws counts
  // as a "no" and lets the next one through.
  QCoro::Task<bool> ask(std::function<QCoro::Task<bool>()> show);

  // Confirmations asked for and not yet answered.
  int pending() const { return m_next - m_serving; }

private:
  struct Turn;
  struct Wait;
  struct Waiter {
    std::coroutine_handle<> handle;
    std::shared_ptr<bool> alive;
  };
  void release();
  // A waiting ask whose caller went away: its turn is skipped.
  void abandon(int ticket);

  int m_next = 0;
  int m_serving = 0;
  std::map<int, Waiter> m_waiting;
  std::set<int> m_skipped;
};
