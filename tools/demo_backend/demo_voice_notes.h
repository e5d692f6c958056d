#pragma once

// Recorded notes in the demo conversation: voice notes and attachments that
// the client sends come back as its own messages, and an uploaded file is
// kept and served, so a recorded voice or round video note shows and plays
// in the thread.

class FakeBackend;
class FakeHub;
class QString;

void addVoiceNoteDemo(FakeBackend& backend, FakeHub& hub, const QString& me);
