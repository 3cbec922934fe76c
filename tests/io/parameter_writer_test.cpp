// Writing changed values back into the parameter file.
#include "io/parameter_writer.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/sample_file.h"
#include "support/temp_folder.h"

using namespace psk::model;

namespace psk::io {
namespace {

namespace fs = std::filesystem;

class ParameterWriterTest : public testing::TempFolderTest {
  protected:
    // The file at `path` as the reader gave it.
    static ParameterFileCopy CopyOf(const fs::path& path, const std::string& bytes) {
        const ParameterParse parse = ParseParameterFile(bytes);
        EXPECT_TRUE(parse.Parsed);
        return {path.string(), bytes, parse.Parsed ? parse.Parsed->Values : decltype(parse.Parsed->Values){}};
    }

    // The sample at `name`, and its PhaseMode changed to 2 for the write.
    ParameterFileCopy Sample(const std::string& name) {
        Folder.Write(name, Original);
        return CopyOf(Folder / name, Original);
    }
    ModelParams Changed() const {
        ModelParams changed = ParseParameterFile(Original).Parsed->Params;
        changed.PhaseMode = 2;
        return changed;
    }

    const std::string Original = testing::SampleWith({});
    const std::string Written = testing::SampleWith({{20, "2 PhaseMode"}});
};

// Nobody's user and group, which own nothing of the tests.
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

TEST_F(ParameterWriterTest, WriteThroughALinkWritesTheFileItPointsTo) {
    fs::create_directory(Folder / "real");
    const std::string original = testing::SampleWith({});
    Folder.Write("real/params.txt", original);
    fs::create_symlink("real/params.txt", Folder / "PSK1207m.txt");
    ParameterFileCopy copy = CopyOf(Folder / "PSK1207m.txt", original);
    ModelParams changed = ParseParameterFile(original).Parsed->Params;
    changed.PhaseMode = 2;
    EXPECT_TRUE(WriteParameterValues(copy, changed));
    EXPECT_TRUE(fs::is_symlink(Folder / "PSK1207m.txt"));
    EXPECT_EQ(testing::ReadFile(Folder / "real/params.txt"), testing::SampleWith({{20, "2 PhaseMode"}}));
    EXPECT_EQ(copy.Bytes, testing::SampleWith({{20, "2 PhaseMode"}}));
}

TEST_F(ParameterWriterTest, TheReceiverNoiseIsNoLineOfTheFile) {
    const std::string original = testing::SampleWith({});
    Folder.Write("PSK1207m.txt", original);
    ParameterFileCopy copy = CopyOf(Folder / "PSK1207m.txt", original);
    ModelParams changed = ParseParameterFile(original).Parsed->Params;
    changed.EchoGain = 12;
    changed.EbN0Tenths = 125;
    EXPECT_TRUE(WriteParameterValues(copy, changed));
    EXPECT_EQ(testing::ReadFile(Folder / "PSK1207m.txt"), testing::SampleWith({{76, "12 EchoGain"}}));
}

TEST_F(ParameterWriterTest, AFileWithOtherNamesIsLeftWhole) {
    ParameterFileCopy copy = Sample("PSK1207m.txt");
    fs::create_hard_link(Folder / "PSK1207m.txt", Folder / "other name.txt");
    const auto written = WriteParameterValues(copy, Changed());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(),
              (Problem{ProblemKind::BadInput, 0,
                       copy.Path + " has hard links, other names of the same file, that a new "
                                   "file would part from it: not written"}));
    EXPECT_EQ(fs::hard_link_count(Folder / "PSK1207m.txt"), 2u);
    EXPECT_EQ(Folder.Read("PSK1207m.txt"), Original);
    EXPECT_EQ(Folder.Names(), (std::vector<std::string>{"PSK1207m.txt", "other name.txt"}));
}

// Root writes another user's file back as that user's, with its mode.
TEST_F(ParameterWriterTest, RootKeepsTheOwnerTheGroupAndTheMode) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    ParameterFileCopy copy = Sample("PSK1207m.txt");
    const std::string path = (Folder / "PSK1207m.txt").string();
    ASSERT_EQ(chown(path.c_str(), Nobody, NoGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteParameterValues(copy, Changed()));
    EXPECT_EQ(Folder.Read("PSK1207m.txt"), Written);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, Nobody);
    EXPECT_EQ(status.st_gid, NoGroup);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// A user (nobody, in a child) in a folder everyone may write: the rename
// there would replace any file, but only a file the user may write, and
// whose owner and group the user can keep, is written back.
TEST_F(ParameterWriterTest, AUserWritesBackOnlyAFileTheyMayWriteAndKeep) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    struct Case {
        const char* Name;
        uid_t Owner;
        mode_t Mode;
        const char* Says;  // after the path
    };
    const Case cases[] = {
        {"the user's own file, mode 0444", Nobody, 0444, " may not be written: not written"},
        {"root's file, mode 0644", 0, 0644, " may not be written: not written"},
        {"root's file that everyone may write", 0, 0666,
         " has an owner or group that a file of yours cannot take: not written"},
    };
    ASSERT_EQ(chmod(Folder.Path().c_str(), 0777), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ParameterFileCopy copy = Sample("PSK1207m.txt");
        const std::string path = (Folder / "PSK1207m.txt").string();
        ASSERT_EQ(chown(path.c_str(), c.Owner, c.Owner == 0 ? 0 : NoGroup), 0);
        ASSERT_EQ(chmod(path.c_str(), c.Mode), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(NoGroup) != 0 || setgroups(0, nullptr) != 0 || setuid(Nobody) != 0)
                _exit(100);
            const auto written = WriteParameterValues(copy, Changed());
            _exit(written ? 101 : written.error().Text == copy.Path + c.Says ? 0 : 102);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "101: written, 102: another refusal";
        EXPECT_EQ(Folder.Read("PSK1207m.txt"), Original);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, c.Owner);
        EXPECT_EQ(Folder.Names(), std::vector<std::string>{"PSK1207m.txt"});
    }
}

// Holds every open of a file until it has had its look (fanotify, as
// root), and at the open numbered `editAt` (from 1) first writes `edit`
// over the file's bytes, as an editor saving in place would.
class EditAtOpen {
  public:
    EditAtOpen(const std::string& path, int editAt, std::string edit)
        : editAt_(editAt), edit_(std::move(edit)) {
        notify_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDWR | O_CLOEXEC);
        if (notify_ < 0) return;
        if (fanotify_mark(notify_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.c_str()) != 0) {
            close(notify_);
            notify_ = -1;
            return;
        }
        watcher_ = std::thread([this] { Watch(); });
    }
    ~EditAtOpen() {
        stop_ = true;
        if (watcher_.joinable()) watcher_.join();
        if (notify_ >= 0) close(notify_);
    }
    bool Watching() const { return notify_ >= 0; }
    int Opens() const { return opens_; }

  private:
    void Watch() {
        while (!stop_) {
            pollfd ready{notify_, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) continue;
            alignas(fanotify_event_metadata) char buffer[4096];
            const ssize_t n = read(notify_, buffer, sizeof buffer);
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                if (++opens_ == editAt_) {
                    EXPECT_EQ(pwrite(event->fd, edit_.data(), edit_.size(), 0),
                              static_cast<ssize_t>(edit_.size()));
                    EXPECT_EQ(ftruncate(event->fd, static_cast<off_t>(edit_.size())), 0);
                }
                const fanotify_response allow{event->fd, FAN_ALLOW};
                EXPECT_EQ(write(notify_, &allow, sizeof allow), static_cast<ssize_t>(sizeof allow));
                close(event->fd);
            }
        }
    }

    int editAt_;
    std::string edit_;
    int notify_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> opens_{0};
    std::thread watcher_;
};

// The file is read when W begins and read once more right before the new
// file replaces it: an edit saved between the two is kept, and W refused.
TEST_F(ParameterWriterTest, AnEditSavedDuringTheWriteBackIsKept) {
    if (geteuid() != 0) GTEST_SKIP() << "holding an open needs root";
    ParameterFileCopy copy = Sample("PSK1207m.txt");
    const std::string theirs = testing::SampleWith({{76, "12 EchoGain"}});
    // Open 1 is the first look; the edit comes before any later one.
    EditAtOpen editor((Folder / "PSK1207m.txt").string(), 2, theirs);
    if (!editor.Watching()) GTEST_SKIP() << "no fanotify here";
    const auto written = WriteParameterValues(copy, Changed());
    EXPECT_GE(editor.Opens(), 2) << "the file was not read again before it was replaced";
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().Errno, ECANCELED);
    EXPECT_EQ(written.error().Text, copy.Path + " changed on disk since it was read: not written");
    EXPECT_EQ(Folder.Read("PSK1207m.txt"), theirs);
    EXPECT_EQ(Folder.Names(), std::vector<std::string>{"PSK1207m.txt"});
}

}  // namespace
}  // namespace psk::io
