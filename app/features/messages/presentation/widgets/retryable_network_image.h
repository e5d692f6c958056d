#pragma once

// A network thumbnail that rides over a passing failure: a failed load is
// evicted from the image cache and tried once more after a short pause on
// the app clock; when that fails too the placeholder shows with a retry
// mark ("retryable-image-failed") that loads again on a tap. Each manual
// retry earns one more automatic retry.

#include "core/runtime/clock.h"
#include "core/shared/services/network_image.h"

#include <QImage>
#include <QString>
#include <QWidget>

class RetryableImageMark;

class RetryableNetworkImage : public QWidget {
public:
  static constexpr Millis retryDelay{600};
  static constexpr int maxAutoRetries = 1;

  explicit RetryableNetworkImage(QWidget* parent = nullptr);
  ~RetryableNetworkImage() override;

  // A different address (compared as text) starts clean: the pending retry
  // is dropped and the counts go back to zero.
  void setSource(const QString& url, const QString& cacheKey,
                 NetworkImage::Source source = NetworkImage::Source::peer);
  QString url() const { return m_url; }
  bool hasFailed() const { return m_failed; }
  bool isRetryPending() const { return m_timer.isActive(); }
  int generation() const { return m_generation; }
  const QImage& image() const { return m_image; }

  void retry();  // what a tap on the mark does

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void startLoad();
  void loadFailed(int generation);

  QString m_url;
  QString m_cacheKey;
  NetworkImage::Source m_source = NetworkImage::Source::peer;
  int m_generation = 0;
  int m_autoRetries = 0;
  bool m_failed = false;
  QImage m_image;
  ClockTimer m_timer;
  RetryableImageMark* m_mark = nullptr;
};
