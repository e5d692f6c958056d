/*
 * Each maker creates its page on the heap without passing a parent, so the page is the caller's to
 * place and own; including the page headers here spares code that needs just a maker.
 */
#include "features/local_ai/use_cases/use_case_targets.h"

#include "features/local_ai/presentation/use_cases/ask_image/ask_image_page.h"
#include "features/local_ai/presentation/use_cases/audio_scribe/audio_scribe_page.h"
#include "features/local_ai/presentation/use_cases/chat/chat_page.h"
#include "features/local_ai/presentation/use_cases/prompt_lab/prompt_lab_page.h"
#include "features/local_ai/presentation/use_cases/stt/stt_page.h"
#include "features/local_ai/presentation/use_cases/tts/tts_page.h"

namespace localai {

QWidget* makeChatPage() { return new ChatPage; }
QWidget* makeAskImagePage() { return new AskImagePage; }
QWidget* makeAudioScribePage() { return new AudioScribePage; }
QWidget* makePromptLabPage() { return new PromptLabPage; }
QWidget* makeSttPage() { return new SttPage; }
QWidget* makeTtsPage() { return new TtsPage; }

}  // namespace localai
