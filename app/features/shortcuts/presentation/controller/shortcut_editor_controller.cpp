/*
 * Holds the draft of a shortcut while it is edited and hands it to the store on save. The draft
 * starts from the given shortcut, or from the members' own defaults for a new one, and the setters
 * change only the draft and signal it. The location status loads separately and is not part of
 * what is saved.
 */
#include "features/shortcuts/presentation/controller/shortcut_editor_controller.h"

#include "core/services/location/location_consent_gate.h"
#include "core/services/location/location_share_api.h"
#include "features/shortcuts/services/shortcut_store.h"

#include <QPointer>

ShortcutEditorController::ShortcutEditorController(std::optional<UserShortcut> shortcut, QObject* parent)
    : QObject(parent), m_original(std::move(shortcut)) {
  if (!m_original) return;
  m_name = m_original->name;
  m_iconKey = m_original->iconKey;
  m_colorKey = m_original->colorKey;
  m_accessible = m_original->accessible;
  m_actions = m_original->actions;
}

// A name of spaces alone does not count. save does not repeat this check, so callers ask first.
bool ShortcutEditorController::canSave() const { return !m_name.trimmed().isEmpty() && !m_actions.isEmpty(); }

void ShortcutEditorController::setName(const QString& name) {
  // An unchanged name sends no signal, so a text field bound to it does not set off a loop.
  if (name == m_name) return;
  m_name = name;
  Q_EMIT nameChanged();
}

void ShortcutEditorController::setIconKey(const QString& key) {
  m_iconKey = key;
  Q_EMIT changed();
}

void ShortcutEditorController::setColorKey(const QString& key) {
  m_colorKey = key;
  Q_EMIT changed();
}

void ShortcutEditorController::setAccessible(bool on) {
  m_accessible = on;
  Q_EMIT changed();
}

void ShortcutEditorController::addAction(const ShortcutAction& action) {
  m_actions.append(action);
  Q_EMIT changed();
}

void ShortcutEditorController::replaceAction(int index, const ShortcutAction& action) {
  // An index outside the list is ignored without a signal.
  if (index < 0 || index >= m_actions.size()) return;
  m_actions[index] = action;
  Q_EMIT changed();
}

void ShortcutEditorController::removeAction(int index) {
  if (index < 0 || index >= m_actions.size()) return;
  m_actions.removeAt(index);
  Q_EMIT changed();
}

QCoro::Task<> ShortcutEditorController::loadLocationStatus() {
  QPointer<ShortcutEditorController> self(this);
  const bool consented = co_await LocationConsentGate::ensureLoaded();
  // The controller may be destroyed during either wait, so self is checked after each one before a
  // member is touched.
  if (!self) co_return;
  m_trackingOn = consented;
  // Signals the consent at once, without waiting for the sharing state.
  Q_EMIT changed();
  int count = 0;
  try {
    const LocationSharingState state = co_await LocationShareApi::getState();
    count = static_cast<int>(state.activeConsumers().size());
  } catch (...) {
    // Unknown grants read as none: automations then only run here.
    count = 0;
  }
  if (!self) co_return;
  m_sharingCount = count;
  Q_EMIT changed();
}

QCoro::Task<UserShortcut> ShortcutEditorController::save() {
  UserShortcut shortcut;
  // An edited shortcut keeps its id, so the store can match it to the one it has; only a new one
  // asks for a fresh id.
  shortcut.id = m_original ? m_original->id : ShortcutStore::instance().newId();
  shortcut.name = m_name.trimmed();
  shortcut.iconKey = m_iconKey;
  shortcut.colorKey = m_colorKey;
  shortcut.accessible = m_accessible;
  shortcut.actions = m_actions;
  // The draft is already copied into a local value, so edits made during the wait do not change
  // what is returned.
  co_await ShortcutStore::instance().upsert(shortcut);
  co_return shortcut;
}
