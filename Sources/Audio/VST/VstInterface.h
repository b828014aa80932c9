#pragma once
// The VST 2.4 binary interface as the plug-in and the test host use it.
#include "Audio/VST/VstEffect.h"
#include "Audio/VST/VstHostCallback.h"
#include "Audio/VST/VstTypes.h"
