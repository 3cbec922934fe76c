// Reading whole input files: only regular files, never blocking on a named
// pipe or reading a device for ever, and never more than asked for.
#include "io/file_reading.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace psk::io {
namespace {

namespace fs = std::filesystem;

class FileReadingTest : public testing::TempFolderTest {
  protected:
    // The file `name` with these bytes; its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        Folder.Write(name, bytes);
        return (Folder / name).string();
    }

    const fs::path& Dir = Folder.Path();
};

TEST_F(FileReadingTest, ReadsAWholeFileUpToTheLimit) {
    // Bytes 0 and 255 and a line end: nothing is translated.
    const std::string bytes = std::string("a\0b\r\n\xff", 6) + std::string(5000, 'x');
    const std::string path = Write("f", bytes);
    const auto whole = ReadWholeFile(path, bytes.size());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Bytes, bytes);
    EXPECT_FALSE(whole->Truncated);

    const auto cut = ReadWholeFile(path, 4097);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->Bytes, bytes.substr(0, 4097));
    EXPECT_TRUE(cut->Truncated);

    const auto empty = ReadWholeFile(Write("empty", ""), 10);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Bytes, "");
    EXPECT_FALSE(empty->Truncated);
}

TEST_F(FileReadingTest, RefusesWhatIsNoRegularFile) {
    // Nobody writes to the pipe: an open that waited for a writer would
    // hold the test for ever.
    const std::string fifo = (Dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string linkToZero = (Dir / "zero").string();
    ASSERT_EQ(symlink("/dev/zero", linkToZero.c_str()), 0);
    struct Case {
        std::string Path;
        int Errno;
    };
    const Case cases[] = {
        {fifo, NotARegularFile},
        {linkToZero, NotARegularFile},
        {Dir.string(), EISDIR},
        {(Dir / "missing").string(), ENOENT},
    };
    for (const Case& c : cases) {
        const auto read = ReadWholeFile(c.Path, 1 << 20);
        ASSERT_FALSE(read) << c.Path;
        EXPECT_EQ(read.error().Errno, c.Errno) << c.Path;
    }
}

TEST_F(FileReadingTest, ReadsThroughALinkToARegularFile) {
    Write("real", "12\r\n");
    const std::string link = (Dir / "link").string();
    ASSERT_EQ(symlink("real", link.c_str()), 0);
    const auto read = ReadWholeFile(link, 100);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Bytes, "12\r\n");
}

// The kernel's message log is a regular file to procfs, but a read of it
// waits until the kernel writes a message: as root, an empty log must fail
// the read (EAGAIN), not hold it for ever. The test empties the log first
// (its messages are gone for whoever reads it later), then reads it in a
// child, which is killed and reported when it blocks.
TEST(FileReadingKernelLog, AReadThatWouldWaitFails) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may read /proc/kmsg";
    const int log = open("/proc/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (log < 0) GTEST_SKIP() << "no /proc/kmsg here";
    char buffer[4096];
    while (read(log, buffer, sizeof buffer) > 0) {
    }
    close(log);
    constexpr int Failed = 10, FailedToWait = 11, Read = 12;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto read = ReadWholeFile("/proc/kmsg", 1 << 20);
        _exit(read ? Read : read.error().Errno == EAGAIN ? FailedToWait : Failed);
    }
    int status = 0;
    pid_t ended = 0;
    // Far longer than the read of an empty log takes.
    for (int waited = 0; waited < 100 && (ended = waitpid(child, &status, WNOHANG)) == 0; ++waited)
        poll(nullptr, 0, 100);
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the read of /proc/kmsg blocked";
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), FailedToWait);
}

}  // namespace
}  // namespace psk::io
