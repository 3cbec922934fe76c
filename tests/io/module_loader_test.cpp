// Which module files may be loaded: only from the program's fixed folder,
// only through folders that nobody but root and the program's owner may
// change, and only a regular file that holds what its ELF header promises.
#include "io/module_loader.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <elf.h>
#include <link.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

using namespace psk::model;

namespace psk::io {
namespace {

namespace fs = std::filesystem;

// An ELF file to stand for a module: this test program itself.
const fs::path& ThisProgram() {
    static const fs::path path = fs::read_symlink("/proc/self/exe");
    return path;
}

// A size that ends the ELF file `path` halfway into the bytes of its last
// loadable segment. Half the file is not enough: with debug sections the
// tail of a program holds no segment, and a file cut there is whole.
std::uintmax_t InsideLastSegment(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    ElfW(Ehdr) header{};
    file.read(reinterpret_cast<char*>(&header), sizeof header);
    std::uintmax_t lastEnd = 0;
    std::uintmax_t cut = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        file.seekg(static_cast<std::streamoff>(header.e_phoff + std::uintmax_t(i) * sizeof segment));
        file.read(reinterpret_cast<char*>(&segment), sizeof segment);
        const std::uintmax_t end = segment.p_offset + segment.p_filesz;
        if (segment.p_type == PT_LOAD && segment.p_filesz > 0 && end > lastEnd) {
            lastEnd = end;
            cut = segment.p_offset + segment.p_filesz / 2;
        }
    }
    EXPECT_TRUE(file) << path << " has no readable segment table";
    EXPECT_GT(cut, 0u) << path << " has no loadable segment";
    return cut;
}

class ModuleFileTest : public testing::TempFolderTest {
  protected:
    // top/lib/psk1207m/m.so, all of the test user's and writable by it alone.
    void SetUp() override {
        fs::create_directories(Folder / "top/lib/psk1207m");
        for (const char* folder : {"top", "top/lib", "top/lib/psk1207m"})
            chmod((Folder / folder).c_str(), 0755);
        fs::copy_file(ThisProgram(), Module);
        chmod(Module.c_str(), 0644);
    }

    Expected<std::string, Problem> Check(const fs::path& path) const {
        return CheckModuleFile(path.string(), geteuid());
    }

    const fs::path Module = Folder / "top/lib/psk1207m/m.so";
};

TEST_F(ModuleFileTest, AcceptsAModuleOnlyTheOwnerMayChangeAndGivesItsRealPath) {
    const auto checked = Check(Module);
    ASSERT_TRUE(checked) << checked.error().Text;
    EXPECT_EQ(*checked, fs::canonical(Module).string());
    // Through a link, and through a sticky folder that everyone may write
    // (as /tmp) when the entry in it is the owner's: nobody else may
    // rename or remove that entry.
    fs::create_directory_symlink("top/lib", Folder / "link");
    // Writable by the group as well is the owner's alone when the group is
    // the owner's private one (as root's own group, or a user's of the
    // same name).
    passwd* user = getpwuid(geteuid());
    group* own = user == nullptr ? nullptr : getgrgid(user->pw_gid);
    if (own != nullptr && own->gr_mem[0] == nullptr && std::string(own->gr_name) == user->pw_name) {
        chown((Folder / "top/lib").c_str(), -1, user->pw_gid);
        chmod((Folder / "top/lib").c_str(), 0775);
    }
    chmod((Folder / "top").c_str(), 01777);
    const auto linked = Check(Folder / "link/psk1207m/m.so");
    ASSERT_TRUE(linked) << linked.error().Text;
    EXPECT_EQ(*linked, fs::canonical(Module).string());
}

// Each way someone else could put their code in the module's place, and the
// file or folder the refusal must name.
struct Refusal {
    const char* Case;
    std::function<void(const fs::path& root)> Make;
    const char* Named;  // below the test's folder
    const char* Says;
};

const Refusal Refusals[] = {
    {"a module others may write", [](const fs::path& root) { chmod((root / "top/lib/psk1207m/m.so").c_str(), 0646); },
     "top/lib/psk1207m/m.so", "may be written by others than root and the program's owner"},
    {"its folder writable by a group of others",
     [](const fs::path& root) {
         const fs::path folder = root / "top/lib/psk1207m";
         // A group of no user; where only root may give it, all users.
         chmod(folder.c_str(), geteuid() == 0 && chown(folder.c_str(), -1, 4242) == 0 ? 0775 : 0777);
     },
     "top/lib/psk1207m", "may be written by others"},
    {"a folder further up writable by all", [](const fs::path& root) { chmod((root / "top").c_str(), 0777); },
     "top", "may be written by others"},
    {"a sticky folder whose entry is a link in it that others own",
     [](const fs::path& root) {
         chmod((root / "top/lib").c_str(), 01777);
         fs::rename(root / "top/lib/psk1207m", root / "top/real");
         fs::create_directory_symlink("../real", root / "top/lib/psk1207m");
         // A link of someone else's: only root can make one.
         if (geteuid() == 0) lchown((root / "top/lib/psk1207m").c_str(), 4242, 4242);
         else chmod((root / "top/lib").c_str(), 0777);
     },
     "top/lib", "may be written by others"},
    {"a link that leads through a folder others may write",
     [](const fs::path& root) {
         fs::create_directories(root / "open/psk1207m");
         chmod((root / "open").c_str(), 0777);
         fs::rename(root / "top/lib/psk1207m/m.so", root / "open/psk1207m/m.so");
         fs::create_symlink("../../../open/psk1207m/m.so", root / "top/lib/psk1207m/m.so");
     },
     "open", "may be written by others"},
    {"a fifo in the module's place",
     [](const fs::path& root) {
         fs::remove(root / "top/lib/psk1207m/m.so");
         mkfifo((root / "top/lib/psk1207m/m.so").c_str(), 0644);
     },
     "top/lib/psk1207m/m.so", "is not a regular file"},
    {"a module cut short",
     [](const fs::path& root) {
         const fs::path module = root / "top/lib/psk1207m/m.so";
         fs::resize_file(module, InsideLastSegment(module));
     },
     "top/lib/psk1207m/m.so", "is cut short"},
    {"a module cut short within its header",
     [](const fs::path& root) { fs::resize_file(root / "top/lib/psk1207m/m.so", 20); },
     "top/lib/psk1207m/m.so", "is cut short"},
    {"no module", [](const fs::path& root) { fs::remove(root / "top/lib/psk1207m/m.so"); },
     "top/lib/psk1207m/m.so", "No such file or directory"},
};

TEST_F(ModuleFileTest, RefusesEveryWayAroundTheOwnersProtectionWithOneLineNamingIt) {
    for (const Refusal& refusal : Refusals) {
        SCOPED_TRACE(refusal.Case);
        for (const auto& entry : fs::directory_iterator(Folder.Path())) fs::remove_all(entry);
        SetUp();
        refusal.Make(Folder.Path());
        const auto checked = Check(Module);
        ASSERT_FALSE(checked) << *checked;
        const std::string named = (Folder / refusal.Named).string();
        EXPECT_TRUE(checked.error().Text.starts_with(named + " ") ||
                    checked.error().Text.starts_with(named + ":"))
            << checked.error().Text;
        EXPECT_NE(checked.error().Text.find(refusal.Says), std::string::npos)
            << checked.error().Text;
        EXPECT_EQ(checked.error().Text.find('\n'), std::string::npos);
    }
}

TEST_F(ModuleFileTest, RefusesAModuleOfAnotherOwnerAndARelativePath) {
    EXPECT_FALSE(CheckModuleFile("lib/psk1207m/m.so", geteuid()));
    // Everything belongs to the test's user: for a program of someone else,
    // none of it is to be trusted (unless the user is root).
    const uid_t other = geteuid() == 4242 ? 4243 : 4242;
    if (geteuid() == 0) chown(Module.c_str(), other, other);
    const auto checked = CheckModuleFile(Module.string(), geteuid() == 0 ? 0 : other);
    ASSERT_FALSE(checked);
    // Where the user is not root, the first of the user's folders is refused.
    const uid_t refused = geteuid() == 0 ? other : geteuid();
    EXPECT_NE(checked.error().Text.find("(owner " + std::to_string(refused)), std::string::npos)
        << checked.error().Text;
}

// The program in the build tree takes the build tree's folder; any other
// file of it, a copy too, the installed folder.
TEST(ModulesOfProgramTest, TheBuildTreesFolderOnlyForTheBuildTreesProgramFile) {
    const std::string self = ThisProgram().string();
    const ModuleFolders mine{self.c_str(), "/built", "/installed"};
    const auto here = ModulesOfProgram(mine);
    ASSERT_TRUE(here) << here.error().Text;
    EXPECT_EQ(here->Folder, "/built");
    struct stat program {};
    ASSERT_EQ(stat(self.c_str(), &program), 0);
    EXPECT_EQ(here->Owner, program.st_uid);

    testing::TempFolder folder;
    fs::copy_file(ThisProgram(), folder / "copy");
    const std::string copy = (folder / "copy").string();
    const ModuleFolders others{copy.c_str(), "/built", "/installed"};
    EXPECT_EQ(ModulesOfProgram(others)->Folder, "/installed");
}

}  // namespace
}  // namespace psk::io
