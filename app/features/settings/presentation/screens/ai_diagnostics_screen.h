#pragma once

// "AI Diagnostics": why the user's AI works or does not, from one report of
// the backend (GET "/diagnostics/all"): health summary, the routing chosen
// right now, providers, the compute mesh, capabilities and device health.
// Reads only; every text of the report is shown as plain text.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLocalizations;
class HalvixIconButton;
class HalvixPageState;
class QVBoxLayout;

namespace AiDiagnosticsRead {
bool asBool(const QJsonValue& v);
double asNum(const QJsonValue& v);
QStringList asStrList(const QJsonValue& v);
QJsonObject asMap(const QJsonValue& v);
QList<QJsonObject> asMapList(const QJsonValue& v);
QString asText(const QJsonValue& v);
// The routing line of the report; empty when there is none.
QString routingText(const AppLocalizations& t, const QJsonObject& report);
// No providers, nodes, capability names, summary or device groups.
bool nothingToReport(const QJsonObject& report);
}  // namespace AiDiagnosticsRead

class AiDiagnosticsScreen final : public QWidget {
  Q_OBJECT
public:
  explicit AiDiagnosticsScreen(QWidget* parent = nullptr);
  bool loading() const { return m_loading; }
  std::optional<QString> errorText() const { return m_error; }
  const std::optional<QJsonObject>& report() const { return m_report; }
  QCoro::Task<> load();
  static void registerRoutes();

private:
  void render();
  void buildReport(const QJsonObject& report);
  QWidget* summaryCard(const QJsonObject& summary, const QString& tier);
  QWidget* providerCard(const QJsonObject& provider);
  QWidget* nodeCard(const QJsonObject& node);
  QWidget* rowCard(const QString& title, const QString& detail, const QList<QWidget*>& right, const QString& name);
  QWidget* deviceGroupCard(const QJsonObject& group);
  QWidget* deviceLine(const QJsonObject& device);
  QWidget* capabilitiesCard(const QStringList& voice, const QStringList& vision, const QStringList& tools);
  QWidget* plainCard(const QString& text, const QString& name);
  QWidget* pill(const QString& text, bool good);
  QWidget* sectionLabel(const QString& text);

  bool m_loading = true;
  std::optional<QString> m_error;
  std::optional<QJsonObject> m_report;
  HalvixPageState* m_state = nullptr;
  QVBoxLayout* m_column = nullptr;
  HalvixIconButton* m_refresh = nullptr;
};
