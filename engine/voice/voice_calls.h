// The pause, resume and stop channel calls of a family that plays each of its
// channels on one streaming voice: the family only finds the voice a handle
// names, and the voice answers.
#pragma once

#include "engine/engine.h"
#include "engine/voice/streaming.h"

namespace engine {

// The voice of a channel handle, or nullptr when the family has none for it.
using VoiceOfHandle = StreamingVoice* (*)(EngineHandle);

// 1 when the voice was playing and is now paused.
template <VoiceOfHandle voiceOf> int pauseVoiceCall(EngineHandle handle) {
    StreamingVoice* voice = voiceOf(handle);
    return voice != nullptr && streamingVoicePause(voice) ? 1 : 0;
}

// 1 when the voice was paused and now plays on.
template <VoiceOfHandle voiceOf> int resumeVoiceCall(EngineHandle handle) {
    StreamingVoice* voice = voiceOf(handle);
    return voice != nullptr && streamingVoiceResume(voice) ? 1 : 0;
}

// 1 for any voice: stopping a stopped voice is no failure.
template <VoiceOfHandle voiceOf> int stopVoiceCall(EngineHandle handle) {
    StreamingVoice* voice = voiceOf(handle);
    if (voice == nullptr)
        return 0;
    streamingVoiceStop(voice);
    return 1;
}

} // namespace engine
