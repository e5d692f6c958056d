/*
 * Turns the assistant's "set" requests into the toggles the call offers, comparing states first:
 * muting a muted microphone does nothing, where a blind toggle would unmute it.
 */
#include "features/ai_calls/services/call_manager_assistant_audio.h"

#include "features/calls/services/call_audio_router.h"

bool CallManagerAssistantAudio::selfMuted() const { return m_calls && CurrentCall::micMuted(m_calls); }

void CallManagerAssistantAudio::setSelfMuted(bool muted) {
  if (m_calls && muted != CurrentCall::micMuted(m_calls)) CurrentCall::toggleMute(m_calls);
}

QCoro::Task<> CallManagerAssistantAudio::setLoudspeaker(bool on) {
  if (m_calls && !on && CallAudioRouter::speakerActive()) co_await m_calls->devices().toggleSpeaker();
}
