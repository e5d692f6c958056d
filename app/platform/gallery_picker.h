#pragma once

// One picture chosen by the user from their pictures, made ready for use: at
// most a given width, JPEG of a given quality, kept in the app's cache
// folder. The desktop picker is the file dialog; tests install a fake.

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class GalleryPicker {
public:
  virtual ~GalleryPicker() = default;
  // The prepared file; none when the user cancelled. Throws when the
  // picture cannot be read or kept.
  virtual QCoro::Task<std::optional<QString>> pickImage(int maxWidth, int quality) = 0;

  static GalleryPicker& instance();
  // Null puts the file dialog back.
  static void setInstance(std::unique_ptr<GalleryPicker> picker);

  // `source` scaled down to `maxWidth` (never up) and written as JPEG of
  // `quality` under a new name in `folder`; throws when it cannot be.
  static QString prepare(const QString& source, int maxWidth, int quality, const QString& folder);
  // Where prepared pictures go: "picked" in the app's cache folder.
  static QString cacheFolder();
};
