#pragma once

// Previews of the web links in messages. A page is fetched at most once per
// address while its outcome is remembered (the last 120, a no-preview one
// included), and callers asking for the same address share one fetch. An
// address from a message is someone else's choice: it is fetched only when
// it and every redirect hop lead out to the internet, never from https down
// to http, with no cookies, within 4 s for the answer and between pieces and
// at most 128 KiB of the page. Belongs to the account session: the addresses
// come from one account's messages.

#include "features/messages/data/link_preview_html.h"

#include "core/app_root/account_session.h"
#include "core/runtime/clock.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class LinkPreviewService {
public:
  struct Limits {
    Millis wait{4000};  // for the answer's head, and between pieces of its body
    qint64 maxBytes = 128 * 1024;
    int maxRedirects = 3;
    int capacity = 120;
  };

  explicit LinkPreviewService(AccountSession::Key);
  ~LinkPreviewService();
  static LinkPreviewService& instance();

  bool isResolved(const QString& url) const;
  std::optional<LinkPreviewData> cachedPreview(const QString& url) const;
  QCoro::Task<std::optional<LinkPreviewData>> fetch(QString url);

  void setLimits(const Limits& limits) { m_limits = limits; }

private:
  struct Running;
  QCoro::Task<std::optional<LinkPreviewData>> load(QString url);
  void remember(const QString& url, const std::optional<LinkPreviewData>& outcome);

  Limits m_limits;
  QHash<QString, std::optional<LinkPreviewData>> m_cache;
  QList<QString> m_order;  // stored first, first
  QHash<QString, std::shared_ptr<Running>> m_running;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // fetches that outlive the service see it gone
};
HALVIX_ACCOUNT_SERVICE(LinkPreviewService)
