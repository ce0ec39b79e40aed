/*
 * Makes and reads engine handles: newHandle steps the run-wide counter kept in the engine state,
 * skips 0 and any handle the kind's family reports in use, and puts the kind in the low three
 * bits, which handleKind reads back.
 */
#include "engine/core/handles.h"

#include "engine/core/engine_internal.h"
#include "engine/core/handle_counter.h"

namespace engine {

namespace {

constexpr std::uint32_t KIND_BITS = 3;
constexpr std::uint32_t KIND_MASK = (1u << KIND_BITS) - 1;
constexpr std::uint32_t COUNTER_MASK = ~std::uint32_t{0} >> KIND_BITS;
std::uint32_t& handleCounter() {
    return engineState().handleCounter;
}

} // namespace

EngineHandle newHandle(HandleKind kind, bool (*inUse)(EngineHandle)) {
    // Fewer objects than handles can ever live at once, so this ends.
    for (;;) {
        // The counter wraps at 2^29: 2^29 - 1 plus one masks to 0, which is skipped, so the next
        // value is 1.
        handleCounter() = (handleCounter() + 1) & COUNTER_MASK;
        if (handleCounter() == 0)
            continue;
        // For example, counter 5 with Stream (3) gives 5 << 3 | 3 = 43.
        const EngineHandle handle = handleCounter() << KIND_BITS | static_cast<std::uint32_t>(kind);
        if (!inUse(handle))
            return handle;
    }
}

HandleKind handleKind(EngineHandle handle) {
    const std::uint32_t kind = handle & KIND_MASK;
    // Low bits 5 to 7 name no kind.
    if (handle == 0 || kind > static_cast<std::uint32_t>(HandleKind::Music))
        return HandleKind::None;
    return static_cast<HandleKind>(kind);
}

} // namespace engine

void engineSetHandleCounter(std::uint32_t value) {
    engine::Guard guard(engine::stateMutex());
    // The next newHandle adds one first, so the value given here is never handed out itself.
    engine::handleCounter() = value & engine::COUNTER_MASK;
}
