#pragma once

// The settings page: the chat box that changes settings on request, then
// the sections of rows that open every settings page, the appearance and
// language, the server-side switches and the saved sign-in. Opened with a
// focus target, it brings that row into view and lights it briefly.

#include "features/settings/presentation/screens/settings_screen_state.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class DashboardScaffold;
class HalvixSettingsRow;
class HalvixSwitch;
class QScrollArea;
class QVBoxLayout;
class QueuedRebuild;
class SettingsAiChatBox;

class SettingsScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr Millis fadeLength{200};
  static constexpr Millis focusScroll{350};
  static constexpr qreal focusAt = 0.3;

  explicit SettingsScreen(std::optional<SettingsFocus> focus = std::nullopt, QWidget* parent = nullptr);
  ~SettingsScreen() override;

  static void registerRoute();
  // What a row opens, pushed as a page by its screen's name.
  static QCoro::Task<> openScreen(QWidget* from, QString screen, QVariant input);

  SettingsScreenState* state() const { return m_state; }
  DashboardScaffold* scaffold() const { return m_scaffold; }
  QScrollArea* list() const { return m_list; }
  SettingsAiChatBox* chatBox() const;
  QWidget* focusRow(SettingsFocus target) const;

  // The list made again from the loaded settings, as a language or theme change does.
  void rebuildList() { buildList(); }

  // The language sheet; completes when it closes.
  QCoro::Task<> showLanguagePicker();

private:
  void render();
  void buildList();
  void syncSwitches();
  QString companyLine() const;
  void showView(QWidget* view);
  QCoro::Task<bool> scrollTo(SettingsFocus target);

  SettingsScreenState* m_state = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QPointer<QWidget> m_view;
  enum class View { none, loading, error, list } m_shown = View::none;
  QScrollArea* m_list = nullptr;
  // The list's sections under the chat box, made again by a rebuild.
  QPointer<QWidget> m_sections;
  QPointer<SettingsAiChatBox> m_chatBox;
  QHash<QString, QPointer<HalvixSwitch>> m_switches;
  QHash<int, QPointer<QWidget>> m_focusRows;
  QueuedRebuild* m_rebuild = nullptr;
  QPointer<HalvixSettingsRow> m_companyRow;
};
