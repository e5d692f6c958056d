#include "support/test_world.h"
TEST(SupportPlaceholder, Builds) {}
