// Writing changed values back into the parameter file.
#include "io/parameter_writer.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/sample_file.h"
#include "support/temp_folder.h"

namespace psk {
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
};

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

}  // namespace
}  // namespace psk
