/*
 * Checks how sample slots drive the engine by scripting the recording engine's answers and
 * comparing the calls it records. A load stores the engine's sample handle and the native
 * frequency read from its info. Each play converts sentinel words and keeps the channel handle in
 * a ten-entry ring for its slot. Set-defaults rewrites the sample info and reapplies it to every
 * filled ring entry. Stop, free and shutdown release act on the slot's current handle.
 */
#include "samples/sample_table.h"
#include "tests/support/sample_blocks.h"
#include "tests/support/server_fixture.h"
#include "tests/support/wire.h"

#include <string>
#include <vector>

namespace {

namespace code = wire::code;

BASS_SAMPLE info(std::uint32_t freq, std::uint32_t volume, std::int32_t pan, std::uint32_t flags) {
    // Starts from a zeroed record and fills only the four fields these tests read.
    BASS_SAMPLE record{};
    record.freq = freq;
    record.volume = volume;
    record.pan = pan;
    record.flags = flags;
    return record;
}

// Loads slot with the engine answering handle and these defaults.
void loadSample(std::uint32_t slot, EngineHandle handle, const BASS_SAMPLE& defaults) {
    // Queues the handle as the next load answer and sets the info reported for it, then sends a
    // load of boom.wav with flags 0.
    recorder().results["BASS_SampleLoad"].push_back(handle);
    recorder().sampleInfo[handle] = defaults;
    runCommand(loadCommand(slot, "boom.wav", 0));
}

// Channel handles 1001, 1002, ... for the next plays.
void scriptChannels(EngineHandle first, int count) {
    for (int k = 0; k < count; ++k)
        recorder().results["BASS_SamplePlayEx"].push_back(first + static_cast<EngineHandle>(k));
}

std::vector<EngineHandle> ring(std::uint32_t slot) {
    // Copies the slot's ring into a vector for comparison; the slot must be one that sampleSlotAt
    // finds.
    const SampleSlot* record = sampleSlotAt(serverState().samples, slot);
    return {record->channelRing.begin(), record->channelRing.end()};
}

using SampleSlots = ServerLogic;

TEST_F(SampleSlots, LoadAsksForTenPlaybacksAndKeepsTheNativeFrequency) {
    recorder().results["BASS_SampleLoad"].push_back(77);
    recorder().sampleInfo[77] = info(22050, 80, -20, 0x4);
    // The fourth byte of the flags field is not part of the value.
    runCommand(loadCommand(9, "SOUNDS\\BOOM.WAV", 0xAB000005));
    EXPECT_EQ(recorder().calls,
              (std::vector<std::string>{"BASS_SampleLoad(0,SOUNDS\\BOOM.WAV,0,0,10,131077)",
                                        "BASS_SampleGetInfo(77)"}));
    const SampleSlot* slot = sampleSlotAt(serverState().samples, 9);
    EXPECT_EQ(slot->sampleHandle, 77u);
    EXPECT_EQ(slot->nativeFrequency, 22050u);
    EXPECT_EQ(slot->sampleInfo.volume, 80u);
}

TEST_F(SampleSlots, RefusedLoadLeavesHandleAndNativeFrequencyZero) {
    recorder().results["BASS_SampleLoad"].push_back(0);
    runCommand(loadCommand(3, "missing.wav", 0));
    EXPECT_EQ(sampleSlotAt(serverState().samples, 3)->sampleHandle, 0u);
    EXPECT_EQ(sampleSlotAt(serverState().samples, 3)->nativeFrequency, 0u);
    // With no native frequency, 0xFFFFFE plays at 0 on handle 0; volume 50 passes as given and pan
    // word 100 becomes 0.
    runCommand(playCommand(3, 0xFFFFFE, 50, 100, 0));
    EXPECT_EQ(callsNamed("BASS_SamplePlayEx"),
              (std::vector<std::string>{"BASS_SamplePlayEx(0,0,0,50,0,0)"}));
    EXPECT_EQ(ring(3)[0], 1u) << "a refused play takes its ring entry like any other";
}

TEST_F(SampleSlots, PlayTurnsEverySentinelIntoItsEngineValue) {
    struct Row {
        std::uint32_t frequency, volume, pan, loop;
        const char* call;
    };
    // Traced from the rows: frequency uses the low 24 bits, where 0xFFFFFF gives -1 and 0xFFFFFE
    // the native 11025. Volume 0xFFFF gives -1. Pan is the word minus 100, except that 0xFFFF
    // gives -101. Loop is 1 for any word except 0 and 0xFFFF.
    const Row rows[] = {
        {0xFFFFFF, 0xFFFF, 0xFFFF, 0, "BASS_SamplePlayEx(5,0,-1,-1,-101,0)"},
        {0xFFFFFE, 0, 100, 0xFFFF, "BASS_SamplePlayEx(5,0,11025,0,0,0)"},
        {0x12FFFFFF, 100, 0, 1, "BASS_SamplePlayEx(5,0,-1,100,-100,1)"},
        {0x00FFFFFD, 65534, 200, 2, "BASS_SamplePlayEx(5,0,16777213,65534,100,1)"},
        {44100, 50, 300, 0xFFFE, "BASS_SamplePlayEx(5,0,44100,50,200,1)"},
        {0, 1, 1, 0, "BASS_SamplePlayEx(5,0,0,1,-99,0)"},
    };
    loadSample(1, 5, info(11025, 100, 0, 0));
    for (const Row& row : rows) {
        resetRecorder();
        runCommand(playCommand(1, row.frequency, row.volume, row.pan, row.loop));
        EXPECT_EQ(recorder().calls, std::vector<std::string>{row.call})
            << "frequency " << row.frequency << " volume " << row.volume << " pan " << row.pan
            << " loop " << row.loop;
    }
}

TEST_F(SampleSlots, EleventhPlayOverwritesTheFirstRingEntry) {
    loadSample(2, 5, info(22050, 100, 0, 0));
    scriptChannels(1001, 11);
    for (int k = 0; k < 11; ++k)
        runCommand(playCommand(2, 0xFFFFFF, 0xFFFF, 0xFFFF, 0));
    // Eleven plays wrap the ring once: channel 1011 overwrites entry 0 and the position moves on
    // to 1. All-0xFFFF defaults then apply the engine's 22050, 70 and -10 to all ten entries, from
    // entry 0 upward.
    EXPECT_EQ(ring(2), (std::vector<EngineHandle>{1011, 1002, 1003, 1004, 1005, 1006, 1007, 1008,
                                                  1009, 1010}));
    EXPECT_EQ(sampleSlotAt(serverState().samples, 2)->ringPosition, 1);

    resetRecorder();
    recorder().sampleInfo[5] = info(22050, 70, -10, 0);
    runCommand(defaultsCommand(2, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF));
    const auto applied = callsNamed("BASS_ChannelSetAttributes");
    ASSERT_EQ(applied.size(), 10u);
    EXPECT_EQ(applied.front(), "BASS_ChannelSetAttributes(1011,22050,70,-10)");
    EXPECT_EQ(applied.back(), "BASS_ChannelSetAttributes(1010,22050,70,-10)");
}

TEST_F(SampleSlots, LoadResetsTheRingPositionAndKeepsTheEntries) {
    loadSample(4, 5, info(22050, 100, 0, 0));
    scriptChannels(1001, 3);
    for (int k = 0; k < 3; ++k)
        runCommand(playCommand(4, 0xFFFFFF, 0xFFFF, 0xFFFF, 0));
    loadSample(4, 6, info(8000, 100, 0, 0));
    // The reload sets the position back to 0 but keeps the old handles, so the next play
    // overwrites entry 0 while entry 1 still holds 1002. That play uses the new sample's native
    // 8000 for 0xFFFFFE.
    EXPECT_EQ(sampleSlotAt(serverState().samples, 4)->ringPosition, 0);
    EXPECT_EQ(ring(4)[2], 1003u);
    scriptChannels(2001, 1);
    runCommand(playCommand(4, 0xFFFFFE, 0xFFFF, 0xFFFF, 0));
    EXPECT_EQ(ring(4)[0], 2001u);
    EXPECT_EQ(ring(4)[1], 1002u);
    EXPECT_EQ(callsNamed("BASS_SamplePlayEx").back(), "BASS_SamplePlayEx(6,0,8000,-1,-101,0)");
}

// The earlier sample may still be sounding; the load leaves it alone and the
// slot's commands reach only the new one.
TEST_F(SampleSlots, LoadIntoAnOccupiedSlotLeavesTheOldSampleAlone) {
    loadSample(4, 5, info(22050, 100, 0, 0));
    resetRecorder();
    loadSample(4, 6, info(8000, 100, 0, 0));
    // The reload sends no stop or free for handle 5, and the free that follows reaches only handle
    // 6.
    EXPECT_EQ(recorder().calls,
              (std::vector<std::string>{"BASS_SampleLoad(0,boom.wav,0,0,10,131072)",
                                        "BASS_SampleGetInfo(6)"}));
    resetRecorder();
    runCommand(CommandBytes(code::FREE_SAMPLE).put16(2, 4));
    EXPECT_EQ(recorder().calls,
              (std::vector<std::string>{"BASS_SampleStop(6)", "BASS_SampleFree(6)"}));
}

TEST_F(SampleSlots, SetDefaultsFieldRules) {
    struct Row {
        std::uint32_t frequency, volume, pan, reduction, flags;
        const char* stored;
    };
    // Engine defaults before each row: 22050 Hz, volume 60, pan -30, flags
    // 0x30005; native frequency 11025.
    const Row rows[] = {
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, "{22050,60,-30,196613}"},
        {0xFFFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, "{16777215,60,-30,196613}"},
        {0xFFFFFE, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, "{11025,60,-30,196613}"},
        {0x44FFFFFE, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, "{11025,60,-30,196613}"},
        {8000, 0, 100, 0xFFFF, 0xFFFF, "{8000,0,100,196613}"},
        {0xFFFF, 0xFFFF, 0xFF9C, 0xFFFF, 0xFFFF, "{22050,60,65436,196613}"},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0005, "{22050,60,-30,5}"},
        {0xFFFF, 0xFFFF, 0xFFFF, 0, 0x0005, "{22050,60,-30,4}"},
        {0xFFFF, 0xFFFF, 0xFFFF, 1234, 0xFFFF, "{22050,60,-30,4}"},
        {0xFFFF, 0xFFFF, 0xFFFF, 0, 0x0003, "{22050,60,-30,0}"},
    };
    for (const Row& row : rows) {
        resetServerState();
        loadSample(1, 5, info(11025, 100, 0, 0));
        recorder().sampleInfo[5] = info(22050, 60, -30, 0x30005);
        resetRecorder();
        // The engine info is set both before and after resetRecorder, so the set-defaults call
        // reads 22050, 60, -30 and 0x30005.
        recorder().sampleInfo[5] = info(22050, 60, -30, 0x30005);
        runCommand(
            defaultsCommand(1, row.frequency, row.volume, row.pan, row.reduction, row.flags));
        const auto set = callsNamed("BASS_SampleSetInfo");
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0], std::string("BASS_SampleSetInfo(5,") + row.stored + ")")
            << "frequency " << row.frequency << " volume " << row.volume << " pan " << row.pan
            << " reduction " << row.reduction << " flags " << row.flags;
    }
}

TEST_F(SampleSlots, SetDefaultsReappliesToEveryFilledRingEntryInOrder) {
    loadSample(1, 5, info(22050, 100, 0, 0));
    // Plays 1 and 3 were refused: their entries hold 0, which is the CD
    // channel's handle and never one of this sample's channels.
    recorder().results["BASS_SamplePlayEx"] = {501, 0, 503, 0, 505};
    for (int k = 0; k < 5; ++k)
        runCommand(playCommand(1, 0xFFFFFF, 0xFFFF, 0xFFFF, 0));
    resetRecorder();
    recorder().sampleInfo[5] = info(22050, 100, 0, 0);
    // Entries holding 0 get no attribute call. The remaining ones get the stored 30000, 40 and 50
    // in ring order, after the info is read and written back with flags unchanged at 0.
    runCommand(defaultsCommand(1, 30000, 40, 50, 0xFFFF, 0xFFFF));
    EXPECT_EQ(
        recorder().calls,
        (std::vector<std::string>{"BASS_SampleGetInfo(5)", "BASS_SampleSetInfo(5,{30000,40,50,0})",
                                  "BASS_ChannelSetAttributes(501,30000,40,50)",
                                  "BASS_ChannelSetAttributes(503,30000,40,50)",
                                  "BASS_ChannelSetAttributes(505,30000,40,50)"}));
}

TEST_F(SampleSlots, SetDefaultsWhenTheEngineAnswersNothingSendsZeroes) {
    loadSample(1, 5, info(22050, 100, 0, 0));
    scriptChannels(1001, 1);
    runCommand(playCommand(1, 0xFFFFFF, 0xFFFF, 0xFFFF, 0));
    resetRecorder();
    // No info is set for handle 5 after the reset, so the read gives zeroes. Each 0xFFFF field
    // takes that zero, and only volume 33 comes from the command, both in the stored info and on
    // channel 1001.
    runCommand(defaultsCommand(1, 0xFFFF, 33, 0xFFFF, 0xFFFF, 0xFFFF));
    EXPECT_EQ(callsNamed("BASS_SampleSetInfo"),
              (std::vector<std::string>{"BASS_SampleSetInfo(5,{0,33,0,0})"}));
    EXPECT_EQ(callsNamed("BASS_ChannelSetAttributes"),
              (std::vector<std::string>{"BASS_ChannelSetAttributes(1001,0,33,0)"}));
}

TEST_F(SampleSlots, NativeFrequencySurvivesNewDefaults) {
    loadSample(1, 5, info(11025, 100, 0, 0));
    runCommand(defaultsCommand(1, 30000, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF));
    resetRecorder();
    // The new defaults store 30000 as the sample's frequency, yet 0xFFFFFE on a play still gives
    // 11025, the native frequency kept from the load.
    runCommand(playCommand(1, 0xFFFFFE, 0xFFFF, 0xFFFF, 0));
    EXPECT_EQ(recorder().calls,
              (std::vector<std::string>{"BASS_SamplePlayEx(5,0,11025,-1,-101,0)"}));
}

TEST_F(SampleSlots, StopAndFree) {
    loadSample(8, 5, info(22050, 100, 0, 0));
    resetRecorder();
    runCommand(CommandBytes(code::STOP_SAMPLE).put16(2, 8));
    runCommand(CommandBytes(code::FREE_SAMPLE).put16(2, 8));
    // Stop sends one stop. Free sends a stop and then a free, and sets the slot's handle to 0, so
    // freeing again sends both with handle 0.
    EXPECT_EQ(recorder().calls,
              (std::vector<std::string>{"BASS_SampleStop(5)", "BASS_SampleStop(5)",
                                        "BASS_SampleFree(5)"}));
    EXPECT_EQ(sampleSlotAt(serverState().samples, 8)->sampleHandle, 0u)
        << "a freed slot holds no sample";
    resetRecorder();
    runCommand(CommandBytes(code::FREE_SAMPLE).put16(2, 8));
    EXPECT_EQ(recorder().calls,
              (std::vector<std::string>{"BASS_SampleStop(0)", "BASS_SampleFree(0)"}));
}

TEST_F(SampleSlots, ReleaseAtShutdownFreesEachSlotOnItsOwn) {
    loadSample(1024, 9, info(22050, 100, 0, 0));
    resetRecorder();
    sampleSlotRelease(serverState().samples, 1024);
    sampleSlotRelease(serverState().samples, 1);
    // Slot 1, which was never loaded, still gets a stop and a free with handle 0. Slots 0 and 1025
    // make no calls, so the releases here act on slot numbers 1 to 1024.
    EXPECT_EQ(recorder().calls,
              (std::vector<std::string>{"BASS_SampleStop(9)", "BASS_SampleFree(9)",
                                        "BASS_SampleStop(0)", "BASS_SampleFree(0)"}));
    resetRecorder();
    sampleSlotRelease(serverState().samples, 0);
    sampleSlotRelease(serverState().samples, 1025);
    EXPECT_TRUE(recorder().calls.empty());
}

TEST_F(SampleSlots, BatchOfTwelveOnOneSlotKeepsTheLastTen) {
    loadSample(6, 5, info(22050, 100, 0, 0));
    resetRecorder();
    scriptChannels(1001, 12);
    runCommand(batchOnOneSlot(12, 6, 12));
    // Twelve plays in one batch, the k-th with volume k and pan 0 as recorded. Entries 0 and 1 end
    // up holding the 11th and 12th channels, while entries 2 to 9 keep 1003 to 1010.
    const auto plays = callsNamed("BASS_SamplePlayEx");
    ASSERT_EQ(plays.size(), 12u);
    EXPECT_EQ(plays[0], "BASS_SamplePlayEx(5,0,-1,0,0,0)");
    EXPECT_EQ(plays[11], "BASS_SamplePlayEx(5,0,-1,11,0,0)");
    EXPECT_EQ(ring(6), (std::vector<EngineHandle>{1011, 1012, 1003, 1004, 1005, 1006, 1007, 1008,
                                                  1009, 1010}));
}

} // namespace
