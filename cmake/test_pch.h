// Precompiled header of the tests: the project's shared one plus the test
// frameworks every test file includes.
#pragma once

#include "cmake/pch.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
