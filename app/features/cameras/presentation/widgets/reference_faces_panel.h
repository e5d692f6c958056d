#pragma once

// The faces a webcam is watched for, over its enlarged view while face
// recognition is on: a dark panel titled "Reference Faces:" with one row per
// watched label, its preview picture (or a stand-in) and its name.

#include "core/services/vision/pictures_service.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class ReferenceFacesPanel final : public QWidget {
  Q_OBJECT
public:
  using Previews = QMap<QString, std::optional<PictureItem>>;
  // What stands in a row's square.
  enum class Thumb { face, picture, unreadable, noPicture };

  ReferenceFacesPanel(const QStringList& labels, const Previews& previews, QWidget* parent = nullptr);

  // No panel at all for a camera without watched labels.
  static ReferenceFacesPanel* build(const QStringList& labels, const Previews& previews, QWidget* parent = nullptr);
  // The square of one label: no entry, a picture that decodes, one that
  // does not, or an entry without a picture.
  static Thumb thumbFor(const QString& label, const Previews& previews, QImage* decoded = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};
