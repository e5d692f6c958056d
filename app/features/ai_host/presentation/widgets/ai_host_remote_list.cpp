/*
 * Builds the list of remote hosts and keeps three areas current: host rows, job cards and the
 * sign-in row. `load` starts the progress service and fetches the hosts side by side; the
 * service's two notifiers then redraw the jobs and the sign-in row, while `showHosts` rebuilds the
 * rows. A test runs as a coroutine that may outlive its row or the whole widget, so rows are found
 * again by device id and the widget is held through a QPointer. The progress service also outlives
 * the widget until its connection has been stopped.
 */
#include "features/ai_host/presentation/widgets/ai_host_remote_list.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "features/ai_host/domain/host_job_progress.h"
#include "features/ai_host/services/ai_host_progress_service.h"
#include "features/ai_host/services/ai_host_webrtc_client.h"
#include "l10n/app_localizations.h"
#include "platform/url_launcher.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// An id without an entry is shown as it is, so a new engine still gets a readable card.
QString remoteEngineLabel(const QString& id) {
  static const QHash<QString, QString> labels{{"ollama", "Ollama"},       {"lmstudio", "LM Studio"},
                                              {"vllm", "vLLM"},           {"claude-cli", "Claude Code"},
                                              {"codex-cli", "Codex"},     {"edge", "On-device"}};
  return labels.value(id, id);
}

// Several stages share one text: "declined" and "cancelled" read as failed, just like "error". A
// stage not named here, or an empty one, reads as working.
QString remoteStageText(const AppLocalizations& t, const QString& stage) {
  if (stage == u"installing") return t.aiHostRemoteStageInstalling();
  if (stage == u"pulling") return t.aiHostRemoteStageDownloading();
  if (stage == u"login") return t.aiHostRemoteStageSigningIn();
  if (stage == u"done" || stage == u"ready") return t.aiHostRemoteStageDone();
  if (stage == u"error" || stage == u"declined" || stage == u"cancelled") return t.aiHostRemoteStageFailed();
  return t.aiHostRemoteStageWorking();
}

// A point size of 0 keeps the widget's own font size.
QLabel* remoteLabel(const QString& text, const QColor& colour, int pointSize, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  QFont f = label->font();
  if (pointSize > 0) f.setPointSize(pointSize);
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  return label;
}

}  // namespace

AiHostRemoteList::AiHostRemoteList(QWidget* parent)
    : QWidget(parent), m_progress(std::make_unique<AiHostProgressService>()) {
  setObjectName(QStringLiteral("ai-host-remote-list"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(8);
  QLabel* title = remoteLabel(t.aiHostRemoteTitle(), c.text, 0, this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  column->addWidget(title);
  m_empty = remoteLabel(t.aiHostRemoteNone(), c.textMuted, 0, this);
  m_empty->setObjectName(QStringLiteral("ai-host-remote-empty"));
  column->addWidget(m_empty);
  m_rows = new QVBoxLayout;
  m_rows->setSpacing(8);
  column->addLayout(m_rows);

  m_login = new QFrame(this);
  m_login->setObjectName(QStringLiteral("ai-host-remote-login"));
  auto* loginRow = new QHBoxLayout(m_login);
  loginRow->setContentsMargins(0, 0, 0, 0);
  m_loginText = remoteLabel(QString(), c.text, 0, m_login);
  m_loginText->setObjectName(QStringLiteral("ai-host-remote-login-text"));
  loginRow->addWidget(m_loginText, 1);
  auto* open = new HalvixButton(
      t.aiHostRemoteOpen(),
      [this] {
        // The address is read at the click and not captured earlier, so the button opens the
        // latest one that arrived.
        const std::optional<QString> url = m_progress->loginUrl().value();
        if (url) UrlLauncher::instance().openExternal(QUrl(*url));
      },
      HalvixButtonVariant::secondary, HalvixButtonSize::sm, m_login);
  open->setObjectName(QStringLiteral("ai-host-remote-login-open"));
  loginRow->addWidget(open);
  m_login->hide();
  column->addWidget(m_login);

  m_jobs = new QVBoxLayout;
  m_jobs->setSpacing(6);
  column->addLayout(m_jobs);

  // Both handlers draw into widgets made above, so the connections come last. Nothing is drawn
  // here for the current values; the first change does that.
  connect(&m_progress->jobs(), &ChangeNotifier::changed, this, [this] { showJobs(); });
  connect(&m_progress->loginUrl(), &ChangeNotifier::changed, this, [this] { showLoginUrl(); });
}

// The service is cut off from this widget first, so no late signal reaches a half-destroyed list.
// Stopping its connection takes time that a destructor cannot wait for, so ownership moves into
// the coroutine's shared pointer, which keeps the service alive until `dispose` has finished.
AiHostRemoteList::~AiHostRemoteList() {
  m_progress->disconnect(this);
  fireAndForget(
      [](std::shared_ptr<AiHostProgressService> service) -> QCoro::Task<> { co_await service->dispose(); }(
          std::shared_ptr<AiHostProgressService>(std::move(m_progress))),
      QStringLiteral("ai_host.remote.dispose"));
}

// Each step of the chain gives an empty value when its part is missing, so broken JSON, an empty
// "choices" or a missing "message" all end as none without a check of their own.
// {"choices":[{"message":{"content":"Hi"}}]} gives "Hi". Content that is an empty string still
// counts as an answer.
std::optional<QString> AiHostRemoteList::firstAnswer(const QString& completion) {
  const QJsonDocument doc = QJsonDocument::fromJson(completion.toUtf8());
  const QJsonValue content =
      doc.object().value(u"choices").toArray().at(0).toObject().value(u"message").toObject().value(u"content");
  if (!content.isString()) return std::nullopt;
  return content.toString();
}

QCoro::Task<> AiHostRemoteList::load() {
  const QPointer<AiHostRemoteList> self(this);
  // The service starts without being waited for, so a slow connection does not hold up the host
  // list. The pointer is passed as a parameter because a coroutine copies its parameters, whereas
  // captures would vanish with the temporary lambda.
  fireAndForget(
      [](QPointer<AiHostRemoteList> list) -> QCoro::Task<> {
        if (list) co_await list->m_progress->start();
      }(self),
      QStringLiteral("ai_host.remote.progress"));
  QList<AiHost> hosts;
  try {
    hosts = co_await AiProviderApi::hosts();
  } catch (...) {
    // No list: the page says there is no host.
  }
  // The widget may have been destroyed during the wait.
  if (self) showHosts(hosts);
}

void AiHostRemoteList::showHosts(const QList<AiHost>& hosts) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Taking an item out of the layout does not delete its widget, so both are released here. The
  // widget goes through `deleteLater`, because one of its own buttons may still be handling a
  // click.
  while (QLayoutItem* item = m_rows->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  // Cleared together with the rows, so that no id leads to a row that is being replaced.
  m_hostRows.clear();
  m_hosts = hosts;
  m_empty->setVisible(hosts.isEmpty());
  for (const AiHost& host : hosts) {
    auto* row = new QFrame(this);
    row->setObjectName(QStringLiteral("ai-host-remote-row-") + host.deviceId);
    auto* rowColumn = new QVBoxLayout(row);
    rowColumn->setContentsMargins(12, 8, 12, 8);
    auto* line = new QHBoxLayout;
    QLabel* name = remoteLabel(host.name.isEmpty() ? host.deviceId : host.name, c.text, 0, row);
    name->setObjectName(QStringLiteral("ai-host-remote-name"));
    line->addWidget(name, 1);
    // The click handler needs its own copy, since `host` is a reference that ends with the loop.
    const QString deviceId = host.deviceId;
    auto* test = new HalvixButton(
        t.aiHostRemoteTest(),
        [this, deviceId] { fireAndForget(runTest(deviceId), QStringLiteral("ai_host.remote.test")); },
        HalvixButtonVariant::secondary, HalvixButtonSize::sm, row);
    test->setObjectName(QStringLiteral("ai-host-remote-test"));
    line->addWidget(test);
    rowColumn->addLayout(line);
    QLabel* result = remoteLabel(QString(), c.textMuted, 0, row);
    result->setObjectName(QStringLiteral("ai-host-remote-result"));
    result->hide();
    rowColumn->addWidget(result);
    row->setAutoFillBackground(true);
    QPalette p = row->palette();
    p.setColor(QPalette::Window, c.surface);
    row->setPalette(p);
    m_rows->addWidget(row);
    m_hostRows.insert(deviceId, Row{host, test, result});
  }
}

// Runs one chat with the host and puts the outcome on its row. An unknown device id does nothing.
// After the first wait no member is touched until `self` is checked, so the client is still
// disposed of when the page closes in the middle of a test.
QCoro::Task<> AiHostRemoteList::runTest(QString deviceId) {
  const QPointer<AiHostRemoteList> self(this);
  if (!m_hostRows.contains(deviceId)) co_return;
  const Row row = m_hostRows.value(deviceId);
  const AppLocalizations& t = AppLocalizations::of(this);
  if (row.test) row.test->setLoading(true);
  if (row.result) {
    row.result->setText(t.aiHostRemoteTesting());
    row.result->show();
  }
  auto client = std::make_shared<AiHostWebRtcClient>(deviceId);
  // Stays empty when the connection fails, when no completion comes back, or when the completion
  // has no text; `showResult` shows all three as a failure.
  std::optional<QString> answer;
  const bool open = co_await client->connectToHost();
  if (open) {
    const QString backend;
    const QJsonObject request{{"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "Say hello."}}}}};
    const std::optional<QString> completion = co_await client->chat(backend, request);
    if (completion) answer = firstAnswer(*completion);
  }
  co_await client->dispose();
  if (self) showResult(deviceId, answer);
}

void AiHostRemoteList::showResult(const QString& deviceId, const std::optional<QString>& answer) {
  // The row is looked up again because `showHosts` may have rebuilt the list during the test. If
  // the host is gone, the lookup gives a row with null pointers and nothing is shown.
  const Row now = m_hostRows.value(deviceId);
  if (now.test) now.test->setLoading(false);
  if (!now.result) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  now.result->setText(answer ? t.aiHostRemoteReply(*answer) : t.aiHostRemoteFailed());
  // The outcome is also kept as a property, so it can be read without comparing colours or
  // translated text.
  now.result->setProperty("failed", !answer.has_value());
  QPalette p = now.result->palette();
  p.setColor(QPalette::WindowText, answer ? c.text : c.alert);
  now.result->setPalette(p);
  now.result->show();
}

void AiHostRemoteList::showJobs() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // All cards are rebuilt at each change. Dismiss leads back here from its own button's click, so
  // that button must live until the event loop runs again.
  while (QLayoutItem* item = m_jobs->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  for (const HostJobProgress& job : m_progress->jobs().value()) {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("ai-host-remote-job-") + job.backend);
    card->setAutoFillBackground(true);
    QPalette p = card->palette();
    p.setColor(QPalette::Window, c.surfaceAlt);
    card->setPalette(p);
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(12, 6, 6, 6);
    QString text = remoteEngineLabel(job.backend) + QStringLiteral(" · ") + remoteStageText(t, job.stage);
    // A job without a percentage gets just its engine and stage. Backend "ollama" at stage
    // "pulling" with 42 gives "Ollama", the downloading text and the percentage text for 42.
    if (job.percent) text += QStringLiteral(" · ") + t.aiHostRemoteJobPercent(QString::number(*job.percent));
    QLabel* label = remoteLabel(text, c.text, 0, card);
    label->setObjectName(QStringLiteral("ai-host-remote-job-text"));
    line->addWidget(label, 1);
    const QString backend = job.backend;
    // Dismiss removes the record from the service, not the card; the resulting change redraws the
    // list without it.
    auto* close = new HalvixButton(
        t.aiHostRemoteDismiss(), [this, backend] { m_progress->clear(backend); }, HalvixButtonVariant::ghost,
        HalvixButtonSize::sm, card);
    close->setObjectName(QStringLiteral("ai-host-remote-job-close"));
    line->addWidget(close);
    m_jobs->addWidget(card);
  }
}

void AiHostRemoteList::showLoginUrl() {
  const std::optional<QString> url = m_progress->loginUrl().value();
  // Without an address the whole row is hidden, including its button.
  if (!url) {
    m_login->hide();
    return;
  }
  // The host it came from: the first host of the account names it.
  const QString host = m_hosts.isEmpty() ? QString() : (m_hosts.first().name.isEmpty() ? m_hosts.first().deviceId : m_hosts.first().name);
  m_loginText->setText(AppLocalizations::of(this).aiHostRemoteSignIn(host) + QStringLiteral("\n") + *url);
  m_login->show();
}
