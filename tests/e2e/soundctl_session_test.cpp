// soundctl against the real server: scripts that start it, drive a session
// from generated sound files, check replies, and see the server end.
#include "tests/e2e/soundctl_process.h"

#include "testkit/music_module.h"
#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

#include <gtest/gtest.h>

#include <sndfile.h>

namespace {

using namespace soundctl_test;

// Each test gets a fresh root folder whose work/ folder is left for soundctl to make, and drives
// the server through one script.
class SoundctlSession : public ScratchExchangeTest {
  protected:
    // soundctl makes the exchange directory when it starts the server.
    SoundctlSession() : ScratchExchangeTest("soundctl-session", false) {}

    // Options passed on to soundctl so that it spawns the server binary itself; each --env is
    // followed by one NAME=value pair. Both the run --start tests and the serve test use the same
    // list.
    std::vector<std::string> serverOptions() const {
        return {"--binary", SOUNDSERVER_BINARY,
                "--env",    "ALSOFT_DRIVERS=null",
                "--env",    std::string("ALSOFT_CONF=") + TEST_ALSOFT_CONF};
    }

    // The script is written into root, not the exchange directory, and its name matters: soundctl
    // cites it as session.soundctl:LINE in error messages. soundctl's own output lands in root as
    // soundctl.out and soundctl.err, which are read back once it exits.
    Finished runScriptWithServer(const std::string& text) {
        const fs::path script = root / "session.soundctl";
        writeText(script, text);
        // Global --dir comes before the subcommand; the server options follow --start, and the
        // script path goes last.
        std::vector<std::string> args{"--dir", dir.string(), "run", "--start"};
        for (const std::string& option : serverOptions())
            args.push_back(option);
        args.push_back(script.string());
        return runSoundctl(args, root);
    }
};

// Every command in the script must succeed, with stderr left empty and exit code 0.
TEST_F(SoundctlSession, AScriptOpensDrivesAndQuitsTheServer) {
    const Finished finished = runScriptWithServer("opening --frequency 44100 --flags 3d\n"
                                                  "set-master-volume --volume 80\n"
                                                  "set-music-and-sample-volumes --music-volume 60\n"
                                                  "set-eax-environment --environment hangar\n"
                                                  "set-3d-factors --distance 1 --rolloff 0.5\n"
                                                  "set-3d-listener --position 0,0,0 --front 0,0,1\n"
                                                  "set-flat-listener --x 10 --facing 90\n"
                                                  "set-distance-scale --scale 2\n"
                                                  "raw 0=37\n"
                                                  "quit\n");
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_EQ(finished.err, "");
    // After quit, no file named TILVO.QBS may remain in the exchange directory.
    EXPECT_FALSE(fs::exists(dir / "TILVO.QBS"));
}

// A script that lacks quit must still end cleanly, with exit 0 and nothing on stderr, once
// soundctl has seen the server end.
TEST_F(SoundctlSession, AScriptWithoutQuitStillSeesTheServerEnd) {
    const Finished finished = runScriptWithServer("opening\nset-master-volume --volume 50\n");
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_EQ(finished.err, "");
}

TEST_F(SoundctlSession, AFailedExpectationNamesItsLineAndTheServerStillEnds) {
    const Finished finished = runScriptWithServer("opening\n"
                                                  "get-track-position --slot 7 # empty\n"
                                                  "expect 0\n"
                                                  "get-track-length --slot 7\n"
                                                  "expect bytes 1..10\n"
                                                  "quit\n");
    // A failed expectation makes soundctl exit with 1, not 0.
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_NE(finished.err.find("session.soundctl:5: expected bytes 1..10, got 0"),
              std::string::npos)
        << finished.err;
    // No mention of the server at all in stderr, so the server must not be reported as still
    // running.
    EXPECT_EQ(finished.err.find("server"), std::string::npos)
        << "the server must have ended after quit: " << finished.err;
}

// Sound files are generated at run time in the exchange directory. The stream is named in the
// script as SOUNDS\MUSIC.WAV, which must resolve to sounds/Music.wav despite the backslash and the
// letter case.
TEST_F(SoundctlSession, SamplesTracksAndCdFromGeneratedFiles) {
    fs::create_directories(dir / "sounds");
    fs::create_directories(dir / "cdaudio");
    ToneSpec tone;
    tone.seconds = 1.0;
    ASSERT_TRUE(writeTone(dir / "sounds" / "tone.wav", tone));
    ToneSpec stream;
    stream.seconds = 1.5;
    stream.channels = 2;
    ASSERT_TRUE(writeTone(dir / "sounds" / "Music.wav", stream));
    ToneSpec cdTrack;
    cdTrack.seconds = 12.0;
    cdTrack.channels = 2;
    cdTrack.amplitude = 0.1;
    // A single file in cdaudio makes the CD report one track, 12 seconds long.
    ASSERT_TRUE(writeTone(dir / "cdaudio" / "track01.wav", cdTrack));
    // 1.5 s of 16-bit stereo at 44100 Hz.
    const Finished finished = runScriptWithServer("opening --flags 3d\n"
                                                  "load-sample --slot 1 --file sounds/tone.wav\n"
                                                  "play-sample --slot 1 --volume 50 --pan 100\n"
                                                  "play-sample-in-3d --slot 1 --position 1,0,2\n"
                                                  "load-track --slot 2 --file SOUNDS\\MUSIC.WAV "
                                                  "--kind stream\n"
                                                  "get-track-length --slot 2\n"
                                                  "expect bytes 264600\n"
                                                  "play-track --slot 2\n"
                                                  "get-track-position --slot 2\n"
                                                  "expect bytes 0..264600\n"
                                                  "stop-track --slot 2\n"
                                                  "get-track-position --slot 2\n"
                                                  "expect 0\n"
                                                  "open-cd\n"
                                                  "get-cd-track-count\n"
                                                  "expect tracks 1\n"
                                                  "get-cd-track-length --track 1\n"
                                                  "expect seconds 12\n"
                                                  "free-track --slot 2\n"
                                                  "free-sample --slot 1\n"
                                                  "quit\n");
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    // The stdout lines are formatted as "COMMAND slot N: VALUE" and "COMMAND: VALUE UNIT".
    EXPECT_NE(finished.out.find("get-track-length slot 2: 264600"), std::string::npos)
        << finished.out;
    EXPECT_NE(finished.out.find("get-cd-track-length: 12 seconds"), std::string::npos)
        << finished.out;
}

// The generated module is expected to have 3 orders. Setting position 2 then reads back as order 2
// row 0.
TEST_F(SoundctlSession, AMusicAnswersInOrdersAndRows) {
    // The fixture leaves work/ unmade, but the module must be written there before soundctl starts
    // the server.
    fs::create_directories(dir);
    ASSERT_TRUE(musictest::writeModule(dir / "song.mod"));
    const Finished finished =
        runScriptWithServer("opening\n"
                            "load-track --slot 4 --file song.mod --kind music\n"
                            "get-track-length --slot 4\n"
                            "expect orders 3\n"
                            "set-track-position --slot 4 --position 2\n"
                            "get-track-position --slot 4\n"
                            "expect order 2 row 0\n"
                            "quit\n");
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    // The script loaded a music into the slot: its unit alone.
    EXPECT_NE(finished.out.find("get-track-length slot 4: 3 orders\n"), std::string::npos)
        << finished.out;
    EXPECT_NE(finished.out.find("get-track-position slot 4: order 2 row 0\n"), std::string::npos)
        << finished.out;
}

// serve runs in the background while separate soundctl calls act as clients against the same
// exchange directory.
TEST_F(SoundctlSession, ServeRunsAServerUntilQuit) {
    std::vector<std::string> args{"--dir", dir.string(), "serve"};
    for (const std::string& option : serverOptions())
        args.push_back(option);
    // serve keeps its output in root, while clients write theirs to root/client. Both use the stem
    // soundctl, so sharing a folder would overwrite serve's files.
    Running serving = startSoundctl(args, root);
    ASSERT_GT(serving.pid, 0);
    const fs::path scratch = root / "client";
    fs::create_directories(scratch);
    // The directory appears once serve has started the server.
    for (int i = 0; i < 5000 && !fs::exists(dir); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const Finished opened = runSoundctl({"--dir", dir.string(), "opening"}, scratch);
    EXPECT_EQ(opened.exitCode, 0) << opened.err;
    // -v makes quit report how long the acknowledgement took, which the starts_with check relies
    // on.
    const Finished quit = runSoundctl({"--dir", dir.string(), "-v", "quit"}, scratch);
    EXPECT_EQ(quit.exitCode, 0) << quit.err;
    EXPECT_TRUE(quit.out.starts_with("quit acknowledged in ")) << quit.out;
    // This blocks until serve exits, then reads its stderr for the message that the server ended
    // after quit.
    const Finished served = finishSoundctl(serving);
    EXPECT_EQ(served.exitCode, 0) << served.err;
    EXPECT_NE(served.err.find("the server ended after quit"), std::string::npos) << served.err;
}

} // namespace
