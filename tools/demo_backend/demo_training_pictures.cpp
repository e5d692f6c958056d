/*
 * Answers each picture upload with an empty 200 after 1.5 seconds.
 */
#include "demo_training_pictures.h"

#include "support/fake_backend.h"

void addTrainingPicturesDemo(FakeBackend& backend) {
  FakeReply stored = FakeReply::raw(200);
  stored.delay = Millis(1500);
  backend.on("POST", "/pictures", stored);
}
