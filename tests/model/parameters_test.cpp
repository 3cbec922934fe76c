#include "model/parameters.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "model/parameter_file.h"
#include "support/temp_folder.h"

namespace psk::model {
namespace {

const ParameterField& Field(const char* name) {
    const int index = FindParameterField(name);
    EXPECT_GE(index, 0) << name;
    return ParameterFields[index];
}

// What every front end relies on of the table: the file's lines first and
// in file order, unique names, defaults that are accepted values, an off
// outside the range, and every accepted value written so that it reads back.
TEST(ParameterFields, HoldTheFileLinesFirstAndEveryValueReadsBackAsWritten) {
    std::set<std::string> names;
    int lastLine = 0;
    for (int i = 0; i < FieldCount; ++i) {
        const ParameterField& field = ParameterFields[i];
        EXPECT_TRUE(names.insert(field.Name).second) << field.Name;
        if (i < ParameterCount) {
            EXPECT_GT(field.FileLine, lastLine) << field.Name;
            lastLine = field.FileLine;
        } else {
            EXPECT_EQ(field.FileLine, 0) << field.Name;
        }
        EXPECT_TRUE(field.Accepts(field.Default)) << field.Name;
        if (field.Off) {
            EXPECT_FALSE(*field.Off >= field.Lowest && *field.Off <= field.Highest) << field.Name;
        }
        EXPECT_GT(field.Step, 0) << field.Name;
        EXPECT_NE(std::string(field.Description), "") << field.Name;
        for (int v = field.Lowest; v <= field.Highest; ++v) {
            if (!field.AcceptsOn(v)) continue;
            EXPECT_EQ(ParseFieldValue(field, FormatFieldValue(field, v)), v) << field.Name << " " << v;
        }
    }
    EXPECT_EQ(lastLine, LastParameterLine);
}

// The defaults are the sample file's values and, beyond the file, what a
// ModelParams holds when nothing sets it.
TEST(ParameterFields, DefaultToTheSampleFileAndBeyondItToOff) {
    const std::string sample = testing::ReadFile(std::filesystem::path(PSK_SOURCE_DIR) / "PSK1207m.txt");
    const ParameterParse parse = ParseParameterFile(sample);
    ASSERT_TRUE(parse.Parsed);
    EXPECT_EQ(DefaultParameters(), parse.Parsed->Params);
    EXPECT_EQ(DefaultParameters().EbN0Tenths, ReceiverNoiseOff);
}

// Eb/N0 as the user writes it, in tenths of a dB; "off" only where a
// field can be off.
TEST(ParameterFields, EbN0IsWrittenInDecibelsAndHeldInTenths) {
    const ParameterField& ebn0 = Field("EbN0");
    struct Case {
        const char* Text;
        int Tenths;
        const char* Formatted;
    };
    for (const Case c : {Case{"4", 40, "4"}, Case{"12.5", 125, "12.5"}, Case{"-10", -100, "-10"},
                         Case{"40", 400, "40"}, Case{"-0.5", -5, "-0.5"}, Case{"7.0", 70, "7"},
                         Case{"12.50", 125, "12.5"}, Case{"0", 0, "0"},
                         Case{"off", ReceiverNoiseOff, "off"}}) {
        const std::optional<int> tenths = ParseFieldValue(ebn0, c.Text);
        ASSERT_TRUE(tenths) << c.Text;
        EXPECT_EQ(*tenths, c.Tenths) << c.Text;
        EXPECT_EQ(FormatFieldValue(ebn0, *tenths), c.Formatted) << c.Text;
    }
    for (const char* bad : {"", "abc", "-", "4.", ".5", "12.55", "40.1", "-10.1", "1e1", "+4", "4 ",
                            "0400", "--1", "Off"})
        EXPECT_FALSE(ParseFieldValue(ebn0, bad)) << '"' << bad << '"';
    // A field that is always on takes no "off", and whole numbers only.
    for (const char* bad : {"off", "4.0", "-4", " 4", "3"})
        EXPECT_FALSE(ParseFieldValue(Field("PhaseLevels"), bad)) << '"' << bad << '"';
}

TEST(ParseFieldSetting, SetsAFieldOrSaysWhatIsWrongWithTheTablesWords) {
    const Expected<FieldSetting, Problem> levels = ParseFieldSetting("PhaseLevels=8");
    ASSERT_TRUE(levels);
    EXPECT_EQ(*levels, (FieldSetting{FindParameterField("PhaseLevels"), 8, "--set PhaseLevels"}));
    const Expected<FieldSetting, Problem> noise = ParseFieldSetting("EbN0=-2.5");
    ASSERT_TRUE(noise);
    EXPECT_EQ(noise->Value, -25);

    struct Case {
        const char* Text;
        const char* Problem;
    };
    const Case cases[] = {
        {"PhaseLevels", "\"PhaseLevels\" is not FIELD=VALUE"},
        {"PhaseLevels=3", "\"3\" is not accepted (PhaseLevels takes 2, 4 or 8)"},
        {"PhaseLevels=", "\"\" is not accepted (PhaseLevels takes 2, 4 or 8)"},
        {"EbN0=41", "\"41\" is not accepted (EbN0 takes off, or -10 to 40 in steps of 0.1)"},
        // Another case is the field meant, whatever the distance; a slip of
        // a key or two is too, but not a word of its own.
        {"phaselevels=4", "no field called \"phaselevels\" (did you mean PhaseLevels?)"},
        {"ebn0=4", "no field called \"ebn0\" (did you mean EbN0?)"},
        {"EchoGian=4", "no field called \"EchoGian\" (did you mean EchoGain?)"},
        {"Noise=4",
         "no field called \"Noise\" (the fields are PhaseMode, FrameModulation, PhaseLevels, "
         "RandomSymbols, SingleHarmonic, NoiseLevel, WindowStart, EchoDelay, EchoGain, "
         "EchoExtraDelay, EbN0, EsN0, FrequencyOffset, Fading, RicianK, Doppler, "
         "PhaseNoise)"},
    };
    for (const Case& c : cases) {
        const Expected<FieldSetting, Problem> setting = ParseFieldSetting(c.Text);
        ASSERT_FALSE(setting) << c.Text;
        EXPECT_EQ(setting.error().Kind, ProblemKind::BadInput) << c.Text;
        EXPECT_EQ(setting.error().Text, c.Problem) << c.Text;
    }
}

// The fields beyond the file show in a run's description only while they
// are on; the file's lines always.
TEST(ListParameters, NamesTheFileLinesAndTheFieldsThatAreOn) {
    ModelParams params{1, 1, 4, 0, 0, 0, 10, 5, 7, 2};
    std::vector<ParameterEntry> entries = ListParameters(params);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(ParameterCount));
    EXPECT_EQ(std::string(entries[8].Name) + "=" + entries[8].Value, "EchoGain=7");
    params.EbN0Tenths = -5;
    entries = ListParameters(params);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(ParameterCount + 1));
    EXPECT_EQ(std::string(entries.back().Name) + "=" + entries.back().Value, "EbN0=-0.5");
}

bool AnyValue(int) {
    return true;
}
std::optional<int> NoText(std::string_view) {
    return std::nullopt;
}
std::string NoFormat(int) {
    return "";
}

// The steps that a field of the kind the later issues add takes: a
// decimal range held in hundredths and stepped by one, and one that is off
// below its lowest value, stepped by five. Worked out by hand.
TEST(StepFieldValue, StepsByTheFieldsStepAndThroughOffAtTheBottom) {
    ParameterField hundredths{.Name = "Offset", .Member = &ModelParams::EbN0Tenths,
                              .Filter = AnyValue, .AcceptedText = "", .Parse = NoText,
                              .Format = NoFormat, .Symbol = "", .Description = "",
                              .Lowest = -100, .Highest = 100, .Default = 0, .Scale = 100};
    EXPECT_EQ(StepFieldValue(hundredths, 0, 1), 1);
    EXPECT_EQ(StepFieldValue(hundredths, -100, -1), -100);
    EXPECT_EQ(StepFieldValue(hundredths, 95, 10), 100);
    EXPECT_EQ(StepFieldValue(hundredths, -95, -10), -100);

    ParameterField fives = hundredths;
    fives.Lowest = 0;
    fives.Highest = 50;
    fives.Step = 5;
    fives.Off = -1;
    EXPECT_EQ(StepFieldValue(fives, -1, 1), 0);
    EXPECT_EQ(StepFieldValue(fives, -1, -1), -1);
    EXPECT_EQ(StepFieldValue(fives, 0, -1), -1);
    EXPECT_EQ(StepFieldValue(fives, 7, 1), 10);
    EXPECT_EQ(StepFieldValue(fives, 7, -1), 5);
    EXPECT_EQ(StepFieldValue(fives, 10, -1), 5);
    EXPECT_EQ(StepFieldValue(fives, 48, 1), 50);
    EXPECT_EQ(StepFieldValue(fives, -1, 3), 10);
    EXPECT_EQ(StepFieldValue(fives, 12, -10), -1);
}

}  // namespace
}  // namespace psk::model
