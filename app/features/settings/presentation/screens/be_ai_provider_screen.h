#pragma once

// "Be an AI provider": what the user runs on this computer and offers to
// their own devices and the people they share with, in four sections
// (language models, voice, vision, audio detection). Every row opens a page
// or the on-device model picker of a slot.

#include "core/local_ai/model_catalog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QVBoxLayout;

// One on-device model slot offered here.
struct OnDeviceCategory {
  QString label;
  ModelTask task = ModelTask::chat;
  QString slot;  // the key the chosen model is stored under

  // The further tasks whose models the picker lists with this slot's.
  QList<ModelTask> extraTasks() const;
  // What the picker is opened with: task, slot and extra tasks by their keys.
  QVariantMap pickerInput() const;
};

class BeAiProviderScreen final : public QWidget {
  Q_OBJECT
public:
  explicit BeAiProviderScreen(QWidget* parent = nullptr);

  // The rows' keys, top to bottom.
  static QStringList rowKeys();
  static OnDeviceCategory categoryFor(const QString& rowKey);

private:
  void rebuild();
  void openRow(const QString& key);

  QVBoxLayout* m_column = nullptr;
};
