/*
 * Reads and moves the output clock held in the engine's OutputState. Test output counts rendered
 * frames against the rate. A device adds the seconds held so far to the time since
 * outputClockRun(true). outputClockCarryOn starts it again from an earlier reading after a device
 * change.
 */
#include "engine/core/output_clock.h"

#include "engine/core/engine_state.h"

#include <cmath>

namespace engine {

double outputClockSeconds() {
    const OutputState& out = output();
    const OutputClock& clock = out.clock;
    // For example, 88200 frames at 44100 Hz read 2.0 seconds.
    if (out.testDriven)
        return static_cast<double>(clock.renderedFrames) / static_cast<double>(out.frequency);
    double seconds = clock.heldSeconds;
    if (clock.running)
        seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - clock.runningSince)
                .count();
    return seconds;
}

void outputClockRun(bool running) {
    OutputClock& clock = output().clock;
    // A repeated call with the same state does nothing, so runningSince is not moved.
    if (running == clock.running)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (running)
        clock.runningSince = now;
    else
        clock.heldSeconds += std::chrono::duration<double>(now - clock.runningSince).count();
    clock.running = running;
}

void outputClockRendered(std::int64_t frames) {
    output().clock.renderedFrames += frames;
}

void outputClockCarryOn(double seconds) {
    OutputState& out = output();
    out.clock = OutputClock{};
    if (out.testDriven)
        out.clock.renderedFrames = std::llround(seconds * static_cast<double>(out.frequency));
    else
        out.clock.heldSeconds = seconds;
}

} // namespace engine
