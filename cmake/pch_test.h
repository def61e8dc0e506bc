// Precompiled headers of the test executables.
#pragma once
#include "pch.h"
#include <QtTest/QtTest>
#include <QtTest/QSignalSpy>
