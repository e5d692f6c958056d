#pragma once

// The dialogs and sheets the open conversation asks the user through: how
// far a delete reaches, the delete for the user alone, a message's
// delivery details, and where an attachment comes from.

#include "features/messages/services/attachment_picker.h"

#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace ThreadPrompts {

enum class DeleteScope { forMe, forEveryone };

// "Delete for me", "Delete for everyone" or nothing (cancelled, dismissed).
QCoro::Task<std::optional<DeleteScope>> chooseDeleteScope(QWidget* context, QString title);
// The delete for the user alone of `count` messages: true when confirmed.
QCoro::Task<bool> confirmDeleteForMe(QWidget* context, int count);
// Sent, delivered, read and (when it parses) edited times of one own row.
QCoro::Task<> showMessageInfo(QWidget* context, QVariantMap row);
QWidget* buildMessageInfo(const QVariantMap& row);
// The five sources of an attachment; nothing when dismissed.
QCoro::Task<std::optional<AttachmentSource>> chooseAttachmentSource(QWidget* context);

// "MMM d, yyyy • HH:mm" in the local zone.
QString infoTime(const QDateTime& at);

}  // namespace ThreadPrompts
