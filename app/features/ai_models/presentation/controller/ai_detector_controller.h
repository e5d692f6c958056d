#pragma once

// The state and the flows of the AI detector page: its labels, their
// server pictures and offline drafts, and the training form. The page only
// draws what this holds; everything it asks of the user goes through the
// ports, which tests fill.

#include "core/services/vision/pictures_service.h"
#include "core/shared/widgets/picture_editor_screen.h"
#include "features/ai_models/presentation/controller/ai_model_option.h"
#include "features/ai_models/presentation/controller/pending_drafts.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// What the picture editor is opened with.

struct AiDetectorPorts {
  // "gallery", "camera", or empty for a cancelled choice.
  std::function<QCoro::Task<QString>()> chooseSource;
  // A camera still as PNG; none when no camera is available.
  std::function<QCoro::Task<std::optional<QByteArray>>()> takePhoto;
  // The picked file's bytes; none when nothing was picked.
  std::function<QCoro::Task<std::optional<QByteArray>>()> pickImage;
  // {"updated": true}, {"pending": {...}}, or empty when closed.
  std::function<QCoro::Task<QVariantMap>(PictureEditorRequest)> openEditor;
  std::function<QCoro::Task<bool>(QString title, QString body)> confirm;
  // The new label and type, or none when cancelled.
  std::function<QCoro::Task<std::optional<LabelType>>(LabelType current, bool typeLocked)> editLabel;
  std::function<void(QString)> showMessage;
  // A picture's address, fetched without the session's token.
  std::function<QCoro::Task<std::optional<QByteArray>>(QUrl)> fetchImage;
};

class AiDetectorController : public QObject {
  Q_OBJECT
public:
  explicit AiDetectorController(AiDetectorPorts ports, QObject* parent = nullptr);
  ~AiDetectorController() override;

  // The label and model loads, side by side.
  void start();

  // --- labels
  bool loadingLabels() const { return m_loadingLabels; }
  const QList<LabelType>& labels() const { return m_labels; }
  bool isExpanded(const LabelType& l) const;
  QCoro::Task<> loadPictureLabels();
  QCoro::Task<> toggleExpand(LabelType label);
  QString newLabelText() const { return m_newLabelText; }
  void setNewLabelText(const QString& text) { m_newLabelText = text; }
  QString newLabelType() const { return m_newLabelType; }
  void setNewLabelType(const QString& type) { m_newLabelType = type.isEmpty() ? QStringLiteral("face") : type; }
  void createEmptyLabel();
  QCoro::Task<> updateLabelAndType(LabelType label);
  QCoro::Task<> deleteLabel(LabelType label);
  // Clears the uploads screen's stored traces of the pair; each step on its own.
  static void purgeLocalCachesFor(const LabelType& label);

  // --- pictures
  QList<PictureItem> picturesFor(const LabelType& l) const;
  bool hasPicturesEntry(const LabelType& l) const;
  bool loadingPicturesFor(const LabelType& l) const;
  bool deletingPicture(const QString& id) const { return m_deletingPictureIds.contains(id); }
  QCoro::Task<> loadPicturesFor(LabelType label);
  QCoro::Task<> addPicture(LabelType label);
  QCoro::Task<> editPicture(LabelType label, PictureItem picture);
  QCoro::Task<> deletePicture(LabelType label, QString pictureId);
  // The image bytes of a picture's inline text (after the last comma).
  static QByteArray inlineImage(const PictureItem& p);
  static bool hasImage(const PictureItem& p) { return !inlineImage(p).isEmpty() || !p.imageUrl.isEmpty(); }
  // A picture's bytes through PicturesService::download (https, the peer
  // check, no token) within 12 s and `kMaxPictureBytes`; none otherwise.
  static constexpr qint64 kMaxPictureBytes = 25LL * 1024 * 1024;
  static QCoro::Task<std::optional<QByteArray>> fetchPlain(QUrl url);

  // --- drafts
  QList<PendingDraft> draftsFor(const LabelType& l) const;
  bool hasAnyDrafts() const;
  bool uploadingLabel(const LabelType& l) const;
  bool uploadingAll() const { return m_uploadingAll; }
  // Any send in progress: every send button waits for it.
  bool anySendRunning() const;
  QCoro::Task<> loadPendingDrafts();
  void persistPendingDrafts();
  bool persistingDrafts() const { return m_persisting; }
  void removeDraft(const LabelType& l, quint64 serial);
  QCoro::Task<> editDraft(LabelType label, quint64 serial);
  QCoro::Task<> uploadDraft(LabelType label, quint64 serial);
  QCoro::Task<> uploadAllPendingForLabel(LabelType label);
  QCoro::Task<> uploadAllPendingForAll();

  // --- training
  bool loadingModels() const { return m_loadingModels; }
  const QList<AiModelOption>& models() const { return m_models; }
  std::optional<QString> selectedModelId() const { return m_selectedModelId; }
  void selectModel(std::optional<QString> id);
  const AiModelOption* selectedModel() const;
  const QStringList& trainLabelSelections() const { return m_trainLabelSelections; }
  void toggleTrainLabel(const QString& key);
  QString trainLocation() const { return m_trainLocation; }
  void setTrainLocation(const QString& l) { m_trainLocation = l; }
  QString trainNotes() const { return m_trainNotes; }
  void setTrainNotes(const QString& n) { m_trainNotes = n; }
  bool submittingTraining() const { return m_submittingTraining; }
  std::optional<QString> trainingMessage() const { return m_trainingMessage; }
  bool trainingMessageIsWarning() const { return m_trainingMessageIsWarning; }
  std::optional<QString> modelsError() const { return m_modelsError; }
  QCoro::Task<> loadModels();
  QCoro::Task<> submitTraining();
  // The run request's body, members in the backend's order.
  static OrderedJson trainingBody(const AiModelOption& model, const QStringList& tickedKeys, const QString& location,
                                  const QString& notes);

Q_SIGNALS:
  void changed();
  void draftsPersisted();

private:
  struct Row {
    QString key;
    QList<PendingDraft> drafts;
  };
  void redraw() { Q_EMIT changed(); }
  void message(const QString& text);
  static QCoro::Task<QString> userId();
  void syncTrainLabelSelections();
  QList<PendingDraft>* rowDrafts(const QString& key);
  PendingDraft* findDraft(const QString& key, quint64 serial);
  void insertDraft(const QString& key, PendingDraft draft);
  bool takeDraft(const QString& key, quint64 serial);
  std::optional<PendingDraft> draftFromAnswer(const QVariantMap& pending, const LabelType& row,
                                              const PictureItem* picture) const;
  // Sends one draft; throws what the service throws.
  static QCoro::Task<> sendDraft(QString userId, PendingDraft draft);
  // Sends the drafts one by one, each removed once it went through; the first
  // failure ends the run with its message. Answers whether all went through.
  QCoro::Task<bool> sendRun(QList<std::pair<QString, quint64>> run);
  QCoro::Task<> writeDrafts();

  AiDetectorPorts m_ports;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

  bool m_loadingLabels = true;
  QList<LabelType> m_labels;
  QSet<QString> m_expandedKeys;
  QHash<QString, QList<PictureItem>> m_picturesByKey;
  QSet<QString> m_loadingPictureKeys;
  QList<Row> m_pendingDrafts;
  QSet<QString> m_uploadingKeys;
  bool m_uploadingAll = false;
  QSet<QString> m_deletingPictureIds;
  QString m_newLabelText;
  QString m_newLabelType = QStringLiteral("face");
  bool m_loadingModels = false;
  QList<AiModelOption> m_models;
  std::optional<QString> m_selectedModelId;
  QStringList m_trainLabelSelections;
  QString m_trainLocation = QStringLiteral("cloud");
  QString m_trainNotes;
  bool m_submittingTraining = false;
  std::optional<QString> m_trainingMessage;
  bool m_trainingMessageIsWarning = false;
  std::optional<QString> m_modelsError;

  // Only the latest answer of each kind is applied.
  quint64 m_labelsSeq = 0;
  quint64 m_modelsSeq = 0;
  QHash<QString, quint64> m_picturesSeq;
  quint64 m_nextSerial = 0;
  // The stored list as it was read: entries not ours, and whether it could be read at all.
  QList<OrderedJson> m_keptEntries;
  bool m_draftsReadable = true;
  bool m_persisting = false;
  bool m_persistAgain = false;
};
