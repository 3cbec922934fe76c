// Writing changed values back into the parameter file.
#include "io/parameter_writer.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/sample_file.h"

namespace psk {
namespace {

namespace fs = std::filesystem;

class ParameterWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/psk-writer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
    }
    void TearDown() override { fs::remove_all(Dir); }

    // The file at `path` as the reader gave it.
    static ParameterFileCopy CopyOf(const fs::path& path, const std::string& bytes) {
        const ParameterParse parse = ParseParameterFile(bytes);
        EXPECT_TRUE(parse.Parsed);
        return {path.string(), bytes, parse.Parsed ? parse.Parsed->Values : decltype(parse.Parsed->Values){}};
    }

    fs::path Dir;
};

TEST_F(ParameterWriterTest, WriteThroughALinkWritesTheFileItPointsTo) {
    fs::create_directory(Dir / "real");
    const std::string original = testing::SampleWith({});
    std::ofstream(Dir / "real/params.txt", std::ios::binary) << original;
    fs::create_symlink("real/params.txt", Dir / "PSK1207m.txt");
    ParameterFileCopy copy = CopyOf(Dir / "PSK1207m.txt", original);
    ModelParams changed = ParseParameterFile(original).Parsed->Params;
    changed.PhaseMode = 2;
    EXPECT_TRUE(WriteParameterValues(copy, changed));
    EXPECT_TRUE(fs::is_symlink(Dir / "PSK1207m.txt"));
    EXPECT_EQ(testing::ReadFile(Dir / "real/params.txt"), testing::SampleWith({{20, "2 PhaseMode"}}));
    EXPECT_EQ(copy.Bytes, testing::SampleWith({{20, "2 PhaseMode"}}));
}

}  // namespace
}  // namespace psk
