#pragma once

#include "common/UniqueHandle.h"
#include "tests/device/filter/DeviceGraph.h"

#include <string>
#include <vector>

// The parts that other programs play, run as child processes of this test
// program: each returns the child's exit code, 0 when it could play its part.

// Holds the broadcast mutex, as the client does while the user broadcasts,
// from "<base>.ready" until "<base>.done".
int HoldBroadcastMutex(const std::string& base);
// Streams the listed device in a graph and measures its frame intervals
// before "<base>.saving" and from 600 ms after "<base>.saved"; notes every
// frame rate its device holds meanwhile; writes both to the report after
// the device is gone.
int FollowConfiguration(const std::string& base);
// Keeps a listed device created from "<base>.ready" until "<base>.done".
int KeepDevice(const std::string& base);
// As a capture program does: reads the capabilities, sets the 640 x 480 one,
// asks the pin category, then streams that size into a grabber that insists on it.
int NegotiateAndStream();

// Runs the scenario named on the command line; 2 for an unknown one.
int RunScenario(const std::string& name, const std::vector<std::string>& arguments);

// A manual-reset event shared by a test and its children.
UniqueHandle ScenarioEvent(const std::string& base, const char* what);

// Mean time between the arrivals of consecutive frames, in milliseconds; 0
// for fewer than two frames.
double MeanIntervalMs(const std::vector<GrabbedFrame>& frames);
