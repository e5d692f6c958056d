/*
 * Builds the status row and the pick buttons, and later updates the row. The builders return a row
 * without a parent for the caller to place, and hand the inner widgets back through reference
 * parameters; the caller keeps the status pointers and passes them to showVisionStatus at each
 * change.
 */
#include "features/local_ai/use_cases/vision/vision_page_parts.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "l10n/keys/local.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>

namespace localai {

// The row is not hidden here: showVisionStatus sets its visibility, so it must be called once
// after building.
QWidget* buildVisionStatusRow(const QString& name, HalvixSpinner*& spinner, QLabel*& text) {
  auto* row = new QWidget;
  row->setObjectName(name);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 4, 16, 4);
  spinner = new HalvixSpinner(16);
  layout->addWidget(spinner);
  text = new QLabel;
  text->setObjectName(name + QStringLiteral("-text"));
  // Keeps a status that contains markup characters from being read as rich text.
  text->setTextFormat(Qt::PlainText);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  // The text takes the row's width, so a long status wraps only when it must.
  text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  layout->addWidget(text, 1);
  return row;
}

void showVisionStatus(QWidget* row, HalvixSpinner* spinner, QLabel* text, const std::optional<QString>& status,
                      bool busy, const QString& busyText) {
  // Visibility follows `status` and not `busy`: with busy true and no status the row stays hidden,
  // and busyText is seen only when some status is set too.
  row->setVisible(status.has_value());
  spinner->setVisible(busy);
  text->setText(busy ? busyText : status.value_or(QString()));
}

QWidget* buildVisionPickButtons(QWidget* page, const QString& prefix, HalvixButton*& pick, HalvixButton*& camera,
                                std::function<void(PhotoSource)> onPick) {
  const AppLocalizations& t = AppLocalizations::of(page);
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(16, 8, 16, 16);
  layout->setSpacing(12);
  // Each button's handler holds its own copy of onPick, so whatever the callback refers to must
  // live as long as the buttons.
  pick = new HalvixButton(t.text(tx::localAiVisionPickPhoto), [onPick] { onPick(PhotoSource::gallery); },
                          HalvixButtonVariant::secondary);
  pick->setObjectName(prefix + QStringLiteral("-pick"));
  pick->setIcon(QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/add-photo.svg"), 18, hv(page).text)));
  pick->setFullWidth(true);
  camera = new HalvixButton(t.text(tx::localAiCamera), [onPick] { onPick(PhotoSource::camera); });
  camera->setObjectName(prefix + QStringLiteral("-camera"));
  camera->setIcon(QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/camera.svg"), 18, hv(page).onPrimary)));
  camera->setFullWidth(true);
  layout->addWidget(pick, 1);
  layout->addWidget(camera, 1);
  return row;
}

}  // namespace localai
