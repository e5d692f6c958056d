// placeholder while the screens are built
#include <gtest/gtest.h>
