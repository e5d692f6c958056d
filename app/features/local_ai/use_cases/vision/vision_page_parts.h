#pragma once

// The status line and the two pick buttons of the picture pages.

#include "features/local_ai/use_cases/vision/vision_photo_view.h"

#include <QString>

#include <functional>
#include <optional>

class HalvixButton;
class HalvixSpinner;
class QLabel;
class QWidget;

namespace localai {

// A centred row of a small spinner and a text; hidden until there is a status.
QWidget* buildVisionStatusRow(const QString& name, HalvixSpinner*& spinner, QLabel*& text);
// While busy the spinner and `busyText`, else the status alone.
void showVisionStatus(QWidget* row, HalvixSpinner* spinner, QLabel* text, const std::optional<QString>& status,
                      bool busy, const QString& busyText);
// "Pick photo" (outlined) and "Camera" (filled), side by side; `prefix` names them.
QWidget* buildVisionPickButtons(QWidget* page, const QString& prefix, HalvixButton*& pick, HalvixButton*& camera,
                                std::function<void(PhotoSource)> onPick);

}  // namespace localai
