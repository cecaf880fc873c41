#include <gtest/gtest.h>

#include "RunDataManager.h"
