// The families of sounds, in one table: the one place that names them all.
// The engine's calls that concern every family go through it.
#include "engine/core/engine_internal.h"

#include <array>

namespace engine {

extern const Family cdFamily;
extern const Family streamFamily;
extern const Family musicFamily;
extern const Family sampleFamily;

} // namespace engine

using namespace engine;

namespace {

// In the order they are released: the CD and the streaming families give
// their voices back before the samples give back their sources.
constexpr std::array<const Family*, 4> FAMILIES{&cdFamily, &streamFamily, &musicFamily,
                                                &sampleFamily};

} // namespace

const Family* engine::familyOfChannel(EngineHandle channel) {
    const HandleKind kind = handleKind(channel);
    if (kind == HandleKind::None && channel != 0)
        return nullptr;
    for (const Family* family : FAMILIES)
        if (family->channelKind == kind)
            return family;
    return nullptr;
}

void engine::familiesRefreshGains() {
    for (const Family* family : FAMILIES)
        family->refreshGains();
}

void engine::familiesReleaseAll() {
    for (const Family* family : FAMILIES)
        family->releaseAll();
}

void engine::familiesHousekeeping() {
    for (const Family* family : FAMILIES)
        if (family->housekeeping != nullptr)
            family->housekeeping();
}

EngineCounts engine::familiesCount() {
    EngineCounts counts;
    for (const Family* family : FAMILIES)
        if (family->count != nullptr)
            family->count(counts);
    return counts;
}
