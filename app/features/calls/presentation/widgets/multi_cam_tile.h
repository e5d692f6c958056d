#pragma once

// The cameras of one sender as one tile: a single camera fills it, two
// become a large picture with a small inset card when the tile is big
// enough, and more make a grid shaped by their count and the tile's
// orientation. The renderer bank gives the tile (and the multi-camera
// viewer) one renderer per track, made when a track shows up and released
// when it goes or the owner does.

#include "core/runtime/clock.h"
#include "features/calls/services/call_media_state.h"
#include "features/calls/services/call_multicam_layout.h"
#include "features/calls/presentation/widgets/call_video_renderer.h"
#include "features/calls/presentation/widgets/call_video_view.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

enum class MultiCamPresentation { split, pictureInPicture };
enum class MultiCamPipCorner { bottomRight };

class MultiCamRendererBank {
public:
  using Factory = std::function<std::unique_ptr<CallVideoRenderer>()>;
  // Renderers of the app's kind unless told otherwise.
  explicit MultiCamRendererBank(Factory factory = {});
  ~MultiCamRendererBank();
  MultiCamRendererBank(const MultiCamRendererBank&) = delete;
  MultiCamRendererBank& operator=(const MultiCamRendererBank&) = delete;

  // Releases the renderers of tracks that are not listed and prepares one
  // for each listed track that has none (without waiting); `onChanged` runs
  // each time one becomes ready.
  void reconcile(const QList<CallMediaTrack>& tracks, std::function<void()> onChanged);
  CallVideoRenderer* rendererFor(const QString& trackId) const;
  // The stream a ready renderer shows ("multicam_" + the track id).
  std::optional<CallMediaStream> streamFor(const QString& trackId) const;
  bool isPending(const QString& trackId) const { return m_pending.contains(trackId); }
  int readyCount() const { return int(m_renderers.size()); }
  int pendingCount() const { return int(m_pending.size()); }
  // Releases everything; the bank makes nothing afterwards.
  void dispose();
  bool isDisposed() const { return m_state->disposed; }

private:
  struct State {
    bool disposed = false;
  };
  QCoro::Task<> build(QString trackId, CallMediaTrack track, std::function<void()> onChanged);
  void disposeOne(const QString& trackId);

  Factory m_factory;
  std::shared_ptr<State> m_state = std::make_shared<State>();
  std::map<QString, std::unique_ptr<CallVideoRenderer>> m_renderers;
  QHash<QString, CallMediaStream> m_streams;
  QSet<QString> m_pending;
};

class MultiCamSection;

class MultiCamTile : public QWidget {
  Q_OBJECT
public:
  struct Settings {
    QList<CallMediaTrack> tracks;
    QStringList labels;
    bool mirror = false;
    std::function<void(int)> onSectionTap;
    std::function<void()> onTap;
    bool showCaptions = false;
    double spacing = 2;
    CallVideoFit fit = CallVideoFit::cover;
    std::optional<MultiCamPresentation> presentation;
    MultiCamPipCorner corner = MultiCamPipCorner::bottomRight;
  };
  enum class Shape { empty, single, pictureInPicture, grid };

  explicit MultiCamTile(Settings settings, QWidget* parent = nullptr, MultiCamRendererBank::Factory factory = {});
  ~MultiCamTile() override;
  void setSettings(Settings settings);
  const Settings& settings() const { return m_settings; }
  MultiCamRendererBank& bank() { return m_bank; }

  Shape shape() const { return m_shape; }
  // Columns and rows while a grid shows.
  MultiCamLayout gridLayout() const { return m_grid; }
  // The key under which the two-camera view is remembered.
  QString pipKey() const;
  MultiCamPipViewState pipState() const;
  // Where the inset card is headed (its target while it moves).
  QRectF insetTarget() const { return m_insetTarget; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void rebuild();
  void relayout();
  void tap(int index);
  bool tappable() const;
  void updatePip(const MultiCamPipViewState& state);
  MultiCamSection* section(int index);
  void placeInset(const QRectF& rect);

  Settings m_settings;
  MultiCamRendererBank m_bank;
  Shape m_shape = Shape::empty;
  MultiCamLayout m_grid;
  QList<MultiCamSection*> m_sections;
  QWidget* m_inset = nullptr;
  QWidget* m_hide = nullptr;
  QWidget* m_restore = nullptr;
  QRectF m_insetTarget;
  QRectF m_insetFrom;
  QRectF m_insetShown;
  qint64 m_insetStartedAt = 0;
  ClockTimer m_insetTimer;
};
