#pragma once

// Picks the files to attach to an AI chat turn with the system's file
// dialog; pictures are told apart by their type. The sizes are checked when
// the turn is sent.

#include "core/services/ai_chat/composer_attachment.h"

#include <QList>

#include <qcoro/qcorotask.h>

class QWidget;

class AiChatAttachmentPicker {
public:
  // The chosen files; empty when the dialog was cancelled.
  static QCoro::Task<QList<ComposerAttachment>> pick(QWidget* from);
};
