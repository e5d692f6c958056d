#pragma once

// The language-model and speech pages the router opens, one maker each, so
// the router's table does not include every page.

#include <QWidget>

namespace localai {

QWidget* makeChatPage();
QWidget* makeAskImagePage();
QWidget* makeAudioScribePage();
QWidget* makePromptLabPage();
QWidget* makeSttPage();
QWidget* makeTtsPage();

}  // namespace localai
