#include "features/ai_host/presentation/ai_host_screen.h"

#include "core/config/build_settings.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/halvix_text_label.h"
#include "core/i18n/app_localization_scope.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/message_format.h"
#include "core/local_ai/local_mcp_service.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/ai_host/presentation/ai_host_screen_state.h"
#include "features/ai_host/services/ai_host_service.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/common.h"
#include "l10n/keys/hub.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMetaObject>
#include <QPainter>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// The page's wrapped text, its colour in the palette: a style sheet of its
// own would give every label a style to build, and the page has dozens.
QLabel* hostPageLabel(const QString& text, const QWidget* context, bool bold = false, bool small = false,
                      std::optional<QColor> colour = std::nullopt) {
  auto* label = new HalvixPlainLabel(text);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  QFont f = label->font();
  f.setBold(bold);
  if (small) f.setPointSizeF(f.pointSizeF() * 0.9);
  label->setFont(f);
  const QColor c = colour.value_or(small ? hv(context).textMuted : hv(context).text);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::Text, c);
  label->setPalette(p);
  return label;
}

// A rounded box tinted with a tenth of a colour, painted.
class HostPageCard final : public QWidget {
public:
  explicit HostPageCard(const QColor& tint) : m_fill(tint) {
    m_fill.setAlphaF(0.10);
    setObjectName(QStringLiteral("ai-host-card"));
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }

private:
  QColor m_fill;
};

// Calls `then` once, when `watched` is first painted.
class HostPageFirstPaint final : public QObject {
public:
  HostPageFirstPaint(QWidget* watched, std::function<void()> then) : QObject(watched), m_then(std::move(then)) {
    watched->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && m_then) {
      watched->removeEventFilter(this);
      const std::function<void()> then = std::move(m_then);
      m_then = nullptr;
      deleteLater();
      then();
    }
    return false;
  }

private:
  std::function<void()> m_then;
};

QWidget* hostPageCard(QWidget* content, const QColor& tint) {
  auto* card = new HostPageCard(tint);
  auto* l = new QVBoxLayout(card);
  l->setContentsMargins(12, 10, 12, 10);
  l->addWidget(content);
  return card;
}

QIcon hostPageIcon(const char* name, const QWidget* context) {
  return QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/") + QString::fromLatin1(name) + QStringLiteral(".svg"), 20,
                                 hv(context).primary, 2.0));
}

// The job's line, its byte progress under it when known, or "Working…" while it runs.
QString hostPageJobDetail(const HostJobProgress& job, const AppLocalizations& t) {
  const QString bytes = job.bytesLabelL10n(t);
  QString detail = job.detail;
  if (detail.isEmpty()) detail = bytes;
  else if (!bytes.isEmpty()) detail += u'\n' + bytes;
  if (detail.isEmpty() && job.isRunning()) detail = t.text(tx::aiHostWorking);
  return detail;
}

QString hostPageSetting(const char* key, const char* fallback) {
  return BuildSettings::instance().string(QString::fromLatin1(key), QString::fromLatin1(fallback));
}

}  // namespace

AiHostScreen::AiHostScreen(QWidget* parent) : QWidget(parent), m_state(new AiHostScreenState(this)) {
  setObjectName(QStringLiteral("ai-host-screen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  buildFrame();
  connect(m_state, &AiHostScreenState::changed, this, [this] { scheduleRebuild(); });
  connect(m_state, &AiHostScreenState::jobsChanged, this, [this] { onJobsChanged(); });
  // A registration that finds nothing new publishes the same status again: nothing to redraw.
  connect(m_state, &AiHostScreenState::statusChanged, this, [this] { onStatusChanged(); });
  connect(&LocalMcpService::status(), &ChangeNotifier::changed, this, [this] { scheduleRebuild(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { buildFrame(); });
  HalvixContext::onThemeChanged(this, [this] { scheduleRebuild(); });
  m_state->start();
}

void AiHostScreen::buildFrame() {
  if (m_scaffold) {
    layout()->removeWidget(m_scaffold);
    m_scaffold->deleteLater();
  }
  m_scroll = new QScrollArea;
  m_scroll->setObjectName(QStringLiteral("ai-host-scroll"));
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  DashboardScaffoldOptions options;
  options.titleText = tx::aiHostScreenTitle;
  options.currentRoute = QStringLiteral("/dashboard/settings");
  options.body = m_scroll;
  options.showBack = true;
  m_scaffold = new DashboardScaffold(std::move(options));
  layout()->addWidget(m_scaffold);
  rebuild();
}

void AiHostScreen::scheduleRebuild() {
  if (m_rebuildQueued) return;
  m_rebuildQueued = true;
  QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

AiHostScreen::~AiHostScreen() = default;

QString AiHostScreen::jobShape() const {
  QString shape;
  const AiHostService::JobMap& jobs = AiHostService::instance().jobs().value();
  for (auto it = jobs.begin(); it != jobs.end(); ++it)
    shape += it.key() + u'/' + it->stage + (it->percent ? QStringLiteral("/%;") : QStringLiteral(";"));
  return shape;
}

void AiHostScreen::onJobsChanged() {
  // A step of a running job moves its bar and its line in place; any other
  // change of the jobs lays the page out again.
  if (m_rebuildQueued || m_state->loading() || jobShape() != m_drawnJobs) {
    scheduleRebuild();
    return;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const AiHostService::JobMap& jobs = AiHostService::instance().jobs().value();
  for (auto it = jobs.begin(); it != jobs.end(); ++it) {
    for (QWidget* card : m_scroll->findChildren<QWidget*>(QStringLiteral("ai-host-job-") + it.key())) {
      if (auto* bar = dynamic_cast<HalvixProgressBar*>(card->findChild<QWidget*>(QStringLiteral("ai-host-job-bar"))))
        bar->setValue(it->fraction().value_or(0.0));
      if (auto* detail = card->findChild<QLabel*>(QStringLiteral("ai-host-job-detail"))) detail->setText(hostPageJobDetail(*it, t));
    }
  }
}

void AiHostScreen::onStatusChanged() {
  const AiHostStatus now = AiHostService::instance().status().value();
  if (m_rebuildQueued || now == m_drawnStatus) return;
  // What only the live status block shows (the activity, the error, the
  // model list and the kept-warm models) redraws only that block.
  AiHostStatus rest = now;
  rest.error = m_drawnStatus.error;
  rest.connecting = m_drawnStatus.connecting;
  rest.busy = m_drawnStatus.busy;
  rest.models = m_drawnStatus.models;
  rest.keepWarm = m_drawnStatus.keepWarm;
  QWidget* block = m_statusBlock;
  QLayout* holder = block && block->parentWidget() ? block->parentWidget()->layout() : nullptr;
  if (!(rest == m_drawnStatus) || !holder) {
    scheduleRebuild();
    return;
  }
  QWidget* fresh = statusBlock();
  QLayoutItem* replaced = holder->replaceWidget(block, fresh);
  if (!replaced) {
    // The block is no longer where the page put it: lay the page out again.
    delete fresh;
    scheduleRebuild();
    return;
  }
  delete replaced;
  block->hide();
  block->deleteLater();
  m_statusBlock = fresh;
  m_drawnStatus = now;
}

void AiHostScreen::rebuild() {
  m_rebuildQueued = false;
  m_drawnJobs = jobShape();
  m_drawnStatus = AiHostService::instance().status().value();
  // Steps of a job rebuild the page many times a second: it stays where it was scrolled.
  const int scrolled = m_scroll->verticalScrollBar()->value();
  QWidget* old = m_scroll->takeWidget();
  if (old) old->deleteLater();
  m_modelsTail = nullptr;
  m_statusBlock = nullptr;
  QWidget* content = buildContent();
  m_scroll->setWidget(content);
  if (m_modelsTail) makeModelRowsAfterFrame(content);
  if (scrolled <= 0) return;
  const QPointer<QScrollArea> scroll(m_scroll);
  QMetaObject::invokeMethod(
      this, [scroll, scrolled] {
        if (scroll) scroll->verticalScrollBar()->setValue(scrolled);
      },
      Qt::QueuedConnection);
}

QWidget* AiHostScreen::buildContent() {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Made in the area's viewport at its width: what goes into it is styled
  // once, in place, and the area need not ask the whole page its size first.
  QWidget* viewport = m_scroll->viewport();
  auto* content = new QWidget(viewport);
  content->resize(viewport->size());
  content->setObjectName(QStringLiteral("ai-host-content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  if (m_state->loading()) {
    auto* spinner = new HalvixSpinner(32);
    spinner->setObjectName(QStringLiteral("ai-host-loading"));
    column->addStretch(1);
    column->addWidget(spinner, 0, Qt::AlignCenter);
    column->addStretch(1);
    return content;
  }
  AiHostScreenState* s = m_state;
  const bool sharing = s->sharing();

  auto* computer = new HalvixSettingsSection(t.text(tx::aiHostThisComputer));
  computer->addRow(switchRow(QStringLiteral("share"), t.text(tx::aiHostShareLabel), t.text(tx::aiHostShareSubtitle), sharing, true, false,
                             [s](bool v) { fireAndForget(s->toggle(v), QStringLiteral("ai_host.page")); }));
  computer->addRow(switchRow(QStringLiteral("background"), t.text(tx::aiHostRunInBackgroundLabel),
                             t.text(tx::aiHostRunInBackgroundDesktopSubtitle), s->runInBackground(), sharing, false,
                             [s](bool v) { fireAndForget(s->toggleBgService(v), QStringLiteral("ai_host.page")); }));
  column->addWidget(computer);
  m_statusBlock = statusBlock();
  column->addWidget(m_statusBlock);

  auto* serve = new HalvixSettingsSection(t.text(tx::aiHostWhatToServe));
  serve->addRow(switchRow(QStringLiteral("serve-llm"), t.text(tx::hubAiHostServeLlm), t.text(tx::aiHostServeLlmSub), s->serveLlm(), sharing,
                          s->llmBusy(), [s](bool v) { fireAndForget(s->toggleLlm(v), QStringLiteral("ai_host.page")); }));
  serve->addRow(switchRow(QStringLiteral("serve-stt"), t.text(tx::hubAiHostServeStt), t.text(tx::aiHostServeSttSub), s->serveStt(), sharing,
                          s->sttBusy(), [s](bool v) { fireAndForget(s->toggleStt(v), QStringLiteral("ai_host.page")); }));
  serve->addRow(switchRow(QStringLiteral("serve-tts"), t.text(tx::hubAiHostServeTts), t.text(tx::aiHostServeTtsSub), s->serveTts(), sharing,
                          s->ttsBusy(), [s](bool v) { fireAndForget(s->toggleTts(v), QStringLiteral("ai_host.page")); }));
  serve->addRow(switchRow(QStringLiteral("serve-mcp"), t.text(tx::hubAiHostServeMcp), t.text(tx::aiHostServeMcpSub), s->serveMcp(), sharing,
                          s->mcpBusy(), [s](bool v) { fireAndForget(s->toggleMcp(v), QStringLiteral("ai_host.page")); }));
  column->addWidget(serve);
  column->addWidget(serveLines());
  column->addWidget(engineSection());
  // The first time the page shows its content, the models' rows wait for the first frame.
  column->addWidget(modelsSection(!m_shownWhole));
  m_shownWhole = true;

  auto* how = new HalvixSettingsSection(t.text(tx::aiHostHowToUse));
  const std::pair<QString, QString> steps[] = {{t.text(tx::aiHostStep1Title), t.text(tx::aiHostStep1Body)},
                                               {t.text(tx::aiHostStep2Title), t.text(tx::aiHostStep2Body)},
                                               {t.text(tx::aiHostStep3Title), t.text(tx::aiHostStep3Body)}};
  int n = 0;
  for (const auto& [title, body] : steps) {
    auto* step = new QWidget;
    auto* l = new QVBoxLayout(step);
    l->setContentsMargins(12, 6, 12, 6);
    l->addWidget(hostPageLabel(MessageFormat::formatInteger(t.localeName(), ++n) + QStringLiteral(". ") + title, this, true));
    l->addWidget(hostPageLabel(body, this, false, true));
    how->addRow(step);
  }
  column->addWidget(how);
  column->addStretch(1);
  return content;
}

QWidget* AiHostScreen::switchRow(const QString& name, const QString& title, const QString& subtitle, bool value,
                                 bool enabled, bool busy, std::function<void(bool)> onChanged) {
  static const QHash<QString, const char*> icons{{"share", "hub"},          {"background", "power"},
                                                 {"serve-llm", "chat-bubble"}, {"serve-stt", "mic"},
                                                 {"serve-tts", "headset"},     {"serve-mcp", "device"}};
  auto* row = new HalvixSettingsRow(title, hostPageIcon(icons.value(name, "ai"), this));
  row->setObjectName(QStringLiteral("ai-host-row-") + name);
  row->setSubtitle(subtitle);
  if (busy) {
    auto* spinner = new HalvixSpinner(18);
    spinner->setObjectName(QStringLiteral("ai-host-busy-") + name);
    row->setTrailing(spinner);
    return row;
  }
  auto* toggle = new HalvixSwitch(value, std::move(onChanged));
  toggle->setObjectName(QStringLiteral("ai-host-switch-") + name);
  toggle->setEnabled(enabled);
  row->setTrailing(toggle);
  return row;
}

QWidget* AiHostScreen::statusBlock() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const AiHostStatus st = AiHostService::instance().status().value();
  const HalvixColors c = hv(this);
  auto* block = new QWidget;
  block->setObjectName(QStringLiteral("ai-host-status"));
  auto* l = new QVBoxLayout(block);
  l->setContentsMargins(12, 4, 12, 4);
  QString line;
  QColor colour = c.text;
  if (st.error) {
    line = t.text(tx::aiHostError, *st.error);
    colour = c.alert;
  } else if (st.connecting) {
    line = t.text(tx::hubAiHostConnecting);
  } else if (st.connected) {
    line = st.backends.isEmpty() ? t.text(tx::aiHostOnlineNoEngine) : t.text(tx::aiHostOnlineReady);
    colour = c.success;
  } else {
    line = t.text(tx::aiHostStatusOff);
  }
  QLabel* first = hostPageLabel(line, this, true, false, colour);
  first->setObjectName(QStringLiteral("ai-host-status-line"));
  l->addWidget(first);
  if (!st.connected) return block;
  auto* chips = new QHBoxLayout;
  for (const QString& b : st.backends) chips->addWidget(new HalvixChip(b));
  chips->addStretch(1);
  l->addLayout(chips);
  if (!st.models.isEmpty()) l->addWidget(hostPageLabel(t.text(tx::aiHostModels, st.models.mid(0, 8).join(QStringLiteral(", "))), this, false, true));
  if (!st.keepWarm.isEmpty()) l->addWidget(hostPageLabel(t.text(tx::aiHostKeptLoaded, st.keepWarm.join(QStringLiteral(", "))), this, false, true));
  if (st.busy) {
    QLabel* caption = hostPageLabel(t.text(tx::aiHostServingCaption), this, false, true);
    caption->setAlignment(Qt::AlignCenter);
    QLabel* busy = hostPageLabel(*st.busy, this, true);
    busy->setAlignment(Qt::AlignCenter);
    busy->setObjectName(QStringLiteral("ai-host-status-busy"));
    l->addWidget(caption);
    l->addWidget(busy);
  }
  if (st.backends.isEmpty()) l->addWidget(hostPageLabel(t.text(tx::aiHostNoEngineYet), this, false, true, c.alert));
  return block;
}

QWidget* AiHostScreen::serveLines() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const AiHostStatus st = AiHostService::instance().status().value();
  const LocalMcpStatus mcp = LocalMcpService::status().value();
  const HalvixColors c = hv(this);
  auto* box = new QWidget;
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(12, 0, 12, 0);
  if (m_state->serveMcp() || mcp.running) {
    QLabel* line = nullptr;
    if (!mcp.error.isEmpty())
      line = hostPageLabel(mcp.error, this, false, true, c.alert);
    else if (!mcp.busy.isEmpty())
      line = hostPageLabel(mcp.busy, this, false, true);
    else if (mcp.running)
      line = hostPageLabel(t.text(tx::aiHostMcpRunning, mcp.url.value_or(QStringLiteral("http://127.0.0.1:8081/mcp"))), this, false, true, c.success);
    else
      line = hostPageLabel(mcp.installed ? t.text(tx::hubAiHostMcpInstalled) : t.text(tx::hubAiHostMcpNotInstalled), this, false, true);
    line->setObjectName(QStringLiteral("ai-host-mcp-line"));
    l->addWidget(line);
  }
  if (st.serveStt) l->addWidget(hostPageLabel(st.sttReady ? t.text(tx::aiHostSttReady) : t.text(tx::aiHostSttInstall), this, false, true));
  if (st.serveTts) {
    const QString engine = st.ttsEngine == u"espeak-ng" ? t.text(tx::aiHostTtsEngineEspeak) : t.text(tx::aiHostTtsEngineEdge);
    l->addWidget(hostPageLabel(st.ttsReady ? t.text(tx::aiHostTtsReady, engine) : t.text(tx::aiHostTtsNoEngine), this, false, true));
  }
  return box;
}

QWidget* AiHostScreen::engineRow(const QString& backend, const QString& name, const QString& blurb, const QString& badge,
                                 QWidget* action) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("ai-host-engine-") + backend);
  auto* l = new QVBoxLayout(content);
  l->setContentsMargins(0, 0, 0, 0);
  auto* head = new QHBoxLayout;
  head->addWidget(hostPageLabel(name, this, true));
  if (!badge.isEmpty()) {
    auto* pill = new HalvixChip(badge, HalvixTone::success);
    pill->setObjectName(QStringLiteral("ai-host-badge-") + backend);
    head->addWidget(pill);
  }
  head->addStretch(1);
  l->addLayout(head);
  l->addWidget(hostPageLabel(blurb, this, false, true));
  l->addWidget(action);
  AiHostScreenState* s = m_state;
  if (QWidget* job = jobCard(backend, [s, backend] { fireAndForget(s->installEngine(backend), QStringLiteral("ai_host.page")); }))
    l->addWidget(job);
  return hostPageCard(content, hv(this).primary);
}

QWidget* AiHostScreen::cliAction(const QString& backend, const QString& address) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString status = AiHostService::instance().status().value().cliStatus.value(backend);
  const bool loggedIn = status == u"loggedin";
  const bool installed = loggedIn || status == u"installed";
  const bool busy = m_state->busyBackend() == backend;
  AiHostScreenState* s = m_state;
  auto* box = new QWidget;
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  auto* main = new HalvixButton(!installed ? t.text(tx::aiHostInstall) : loggedIn ? t.text(tx::aiHostReconnect) : t.text(tx::aiHostLogIn),
                                [s, backend] { fireAndForget(s->connectCli(backend), QStringLiteral("ai_host.page")); },
                                loggedIn ? HalvixButtonVariant::secondary : HalvixButtonVariant::primary,
                                HalvixButtonSize::sm);
  main->setObjectName(QStringLiteral("ai-host-action-") + backend);
  main->setIcon(QIcon(HalvixGlyphs::cachedSvg(installed ? QStringLiteral("assets/icons/lock.svg") : QStringLiteral("assets/icons/download.svg"),
                                        16, hv(this).onPrimary, 2.0)));
  main->setLoading(busy);
  l->addWidget(main);
  auto* get = new HalvixButton(t.text(tx::aiHostGetCli), [address] { openUrl(address); }, HalvixButtonVariant::secondary,
                               HalvixButtonSize::sm);
  l->addWidget(get);
  l->addStretch(1);
  return box;
}

QWidget* AiHostScreen::engineSection() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const AiHostStatus st = AiHostService::instance().status().value();
  AiHostScreenState* s = m_state;
  const auto running = [&](const char* id) { return st.backends.contains(QString::fromLatin1(id)); };
  const auto busy = [&](const char* id) { return s->busyBackend() == QString::fromLatin1(id); };
  auto* section = new HalvixSettingsSection(t.text(tx::aiHostSetupEngineTitle));
  section->setObjectName(QStringLiteral("ai-host-engines"));
  // Text in the section's box keeps clear of its rounded border above and the first card below.
  auto* intro = hostPageLabel(t.text(tx::aiHostSetupEngineIntro), this, false, true);
  intro->setObjectName(QStringLiteral("ai-host-engines-intro"));
  intro->setContentsMargins(12, 10, 12, 10);
  section->addRow(intro);

  const auto buttons = [&](HalvixButton* main, std::optional<QString> getApp) {
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(main);
    if (getApp) {
      const QString address = *getApp;
      l->addWidget(new HalvixButton(t.text(tx::aiHostGetApp), [address] { openUrl(address); }, HalvixButtonVariant::secondary,
                                    HalvixButtonSize::sm));
    }
    l->addStretch(1);
    return box;
  };
  auto* ollama = new HalvixButton(running("ollama") ? t.text(tx::aiHostDownloadModelBtn) : t.text(tx::aiHostInstallAndRun),
                                  [s] { fireAndForget(s->installAndRun(), QStringLiteral("ai_host.page")); },
                                  HalvixButtonVariant::primary, HalvixButtonSize::sm);
  ollama->setObjectName(QStringLiteral("ai-host-action-ollama"));
  ollama->setLoading(busy("ollama"));
  section->addRow(engineRow(QStringLiteral("ollama"), QStringLiteral("Ollama"), t.text(tx::aiHostOllamaBlurb, QStringLiteral("llama3.2")),
                            running("ollama") ? t.text(tx::aiHostBadgeInstalled) : QString(),
                            buttons(ollama, AiHostService::engineDownloadUrl(QStringLiteral("ollama")))));
  auto* vllm = new HalvixButton(running("vllm") ? t.text(tx::aiHostReinstall) : t.text(tx::aiHostInstall),
                                [s] { fireAndForget(s->installEngine(QStringLiteral("vllm")), QStringLiteral("ai_host.page")); },
                                HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  vllm->setObjectName(QStringLiteral("ai-host-action-vllm"));
  vllm->setFullWidth(true);
  vllm->setLoading(busy("vllm"));
  section->addRow(engineRow(QStringLiteral("vllm"), QStringLiteral("vLLM"), t.text(tx::aiHostVllmBlurb),
                            running("vllm") ? t.text(tx::aiHostBadgeInstalled) : QString(), vllm));
  auto* lm = new HalvixButton(t.text(tx::aiHostHowToSetUp),
                              [s] { fireAndForget(s->installEngine(QStringLiteral("lmstudio")), QStringLiteral("ai_host.page")); },
                              HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  lm->setObjectName(QStringLiteral("ai-host-action-lmstudio"));
  lm->setLoading(busy("lmstudio"));
  section->addRow(engineRow(QStringLiteral("lmstudio"), QStringLiteral("LM Studio"), t.text(tx::aiHostLmStudioBlurb),
                            running("lmstudio") ? t.text(tx::aiHostBadgeRunning) : QString(),
                            buttons(lm, AiHostService::engineDownloadUrl(QStringLiteral("lmstudio")))));
  auto* paid = hostPageLabel(t.text(tx::aiHostUsePaidAi), this, true);
  paid->setContentsMargins(12, 10, 12, 8);
  section->addRow(paid);
  const auto cliBadge = [&](const QString& id) {
    const QString status = st.cliStatus.value(id);
    return status == u"loggedin" ? t.text(tx::aiHostBadgeLoggedIn) : status == u"installed" ? t.text(tx::aiHostBadgeInstalled) : QString();
  };
  section->addRow(engineRow(QStringLiteral("claude-cli"), QStringLiteral("Claude Code"), t.text(tx::aiHostClaudeBlurb),
                            cliBadge(QStringLiteral("claude-cli")),
                            cliAction(QStringLiteral("claude-cli"), hostPageSetting("aiHostClaudeCliPageUrl", "https://docs.anthropic.com/en/docs/claude-code"))));
  section->addRow(engineRow(QStringLiteral("codex-cli"), QStringLiteral("Codex CLI"), t.text(tx::aiHostCodexBlurb),
                            cliBadge(QStringLiteral("codex-cli")),
                            cliAction(QStringLiteral("codex-cli"), hostPageSetting("aiHostCodexCliPageUrl", "https://github.com/openai/codex"))));
  return section;
}

QWidget* AiHostScreen::modelsSection(bool deferRows) {
  const AppLocalizations& t = AppLocalizations::of(this);
  AiHostService& host = AiHostService::instance();
  const AiHostStatus st = host.status().value();
  AiHostScreenState* s = m_state;
  const QString engine = s->selectedEngine();
  const QStringList engines = s->modelEngines();
  auto* section = new HalvixSettingsSection(t.text(tx::aiHostModelsOnComputer));
  section->setObjectName(QStringLiteral("ai-host-models"));
  if (engines.size() >= 2) {
    auto* chips = new QWidget;
    auto* l = new QHBoxLayout(chips);
    l->setContentsMargins(12, 8, 12, 8);
    for (const QString& id : engines) {
      auto* chip = new HalvixChip(AiHostService::engineLabel(id), HalvixTone::primary, id == engine,
                                  [s, id] { s->selectEngine(id); });
      chip->setObjectName(QStringLiteral("ai-host-engine-chip-") + id);
      l->addWidget(chip);
    }
    l->addStretch(1);
    section->addRow(chips);
  }
  if (engines.isEmpty()) {
    auto* none = hostPageLabel(t.text(tx::aiHostNoModelEngine), this, false, true);
    none->setContentsMargins(12, 10, 12, 10);
    section->addRow(none);
    return section;
  }
  if (engine == u"lmstudio") {
    auto* note = hostPageLabel(t.text(tx::aiHostManageLmStudio), this, false, true);
    note->setObjectName(QStringLiteral("ai-host-lmstudio-note"));
    note->setContentsMargins(12, 10, 12, 10);
    section->addRow(note);
    return section;
  }
  // The engine's job first, where a download started below shows at once.
  if (QWidget* job = jobCard(engine, [s, engine] {
        const QString typed = s->otherModelText().trimmed();
        if (!typed.isEmpty()) fireAndForget(s->pullModel(engine, typed), QStringLiteral("ai_host.page"));
      }))
    section->addRow(job);
  const QStringList installed = st.modelsByBackend.value(engine);
  QLabel* installedCaption =
      hostPageLabel(installed.isEmpty() ? t.text(tx::aiHostNoModelsInstalled) : t.text(tx::aiHostInstalledTapToServe), this, false, true);
  installedCaption->setContentsMargins(12, 6, 12, 2);
  section->addRow(installedCaption);
  if (deferRows) {
    m_modelsTail = section;
    return section;
  }
  modelRows(section);
  return section;
}

void AiHostScreen::modelRows(HalvixSettingsSection* section) {
  const AppLocalizations& t = AppLocalizations::of(this);
  AiHostService& host = AiHostService::instance();
  const AiHostStatus st = host.status().value();
  AiHostScreenState* s = m_state;
  const QString engine = s->selectedEngine();
  const QStringList installed = st.modelsByBackend.value(engine);
  const std::optional<QString> active = host.activeModelFor(engine);
  const bool anyBusy = s->busyBackend().has_value();
  for (const QString& model : installed) {
    const bool served = AiHostScreenState::isServed(model, active);
    auto* row = new HalvixSettingsRow(model, hostPageIcon(served ? "check" : "ai", this));
    row->setObjectName(QStringLiteral("ai-host-installed-") + model);
    if (served) row->setSubtitle(t.text(tx::aiHostServing));
    row->setProperty("served", served);
    QPointer<AiHostScreen> self(this);
    row->setOnTap([self, s, engine, model] {
      if (!self) return;
      fireAndForget(
          [](QPointer<AiHostScreen> page, AiHostScreenState* state, QString e, QString m) -> QCoro::Task<> {
            co_await state->activateModel(e, m);
            if (page) page->snack(AppLocalizations::of(page).text(tx::aiHostNowServing, m));
          }(self, s, engine, model),
          QStringLiteral("ai_host.page"));
    });
    auto* remove = new HalvixButton(t.text(tx::aiHostRemove), [self, engine, model] {
      if (self) self->askRemove(engine, model);
    }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    remove->setObjectName(QStringLiteral("ai-host-remove-") + model);
    row->setTrailing(remove);
    section->addRow(row);
  }
  QStringList suggestions;
  for (const QString& name : AiHostScreenState::suggestedModels())
    if (!AiHostScreenState::isInstalled(installed, name)) suggestions << name;
  QLabel* suggestCaption =
      hostPageLabel(suggestions.isEmpty() ? t.text(tx::aiHostAllSuggestedInstalled) : t.text(tx::aiHostTapToDownload), this, false, true);
  suggestCaption->setContentsMargins(12, 6, 12, 2);
  section->addRow(suggestCaption);
  for (const QString& name : suggestions) {
    auto* row = new HalvixSettingsRow(name, hostPageIcon("download", this));
    row->setObjectName(QStringLiteral("ai-host-suggest-") + name);
    row->setSubtitle(t.text(tx::aiHostDownload));
    row->setEnabled(!anyBusy);
    row->setOnTap([s, engine, name] {
      if (s->busyBackend()) return;
      fireAndForget(s->pullModel(engine, name), QStringLiteral("ai_host.page"));
    });
    section->addRow(row);
  }
  auto* other = new HalvixButton(t.text(tx::aiHostOtherModel), [s] { s->setOtherModelOpen(!s->otherModelOpen()); },
                                 HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  other->setObjectName(QStringLiteral("ai-host-other-toggle"));
  section->addRow(other);
  if (s->otherModelOpen()) {
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(12, 0, 12, 0);
    HalvixTextFieldOptions fo;
    fo.hint = t.text(tx::aiHostModelHint);
    auto* field = new HalvixTextField(fo);
    field->setObjectName(QStringLiteral("ai-host-other-field"));
    field->setText(s->otherModelText());
    field->setOnChanged([s](const QString& text) { s->setOtherModelText(text); });
    l->addWidget(field, 1);
    auto* download = new HalvixButton(t.text(tx::aiHostDownload), [s, engine] {
      fireAndForget(s->pullModel(engine, s->otherModelText()), QStringLiteral("ai_host.page"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    download->setObjectName(QStringLiteral("ai-host-other-download"));
    download->setEnabled(!anyBusy);
    download->setLoading(s->busyBackend() == engine);
    l->addWidget(download);
    section->addRow(box);
  }
}

void AiHostScreen::makeModelRowsAfterFrame(QWidget* content) {
  // Rows below the first screen are made after the first frame; the rest
  // of the page is laid out and painted without them. Where the section
  // shows in the first frame they are made at once.
  const QPointer<HalvixSettingsSection> section(m_modelsTail);
  if (!section) return;
  if (QLayout* column = content->layout()) column->activate();
  const int top = section->mapTo(content, QPoint(0, 0)).y();
  if (top < m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height()) {
    fillModelRows();
    return;
  }
  auto* firstFrame = new HostPageFirstPaint(content, [this] {
    QMetaObject::invokeMethod(this, [this] { fillModelRows(); }, Qt::QueuedConnection);
  });
  Q_UNUSED(firstFrame);
}

void AiHostScreen::fillModelRows() {
  const QPointer<HalvixSettingsSection> section(m_modelsTail);
  m_modelsTail = nullptr;
  if (!section) return;
  // Filled hidden and shown once: each row shown on its own would lay the
  // page out again.
  const bool shown = section->isVisible();
  if (shown) section->hide();
  modelRows(section);
  if (shown) section->show();
}

QWidget* AiHostScreen::jobCard(const QString& backend, std::function<void()> retry) {
  const AiHostService::JobMap& jobs = AiHostService::instance().jobs().value();
  if (!jobs.contains(backend)) return nullptr;
  const HostJobProgress job = jobs.value(backend);
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString label = AiHostService::engineLabel(backend);
  QString title;
  QColor tint = c.primary;
  if (job.stage == u"error") {
    title = t.text(tx::aiHostJobCouldntFinish, label);
    tint = c.alert;
  } else if (job.stage == u"manual") {
    title = t.text(tx::aiHostJobNeedsManual, label);
    tint = c.warning;
  } else if (job.stage == u"declined") {
    title = t.text(tx::aiHostJobDeclined, label);
    tint = c.warning;
  } else if (job.isTerminal()) {
    title = job.isCancelled() ? t.text(tx::aiHostJobInstallCancelled, label) : t.text(tx::aiHostJobReady, label);
    tint = job.isCancelled() ? c.warning : c.success;
  } else if (job.stage == u"pulling") {
    title = t.text(tx::aiHostDownloadingModel);
  } else if (job.stage == u"login") {
    title = t.text(tx::aiHostSigningIn, label);
  } else {
    title = t.text(tx::aiHostInstalling, label);
  }
  auto* content = new QWidget;
  auto* l = new QVBoxLayout(content);
  l->setContentsMargins(0, 0, 0, 0);
  auto* head = new QHBoxLayout;
  QLabel* titleLabel = hostPageLabel(title, this, true);
  titleLabel->setObjectName(QStringLiteral("ai-host-job-title"));
  head->addWidget(titleLabel, 1);
  if (job.isTerminal()) {
    AiHostScreenState* s = m_state;
    auto* close = new HalvixButton(t.text(tx::commonClose), [s, backend] { s->closeJob(backend); }, HalvixButtonVariant::ghost,
                                   HalvixButtonSize::sm);
    close->setObjectName(QStringLiteral("ai-host-job-close-") + backend);
    head->addWidget(close);
  }
  l->addLayout(head);
  if (job.isRunning()) {
    const std::optional<double> fraction = job.fraction();
    if (fraction) {
      auto* bar = new HalvixProgressBar(*fraction, QString());
      bar->setObjectName(QStringLiteral("ai-host-job-bar"));
      l->addWidget(bar);
    } else {
      auto* spinner = new HalvixSpinner(18);
      spinner->setObjectName(QStringLiteral("ai-host-job-bar"));
      l->addWidget(spinner);
    }
  }
  const QString detail = hostPageJobDetail(job, t);
  if (!detail.isEmpty()) {
    QLabel* d = hostPageLabel(detail, this, false, true);
    d->setObjectName(QStringLiteral("ai-host-job-detail"));
    d->setMaximumHeight(d->fontMetrics().lineSpacing() * 3 + 4);
    l->addWidget(d);
  }
  if (job.isError() && retry) {
    auto* again = new HalvixButton(t.text(tx::aiHostRetry), retry, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
    again->setObjectName(QStringLiteral("ai-host-job-retry-") + backend);
    l->addWidget(again, 0, Qt::AlignLeft);
  }
  QWidget* card = hostPageCard(content, tint);
  card->setObjectName(QStringLiteral("ai-host-job-") + backend);
  return card;
}

void AiHostScreen::askRemove(const QString& engine, const QString& model) {
  const QPointer<AiHostScreen> self(this);
  fireAndForget(
      [](QPointer<AiHostScreen> page, QString e, QString m) -> QCoro::Task<> {
        if (!page) co_return;
        const AppLocalizations& t = AppLocalizations::of(page);
        HalvixDialogOptions options;
        options.cancelLabel = t.text(tx::commonCancel);
        options.confirmVariant = HalvixButtonVariant::danger;
        const QString title = t.text(tx::aiHostRemoveModelTitle);
        const QString remove = t.text(tx::aiHostRemove);
        QLabel* body = hostPageLabel(t.text(tx::aiHostRemoveModelBody, m), page);
        const std::optional<bool> yes = co_await HalvixDialog::show<bool>(page, title, body, remove, options);
        if (!page || !yes.value_or(false)) co_return;
        AiHostScreenState* state = &page->state();
        co_await state->removeModel(e, m);
        if (page) page->snack(AppLocalizations::of(page).text(tx::aiHostRemovingModel, m));
      }(self, engine, model),
      QStringLiteral("ai_host.page"));
}

void AiHostScreen::snack(const QString& text) {
  if (isVisible()) HalvixSnackbar::show(this, text);
}

void AiHostScreen::openUrl(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  // Only web pages, handed to the desktop as an address, never to a shell.
  if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty()) return;
  (void)QDesktopServices::openUrl(url);
}

void AiHostScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AiHostScreen; });
  // Until the AI hub is built, its page lists this screen.
  ComingSoonEntry entry;
  entry.key = QStringLiteral("ai-host");
  entry.icon = QStringLiteral("hub");
  entry.title = [](const AppLocalizations& t) { return t.text(tx::aiHostScreenTitle); };
  entry.subtitle = [](const AppLocalizations& t) { return t.text(tx::aiHostShareSubtitle); };
  entry.open = [](QWidget* from) { fireAndForget(AiHostScreen::open(from), QStringLiteral("ai_hub.host")); };
  PlaceholderScreen::addEntry(QStringLiteral("/dashboard/ai"), std::move(entry));
}

QCoro::Task<> AiHostScreen::open(QWidget* from) {
  Navigator* navigator = Navigator::of(from);
  if (!navigator) co_return;
  auto route = std::make_unique<Route>(RouteSettings{QString::fromLatin1(routeName), {}},
                                       [](Route&) -> QWidget* { return new AiHostScreen(); });
  (void)co_await navigator->pushRoute(std::move(route));
}
