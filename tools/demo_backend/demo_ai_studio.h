#pragma once

// AI Studio's demo: older rooms beside "demo-room" (a week, three weeks and
// two months old) for the chat histories, spoken turns answered with a short
// spoken reply over REST ("/VoiceChat/processJson") and over the hub
// ("SendVoice"), and the page AI's answers about the page asked from
// ("/AiPlatform/chat").

class FakeBackend;
class FakeHub;
class QObject;

// `aiRoomDemo` is the owner addAiRoomDemo returned, whose rooms are extended;
// `chatHub` is the AI chat hub the client talks to.
void addAiStudioDemo(FakeBackend& backend, QObject* aiRoomDemo, FakeHub* chatHub);
