#pragma once

// The device tiles of the home screen (socket, cover, voice hub and infrared
// remote) and the grid that lays them out by width. A tile shows the state of
// its device alone, so one device's change updates only its tiles, in place.

#include "features/dashboard/presentation/widgets/dashboard_layout.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

class DashboardScreenState;
class HvDeviceCard;

struct DashboardTileRef {
  enum class Family { socket, cover, voiceHub, ir };
  Family family = Family::socket;
  QString deviceId;
  QString socketId;  // sockets only
  QString key() const;  // "dashboard-tile-<device>[-<socket>]"
};

// A small rounded chip: an icon glyph and a text on the colour at 12 %.
class DashboardChip : public QWidget {
  Q_OBJECT
public:
  DashboardChip(const QString& text, const QColor& color, bool pill, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QString text() const { return m_text; }
  bool sameLook(const DashboardChip& other) const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_text;
  QColor m_color;
  bool m_pill;
};

namespace DashboardTiles {

// The tiles in screen order: sockets, covers, voice hubs, infrared remotes.
QList<DashboardTileRef> order(const DashboardScreenState& state);
HvDeviceCard* build(DashboardScreenState& state, const DashboardTileRef& ref, const DashboardGridMetrics& metrics,
                    QWidget* parent);
// Brings a tile made by build() up to its device's state; false when the
// device or socket is gone.
bool update(DashboardScreenState& state, const DashboardTileRef& ref, HvDeviceCard& card);
// The names a tile is found by: its title, and its device's name under it
// (a socket's strip); empty when the device is gone.
QStringList names(const DashboardScreenState& state, const DashboardTileRef& ref);

}  // namespace DashboardTiles

// Only the tiles in view, and half a view above and below it, exist as
// widgets: a frame, a scroll step and a new device list cost what the screen
// shows, not what the account holds. The rest are made as they scroll in.
class DashboardTileGrid : public QWidget {
  Q_OBJECT
public:
  DashboardTileGrid(DashboardScreenState& state, QWidget* parent = nullptr);

  // Takes the families' new tiles: the ones in view that stay are brought up
  // to date in place, the others are made.
  void rebuildAll();
  // Brings the tiles of one device up to its state, and nothing else.
  void updateDevice(const QString& deviceId);
  DashboardGridMetrics metrics() const { return m_metrics; }
  int tileCount() const { return static_cast<int>(m_order.size()); }
  // The tile under `key` while it is in or near view, else null.
  HvDeviceCard* tile(const QString& key) const { return m_tiles.value(key).card; }
  int liveTileCount() const { return static_cast<int>(m_tiles.size()); }
  // Finds a device by name from the keyboard: while the keys are on a tile,
  // what is typed goes to the next tile whose name begins with it, made and
  // scrolled into view if it was not (a pause starts the word over). True
  // when a tile took the keyboard.
  bool findTyped(const QString& text);
  // Gives the keyboard to the `index`th tile, brought into view.
  bool focusTile(int index);
  // The page's search key brings the keyboard here: to the first tile in
  // view, or the first of all when none shows.
  Q_INVOKABLE bool takeKeys();
  // How often a tile was made, and how often one was brought up to date, for
  // tests of what a change touches.
  int builds() const { return m_builds; }
  int updates() const { return m_updates; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Live {
    HvDeviceCard* card = nullptr;
    int index = 0;
    DashboardTileRef ref;
  };
  DashboardGridMetrics metricsFor(int width) const;
  // The tiles [first, last) that lie in or near the part of the grid its
  // ancestors let show.
  std::pair<int, int> liveRange() const;
  // Makes the tiles that came into range and lets go of those that left it.
  void followView();
  void watchAncestors();
  void release(Live live);
  void placeTile(const Live& live) const;
  void chainFocus();
  void scrollToFocus(QWidget* focused);
  HvDeviceCard* make(const DashboardTileRef& ref);

  DashboardScreenState& m_state;
  QList<DashboardTileRef> m_order;
  QHash<QString, int> m_indexOf;
  QHash<QString, QList<int>> m_byDevice;
  QHash<QString, Live> m_tiles;
  QList<QPointer<QWidget>> m_watched;
  DashboardGridMetrics m_metrics;
  bool m_followQueued = false;
  QString m_typed;
  QElapsedTimer m_sinceTyped;
  int m_builds = 0;
  int m_updates = 0;
};
