#pragma once

// The client of the managed AI platform: one chat turn as one request or as
// a stream of reply pieces, the AI selection and what may be chosen, plans,
// usage windows and node presence. Calls go through the REST client (the
// stream excepted, see AiChatStream) and keep nothing between them.

#include "core/services/ai_chat/composer_attachment.h"
#include "core/services/ai_platform/ai_chat_stream.h"
#include "core/services/ai_platform/ai_platform_models.h"
#include "core/shared/utils/ordered_json.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AiPlatformApi {
public:
  // Failures of the REST client reach the caller unchanged.
  static QCoro::Task<AiPlatformChatResult> chat(QString message,
                                                QList<ComposerAttachment> attachments = QList<ComposerAttachment>(),
                                                std::optional<QString> requestId = std::nullopt);
  // A stream that sends nothing until it is started.
  static std::unique_ptr<AiChatStream> chatStreamDetailed(QString message, QList<ComposerAttachment> attachments);
  // One wire object per attachment, in order, keys in the order sent.
  static OrderedJson encodeAttachments(const QList<ComposerAttachment>& attachments);

  static QCoro::Task<AiPlatformSelection> getSelection();
  static QCoro::Task<bool> saveSelection(AiPlatformSelection selection);
  static QCoro::Task<bool> saveSelectionOrder(QList<PriorityHop> hops, bool useDeviceControl);
  // These never throw: a failure gives the value each names.
  // No hops, device control on.
  static QCoro::Task<AiSelectionDetail> getSelectionDetail();
  // Nothing loaded.
  static QCoro::Task<AiSelectionAvailability> getAvailable();
  // No windows and a zero balance.
  static QCoro::Task<AiUsageWindows> getUsageWindows();
  // An empty list.
  static QCoro::Task<QList<AiPlanTier>> getPlans(QString audience);
  static QCoro::Task<QList<AiNodePresence>> getNodePresence();
};
