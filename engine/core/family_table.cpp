/*
 * Finds and drives the families in the parts handed over at open, in table order; only
 * familyOfChannel and voicesSettle allow no parts yet, and the others need an open to have set
 * them.
 */
#include "engine/core/family_table.h"

#include "engine/core/engine_internal.h"

namespace engine {

const EngineParts* engineParts() {
    return engineState().parts;
}

const Family* familyOfChannel(EngineHandle channel) {
    const HandleKind kind = handleKind(channel);
    // An unknown kind gives no family, except handle 0, which may still match a family whose
    // channel kind is None.
    if (engineParts() == nullptr || (kind == HandleKind::None && channel != 0))
        return nullptr;
    for (const Family* family : engineParts()->families)
        if (family->channelKind == kind)
            return family;
    return nullptr;
}

void familiesRefreshGains() {
    for (const Family* family : engineParts()->families)
        family->refreshGains();
}

void familiesReleaseAll() {
    for (const Family* family : engineParts()->families)
        family->releaseAll();
    // Comes only after every family has released its channels.
    engineParts()->released();
}

void familiesHousekeeping() {
    for (const Family* family : engineParts()->families)
        if (family->housekeeping != nullptr)
            family->housekeeping();
}

void voicesSettle() {
    if (engineParts() != nullptr)
        engineParts()->settleVoices();
}

EngineCounts familiesCount() {
    EngineCounts counts;
    for (const Family* family : engineParts()->families)
        if (family->count != nullptr)
            family->count(counts);
    return counts;
}

} // namespace engine
