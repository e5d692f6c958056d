#include "features/ai_host/domain/provider_setup_steps.h"

#include "l10n/keys/ai.h"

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
    return {{t.text(tx::aiHostSetupTitleDownload), t.text(tx::aiHostSetupOllamaBody1, setupOllamaPage)},
            {t.text(tx::aiHostSetupTitleInstallOpen), t.text(tx::aiHostSetupOllamaBody2)},
            {t.text(tx::aiHostSetupOllamaTitle3), t.text(tx::aiHostSetupOllamaBody3)},
            {t.text(tx::aiHostSetupOllamaTitle4), t.text(tx::aiHostSetupOllamaBody4)}};
  if (engineId == u"lmstudio")
    return {{t.text(tx::aiHostSetupTitleDownload), t.text(tx::aiHostSetupLmStudioBody1, setupLmStudioSite)},
            {t.text(tx::aiHostSetupTitleInstallOpen), t.text(tx::aiHostSetupLmStudioBody2)},
            {t.text(tx::aiHostSetupLmStudioTitle3), t.text(tx::aiHostSetupLmStudioBody3)},
            {t.text(tx::aiHostSetupLmStudioTitle4), t.text(tx::aiHostSetupLmStudioBody4)},
            {t.text(tx::aiHostSetupLmStudioTitle5), t.text(tx::aiHostSetupLmStudioBody5)}};
  if (engineId == u"vllm")
    return {{t.text(tx::aiHostSetupVllmTitle1), t.text(tx::aiHostSetupVllmBody1, setupPythonSite)},
            {t.text(tx::aiHostSetupVllmTitle2), t.text(tx::aiHostSetupVllmBody2)},
            {t.text(tx::aiHostSetupVllmTitle3), t.text(tx::aiHostSetupVllmBody3)},
            {t.text(tx::aiHostSetupVllmTitle4), t.text(tx::aiHostSetupVllmBody4)}};
  if (engineId == u"claude-cli")
    return {{t.text(tx::aiHostSetupClaudeTitle1), t.text(tx::aiHostSetupClaudeBody1, setupClaudePage, setupClaudeScript)},
            {t.text(tx::aiHostSetupClaudeTitle2), t.text(tx::aiHostSetupClaudeBody2)},
            {t.text(tx::aiHostSetupTitleConnect), t.text(tx::aiHostSetupClaudeBody3)},
            {t.text(tx::aiHostSetupTitleTestIt), t.text(tx::aiHostSetupClaudeBody4)}};
  if (engineId == u"codex-cli")
    return {{t.text(tx::aiHostSetupCodexTitle1), t.text(tx::aiHostSetupCodexBody1, setupNodeSite)},
            {t.text(tx::aiHostSetupCodexTitle2), t.text(tx::aiHostSetupCodexBody2)},
            {t.text(tx::aiHostSetupTitleConnect), t.text(tx::aiHostSetupCodexBody3)},
            {t.text(tx::aiHostSetupTitleTestIt), t.text(tx::aiHostSetupCodexBody4)}};
  return {{t.text(tx::aiHostSetupEdgeTitle1), t.text(tx::aiHostSetupEdgeBody1)},
          {t.text(tx::aiHostSetupEdgeTitle2), t.text(tx::aiHostSetupEdgeBody2)},
          {t.text(tx::aiHostSetupEdgeTitle3), t.text(tx::aiHostSetupEdgeBody3)}};
}
