#pragma once

// Unpacks a downloaded archive (zip, tar.gz, tar.bz2) without trusting its
// names: entries are streamed into a staging folder beside the destination,
// which then takes the destination's place in one rename. Absolute paths,
// drive prefixes, "." and ".." parts, links, devices and anything that would
// land outside the folder are left out, each logged. An entry or a whole
// archive larger than its cap stops the unpacking and nothing is kept.

#include <QString>
#include <QStringList>

#include <stdexcept>

struct SafeExtractOptions {
  enum class Layout {
    flatten,        // every file by its base name ("/" and "\" both separate), side by side
    dropTopFolder,  // the archive's one top folder left out
  };
  Layout layout = Layout::flatten;
  qint64 maxEntryBytes = 512LL * 1024 * 1024;
  qint64 maxTotalBytes = 1024LL * 1024 * 1024;
};

struct SafeExtractResult {
  QStringList files;    // relative paths written, in archive order
  QStringList refused;  // entry names left out
};

class SafeExtractError : public std::runtime_error {
public:
  explicit SafeExtractError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& message() const { return m_message; }

private:
  QString m_message;
};

class SafeExtractor {
public:
  // Replaces `destination` with the archive's files. Throws SafeExtractError;
  // `destination` is then left as it was.
  static SafeExtractResult extract(const QString& archivePath, const QString& destination, SafeExtractOptions options);
  // The relative path an entry name gets, or empty when it is refused.
  static QString safeRelativePath(const QString& entryName, SafeExtractOptions::Layout layout);
};
