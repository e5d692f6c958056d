#pragma once

// Where the engines this computer may hold live on disk: the home folder,
// the vLLM environment the host installs into, LM Studio's folders and
// its command-line tool, and the fallbacks of the programs the installs
// use when the search path does not have them. Plain path arithmetic: the
// checks themselves are existence tests done by the host.

#include <QString>
#include <QStringList>

namespace EngineDetection {

// HOME, else USERPROFILE, else empty (unknown).
QString homeFolder();
// home + "/.halvix/vllm-venv"; empty without a home folder.
QString vllmVenvDir(const QString& home);
// The environment's pip: vllmVenvDir + "/bin/pip".
QString vllmPip(const QString& home);
// home + "/.lmstudio", then home + "/.cache/lm-studio"; none without a home.
QStringList lmStudioDiskCandidates(const QString& home);
// Where a program is looked for when the search path does not have it:
// "npm", "python3" and "lms" (also home + "/.lmstudio/bin/lms").
QStringList programFallbacks(const QString& program, const QString& home);

}  // namespace EngineDetection
