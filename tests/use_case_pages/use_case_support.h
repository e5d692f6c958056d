/*
 * Makes model entries, stores them as JSON in the preferences, and finds and taps a page's widgets
 * by object name. The fixture puts its own presenter in place for the length of each test.
 * Anything that has to wait goes through driveUntil on the test world's clock, either until a
 * widget is ready or until a set number of rounds has run out.
 */
#pragma once

// What the use-case page tests share: a world with recorded snack bars,
// catalogue entries of the user's own, controllers that load or fail on
// cue, and finding widgets by name.

#include "support/recording_presenter.h"
#include "support/run_task.h"
#include "support/test_world.h"

#include "core/design_system/widgets/halvix_button.h"
#include "core/runtime/async.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/ordered_json.h"
#include "features/local_ai/data/local_ai_prefs.h"
#include "features/local_ai/domain/model_entry.h"
#include "features/local_ai/use_cases/local_chat_controller.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QWidget>

#include <memory>

namespace localai {

// The name and address are built from e.id because the parameter has been moved from by then. An
// id of "a" gives the name "Model a" and an address ending in "halvix/a/resolve/main/model.task".
inline ModelEntry pageModel(QString id, QList<ModelTask> tasks, QList<ModelModality> modalities = {ModelModality::text}) {
  ModelEntry e;
  e.id = std::move(id);
  e.name = QStringLiteral("Model ") + e.id;
  e.publisher = QStringLiteral("halvix");
  e.sizeMb = 420;
  e.tasks = std::move(tasks);
  e.modalities = std::move(modalities);
  e.modelType = CatalogModelType::general;
  e.url = QStringLiteral("https://huggingface.co/halvix/") + e.id + QStringLiteral("/resolve/main/model.task");
  e.platforms = {QStringLiteral("linux")};
  return e;
}

class UseCasePageTest : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    HalvixOverlayPresenter::setInstance(&presenter);
  }
  // The presenter is a member and dies with the fixture, so a pointer left behind would dangle.
  void TearDown() override { HalvixOverlayPresenter::setInstance(nullptr); }

  // Stores entries as the user's own models, so the catalogue offers them.
  static void addUserModels(const QList<ModelEntry>& entries) {
    // Each call writes the whole list under one key, so a second call replaces the entries of the
    // first. Description, memory, format and platform are fixed here, whatever the entry holds.
    QJsonArray list;
    for (const ModelEntry& e : entries) {
      QJsonObject map;
      map.insert("id", e.id);
      map.insert("name", e.name);
      map.insert("publisher", e.publisher);
      map.insert("description", "test model");
      QJsonArray tasks;
      for (ModelTask t : e.tasks) tasks.append(nameOf(t));
      map.insert("tasks", tasks);
      QJsonArray modalities;
      for (ModelModality m : e.modalities) modalities.append(nameOf(m));
      map.insert("modalities", modalities);
      map.insert("url", e.url);
      map.insert("sizeMb", double(e.sizeMb));
      map.insert("minRamMb", 0);
      map.insert("format", "task");
      map.insert("modelType", nameOf(e.modelType));
      map.insert("platforms", QJsonArray{"linux"});
      list.append(map);
    }
    Preferences::instance().setString(QStringLiteral("local_ai_user_models_v1"),
                                      QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
  }

  // An opener that finishes at once without an error, so a load given it succeeds.
  static LocalChatController::Opener loads() {
    return [](ModelEntry) -> QCoro::Task<> { co_return; };
  }
  // Taps Use on the model row of `id` once its install state shows it.
  bool useRow(const QWidget& root, const QString& id) {
    HalvixButton* use = nullptr;
    (void)driveUntil(clock, [&] {
      // Looked up again in every round, so a row rebuilt while waiting is not reached through an
      // old pointer.
      auto* row = root.findChild<QWidget*>(QStringLiteral("model-row-") + id);
      use = row ? row->findChild<HalvixButton*>(QStringLiteral("model-row-use")) : nullptr;
      return use && !use->isDisabled();
    });
    if (!use) return false;
    use->activate();
    return true;
  }
  // The condition is never true, so driveUntil uses up all its rounds.
  void settle(int rounds = 40) { (void)driveUntil(clock, [] { return false; }, rounds); }

  template <typename T = QWidget>
  static T* named(const QWidget& root, const char* name) {
    return root.findChild<T*>(QString::fromLatin1(name));
  }
  static bool shows(const QWidget& root, const char* name) {
    // Asks about visibility relative to the window, so it also works when the window itself is
    // never shown.
    const QWidget* w = named(root, name);
    return w && w->isVisibleTo(root.window());
  }

  RecordingPresenter presenter;
};

}  // namespace localai
