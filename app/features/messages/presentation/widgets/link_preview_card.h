#pragma once

// The preview of a message's first web link under its text: the site's
// icon and host, the title and the description, with the page's picture
// across the top when it has one. Without a preview it takes no room; a
// preview already known shows in the first frame; the answer of a fetch for
// an address the card no longer shows is dropped.

#include "features/messages/data/link_preview_html.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class LinkPreviewCard : public QWidget {
  Q_OBJECT
public:
  static constexpr int kMaxWidth = 320;
  static constexpr int kImageHeight = 150;
  static constexpr int kGapAbove = 8;

  LinkPreviewCard(QString url, bool isMine, std::function<void(const QString&)> onTap, QWidget* parent = nullptr);
  ~LinkPreviewCard() override;

  void setUrl(const QString& url);
  // The ink of the user's own bubble it sits on; unset, the bubble's usual ink.
  void setOwnInk(std::optional<QColor> ink);
  QString url() const { return m_url; }
  const std::optional<LinkPreviewData>& data() const { return m_data; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void resolve();
  QCoro::Task<> fetchFor(QString url, int generation);
  QCoro::Task<> loadPicture(QString url, int generation);
  struct Lines;
  Lines lay(int width) const;

  QString m_url;
  bool m_mine;
  std::optional<QColor> m_ownInk;
  std::function<void(const QString&)> m_onTap;
  std::optional<LinkPreviewData> m_data;
  QImage m_picture;
  QImage m_icon;
  int m_generation = 0;
  bool m_pressed = false;
};
