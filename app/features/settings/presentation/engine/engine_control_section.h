#pragma once

// One engine of this computer on a collapsible card: install, sign in,
// start, the engine's local API addresses, its installed models with load,
// test and remove, a download picker, and the engine's current job. Reads
// the local host's status and jobs; Ollama's loaded models are read again
// every 4 s.

#include "core/runtime/clock.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class RoundedBoxPainter;
class QLineEdit;
class QVBoxLayout;
class QWidget;

struct EngineControlOptions {
  QString backend;  // "ollama", "lmstudio", "vllm", "claude-cli", "codex-cli"
  QString title;
  QString subtitle;
  std::optional<QString> downloadUrl;
  QStringList suggestedModels;  // Ollama's picker
  bool isCli = false;
  std::function<void()> onChanged;
  bool initiallyExpanded = false;
};

// The three name rules the section matches models with.
namespace engine_names {
// A suggestion counts as installed under any tag of its name.
bool suggestionInstalled(const QString& suggestion, const QStringList& installed);
// The installed model is the one the host keeps active.
bool isActive(const QString& model, const std::optional<QString>& active);
// Either name may carry the tag the other lacks.
bool isLoaded(const QString& model, const QStringList& loaded);
}  // namespace engine_names

class EngineControlSection : public QFrame {
  Q_OBJECT
public:
  static constexpr Millis loadedRefresh{4000};

  explicit EngineControlSection(EngineControlOptions options, QWidget* parent = nullptr);
  ~EngineControlSection() override;

  bool isBusy() const { return m_busy; }
  bool isExpanded() const { return m_expanded; }
  void setExpanded(bool expanded);
  // The loopback addresses of the API card: "http://127.0.0.1:11434" and
  // the same with "/v1"; none for an engine without one.
  static std::optional<std::pair<QString, QString>> apiAddresses(const QString& backend);
  // The 17 models the AI provider page offers for Ollama, in their order.
  static QStringList ollamaSuggestions();
  // The models offered for download, when what this computer can hold
  // changes.
  void setSuggestedModels(QStringList models);

protected:
  void paintEvent(QPaintEvent*) override;

private:
  // What the card is drawn from; the same shape is not drawn again.
  QString shape() const;
  void rebuild();
  void onJobs();
  // The language and theme every piece of the card is drawn in.
  QString styleKey() const;
  // The piece drawn for `key` in this language and theme: the one already
  // on the card, or a new one from `build` (which may give none).
  QWidget* piece(const QString& key, const std::function<QWidget*()>& build);
  QList<QWidget*> engineBody();
  QWidget* cliBody();
  QWidget* apiCard();
  QWidget* modelRow(const QString& model, bool isActive, bool isLoaded);
  QWidget* downloadPicker(const QStringList& notInstalled);
  QWidget* jobCard();
  QWidget* setupHelp(bool detected);

  void installAndRun();
  void installEngine();
  void connectCli();
  void pull(const QString& name);
  void activate(const QString& model);
  void setLoaded(const QString& model, bool on);
  void remove(const QString& model);
  void snack(const QString& text);
  void refreshLoaded();

  EngineControlOptions m_o;
  bool m_busy = false;
  bool m_expanded = false;
  std::optional<QString> m_selected;
  QString m_typed;
  QStringList m_loaded;
  QString m_shape;
  bool m_built = false;
  QString m_style;
  QString m_headerKey;
  QHash<QString, QPointer<QWidget>> m_pieces;
  QHash<QString, QPointer<QWidget>> m_keptPieces;
  ClockTimer m_timer;
  bool m_everShown = false;
  QWidget* m_header = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  std::unique_ptr<RoundedBoxPainter> m_card;
};
