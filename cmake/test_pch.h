// Precompiled header of the tests: the project's shared one plus GoogleTest,
// which every test file includes. Qt Test and GoogleMock are left to the few
// files that use them: each costs every unit that includes it about half a
// second of template instantiation, used or not.
#pragma once

#include "cmake/pch.h"

#include <gtest/gtest.h>
