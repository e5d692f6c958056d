#include "features/ai_calls/services/call_manager_assistant_audio.h"

#include "features/calls/services/call_audio_router.h"

bool CallManagerAssistantAudio::selfMuted() const { return m_calls && m_calls->micMuted(); }

void CallManagerAssistantAudio::setSelfMuted(bool muted) {
  if (m_calls && muted != m_calls->micMuted()) m_calls->toggleMute();
}

QCoro::Task<> CallManagerAssistantAudio::setLoudspeaker(bool on) {
  if (m_calls && !on && CallAudioRouter::speakerActive()) co_await m_calls->toggleSpeaker();
}
