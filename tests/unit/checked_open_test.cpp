// Opening files in a folder others write to: what each kind of open refuses,
// and what it makes.
#include "file_access/checked_open.h"
#include "tests/support/scratch_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class CheckedOpen : public InScratchDir {
  protected:
    // In the work directory, plain gets two names through the hard link. It also gets a symbolic
    // link, alongside a single-named file, a directory and a FIFO.
    void SetUp() override {
        InScratchDir::SetUp();
        std::ofstream("plain") << "plain";
        fs::create_symlink("plain", "link");
        fs::create_hard_link("plain", "second-name");
        std::ofstream("alone") << "alone";
        fs::create_directory("folder");
        // An assert in SetUp ends the test before its body runs.
        ASSERT_EQ(mkfifo("fifo", 0644), 0);
    }
};

TEST_F(CheckedOpen, EachOpenRefusesWhatItMust) {
    using Open = CheckedFile (*)(const std::string&);
    struct Row {
        const char* name;
        Open open;
        const char* how;
        OpenRefusal expected;
    };
    // Client opens follow a link, while own opens refuse one. Writing refuses plain because it has
    // a second name, and missing/inside fails because its folder does not exist.
    const Row rows[] = {
        {"plain", openClientFile, "client", OpenRefusal::None},
        {"link", openClientFile, "client", OpenRefusal::None},
        {"fifo", openClientFile, "client", OpenRefusal::NotRegular},
        {"folder", openClientFile, "client", OpenRefusal::NotRegular},
        {"missing", openClientFile, "client", OpenRefusal::Failed},
        {"plain", openOwnFileToRead, "own, read", OpenRefusal::None},
        {"link", openOwnFileToRead, "own, read", OpenRefusal::Link},
        {"fifo", openOwnFileToRead, "own, read", OpenRefusal::NotRegular},
        {"alone", openOwnFileToWrite, "own, written", OpenRefusal::None},
        {"link", openOwnFileToWrite, "own, written", OpenRefusal::Link},
        {"plain", openOwnFileToWrite, "own, written", OpenRefusal::SeveralLinks},
        {"fifo", openOwnFileToWrite, "own, written", OpenRefusal::NotRegular},
        {"folder", openOwnFileToWrite, "own, written", OpenRefusal::NotRegular},
        {"missing/inside", openOwnFileToWrite, "own, written", OpenRefusal::Failed},
    };
    for (const Row& row : rows) {
        CheckedFile file = row.open(row.name);
        EXPECT_EQ(file.refusal, row.expected) << row.name << " opened as " << row.how;
        // A descriptor comes back exactly when nothing was refused.
        EXPECT_EQ(file.descriptor >= 0, row.expected == OpenRefusal::None)
            << row.name << " opened as " << row.how;
        if (file.descriptor >= 0) {
            // Any descriptor handed back must have O_NONBLOCK cleared.
            EXPECT_EQ(fcntl(file.descriptor, F_GETFL) & O_NONBLOCK, 0) << "blocking again";
        }
        // Refused results are closed too, so checkedClose is called for every row.
        checkedClose(file);
    }
    // Opening plain for writing must not have truncated it.
    EXPECT_EQ(std::ifstream("plain").get(), 'p') << "nothing was cut";
}

TEST_F(CheckedOpen, AFileTheServerWritesIsMadeItsUsersAlone) {
    CheckedFile made = openOwnFileToWrite("new");
    ASSERT_GE(made.descriptor, 0);
    checkedClose(made);
    // The looser mode shows that opening an existing file sets it to 0600.
    chmod("alone", 0644);
    CheckedFile existing = openOwnFileToWrite("alone");
    ASSERT_GE(existing.descriptor, 0);
    checkedClose(existing);
    for (const char* name : {"new", "alone"}) {
        struct stat info {};
        ASSERT_EQ(stat(name, &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
    }
    EXPECT_EQ(std::ifstream("alone").get(), 'a') << "an existing file is not cut here";
    // Only root can give the file another owner, so the ownership check runs only then.
    if (geteuid() == 0) {
        ASSERT_EQ(chown("alone", 64102, 64102), 0);
        CheckedFile others = openOwnFileToWrite("alone");
        EXPECT_EQ(others.refusal, OpenRefusal::OtherOwner);
        EXPECT_EQ(refusalText(others), "belongs to another user (uid 64102)");
    }
}

} // namespace
