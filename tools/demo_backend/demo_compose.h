#pragma once

// What the demo does with what the composer sends to demo-friend: voice
// notes and attachments come back as their own echoes, edits as edited
// events, deletions and scheduled texts are taken, and demo-friend types
// back and comes online now and then.

class DemoInbox;
class FakeBackend;
class FakeHub;

// What is sent goes into `inbox` too, so the inbox row previews it.
void addComposeDemo(FakeBackend& backend, FakeHub& hub, DemoInbox& inbox);
