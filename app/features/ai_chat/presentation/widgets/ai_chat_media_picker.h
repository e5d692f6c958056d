#pragma once

// Where the AI chat's attachments come from: a picture from the user's
// pictures or the camera, or any file. The desktop picker asks with the file
// dialog and takes a still with the first camera; tests install a fake.
// Each answer is a path on disk that the attachment picker reads within the
// service's limits.

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

class MediaPicker {
public:
  enum class ImageSource { gallery, camera };

  virtual ~MediaPicker() = default;
  // The picture's file; none when cancelled or when there is no camera.
  // Throws when the picture cannot be had.
  virtual QCoro::Task<std::optional<QString>> pickImage(QWidget* from, ImageSource source) = 0;
  // The chosen file; none when cancelled.
  virtual QCoro::Task<std::optional<QString>> pickFile(QWidget* from) = 0;

  static MediaPicker& instance();
  // Null puts the desktop picker back.
  static void setInstance(std::unique_ptr<MediaPicker> picker);
};
