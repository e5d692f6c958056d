/*
 * Checks the path on disk, then hands a local file URL to QDesktopServices, whose answer is
 * returned.
 */
#include "platform/file_opener.h"

#include "core/runtime/service_owner.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
class DesktopFileOpener final : public FileOpener {
public:
  bool open(const QString& path) override {
    const QFileInfo info(path);
    // Folders are refused here, while showInFolder() accepts them.
    if (!info.isFile()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
  }
  bool showInFolder(const QString& path) override {
    const QFileInfo info(path);
    if (!info.exists()) return false;
    // absolutePath() leaves off the last part: for /a/b.txt it opens /a.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
  }
};
}  // namespace

FileOpener& FileOpener::instance() { return AppRoot::current().port<FileOpener, DesktopFileOpener>(); }

void FileOpener::setInstance(std::unique_ptr<FileOpener> opener) { AppRoot::current().setPort(std::move(opener)); }
