#pragma once

// AI Studio's demo: older rooms beside "demo-room" (a week, three weeks and
// two months old) for the chat histories, spoken turns answered with a short
// spoken reply over REST ("/VoiceChat/processJson") and over the hub
// ("SendVoice"), and the page AI's answers about the page asked from
// ("/AiPlatform/chat").

class FakeBackend;
class QObject;

// `aiRoomDemo` is the owner addAiRoomDemo returned: its rooms and hub are extended.
void addAiStudioDemo(FakeBackend& backend, QObject* aiRoomDemo);
