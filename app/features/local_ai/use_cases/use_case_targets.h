#pragma once

// The pages the router opens that are built elsewhere, one maker each. Until
// a page of its own lands, each opens the use case's plain page (its title
// and active model bar).

#include <QWidget>

namespace localai {

QWidget* makeChatPage();
QWidget* makeAskImagePage();
QWidget* makeAudioScribePage();
QWidget* makePromptLabPage();
QWidget* makeSttPage();
QWidget* makeTtsPage();

}  // namespace localai
