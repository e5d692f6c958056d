#pragma once

// The pure steps of a detector run: names made safe for the model folder,
// file names taken from addresses, label keys, which runner entries belong
// to this platform, the options a runner script declares, and the command
// line made from a runner's sample parameters.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The options found in a runner script; each may be missing.
struct RunnerArgumentProfile {
  std::optional<QString> modelOption;
  std::optional<QString> picturesOption;
  std::optional<QString> cameraOption;

  bool operator==(const RunnerArgumentProfile&) const = default;
};

namespace DetectorRunnerArgs {

// Every character outside A-Z, a-z, 0-9, ".", "_" and "-" becomes "_";
// "model" when nothing is left.
QString safeName(const QString& name);
// The safe name of a file taken from the backend, or nothing for "." and
// "..", which no file may be called.
std::optional<QString> safeFileName(const QString& name);
// The last path segment of `url`, or the text after the last "/" of its
// Base64 decoding when that decodes to text holding "|" or "/"; `fallback`
// when there is none. Not yet made safe.
QString fileNameFromUrl(const QString& url, const QString& fallback);
// "type::label" (the label may hold "::" itself), or a bare label of type
// "unknown": (type, label).
std::pair<QString, QString> labelInfoFromKey(const QString& key);
// Whether an operating-system entry's `os` names this platform: compared
// whole with the platform's words ("linux", "linux64", "linux-x64"…), never
// as a part of a longer word.
bool osMatches(const QString& os, const QString& platformWord);

// The options of the script's add_argument declarations.
QStringList declaredOptions(const QString& scriptText);
RunnerArgumentProfile profileOf(const QStringList& options);
// The sample cut into tokens: quoted parts without their quotes.
QStringList splitSample(const QString& sample);
// Placeholders such as {MODEL_PATH}, {pictures}, {camera2} replaced.
QString replacePlaceholders(const QString& token, const QString& modelPath, const QString& picturesDir,
                            const QStringList& cameraSources);
// The arguments after the script path.
QStringList buildArgs(const std::optional<QString>& sample, const RunnerArgumentProfile& profile,
                      const QString& modelPath, const QString& picturesDir, const QStringList& cameraSources);
// The arguments as they may be logged: user names and passwords in
// addresses masked.
QString shownArgs(const QStringList& args);

}  // namespace DetectorRunnerArgs
