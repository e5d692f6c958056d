#pragma once

// The company page's calls tab: a note that calls ring the Halvix app; for
// members who may manage calls, the editor of a call request (title,
// intent, message, mode, the line it is made from and the people to call)
// with "Save draft" and "Launch", and the live dialler under it; then the
// recent requests, each with its status and, once launched, one result per
// number.

#include "features/company/domain/company_models.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class CompanyController;
class CompanyDialNowSection;
class HalvixButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class VoipTargetEditor;

class CompanyVoipTab : public QWidget {
  Q_OBJECT
public:
  explicit CompanyVoipTab(CompanyController* controller, QWidget* parent = nullptr);
  ~CompanyVoipTab() override;

  // Makes the company page show this tab as its calls tab.
  static void install();

  // One person to call as typed: the number in E.164 form (or empty), a
  // name and a context. Only the number decides whether it is called.
  struct RowTexts {
    QString number;
    QString name;
    QString context;
  };
  static std::optional<CompanyCallTarget> targetOf(const RowTexts& row);

  // Owner, admin or operator by the member's top role; never without one.
  bool canManage() const;
  // The editor's people to call, in the order of the rows.
  QList<CompanyCallTarget> targets() const;
  int rowCount() const { return int(m_rows.size()); }
  CallMode mode() const { return m_mode; }
  const std::optional<QString>& selectedLine() const { return m_selectedLine; }
  bool isBusy() const { return m_busy; }

  void addRow();
  // Only while there is more than one row.
  void removeRow(int index);
  void setMode(CallMode mode);
  void selectLine(const std::optional<QString>& lineId);
  // Saves the editor's request; `launch` asks first and launches it.
  QCoro::Task<> save(bool launch);

private:
  void rebuild();
  void refreshFromController();
  // Once, when the lines are known: the first line offered, or none.
  void chooseFirstLine();
  QWidget* buildEditor();
  void rebuildLinePicker();
  void refreshRows();
  void refreshValidCount();
  void refreshBusy();
  void refreshCards();
  void resetEditor();
  // The lines the editor offers: none of the sample's on a live page.
  QList<Landline> offeredLines() const;
  QCoro::Task<bool> confirmLaunch(QList<CompanyCallTarget> targets);
  QCoro::Task<> launchCard(QString requestId);

  QPointer<CompanyController> m_controller;
  QScrollArea* m_scroll;
  std::optional<bool> m_builtForManager;
  CallMode m_mode = CallMode::announcement;
  std::optional<QString> m_selectedLine;
  bool m_lineChosen = false;
  bool m_busy = false;

  // The editor's parts, while it is shown.
  QWidget* m_titleField = nullptr;
  QWidget* m_intentField = nullptr;
  QWidget* m_messageField = nullptr;
  QList<QWidget*> m_modeOptions;
  QVBoxLayout* m_lineHolder = nullptr;
  QLabel* m_validCount = nullptr;
  QVBoxLayout* m_rowColumn = nullptr;
  std::vector<VoipTargetEditor*> m_rows;
  HalvixButton* m_saveDraft = nullptr;
  HalvixButton* m_launch = nullptr;
  QLabel* m_recentLabel = nullptr;
  QVBoxLayout* m_cardColumn = nullptr;
};
