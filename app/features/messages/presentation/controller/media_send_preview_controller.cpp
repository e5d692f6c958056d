#include "features/messages/presentation/controller/media_send_preview_controller.h"

#include "core/i18n/app_localization_scope.h"
#include "l10n/keys/msg.h"

#include <QPointer>

#include <algorithm>
#include <utility>

MediaSendPreviewController::MediaSendPreviewController(QList<MediaSendItem> items, AddMore addMore,
                                                       QString recipientName, QObject* parent)
    : QObject(parent), m_items(std::move(items)), m_addMore(std::move(addMore)),
      m_recipientName(std::move(recipientName)) {}

int MediaSendPreviewController::current() const {
  return m_items.isEmpty() ? 0 : std::clamp(m_current, 0, int(m_items.size()) - 1);
}

bool MediaSendPreviewController::hasImages() const {
  return std::any_of(m_items.begin(), m_items.end(),
                     [](const MediaSendItem& i) { return i.kind == ChatAttachmentKind::image; });
}

QString MediaSendPreviewController::title() const {
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  const QString name = m_recipientName.trimmed();
  return name.isEmpty() ? t.text(tx::msgSendMediaTitle, m_items.size()) : t.text(tx::msgSendToName, name);
}

void MediaSendPreviewController::select(int index) {
  if (index < 0 || index >= m_items.size() || index == m_current) return;
  m_current = index;
  emit changed();
}

void MediaSendPreviewController::toggleQuality() {
  m_quality = m_quality == ImageSendQuality::standard ? ImageSendQuality::original : ImageSendQuality::standard;
  emit changed();
}

void MediaSendPreviewController::reorder(int from, int to) {
  if (from < 0 || from >= m_items.size() || to < 0 || to >= m_items.size()) return;
  m_items.move(from, to);
  m_current = to;
  emit changed();
}

void MediaSendPreviewController::removeAt(int index) {
  if (index < 0 || index >= m_items.size()) return;
  m_items.removeAt(index);
  if (m_current >= m_items.size()) m_current = std::max(0, int(m_items.size()) - 1);
  emit changed();
  if (m_items.isEmpty()) finish(std::nullopt);
}

QCoro::Task<> MediaSendPreviewController::addMore() {
  const QPointer<MediaSendPreviewController> self(this);
  if (!m_addMore || m_finished) co_return;
  QList<MediaSendItem> more;
  try {
    more = co_await m_addMore();
  } catch (...) {
    // A picker that fails adds nothing.
  }
  if (!self || m_finished || more.isEmpty()) co_return;
  m_items.append(more);
  m_current = int(m_items.size()) - 1;
  emit changed();
}

void MediaSendPreviewController::send() {
  if (m_items.isEmpty()) return;
  finish(MediaSendRequest{m_items, m_caption.trimmed(), m_quality});
}

void MediaSendPreviewController::cancel() { finish(std::nullopt); }

void MediaSendPreviewController::finish(std::optional<MediaSendRequest> request) {
  if (m_finished) return;
  m_finished = true;
  emit finished(request);
}
