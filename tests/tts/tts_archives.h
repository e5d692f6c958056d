/*
 * Builds an archive in memory from a list of items and lists what an unpacked folder holds.
 * writeArchive has libarchive write into a temporary folder, then hands back the finished file's
 * bytes, so nothing stays on disk. noise fills items with repeatable content, and the sorted list
 * from filesUnder can be compared directly with an expected one.
 */
#pragma once

// Voice and program archives made at test time with libarchive: plain
// files, folders and links under any name, as tar.bz2, tar.gz or zip.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

inline constexpr qint64 kMiB = 1048576;

// The files under `folder`, relative to it, sorted.
inline QStringList filesUnder(const QString& folder) {
  QStringList out;
  // Links to folders are not followed, and folders themselves are not listed, so an empty one
  // leaves no trace.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

struct ArchiveItem {
  QString name;
  QByteArray bytes;
  QString linkTo;  // set: a symbolic link
};

enum class ArchiveFormat { tarBz2, tarGz, zip };

inline QByteArray writeArchive(ArchiveFormat format, const QList<ArchiveItem>& items) {
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.filePath("a"));
  archive* a = archive_write_new();
  if (format == ArchiveFormat::zip) {
    archive_write_set_format_zip(a);
  } else {
    // Restricted pax adds extended headers only for entries that plain ustar cannot hold, such as
    // very long names.
    archive_write_set_format_pax_restricted(a);
    if (format == ArchiveFormat::tarBz2) archive_write_add_filter_bzip2(a);
    if (format == ArchiveFormat::tarGz) archive_write_add_filter_gzip(a);
  }
  archive_write_open_filename(a, path.constData());
  for (const ArchiveItem& item : items) {
    archive_entry* e = archive_entry_new();
    const QByteArray name = item.name.toUtf8();
    archive_entry_set_pathname(e, name.constData());
    if (!item.linkTo.isEmpty()) {
      const QByteArray target = item.linkTo.toUtf8();
      archive_entry_set_filetype(e, AE_IFLNK);
      archive_entry_set_symlink(e, target.constData());
      archive_entry_set_perm(e, 0777);
      archive_entry_set_size(e, 0);
      archive_write_header(a, e);
    } else {
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      // The size goes into the header, so it must be set before archive_write_header.
      archive_entry_set_size(e, item.bytes.size());
      archive_write_header(a, e);
      archive_write_data(a, item.bytes.constData(), size_t(item.bytes.size()));
    }
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  // Read before `dir` goes out of scope, which deletes the folder.
  QFile made(dir.filePath("a"));
  if (!made.open(QIODevice::ReadOnly)) return {};
  return made.readAll();
}

// Bytes that do not compress away, so sizes survive the archive.
inline QByteArray noise(qsizetype size, quint32 seed = 1) {
  QByteArray out(size, Qt::Uninitialized);
  // Unsigned arithmetic wraps. The + 1 starts seed 0 from 1, since xorshift never leaves 0; the
  // first step then gives 0x42021, so the first byte is 0x21.
  quint32 x = seed * 2654435761u + 1;
  for (qsizetype i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = char(x & 0xff);
  }
  return out;
}
