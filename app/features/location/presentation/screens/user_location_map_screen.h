#pragma once

// The location page: the header with the user menu, the privacy note, the
// tracking banner, the range fields, the error card, the layer chips, the
// framed map with its two round buttons, the full-screen map over the whole
// page, and the latest position's summary.

#include "core/runtime/clock.h"
#include "features/location/presentation/controller/user_location_map_controller.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class DashboardScaffold;
class MapView;
class QLabel;
class QScrollArea;
class WhileShown;
class QVBoxLayout;

class UserLocationMapScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr int maxPageWidth = 1200;
  static constexpr int headerBreak = 600;
  static constexpr int filterBreak = 720;
  static constexpr int pulseMs = 1800;
  // One step of the dot's pulse.
  static constexpr int pulseStepMs = 120;
  static constexpr int pickerDaysBack = 365;

  using DayPrompt = std::function<QCoro::Task<std::optional<QDate>>(QDate initial, QDate first, QDate last)>;
  using TimePrompt = std::function<QCoro::Task<std::optional<QTime>>(QTime initial)>;

  static void registerRoute();
  // The pickers the range fields open; empty prompts restore the dialogs.
  static void setPrompts(DayPrompt day, TimePrompt time);

  explicit UserLocationMapScreen(QWidget* parent = nullptr);
  ~UserLocationMapScreen() override;

  UserLocationMapController* controller() const { return m_controller; }
  // Whether the position dot pulses now.
  bool pulsing() const;
  DashboardScaffold* scaffold() const { return m_scaffold; }
  // The map instance that exists now: the overlay's in full screen, else the inline one.
  MapView* mapView() const;
  // Full screen on or off; nothing when it already is.
  void toggleFullscreen(bool on);
  // What back navigation does: leaves full screen (false) or lets the page go (true).
  bool handleBack();
  // Picks a new start (true) or end (false) through the prompts.
  QCoro::Task<> pickDateTime(bool start);
  void focusOnLiveLocation();
  void handleCenterOnLatest(bool fromFullscreen);

  // The (title, value) pairs of the latest location's details.
  QList<std::pair<QString, QString>> latestDetailEntries() const;
  // The summary's time stamp: the locale's date and time of day, in local time.
  static QString stamp(const QDateTime& at, const QString& localeName);
  // A range field's text: the stamp's form, empty while no time is chosen.
  static QString fieldText(const QDateTime& at, const QString& localeName);

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void build();
  void rebuild();
  void refresh();
  void relayout();
  void refreshLayers();
  void refreshSummary();
  void showFullscreen(bool on);
  void followPulse();
  MapView* makeMap(QWidget* parent);

  UserLocationMapController* m_controller;
  DashboardScaffold* m_scaffold = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_page = nullptr;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_header = nullptr;
  QWidget* m_banner = nullptr;
  QWidget* m_filters = nullptr;
  QWidget* m_errorCard = nullptr;
  QLabel* m_errorText = nullptr;
  QWidget* m_chips = nullptr;
  QWidget* m_frame = nullptr;
  QWidget* m_inlineStack = nullptr;
  QLabel* m_fullscreenOpen = nullptr;
  QWidget* m_summary = nullptr;
  // The parts the summary shows and, in its order, the labels of their values.
  QStringList m_summaryShape;
  QList<QPointer<QLabel>> m_summaryValues;
  QWidget* m_overlay = nullptr;
  QWidget* m_overlayStack = nullptr;
  WhileShown* m_onScreen = nullptr;
  ClockTimer m_pulseTimer;
  qint64 m_pulseStart = 0;
  QPointer<MapView> m_inlineMap;
  QPointer<MapView> m_overlayMap;
  // What the map was last given its path and heat cells from: a live point
  // outside the range changes neither, and the map is not made to draw
  // them again.
  struct LayerSource {
    MapView* map = nullptr;
    quint64 revision = 0;
    bool on = false;
    QRgb color = 0;
    QString latest;
    friend bool operator==(const LayerSource&, const LayerSource&) = default;
  };
  std::optional<LayerSource> m_linesFrom;
  std::optional<LayerSource> m_heatFrom;
};
