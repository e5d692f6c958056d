#pragma once

// The page every range log screen stands on: the dashboard frame with its
// title, a spinner while starting, then a wrapping row of controls (device,
// preset, From, To, Apply and the screen's own), an optional Charts/Logs
// toggle, a thin bar while a request runs and the screen's content.

#include "features/devices/presentation/controller/device_log_frame.h"

#include <QList>
#include <QWidget>

#include <functional>

class AppLocalizations;
class DashboardScaffold;
class DeviceLogBusyBar;
class DeviceLogList;
struct DeviceLogRow;
class HalvixFlowLayout;
class HalvixSegmented;
class QStackedLayout;
class QVBoxLayout;

class DeviceLogPage : public QWidget {
  Q_OBJECT
public:
  // The day picker the page asks; tests answer it without a dialog.
  static void setDayPrompt(DeviceLogDayPrompt prompt);
  static DeviceLogDayPrompt dayPrompt();

  DashboardScaffold* scaffold() const { return m_scaffold; }
  DeviceLogFrame* frame() const { return m_frame; }

protected:
  explicit DeviceLogPage(QString route, QWidget* parent = nullptr);

  virtual QString title(const AppLocalizations& t) const = 0;
  // Controls before the device chooser (a type chooser) and after Apply.
  virtual void leadingControls(const AppLocalizations&, QList<QWidget*>&) {}
  virtual void trailingControls(const AppLocalizations&, QList<QWidget*>&) {}
  // A state string of everything the controls show besides the frame's.
  virtual QString controlsState() const { return {}; }
  virtual bool hasTabs() const { return false; }
  virtual int tab() const { return 0; }
  virtual void setTab(int) {}
  virtual bool showsBusyBar() const { return true; }
  // The To picker sets the day's last second instead of keeping the time.
  virtual bool pickToEndsDay() const { return false; }
  // The content below the controls; called on every change.
  virtual void renderContent(const AppLocalizations& t) = 0;
  // The snack bar of a failed log request.
  virtual QString loadFailureText(const AppLocalizations& t) const;
  // Instead of the controls and content (the temperature page's error).
  virtual QWidget* replacement(const AppLocalizations&) { return nullptr; }

  // Call once the subclass is built; the first render and the start-up follow.
  void begin(DeviceLogFrame* frame, std::function<QCoro::Task<>()> start);
  void render();
  QVBoxLayout* contentColumn() const { return m_content; }
  // What pulling the page down (or F5) does; nothing by default.
  void setOnRefresh(std::function<void()> refresh) { m_onRefresh = std::move(refresh); }
  // Bumped at every language change, for content that caches its texts.
  int textsRevision() const { return m_textsRevision; }
  // A centred muted text for empty states.
  static QWidget* emptyText(const QString& text, bool muted = true);
  // Shows `list` with the rows of `make`, made again when `key` or the texts
  // changed, or `emptyMessage` in its place while it has none.
  void showRows(DeviceLogList* list, const QString& key, const std::function<QList<DeviceLogRow>()>& make,
                const QString& emptyMessage);
  // Colour swatches with their labels, centred.
  static QWidget* legend(const QList<std::pair<QColor, QString>>& entries);
  // "from  →  to" as one run, its arrow pointing the way the page reads.
  QString spanText(const QString& from, const QString& to) const;

private:
  void buildControls(const AppLocalizations& t);

  DeviceLogFrame* m_frame = nullptr;
  QString m_route;
  DashboardScaffold* m_scaffold = nullptr;
  QStackedLayout* m_stack = nullptr;
  QWidget* m_spinner = nullptr;
  QWidget* m_main = nullptr;
  QWidget* m_replacement = nullptr;
  QWidget* m_controls = nullptr;
  HalvixSegmented* m_tabs = nullptr;
  DeviceLogBusyBar* m_busy = nullptr;
  QVBoxLayout* m_content = nullptr;
  QString m_controlsShown;
  int m_textsRevision = 0;
  QWidget* m_rowsEmpty = nullptr;
  QString m_shownRowsKey;
  std::function<void()> m_onRefresh;
};
