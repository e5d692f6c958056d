#pragma once

// The phone lines page ("/dashboard/phone-lines"): the lines of a USB
// telephony adapter, or the simulated ones when none is attached, to dial
// out, answer, decline and hang up. Part of the company workspace: without
// a company it shows only why it is empty.

#include "features/phone_lines/presentation/controller/phone_lines_controller.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class DashboardScaffold;
class PhoneLineTile;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class PhoneLinesScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/phone-lines";
  static void registerRoute();

  // Without a controller the screen makes, loads and owns its own.
  explicit PhoneLinesScreen(PhoneLinesController* controller = nullptr, QWidget* parent = nullptr);
  ~PhoneLinesScreen() override;

  PhoneLinesController* controller() const { return m_controller; }
  DashboardScaffold* scaffold() const { return m_scaffold; }
  // "company-only", "loading" or "lines".
  QString shownState() const;
  // Builds what the page shows from the controller now.
  void render();

private:
  void startLoad();
  void restyle();
  void renderList();
  PhoneLineTile* makeTile(const PhoneLine& line);

  QPointer<PhoneLinesController> m_controller;
  bool m_ownsController = false;
  DashboardScaffold* m_scaffold = nullptr;
  QStackedWidget* m_body = nullptr;
  QWidget* m_companyOnly = nullptr;
  QWidget* m_spinner = nullptr;
  QScrollArea* m_list = nullptr;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_simulatedBanner = nullptr;
  QWidget* m_errorBanner = nullptr;
  QString m_errorText;  // what the error banner shows
  QWidget* m_noLines = nullptr;
  QHash<QString, PhoneLineTile*> m_tiles;
};
