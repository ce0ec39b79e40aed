#include "file_names/file_names.h"

#include "testkit/scratch_dir.h"
#include "testkit/sound_files.h"

#include <gtest/gtest.h>
#include <optional>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ClientFileNames : public ::testing::Test {
  protected:
    std::optional<EnteredScratchDir> scratch;
    fs::path dir;

    void SetUp() override {
        scratch.emplace("file-names");
        dir = scratch->path();
        fs::create_directories(dir / "sounds" / "Deep");
        std::ofstream(dir / "sounds" / "boom.wav") << "x";
        std::ofstream(dir / "sounds" / "Deep" / "Echo.Ogg") << "x";
        std::ofstream(dir / "plain.wav") << "x";
    }
    void TearDown() override { scratch.reset(); }
};

TEST_F(ClientFileNames, ResolvesExactAndDosStyleNames) {
    struct Case {
        const char* name;
        const char* expected; // nullptr: no file
    };
    const Case cases[] = {
        {"plain.wav", "plain.wav"},
        {"PLAIN.WAV", "plain.wav"},
        {"sounds/boom.wav", "sounds/boom.wav"},
        {"SOUNDS\\BOOM.WAV", "sounds/boom.wav"},
        {"sounds\\deep\\echo.ogg", "sounds/Deep/Echo.Ogg"},
        {".\\Sounds\\Boom.wav", "./sounds/boom.wav"},
        {"sounds\\missing.wav", nullptr},
        {"nothing\\boom.wav", nullptr},
        {"", nullptr},
        {"\\", nullptr},
    };
    for (const Case& c : cases) {
        const auto resolved = resolveClientFileName(c.name);
        if (c.expected == nullptr) {
            EXPECT_FALSE(resolved.has_value()) << "name " << c.name;
        } else {
            ASSERT_TRUE(resolved.has_value()) << "name " << c.name;
            EXPECT_EQ(fs::canonical(*resolved), fs::canonical(c.expected)) << "name " << c.name;
        }
    }
}

TEST_F(ClientFileNames, AbsoluteDosStyleNameIsMatchedFromTheRoot) {
    const std::string upper = (dir / "SOUNDS" / "BOOM.WAV").string();
    const auto resolved = resolveClientFileName(upper.c_str());
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(fs::canonical(*resolved), fs::canonical(dir / "sounds" / "boom.wav"));
}

// A DOS installation below the scratch directory, the server running in the
// game's folder as a DOS emulator would leave it: dos/games/Blast.
class DosDriveNames : public ClientFileNames {
  protected:
    void SetUp() override {
        ClientFileNames::SetUp();
        const fs::path game = dir / "dos" / "games" / "Blast";
        for (const fs::path& file :
             {game / "sounds" / "tone.wav", game / "Sound Effects" / "boom.wav",
              game / "longfilename.wav", game / "longfile two.wav", game / "blast.wav",
              dir / "dos" / "games" / "common" / "x.wav", dir / "cdrom" / "music" / "track.wav",
              dir / "alt" / "GAMES" / "BLAST" / "SOUNDS" / "TONE.WAV"}) {
            fs::create_directories(file.parent_path());
            std::ofstream(file) << "x";
        }
        ASSERT_EQ(mkfifo((game / "pipe.wav").c_str(), 0600), 0);
        fs::current_path(game);
    }
    void TearDown() override {
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            setDriveMapping(letter, "");
            unsetenv((std::string("SOUNDSERVER_DRIVE_") + letter).c_str());
        }
        ClientFileNames::TearDown();
    }

    struct Case {
        const char* name;
        const char* expected; // below the scratch directory; nullptr: no file
    };
    void expectResolved(std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            const auto resolved = resolveClientFileName(c.name);
            if (c.expected == nullptr) {
                EXPECT_FALSE(resolved.has_value()) << "name " << c.name << " reached " << *resolved;
            } else {
                ASSERT_TRUE(resolved.has_value()) << "name " << c.name;
                EXPECT_EQ(fs::canonical(*resolved), fs::canonical(dir / c.expected))
                    << "name " << c.name;
            }
        }
    }
};

TEST_F(DosDriveNames, DriveLettersRootedNamesPaddingAndAliasesReachTheirFiles) {
    const char* tone = "dos/games/Blast/sounds/tone.wav";
    const char* common = "dos/games/common/x.wav";
    expectResolved({
        // Drive letters: the drive's top is the ancestor the path lines up with.
        {"C:\\GAMES\\BLAST\\SOUNDS\\TONE.WAV", tone},
        {"c:/games/blast/sounds/tone.wav", tone},
        {"C:\\GAMES\\COMMON\\X.WAV", common},
        {"C:\\GAMES\\COMMON\\TONE.WAV", nullptr},
        {"C:\\GAMES\\BLAST\\SOUNDS\\NONE.WAV", nullptr},
        // Drive-relative names start at the current directory.
        {"C:SOUNDS\\TONE.WAV", tone},
        {"C:BLAST.WAV", "dos/games/Blast/blast.wav"},
        // Rooted names without a letter, and paths that line up nowhere: the
        // trailing parts here, longest first.
        {"\\GAMES\\COMMON\\X.WAV", common},
        {"\\SOUNDS\\TONE.WAV", tone},
        {"C:\\ELSEWHERE\\SOUNDS\\TONE.WAV", tone},
        {"D:\\BLAST.WAV", "dos/games/Blast/blast.wav"},
        // Trailing dots and spaces, and 8.3 fields padded with spaces.
        {"SOUNDS\\TONE.WAV.", tone},
        {"SOUNDS\\TONE.WAV ", tone},
        {"SOUNDS\\TONE    .WAV", tone},
        {"SOUNDS.\\TONE.WAV", tone},
        {"C:\\GAMES \\BLAST.\\SOUNDS \\TONE .WAV . ", tone},
        // 8.3 aliases, numbered over the folder's names in sorted order.
        {"LONGFI~1.WAV", "dos/games/Blast/longfile two.wav"},
        {"longfi~2.wav", "dos/games/Blast/longfilename.wav"},
        {"LONGFI~2.WAV.", "dos/games/Blast/longfilename.wav"},
        {"LONGFI~3.WAV", nullptr},
        {"LONGFI~2.OGG", nullptr},
        {"SOUNDE~1\\BOOM.WAV", "dos/games/Blast/Sound Effects/boom.wav"},
        {"C:\\GAMES\\BLAST\\SOUNDE~1\\BOOM.WAV", "dos/games/Blast/Sound Effects/boom.wav"},
        // Only regular files: a FIFO, a folder or a device is no sound file.
        {"pipe.wav", nullptr},
        {"PIPE.WAV", nullptr},
        {"C:\\GAMES\\BLAST\\PIPE.WAV", nullptr},
        {"sounds", nullptr},
        {"C:\\GAMES\\BLAST\\SOUNDS", nullptr},
        {"/dev/null", nullptr},
        {"/dev/zero", nullptr},
        {"C:\\", nullptr},
        {"C:", nullptr},
    });
}

TEST_F(DosDriveNames, TheUsersDriveMappingComesFirst) {
    const fs::path cdrom = dir / "cdrom";
    ASSERT_EQ(setenv("SOUNDSERVER_DRIVE_D", cdrom.c_str(), 1), 0);
    expectResolved({
        {"D:\\MUSIC\\TRACK.WAV", "cdrom/music/track.wav"},
        // The server does not work on D:, so a drive-relative name starts at
        // its top.
        {"D:MUSIC\\TRACK.WAV", "cdrom/music/track.wav"},
        {"E:\\MUSIC\\TRACK.WAV", nullptr},
    });

    // A mapping given on the command line wins over the environment's and
    // over the lined-up ancestor; names it lacks are still looked for there.
    ASSERT_EQ(setenv("SOUNDSERVER_DRIVE_C", cdrom.c_str(), 1), 0);
    ASSERT_TRUE(setDriveMappingFrom("c=" + (dir / "alt").string()));
    expectResolved({
        {"C:\\GAMES\\BLAST\\SOUNDS\\TONE.WAV", "alt/GAMES/BLAST/SOUNDS/TONE.WAV"},
        {"C:\\GAMES\\COMMON\\X.WAV", "dos/games/common/x.wav"},
        {"C:\\MUSIC\\TRACK.WAV", nullptr},
    });

    // Working on a mapped drive: rooted names without a letter are on it, and
    // drive-relative names start here.
    ASSERT_TRUE(setDriveMapping('C', (dir / "dos").string()));
    std::ofstream(dir / "dos" / "TONE.WAV") << "x";
    fs::create_directories(dir / "dos" / "SOUNDS");
    std::ofstream(dir / "dos" / "SOUNDS" / "TONE.WAV") << "x";
    expectResolved({
        {"\\TONE.WAV", "dos/TONE.WAV"},
        {"C:\\TONE.WAV", "dos/TONE.WAV"},
        {"C:SOUNDS\\TONE.WAV", "dos/games/Blast/sounds/tone.wav"},
    });

    // A relative folder is taken from where the mapping was given.
    ASSERT_TRUE(setDriveMapping('F', "../common"));
    fs::current_path(dir / "cdrom");
    expectResolved({{"F:\\X.WAV", "dos/games/common/x.wav"}});
}

TEST_F(DosDriveNames, TheLongestLinedUpRunWinsThenTheNearestAncestor) {
    // Folder names that come back along the way: dir/blast/dos/games/Blast.
    const fs::path game = dir / "blast" / "dos" / "games" / "Blast";
    for (const fs::path& file :
         {game / "sounds" / "tone.wav", dir / "blast" / "sounds" / "tone.wav",
          dir / "blast" / "dos" / "x.wav", game / "DOS" / "x.wav"}) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    fs::current_path(game);
    expectResolved({
        // dir and dir/blast/dos/games both line up with one folder.
        {"C:\\BLAST\\SOUNDS\\TONE.WAV", "blast/dos/games/Blast/sounds/tone.wav"},
        // dir lines up with two folders, dir/blast/dos/games with one.
        {"C:\\BLAST\\DOS\\X.WAV", "blast/dos/x.wav"},
    });
}

TEST(DriveMappingOption, AcceptsALetterAndAFolder) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"C=/home/me/dos", true}, {"z=relative", true}, {"C", false},       {"C=", false},
        {"=/dos", false},         {"1=/dos", false},    {"CD=/dos", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setDriveMappingFrom(c.text), c.accepted) << "option " << c.text;
    setDriveMapping('C', "");
    setDriveMapping('Z', "");
}

TEST(RegularFileOpen, RefusesFifosFoldersAndDevicesWithoutWaiting) {
    const fs::path dir = makeScratchDir("regular-open");
    std::ofstream(dir / "plain.wav") << "sound";
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);

    std::FILE* plain = openRegularFile((dir / "plain.wav").string());
    ASSERT_NE(plain, nullptr);
    char text[6] = {};
    EXPECT_EQ(std::fread(text, 1, 5, plain), 5u);
    EXPECT_STREQ(text, "sound");
    std::fclose(plain);
    // Nothing writes to the FIFO: a blocking open would never return.
    for (const fs::path& other : {dir / "pipe.wav", dir, fs::path("/dev/null"), dir / "none"})
        EXPECT_EQ(openRegularFile(other.string()), nullptr) << other;
    fs::remove_all(dir);
}

} // namespace
