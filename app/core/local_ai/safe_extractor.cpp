/*
 * Reads an archive with libarchive entry by entry, writes the accepted files into a fresh staging
 * folder and swaps that folder in for the destination after the last entry. safeRelativePath
 * judges an entry by its name alone; extract then checks the type, the joined path and the byte
 * counts. Once staging exists, errors are thrown through the fail lambda, which deletes staging
 * first.
 */
#include "core/local_ai/safe_extractor.h"

#include "core/design_system/halvix_texts.h"
#include "l10n/keys/archive.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <memory>

namespace {

struct ArchiveCloser {
  void operator()(archive* a) const {
    if (a) archive_read_free(a);
  }
};

bool hasDrivePrefix(const QString& name) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  return drive.match(name).hasMatch();
}

}  // namespace

// With dropTopFolder, "model\sub\a.bin" becomes "model/sub/a.bin" and then "sub/a.bin"; flatten
// gives "a.bin". A file outside any folder has nothing to drop and is refused under dropTopFolder.
QString SafeExtractor::safeRelativePath(const QString& entryName, SafeExtractOptions::Layout layout) {
  QString name = entryName;
  // Done first, so the checks below need to know only one separator.
  name.replace(u'\\', u'/');
  if (name.startsWith(u'/') || hasDrivePrefix(name)) return {};
  QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
  // One such part refuses the whole name; it is not just dropped from the path.
  for (const QString& part : parts)
    if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(u':')) return {};
  if (parts.isEmpty()) return {};
  if (layout == SafeExtractOptions::Layout::flatten) return parts.last();
  if (parts.size() < 2) return {};
  parts.removeFirst();
  return parts.join(u'/');
}

SafeExtractResult SafeExtractor::extract(const QString& archivePath, const QString& destination,
                                         SafeExtractOptions options) {
  const AppLocalizations& t = HalvixTexts::current();
  std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
  archive_read_support_format_zip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_filter_bzip2(reader.get());
  if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
    throw SafeExtractError(t.text(tx::archiveUnreadable, QString::fromUtf8(archive_error_string(reader.get()))));

  const QString parent = QFileInfo(destination).absolutePath();
  // Beside the destination, so the final rename need not cross file systems; the random suffix
  // keeps runs apart.
  const QString staging = parent + QStringLiteral("/.staging-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  if (!QDir().mkpath(staging)) throw SafeExtractError(t.text(tx::archiveUnreadable, staging));
  const QString root = QDir(staging).canonicalPath();
  const auto fail = [&](const QString& message) -> SafeExtractError {
    QDir(staging).removeRecursively();
    return SafeExtractError(message);
  };

  SafeExtractResult result;
  qint64 total = 0;
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // A warning still leaves a usable header, so such an entry is handled.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
      throw fail(t.text(tx::archiveUnreadable, QString::fromUtf8(archive_error_string(reader.get()))));
    const char* rawName = archive_entry_pathname(entry);
    const QString name = rawName ? QString::fromUtf8(rawName) : QString();
    const mode_t type = archive_entry_filetype(entry);
    // Not counted as refused: folders are made from the paths of the files in them, so empty ones
    // vanish.
    if (type == AE_IFDIR) continue;
    const QString relative = safeRelativePath(name, options.layout);
    if (type != AE_IFREG || relative.isEmpty()) {
      qDebug().noquote() << "[SafeExtractor] left out" << name << (type != AE_IFREG ? "(not a plain file)" : "(unsafe name)");
      result.refused << name;
      continue;
    }
    const QString target = QDir::cleanPath(root + u'/' + relative);
    // The slash matters: without it, root "/x/a" would also accept "/x/ab".
    if (!target.startsWith(root + u'/')) {
      qDebug().noquote() << "[SafeExtractor] left out" << name << "(outside the folder)";
      result.refused << name;
      continue;
    }
    // Only an early exit: the declared size may be missing or wrong, so the real bytes are counted
    // below.
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > options.maxEntryBytes)
      throw fail(t.text(tx::archiveTooLarge));
    QDir().mkpath(QFileInfo(target).absolutePath());
    // A later entry of the same name replaces an earlier one.
    QFile::remove(target);
    QFile out(target);
    // NewOnly makes this fail if the remove above left something at the path.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
      throw fail(t.text(tx::archiveUnreadable, out.errorString()));
    qint64 written = 0;
    for (;;) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      const int r = archive_read_data_block(reader.get(), &block, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
        throw fail(t.text(tx::archiveUnreadable, QString::fromUtf8(archive_error_string(reader.get()))));
      written += static_cast<qint64>(size);
      total += static_cast<qint64>(size);
      // Checked before the write, so the block that crosses a cap is not written. The total
      // includes entries that a later one replaces.
      if (written > options.maxEntryBytes || total > options.maxTotalBytes) throw fail(t.text(tx::archiveTooLarge));
      if (out.write(static_cast<const char*>(block), static_cast<qint64>(size)) != static_cast<qint64>(size))
        throw fail(t.text(tx::archiveUnreadable, out.errorString()));
    }
    out.close();
    // A repeated name moves to its last place: a, b, a is listed as b, a.
    result.files.removeAll(relative);
    result.files << relative;
  }

  // The old folder goes aside, the new one takes its place, the old one goes.
  const QString old = parent + QStringLiteral("/.old-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  // A rename cannot replace a folder that holds files, hence the step aside.
  const bool hadOld = QFileInfo::exists(destination);
  if (hadOld && std::rename(QFile::encodeName(destination).constData(), QFile::encodeName(old).constData()) != 0)
    throw fail(t.text(tx::archiveUnreadable, destination));
  if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(destination).constData()) != 0) {
    // Puts the old folder back before the error goes out.
    if (hadOld) (void)std::rename(QFile::encodeName(old).constData(), QFile::encodeName(destination).constData());
    throw fail(t.text(tx::archiveUnreadable, destination));
  }
  if (hadOld) QDir(old).removeRecursively();
  return result;
}
