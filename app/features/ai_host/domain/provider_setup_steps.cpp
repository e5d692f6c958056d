#include "features/ai_host/domain/provider_setup_steps.h"

#include "l10n/app_localizations.h"

namespace {

// The vendors' public pages the steps name, as bare addresses; the install
// script is run as it is written, so it keeps its scheme.
const QString setupOllamaPage = QStringLiteral("ollama.com/download");
const QString setupLmStudioSite = QStringLiteral("lmstudio.ai");
const QString setupPythonSite = QStringLiteral("python.org");
const QString setupClaudePage = QStringLiteral("docs.anthropic.com/en/docs/claude-code/setup");
const QString setupClaudeScript = QStringLiteral("https://claude.ai/install.sh");
const QString setupNodeSite = QStringLiteral("nodejs.org");

}  // namespace

QList<SetupStep> providerSetupSteps(const QString& engineId, const AppLocalizations& t) {
  if (engineId == u"ollama")
    return {{t.aiHostSetupTitleDownload(), t.aiHostSetupOllamaBody1(setupOllamaPage)},
            {t.aiHostSetupTitleInstallOpen(), t.aiHostSetupOllamaBody2()},
            {t.aiHostSetupOllamaTitle3(), t.aiHostSetupOllamaBody3()},
            {t.aiHostSetupOllamaTitle4(), t.aiHostSetupOllamaBody4()}};
  if (engineId == u"lmstudio")
    return {{t.aiHostSetupTitleDownload(), t.aiHostSetupLmStudioBody1(setupLmStudioSite)},
            {t.aiHostSetupTitleInstallOpen(), t.aiHostSetupLmStudioBody2()},
            {t.aiHostSetupLmStudioTitle3(), t.aiHostSetupLmStudioBody3()},
            {t.aiHostSetupLmStudioTitle4(), t.aiHostSetupLmStudioBody4()},
            {t.aiHostSetupLmStudioTitle5(), t.aiHostSetupLmStudioBody5()}};
  if (engineId == u"vllm")
    return {{t.aiHostSetupVllmTitle1(), t.aiHostSetupVllmBody1(setupPythonSite)},
            {t.aiHostSetupVllmTitle2(), t.aiHostSetupVllmBody2()},
            {t.aiHostSetupVllmTitle3(), t.aiHostSetupVllmBody3()},
            {t.aiHostSetupVllmTitle4(), t.aiHostSetupVllmBody4()}};
  if (engineId == u"claude-cli")
    return {{t.aiHostSetupClaudeTitle1(), t.aiHostSetupClaudeBody1(setupClaudePage, setupClaudeScript)},
            {t.aiHostSetupClaudeTitle2(), t.aiHostSetupClaudeBody2()},
            {t.aiHostSetupTitleConnect(), t.aiHostSetupClaudeBody3()},
            {t.aiHostSetupTitleTestIt(), t.aiHostSetupClaudeBody4()}};
  if (engineId == u"codex-cli")
    return {{t.aiHostSetupCodexTitle1(), t.aiHostSetupCodexBody1(setupNodeSite)},
            {t.aiHostSetupCodexTitle2(), t.aiHostSetupCodexBody2()},
            {t.aiHostSetupTitleConnect(), t.aiHostSetupCodexBody3()},
            {t.aiHostSetupTitleTestIt(), t.aiHostSetupCodexBody4()}};
  return {{t.aiHostSetupEdgeTitle1(), t.aiHostSetupEdgeBody1()},
          {t.aiHostSetupEdgeTitle2(), t.aiHostSetupEdgeBody2()},
          {t.aiHostSetupEdgeTitle3(), t.aiHostSetupEdgeBody3()}};
}
