/*
 * Registers a factory for the settings' presence slot, which builds a new
 * `BackgroundPresenceSection` under the parent it receives.
 */
#include "features/presence/presence_module.h"

#include "core/di/page_sections.h"
#include "features/presence/presentation/widgets/background_presence_section.h"

void PresenceModule::install(AppModules::Module&) {
  PageSections::provide(PageSections::settingsPresence,
                        [](QWidget* parent) -> QWidget* { return new BackgroundPresenceSection(parent); });
}
