// libFuzzer target for the reader of sweep tables, which `sweep --merge`
// runs on files from anywhere: any bytes must be read or refused without a
// crash or undefined behaviour, and a table that is read must write back
// to exactly the bytes it came from (the merge relies on that to tell
// shares apart and to reproduce the unsharded table). A table of the older
// layout (before undecided symbols counted, without the runs' squares) is
// read into today's: written, it must read back and write the same again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/sweep_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto table = psk::sweep::ParseSweepTable(text);
    if (!table) {
        if (table.error().Text.empty()) std::abort();  // a refusal says why
        return 0;
    }
    bool older = false;
    for (const psk::sweep::SweepRow& row : table->Rows)
        older = older || !row.Counts.SquaresKnown;
    const std::string written = psk::sweep::FormatSweepTable(*table);
    if (!older) {
        if (written != text) std::abort();
        return 0;
    }
    const auto again = psk::sweep::ParseSweepTable(written);
    if (!again || psk::sweep::FormatSweepTable(*again) != written) std::abort();
    return 0;
}
