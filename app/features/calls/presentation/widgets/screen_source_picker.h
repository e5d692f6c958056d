#pragma once

// The sheet in which the user picks what a call shares: one of the
// computer's screens or one window, with live thumbnails, the screens and
// the windows in sections of their own, the source shared now marked. It
// answers the chosen source's id, or none when it closes without a choice;
// it shares nothing itself.

#include "features/calls/services/screen_capture_source.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

class ScreenSourcePickerController : public QObject {
  Q_OBJECT
public:
  using Loader = std::function<QCoro::Task<QList<ScreenCaptureSource>>()>;
  ScreenSourcePickerController(Loader loader, ScreenSourceEvents* events, std::optional<QString> currentId,
                               QObject* parent = nullptr);
  ~ScreenSourcePickerController() override;
  // Subscribes to the live changes and loads.
  void start();
  // Also "Refresh" and every "Retry".
  QCoro::Task<> reload();
  void close();

  bool isLoading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  // In the order listed, a newly added one at the end.
  const QList<ScreenCaptureSource>& sources() const { return m_sources; }
  QList<ScreenCaptureSource> screens() const { return ofKind(ScreenSourceKind::screen); }
  QList<ScreenCaptureSource> windows() const { return ofKind(ScreenSourceKind::window); }
  const std::optional<QString>& currentId() const { return m_current; }
  int subscriptions() const;

Q_SIGNALS:
  void changed();

private:
  QList<ScreenCaptureSource> ofKind(ScreenSourceKind kind) const;
  void put(const ScreenCaptureSource& source);
  void drop(const ScreenCaptureSource& source);

  Loader m_loader;
  QPointer<ScreenSourceEvents> m_events;
  std::optional<QString> m_current;
  bool m_loading = true;
  std::optional<QString> m_error;
  QList<ScreenCaptureSource> m_sources;
  QList<QMetaObject::Connection> m_watches;
  quint64 m_loads = 0;
};

class ScreenSourceTile;

class ScreenSourcePicker : public QWidget {
  Q_OBJECT
public:
  ScreenSourcePicker(ScreenSourcePickerController* controller, QString title, std::function<void(std::optional<QString>)> close,
                     QWidget* parent = nullptr);
  ~ScreenSourcePicker() override;
  ScreenSourcePickerController& controller() { return *m_controller; }
  QSize sizeHint() const override;

  // Opens the picker as a sheet over `context` with `loader` and the live
  // changes of `events` (none: a list that stays as loaded).
  static QCoro::Task<std::optional<QString>> show(QWidget* context, ScreenSourcePickerController::Loader loader,
                                                  ScreenSourceEvents* events, std::optional<QString> currentId,
                                                  QString title);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void render();
  QWidget* messageBox(const QString& icon, const QString& text, const QString& key);

  ScreenSourcePickerController* m_controller;
  std::function<void(std::optional<QString>)> m_close;
  QVBoxLayout* m_column;
  QWidget* m_body = nullptr;
  QScrollArea* m_scroll = nullptr;
  QHash<QString, ScreenSourceTile*> m_tiles;
};
