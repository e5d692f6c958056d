#pragma once

class FakeBackend;

// The Train Model page's uploads: answered after a pause, so that the
// progress of a batch can be followed. Add after the detector's and the
// vision demos, whose labels and pictures the page shows.
void addTrainingPicturesDemo(FakeBackend& backend);
