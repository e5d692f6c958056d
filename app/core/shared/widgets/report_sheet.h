#pragma once

// The sheet that reports a user or a piece of content: a reason (the first
// preselected), optional details, and a send button that stays busy until
// the backend answered. The controller holds the sheet's state and is
// tested without widgets.

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;
class HalvixButton;
class HalvixRadio;
class HalvixTextField;
class QLabel;

// The reasons in the order the sheet lists them.
const QStringList& reportReasons();
// The label of a reason; anything not among the first four reads as "other".
QString reportReasonLabel(const AppLocalizations& texts, const QString& reason);

struct ReportTarget {
  QString reportedText;
  QString targetType;
  std::optional<QString> targetId;
};

class ReportSheetController : public QObject {
  Q_OBJECT
public:
  // `close` ends the sheet with the outcome.
  ReportSheetController(ReportTarget target, std::function<void(bool)> close, QObject* parent = nullptr);

  QString reason() const { return m_reason; }
  void setReason(const QString& reason);
  QString details() const { return m_details; }
  void setDetails(const QString& text) { m_details = text; }
  bool isSubmitting() const { return m_submitting; }

  void cancel();
  // Sends once; the sheet closes with whether the backend accepted it.
  QCoro::Task<> submit();

Q_SIGNALS:
  void changed();

private:
  ReportTarget m_target;
  std::function<void(bool)> m_close;
  QString m_reason;
  QString m_details;
  bool m_submitting = false;
};

class ReportSheet : public QWidget {
  Q_OBJECT
public:
  ReportSheet(ReportTarget target, std::function<void(bool)> close, QWidget* parent = nullptr);
  ReportSheetController* controller() const { return m_controller; }

private:
  void render();

  ReportSheetController* m_controller;
  QList<HalvixRadio*> m_radios;
  HalvixTextField* m_details = nullptr;
  HalvixButton* m_cancel = nullptr;
  HalvixButton* m_submit = nullptr;
};
