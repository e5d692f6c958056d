#pragma once

// Puts pictures and videos where the user keeps them: the desktop's XDG
// Pictures and Videos folders (Known Folders on Windows), under a name that
// is free there. Tests install a saver that refuses or records.

#include <QByteArray>
#include <QString>

#include <memory>

class GallerySaver {
public:
  enum class Kind { image, video };
  virtual ~GallerySaver() = default;
  virtual bool hasAccess(Kind kind) = 0;
  // False when access stays refused.
  virtual bool requestAccess(Kind kind) = 0;
  // Each throws std::runtime_error when the file cannot be kept.
  virtual QString saveFile(const QString& path, Kind kind) = 0;
  // The same under `fileName` (a name without folders) rather than the file's own.
  virtual QString saveFileAs(const QString& path, const QString& fileName, Kind kind) {
    (void)fileName;
    return saveFile(path, kind);
  }
  virtual QString saveBytes(const QByteArray& bytes, const QString& fileName, Kind kind) = 0;

  static GallerySaver& instance();
  // Null puts the desktop saver back.
  static void setInstance(std::unique_ptr<GallerySaver> saver);
};
