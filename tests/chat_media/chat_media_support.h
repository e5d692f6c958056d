#pragma once

// Helpers of the chat media tests: a task run in the background while the
// test drives the fake clock, and a world with the media folder at hand.

#include "support/test_world.h"

#include "core/design_system/halvix_context.h"

#include "features/messages/data/attachment_download_manager.h"

#include <QByteArray>
#include <QDir>
#include <QPainter>
#include <QString>
#include <QWidget>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace ChatMediaTest {

// Writes `widget` as $HALVIX_SHOT_DIR/chat_media/<name>.png when shots are asked for.
inline void shoot(QWidget& widget, const QString& name) {
  const QByteArray dir = qgetenv("HALVIX_SHOT_DIR");
  if (dir.isEmpty()) return;
  const QString folder = QString::fromLocal8Bit(dir) + QStringLiteral("/chat_media");
  QDir().mkpath(folder);
  widget.grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

// The brand gradient that the user's own bubbles sit on.
class BrandBacking : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hv(this).brandGradient(QRectF(rect())));
    p.drawRoundedRect(QRectF(rect()), 18, 18);
  }
};

template <typename T>
class Background {
  struct State {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
  };

public:
  explicit Background(QCoro::Task<T> task) : m_state(std::make_shared<State>()) { collect(std::move(task), m_state); }
  bool done() const { return m_state->done; }
  const std::optional<T>& value() const { return m_state->value; }
  std::exception_ptr error() const { return m_state->error; }

private:
  static QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<State> state) {
    try {
      state->value = co_await std::move(task);
    } catch (...) {
      state->error = std::current_exception();
    }
    state->done = true;
  }
  std::shared_ptr<State> m_state;
};

}  // namespace ChatMediaTest

class ChatMediaWorld : public TestWorld {
protected:
  AttachmentDownloadManager& manager() { return AttachmentDownloadManager::instance(); }
  QString mediaDir() const { return AttachmentDownloadManager::mediaDir(); }
  QStringList partFiles() const {
    return QDir(mediaDir()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
  }
  QString address(const QString& path) const { return backend.url(path).toString(); }
  // The download's result once it ended, driving the fake clock meanwhile.
  std::optional<QString> downloaded(const QString& url, std::optional<QString> fileName = std::nullopt,
                                    Millis step = Millis(5)) {
    ChatMediaTest::Background<std::optional<QString>> run(manager().download(url, std::move(fileName)));
    EXPECT_TRUE(driveUntil(clock, [&] { return run.done(); }, kDriveLimitMs, step)) << url.toStdString();
    return run.value().value_or(std::nullopt);
  }
};
