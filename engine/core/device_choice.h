// Which output device the engine opens, and the list of those there are.
//
// OpenAL Soft 1.19 takes one backend per process, the first of its list that
// starts (pulse, then alsa, ...), and enumerates and opens devices through
// that one alone. The list is therefore gathered backend by backend, each
// asked in a child process of its own, and a device chosen from a backend
// other than the first puts that backend first in $ALSOFT_DRIVERS before
// OpenAL Soft starts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace engine {

struct OutputDeviceEntry {
    std::string backend;
    std::string name;
    bool isDefault = false; // what alcOpenDevice(nullptr) opens
};

// The devices of every backend OpenAL Soft would try, in its order. Call
// before OpenAL Soft is first used in this process.
std::vector<OutputDeviceEntry> outputDevicesListed();

// Before BASS_Init: the device to open by name, as listed; empty for the
// default. A name no backend lists gives one line and the default.
void outputChooseDevice(const std::string& name);

// The chosen name, or nullptr for the default device.
const char* outputChosenDevice();

// The line said when no output device opens at BASS_Init: what was tried,
// and where to look.
std::string outputNoDeviceLine();

} // namespace engine
