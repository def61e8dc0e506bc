// Precompiled headers of the test executables of the logic: no Widgets.
#pragma once
#include "pch_logic.h"
#include <QtTest/QtTest>
#include <QtTest/QSignalSpy>
