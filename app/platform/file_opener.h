#pragma once

// Opens a local file with the system's default application for its type,
// or shows it in its folder. Tests install a recording opener.

#include <QString>

#include <memory>

class FileOpener {
public:
  virtual ~FileOpener() = default;
  // True when the platform took the file.
  virtual bool open(const QString& path) = 0;
  // Opens the file's folder in the file manager.
  virtual bool showInFolder(const QString& path) = 0;

  static FileOpener& instance();
  // Null puts the desktop opener back.
  static void setInstance(std::unique_ptr<FileOpener> opener);
};
