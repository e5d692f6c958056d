/*
 * Keeps the text given at construction and, on a click, writes it to the clipboard before deciding
 * whether a message can be shown.
 */
#include "features/local_ai/presentation/widgets/copy_button.h"

#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "l10n/keys/local.h"

#include <QApplication>
#include <QClipboard>

namespace localai {

CopyButton::CopyButton(QString text, QWidget* parent) : QToolButton(parent), m_text(std::move(text)) {
  setObjectName(QStringLiteral("local-ai-copy"));
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  setIconSize(QSize(14, 14));
  setIcon(QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/app-window.svg"), 14, QColor(0x60, 0x7D, 0x8B), 2.0)));
  setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; padding: 3px; }"
                               "QToolButton:hover { background: rgba(96,125,139,0.12); }"));
  setToolTip(AppLocalizations::of(this).text(tx::localAiCopy));
  // Reads back the tooltip, so it must follow setToolTip(); screen readers then get the same words
  // for a button that has no text.
  setAccessibleName(toolTip());
  connect(this, &QToolButton::clicked, this, [this] { copy(); });
}

void CopyButton::copy() {
  QApplication::clipboard()->setText(m_text);
  // A page that is closing keeps the copied text but shows nothing.
  if (!isVisible() || !window() || !window()->isVisible()) return;
  // The button is the message's context, which is why the visibility checks come first.
  HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::localAiCopiedToClipboard), HalvixTone::neutral, {},
                       Millis(messageMs));
}

}  // namespace localai
