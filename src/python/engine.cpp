// The extension psk1207m._engine: the program's model, drawing and sweep
// for Python, with numpy arrays indexed from 0 (frame k and subcarrier j of
// the model at [k - 1] and [j - 1]). The package's __init__.py adds the
// parts written in Python and re-exports everything; psk1207m/__init__.pyi
// describes the whole API for editors and type checkers.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/file_reading.h"
#include "io/png_file.h"
#include "io/system_facts.h"
#include "model/error_rate.h"
#include "model/parameter_file.h"
#include "model/parameters.h"
#include "model/receiver_noise.h"
#include "model/run_model.h"
#include "model/run_tables.h"
#include "model/sample_parameter_file.h"
#include "render/run_picture.h"
#include "render/screen_layout.h"
#include "render/surface.h"
#include "session/explored_run.h"
#include "session/sweep_request.h"
#include "session/version.h"
#include "sweep/sweep_engine.h"
#include "sweep/sweep_grid.h"
#include "sweep/sweep_options.h"
#include "sweep/sweep_table.h"

namespace py = pybind11;

namespace psk::python {

using model::FrameCount;
using model::FrameResult;
using model::ModelParams;
using model::ParameterField;
using model::ParameterFields;
using model::RunResult;
using sweep::PointCounts;

namespace {

// The shipped sample file, parsed once.
const model::ParameterFileContents& Sample() {
    // The built-in bytes must parse, since the result is dereferenced at once. Being a function's
    // static, the sample is made on the first call, so no other static's initialisation order
    // matters to it.
    static const model::ParameterFileContents sample =
        *model::ParseGoodParameterFile(model::SampleParameterFileBytes());
    return sample;
}

// ---- parameters -----------------------------------------------------------

// The integer that `value` stands for, or none for what is not an integer
// (a bool counts, as everywhere in Python; a float does not).
std::optional<long long> IntegerOf(py::handle value) {
    // PyNumber_Index takes int, bool and types with __index__, such as numpy's integers, and
    // answers a float with a TypeError. That error is cleared because the caller gets an empty
    // optional and may go on to another reading of the value; left pending, it would surface in a
    // later, unrelated call.
    PyObject* index = PyNumber_Index(value.ptr());
    if (index == nullptr) {
        PyErr_Clear();
        return std::nullopt;
    }
    int overflow = 0;
    // For an int beyond 64 bits this returns -1 and sets overflow without raising, so overflow has
    // to be looked at before the number is believed. Such a value counts as no integer here, and
    // the callers refuse it in their own words.
    const long long number = PyLong_AsLongLongAndOverflow(index, &overflow);
    Py_DECREF(index);
    if (overflow != 0) return std::nullopt;
    return number;
}

std::string Repr(py::handle value) {
    return py::repr(value).cast<std::string>();
}

// The integer that a field's value stands for: an integer, or a float
// that is exactly a whole number (8.0), as a field read from a computed
// value often is.
std::optional<long long> WholeNumberOf(py::handle value) {
    if (const std::optional<long long> number = IntegerOf(value)) return number;
    if (!PyFloat_Check(value.ptr())) return std::nullopt;
    const double number = PyFloat_AsDouble(value.ptr());
    // The comparison is negated so that NaN, for which every comparison is false, is refused along
    // with large values and infinities. The bound also keeps the cast to long long defined. 8.0
    // passes as 8, 8.5 differs from its truncation and is refused.
    if (!(std::abs(number) < 1e15) || number != std::trunc(number)) return std::nullopt;
    return static_cast<long long>(number);
}

// A value of field `i` as Python gives it: an integer for a field of whole
// units, a number in the field's unit for one held in parts of it (EbN0 in
// dB, held in tenths), None for off; a ValueError for anything else.
void SetFieldAsGiven(ModelParams& params, int i, py::handle value) {
    const ParameterField& field = ParameterFields[i];
    // Builds the exception without throwing it, so that each use reads as a throw and the compiler
    // sees the path end there. The parts for off and for the unit appear only when the field has
    // them.
    const auto refuse = [&]() -> py::value_error {
        return py::value_error(model::Text(
            field.Name, " must be ", field.Off ? "None (off) or " : "", field.AcceptedText,
            *field.Unit != '\0' ? model::Text(" (", field.Unit, ")") : "", ", not ", Repr(value)));
    };
    // None is taken only by a field that has an off value. For other fields it falls through to
    // the number branches, which refuse it as they refuse any non-number.
    if (field.Off && value.is_none()) {
        model::SetFieldValue(params, i, *field.Off);
        return;
    }
    // Fading's names, as the command line takes them; its numbers too.
    if (model::HasNamedValues(field) && PyUnicode_Check(value.ptr())) {
        // A string is settled here, by name or by refusal. Values of other types go on to the
        // number branches below, which is how the plain numbers of such a field are still
        // accepted.
        const std::optional<int> number = model::ParseFieldValue(field, value.cast<std::string>());
        if (!number) throw refuse();
        model::SetFieldValue(params, i, *number);
        return;
    }
    if (field.Scale == 1) {
        // The range is tested on the long long before the cast to int that AcceptsOn needs. The
        // other way round, 2^32 + 2 would be cut down to 2 and could pass for an accepted value.
        const std::optional<long long> number = WholeNumberOf(value);
        if (!number || *number < field.Lowest || *number > field.Highest ||
            !field.AcceptsOn(static_cast<int>(*number)))
            throw refuse();
        model::SetFieldValue(params, i, static_cast<int>(*number));
        return;
    }
    // PyNumber_Float would turn True into 1.0, so a bool has to be refused before the conversion.
    if (PyBool_Check(value.ptr())) throw refuse();
    PyObject* number = PyNumber_Float(value.ptr());
    // PyNumber_Float also parses text, so "6.5" as a str or bytes would come out as a number;
    // those types are refused although the conversion worked. The result may be null or a live
    // reference at this point, hence Py_XDECREF, and PyErr_Clear drops the conversion's own error
    // in favour of the ValueError.
    if (number == nullptr || PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr())) {
        Py_XDECREF(number);
        PyErr_Clear();
        throw refuse();
    }
    const double given = PyFloat_AsDouble(number);
    Py_DECREF(number);
    // The field is held as a whole number of parts of its unit. With a scale of 10, 6.5 becomes 65
    // and is kept, while 6.55 becomes 65.5, lies 0.5 from the nearest whole number and is refused.
    // The tolerance of 1e-6 only absorbs what the multiplication adds in rounding; the bound of
    // 1e6 keeps lround and the cast to int in range.
    const double held = given * field.Scale;
    if (!std::isfinite(held) || std::abs(held) > 1e6) throw refuse();
    const long rounded = std::lround(held);
    if (std::abs(held - static_cast<double>(rounded)) > 1e-6 ||
        !field.AcceptsOn(static_cast<int>(rounded)))
        throw refuse();
    model::SetFieldValue(params, i, static_cast<int>(rounded));
}

// SetFieldAsGiven, refusing with a ValueError (and the parameters as they
// were) a value that turns on the receiver noise while the other field of
// it is on, as the command line refuses --ebn0 with --esn0.
void SetField(ModelParams& params, int i, py::handle value) {
    // The value is set first and the conflict looked for afterwards, because only the converted
    // value shows whether the field is now off. The old value is kept so that a refusal can put it
    // back.
    const int before = model::FieldValue(params, i);
    SetFieldAsGiven(params, i, value);
    const int other = model::FieldOfSameQuantity(i);
    // There is no conflict when the field has no counterpart, when it was just switched off, or
    // when the counterpart is off. To change from one field to the other, a caller therefore sets
    // the first to None before giving the second.
    if (other < 0 || ParameterFields[i].IsOff(model::FieldValue(params, i)) ||
        ParameterFields[other].IsOff(model::FieldValue(params, other)))
        return;
    model::SetFieldValue(params, i, before);
    throw py::value_error(model::Text(ParameterFields[i].Name, " and ", ParameterFields[other].Name,
                                      " both set the ", ParameterFields[i].Quantity,
                                      ": give one of them (set ", ParameterFields[other].Name,
                                      " to None first)"));
}

// Field `i` as Python sees it: an int, a float in the field's unit, or
// None for off.
py::object FieldOf(const ModelParams& params, int i) {
    // The way back from SetFieldAsGiven: with a scale of 10, a held 65 is shown as 6.5, and the
    // off value as None whatever number stands for it inside. A field with named values comes out
    // as its number, which the setter takes as well.
    const ParameterField& field = ParameterFields[i];
    const int value = model::FieldValue(params, i);
    if (field.IsOff(value)) return py::none();
    if (field.Scale == 1) return py::int_(value);
    return py::float_(value / static_cast<double>(field.Scale));
}

void SetByName(ModelParams& params, const std::string& name, py::handle value) {
    const int i = model::FindParameterField(name);
    // A TypeError, as Python itself raises for an unknown keyword argument; the constructor's
    // keywords come through here.
    if (i < 0) throw py::type_error("Parameters has no field " + name);
    SetField(params, i, value);
}

std::string ParametersRepr(const ModelParams& params) {
    std::string text = "Parameters(";
    for (int i = 0; i < model::FieldCount; ++i) {
        const ParameterField& field = ParameterFields[i];
        const int value = model::FieldValue(params, i);
        // Named values are quoted and off is written None, so that the text reads like the keyword
        // arguments that the constructor takes.
        const std::string shown = field.IsOff(value)          ? std::string("None")
                                  : model::HasNamedValues(field) ? "'" + field.Format(value) + "'"
                                                                 : field.Format(value);
        text += model::Text(i == 0 ? "" : ", ", field.Name, "=", shown);
    }
    return text + ")";
}

std::string PathText(py::handle path) {
    // os.fspath passes str and bytes through, asks a path object for its path and raises TypeError
    // for the rest, an integer included. A str is then encoded as UTF-8, while bytes are taken
    // unchanged.
    py::object text = py::module_::import("os").attr("fspath")(path);
    if (py::isinstance<py::bytes>(text)) return text.cast<std::string>();
    return text.cast<std::string>();
}

py::str DecodedBytes(const std::string& bytes) {
    // With surrogateescape, a byte that is not valid UTF-8 becomes a lone surrogate (0xE4 turns
    // into U+DCE4) instead of raising. The bytes come from a file that was just refused, so they
    // may hold anything, and a decoding error here would hide the real one.
    PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                          "surrogateescape");
    if (text == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

// Kept for the life of the process: the interpreter may be gone when
// statics are destroyed.
py::handle& ParameterFileErrorType() {
    // A bare handle does no reference counting, so its destruction at exit does not touch the
    // interpreter. Bind fills it through the returned reference, which must happen before a
    // parameter file is read.
    static py::handle type;
    return type;
}

[[noreturn]] void RaiseParameterFileError(const model::ParameterParse& parse) {
    // To be called only for a parse that failed and has its BadLine set, as both are dereferenced.
    // The exception object is made first, given its attributes, and set as Python's pending error;
    // error_already_set then picks up that pending error and carries it through the C++ frames to
    // pybind11.
    const model::ParameterError& error = *parse.BadLine;
    const py::handle type = ParameterFileErrorType();
    py::object exception = type(parse.Parsed.error().Text);
    exception.attr("line") = error.LineNumber;
    // Only for BadValue is error.Field used as an index into the fields; for the other kinds the
    // attribute is None.
    exception.attr("field") = error.Kind == model::ParameterErrorKind::BadValue
                                  ? py::object(py::str(ParameterFields[error.Field].Name))
                                  : py::object(py::none());
    exception.attr("found") = DecodedBytes(error.Found);
    PyErr_SetObject(type.ptr(), exception.ptr());
    throw py::error_already_set();
}

ModelParams ReadParameters(py::handle pathObject) {
    const std::string path = PathText(pathObject);
    // The read is limited to MaxParameterFileBytes. The path is passed on as the caller gave it,
    // not as converted text, so that the OSError's filename is the caller's own object.
    const auto file = io::ReadWholeFile(path, model::MaxParameterFileBytes);
    if (!file) {
        // PyErr_SetFromErrnoWithFilenameObject reads the global errno, which other calls may have
        // changed since the read failed, so the saved number is put back first. Python picks the
        // subclass from it: ENOENT raises FileNotFoundError.
        errno = file.error().Errno;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, pathObject.ptr());
        throw py::error_already_set();
    }
    const model::ParameterParse parse = model::ParseParameterFile(file->Bytes, path);
    py::object warn = py::module_::import("warnings").attr("warn");
    // Warnings go out before a failed parse is raised, so a file with both a run-on number and a
    // refused value reports both. If the caller's filters turn warnings into errors, warn itself
    // throws and the reading ends there.
    for (const model::RunOnNumber& runOn : parse.RunOns)
        warn(model::DescribeRunOn(path, runOn), py::module_::import("builtins").attr("UserWarning"),
             2);
    if (!parse.Parsed) RaiseParameterFileError(parse);
    return parse.Parsed->Params;
}

void WriteParameters(const ModelParams& params, py::handle path) {
    // A path only, as read takes: open() would take an integer (True, 1)
    // for a file descriptor, write to it and close it.
    const py::object fspath = py::module_::import("os").attr("fspath")(path);
    // The text is made before the file is opened: opening with "wb" empties an existing file, so a
    // failure in making the text leaves that file as it was. Only the digits of the values are
    // replaced in the sample's bytes, and binary mode keeps its line ends.
    const std::string bytes =
        model::ReplaceValueDigits(model::SampleParameterFileBytes(), Sample().Values, params);
    py::object file = py::module_::import("builtins").attr("open")(fspath, "wb");
    // A failed write still closes the file at once, not whenever the object is collected, and then
    // passes the first error on.
    try {
        file.attr("write")(py::bytes(bytes));
    } catch (...) {
        file.attr("close")();
        throw;
    }
    // Kept outside the try: closing writes out what is still buffered and can itself fail, for
    // instance on a full disk. That error must reach the caller, and inside the try it would lead
    // to a second close.
    file.attr("close")();
}

// ---- runs -----------------------------------------------------------------

std::uint32_t SeedOf(long long seed) {
    // Taken as a signed 64-bit number so that -1 or 2^32 arrives here as given and is named in the
    // message, instead of being wrapped into a valid seed.
    if (seed < 0 || seed > 0xFFFFFFFFLL)
        throw py::value_error("seed must be 0 to 4294967295, not " + std::to_string(seed));
    return static_cast<std::uint32_t>(seed);
}

std::uint32_t SeedOf(py::handle seed) {
    // Stricter than a parameter field: a float is refused even when whole, so 3.0 is no seed
    // though 3 is. An integer too large for 64 bits also lands in this message, shown by its repr.
    const std::optional<long long> number = IntegerOf(seed);
    if (!number) throw py::value_error("seed must be 0 to 4294967295, not " + Repr(seed));
    return SeedOf(*number);
}

model::DecisionRule DecisionOf(const std::string& name) {
    if (const std::optional<model::DecisionRule> rule = model::DecisionNamed(name)) return *rule;
    throw py::value_error("decision must be 'quantised', 'exact' or 'nearest', not '" + name + "'");
}

// A whole run's results as Python sees them.
struct Run {
    // The run owns its result through the unique_ptr, so a Run can be moved but not copied and
    // needs neither the Model nor the tables that made it. Errors and Decided are counted once,
    // when the run is made, and must describe the same rule as Decision.
    ModelParams Params;
    std::uint32_t Seed;
    std::unique_ptr<RunResult> Result;  // its verdicts under Decision
    model::DecisionRule Decision = model::DecisionRule::Quantised;
    std::uint64_t Errors = 0;
    std::uint64_t Decided = 0;
};

// What a run needs beyond its tables: scratch state kept between runs.
class Model {
  public:
    // The tables are worked out for params here and serve every later run. state_ is scratch that
    // RunSeed hands to each run in turn; Count does not touch it.
    Model(const ModelParams& params, model::DecisionRule decision)
        : runs_(params), state_(std::make_unique<model::ModelState>()), decision_(decision) {}

    const ModelParams& Params() const { return runs_.Params(); }
    model::DecisionRule Decision() const { return decision_; }

    // The run, its verdicts (and so its picture's marks) under the model's rule.
    Run RunSeed(std::uint32_t seed) {
        // The steps go from the raw run to its tally under the chosen rule, and then to verdicts
        // rewritten under that rule. After the last step the picture's marks, the decision array
        // and the two counts all speak of one rule.
        Run run{runs_.Params(), seed, std::make_unique<RunResult>(), decision_};
        runs_.Run(seed, *state_, *run.Result);
        const model::SubcarrierTally decisions = runs_.Decisions(*run.Result, decision_);
        runs_.Redecide(*run.Result, decision_);
        run.Errors = decisions.Errors;
        run.Decided = decisions.Decided;
        return run;
    }

    // The runs of `seeds` counted as a sweep counts them.
    PointCounts Count(const std::vector<std::uint32_t>& seeds, model::DecisionRule rule) {
        // How many runs go between two looks at Ctrl-C.
        constexpr std::size_t RunsPerCheck = 4096;
        // The rule is a parameter of its own, so one model can count the same seeds under several
        // rules without its decision_ changing. Only the tally is kept; each run overwrites the
        // result of the one before.
        model::RunTally tally;
        // State and result of their own: other Python threads may use the
        // model while this one runs without the interpreter's lock.
        const auto state = std::make_unique<model::ModelState>();
        const auto result = std::make_unique<RunResult>();
        {
            // Must be entered with the interpreter's lock held. Nothing in the loop may touch a
            // Python object except inside the block that takes the lock again, which is why the
            // seeds come as a plain vector.
            py::gil_scoped_release released;
            for (std::size_t i = 0; i < seeds.size(); ++i) {
                // The first look comes at i = 4095, the next at 8191, so a call with fewer than
                // 4096 seeds never stops to look. The exception is created while the lock is held,
                // as it takes over Python's pending error; unwinding then gives the lock up and
                // takes it back in the right order.
                if (i % RunsPerCheck == RunsPerCheck - 1) {
                    py::gil_scoped_acquire held;
                    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
                }
                runs_.Run(seeds[i], *state, *result);
                model::TallyRun(runs_.Tables(), *result, rule, tally);
            }
        }
        // Symbols are derived from the number of runs, not counted, and undecided ones follow as
        // symbols minus decided. With no seeds each count is 0, which the error rate turns into
        // nan.
        const model::SubcarrierTally total = model::TallyTotal(tally);
        return {seeds.size(), seeds.size() * model::SymbolsPerRun(runs_.Params()), total.Decided,
                total.Errors};
    }

  private:
    session::ParameterRuns runs_;
    std::unique_ptr<model::ModelState> state_;
    model::DecisionRule decision_;
};

std::vector<std::uint32_t> SeedsOf(py::handle seeds) {
    // ensure gives an empty array and clears Python's error when the conversion fails, so the test
    // below covers failed conversions as well as a wrong shape. Because forcecast would also cut
    // 1.5 down to 1, the original dtype is checked separately.
    const auto array = py::array_t<long long, py::array::c_style | py::array::forcecast>::ensure(
        py::module_::import("numpy").attr("asarray")(seeds));
    if (!array || array.ndim() != 1)
        throw py::value_error("seeds must be a sequence or 1-D array of integers");
    // The kind is asked of the array before its conversion to long long. Floats and bools are
    // refused by it, but an empty list passes: numpy gives it a float dtype although it holds no
    // float.
    const py::dtype kind = py::module_::import("numpy").attr("asarray")(seeds).attr("dtype");
    if (kind.kind() != 'i' && kind.kind() != 'u' && array.size() > 0)
        throw py::value_error("seeds must be integers");
    if (kind.kind() == 'u') {
        // Unsigned, read as such: 2^63 + 5 taken as a signed number would
        // be named negative.
        const auto unsignedArray =
            py::array_t<unsigned long long, py::array::c_style | py::array::forcecast>::ensure(
                py::module_::import("numpy").attr("asarray")(seeds));
        std::vector<std::uint32_t> out(static_cast<std::size_t>(unsignedArray.size()));
        const auto view = unsignedArray.unchecked<1>();
        for (py::ssize_t i = 0; i < view.shape(0); ++i) {
            // An unsigned value cannot be negative, so the upper bound is the only check.
            if (view(i) > 0xFFFFFFFFull)
                throw py::value_error("seed must be 0 to 4294967295, not " + std::to_string(view(i)));
            out[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(view(i));
        }
        return out;
    }
    std::vector<std::uint32_t> out(static_cast<std::size_t>(array.size()));
    const auto view = array.unchecked<1>();
    // A view element is a long long, so this picks the SeedOf that checks the range, including
    // negative seeds.
    for (py::ssize_t i = 0; i < view.shape(0); ++i)
        out[static_cast<std::size_t>(i)] = SeedOf(view(i));
    return out;
}

// A (frames, subcarriers[, 2]) array of one value per frame and subcarrier.
template <class T, class Get>
py::array_t<T> PerSubcarrier(const RunResult& result, Get get) {
    // The model counts frames and subcarriers from 1 and leaves element 0 unused, while the array
    // starts at 0; the shift is made here and nowhere in the getters. get also receives k, for
    // values that frame 1 does not have.
    py::array_t<T> array({FrameCount, model::SubcarrierCount});
    auto out = array.template mutable_unchecked<2>();
    for (int k = 1; k <= FrameCount; ++k)
        for (int j = 1; j <= model::SubcarrierCount; ++j)
            out(k - 1, j - 1) = get(k, result.Frames[k], j);
    return array;
}

template <class T, class Get>
py::array_t<T> PairPerSubcarrier(const RunResult& result, Get get) {
    py::array_t<T> array({FrameCount, model::SubcarrierCount, 2});
    auto out = array.template mutable_unchecked<3>();
    for (int k = 1; k <= FrameCount; ++k) {
        for (int j = 1; j <= model::SubcarrierCount; ++j) {
            // get returns a std::pair; its first member goes to index 0 of the last axis and its
            // second to index 1. The order inside the getter is therefore part of what Python
            // sees, such as cosine before sine.
            const auto [first, second] = get(k, result.Frames[k], j);
            out(k - 1, j - 1, 0) = first;
            out(k - 1, j - 1, 1) = second;
        }
    }
    return array;
}

// ---- pictures -------------------------------------------------------------

std::unique_ptr<render::Surface> DrawRun(const Run& run) {
    // A picture is drawn anew from the run's parameters and verdicts on each call, and the caller
    // owns the surface. Callers that pass on its Picture() must copy from it within the same
    // expression, since the surface goes at the end of it.
    auto surface = std::make_unique<render::Surface>();
    session::DrawRunPicture(*surface, run.Params, *run.Result);
    return surface;
}

py::handle& PictureType() {
    static py::handle type;
    return type;
}

// The picture's indices as a psk1207m.Picture, which knows its background.
py::object PictureArray(const render::Framebuffer& picture) {
    py::array_t<std::uint8_t> array({render::ScreenHeight, render::ScreenWidth});
    // One block copy, which relies on both sides holding their rows one after another, with one
    // byte per pixel. After it the array no longer depends on the surface.
    std::memcpy(array.mutable_data(), picture.Pixels, sizeof picture.Pixels);
    // Looked up at the first picture, not in Bind: the package loads this engine, so its own
    // Picture class may not exist yet while the engine is being set up. release gives up
    // ownership, which leaves one reference that is held until the process ends.
    if (!PictureType()) PictureType() = py::object(py::module_::import("psk1207m").attr("Picture")).release();
    // view shares the array's memory and changes only its class, so nothing is copied a second
    // time. The background is no pixel value, so it has to be attached separately.
    py::object shown = array.attr("view")(PictureType());
    shown.attr("background") = picture.Background;
    return shown;
}

// The PNG file the program writes of `picture` with the text entries, as bytes.
py::bytes PngOf(const render::Framebuffer& picture,
                const std::vector<render::PictureText>& text = {}) {
    // pybind11 turns the runtime_error below into Python's RuntimeError. Without entries the
    // picture is encoded alone; a run passes its description along.
    const model::Expected<std::string, model::Problem> bytes = io::PngBytes(picture, text);
    if (!bytes) throw std::runtime_error("cannot encode the picture as PNG");
    return py::bytes(*bytes);
}

py::bytes PngOfIndices(py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast> indices,
                       int background) {
    // The shape is tested first because the unchecked view below does no bounds checks of its own;
    // the loops trust these two sizes.
    if (indices.ndim() != 2 || indices.shape(0) != render::ScreenHeight ||
        indices.shape(1) != render::ScreenWidth)
        throw py::value_error("a picture is a (480, 640) array of palette indices");
    if (background < 0 || background >= render::ColourCount)
        throw py::value_error("background must be a palette index 0 to 15");
    const auto picture = std::make_unique<render::Framebuffer>();
    picture->Background = background;
    const auto in = indices.unchecked<2>();
    for (int y = 0; y < render::ScreenHeight; ++y) {
        for (int x = 0; x < render::ScreenWidth; ++x) {
            // Every index is tested before it is stored, so the encoder gets none outside the
            // palette. 15 is the last accepted one.
            if (in(y, x) >= render::ColourCount)
                throw py::value_error("palette indices are 0 to 15, found " + std::to_string(in(y, x)));
            picture->Pixels[y][x] = in(y, x);
        }
    }
    return PngOf(*picture);
}

// ---- sweeps ---------------------------------------------------------------

// Lets Ctrl-C end a sweep: the engine asks after every progress update,
// on the thread that called it, which takes the interpreter's lock to look.
class Interruptible final : public sweep::SweepProgress {
  public:
    void Update(std::uint64_t, std::uint64_t) override {}
    // Called while Sweep has released the interpreter's lock, so the lock is taken for the look. A
    // non-zero answer leaves KeyboardInterrupt pending on this thread, and Sweep raises it once
    // the engine has returned.
    bool StopRequested() override {
        py::gil_scoped_acquire held;
        if (PyErr_CheckSignals() != 0) interrupted_ = true;
        return interrupted_;
    }
    bool Interrupted() const { return interrupted_; }

  private:
    // Stays true once set: a signal is reported by only one check, yet each later question from
    // the engine must still be answered with stop.
    bool interrupted_ = false;
};

// One number of a range in the field's held units: a whole number (a bool
// counts) of its unit, for EbN0 tenths of a dB. A float within 1e-9 of a step (a whole
// number; for Eb/N0 a tenth) is that step: np.arange(-1, 1.05, 0.1) gives
// -2.2e-16 for 0.
int RangeNumberOf(int field, const std::string& name, py::handle value) {
    // Far beyond every field's values, and far within an int's.
    constexpr long long Beyond = 1000000;
    const int scale = ParameterFields[field].Scale;
    // Fading's names, as Parameters takes them.
    if (model::HasNamedValues(ParameterFields[field]) && PyUnicode_Check(value.ptr())) {
        const std::optional<int> named =
            model::ParseFieldValue(ParameterFields[field], value.cast<std::string>());
        if (named) return *named;
        throw py::value_error("vary: " + name + " takes " + sweep::SweepFieldAccepts(field) +
                              ", not " + Repr(value));
    }
    // The bound is tested before the multiplication, so the product stays within an int: with a
    // scale of 10 it is below ten million. Given 6, such a field gets 60. The field's own limits
    // are tested later, when the axis is made.
    const std::optional<long long> whole = IntegerOf(value);
    if (whole && std::abs(*whole) < Beyond) return static_cast<int>(*whole * scale);
    if (py::isinstance<py::float_>(value)) {
        const double number = value.cast<double>();
        // The value is rounded to the nearest step and must lie close to it, measured in the
        // field's unit. With a scale of 10, 0.30000000000000004 gives step 3 and passes; 0.25
        // gives step 3 too but lies 0.05 away and is refused. NaN and infinities fail the first
        // comparison.
        const double steps = std::round(number * scale);
        if (std::abs(steps) < Beyond && std::abs(number - steps / scale) <= 1e-9)
            return static_cast<int>(steps);
    }
    // Decides what the message says: a number of the wrong size or step is told which values the
    // field takes, something else that numbers are wanted.
    const bool isNumber = whole || py::isinstance<py::float_>(value);
    throw py::value_error("vary: " + name + " takes " +
                          (isNumber ? sweep::SweepFieldAccepts(field) : std::string("numbers")) +
                          ", not " + Repr(value));
}

// The axis of one entry of `vary`: a string as the command line's RANGE
// ("0..12:0.5", "2,4,8"), a pair (FROM, TO) as FROM..TO, a list as A,B,C.
sweep::SweepAxis AxisOf(const std::string& name, py::handle range) {
    const int field = sweep::FindSweepField(name);
    if (field == sweep::NoSweepField)
        throw py::value_error("--vary " + name + ": " + sweep::NoSweepFieldCalled(name));
    // Starts as a failure only because an Expected must hold something; each of the three branches
    // below replaces it.
    model::Expected<sweep::SweepAxis, model::Problem> axis =
        model::Fail(model::ProblemKind::BadInput, "");
    // The range as the command line would write it, for the messages: the
    // same as the command line's for the same range.
    std::string shown;
    if (py::isinstance<py::str>(range)) {
        shown = range.cast<std::string>();
        axis = sweep::ParseSweepRange(field, shown);
    } else if (py::isinstance<py::tuple>(range)) {
        // Tuple and list mean different things: (2, 8) is the range from 2 to 8, [2, 8] just those
        // two values. A tuple of another length is refused, not read as a list.
        const py::tuple bounds = range.cast<py::tuple>();
        if (bounds.size() != 2)
            throw py::value_error("vary: " + name + " takes (FROM, TO), [A, B, ...] or 'RANGE', not " + Repr(range));
        const int from = RangeNumberOf(field, name, bounds[0]);
        const int to = RangeNumberOf(field, name, bounds[1]);
        shown = sweep::FormatSweepFieldValue(field, from) + ".." +
                sweep::FormatSweepFieldValue(field, to);
        axis = sweep::SweepRangeAxis(field, from, to);
    } else {
        std::vector<int> values;
        // Whatever is neither string nor tuple is iterated, so a numpy array or a generator serves
        // as well as a list; a value that cannot be iterated raises Python's TypeError. shown
        // grows along with the values, so the message can quote the whole list.
        for (py::handle item : py::iter(range)) {
            values.push_back(RangeNumberOf(field, name, item));
            shown +=
                (values.size() > 1 ? "," : "") + sweep::FormatSweepFieldValue(field, values.back());
        }
        axis = sweep::SweepListAxis(field, values);
    }
    // The ranges of the three forms meet in one check here, so a bad range given as a tuple or
    // list is reported like the one given as a string.
    if (!axis) throw py::value_error("--vary " + name + "=" + shown + ": " + axis.error().Text);
    return std::move(*axis);
}

py::array_t<double> RateColumn(const std::vector<double>& values) {
    // Built from a pointer without an owner object, the array copies the numbers, so the vector
    // may go afterwards.
    return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

py::tuple Sweep(const ModelParams& base, const py::dict& vary, long long runs,
                py::handle seed, std::optional<long long> jobs,
                const std::string& decision, bool bySubcarrier) {
    // Input is checked in full before the engine starts: parameters, runs, seed, jobs, rule and
    // axes one by one, then the request as a whole. After that the counts are turned into columns
    // for Python, with the comment line and the CSV text beside them.
    if (!model::ParametersAccepted(base))
        throw py::value_error("the parameters are not accepted values");
    session::SweepRequest request;
    // The signed lower bound comes first, so that the cast to unsigned in the second comparison is
    // made only for positive numbers; cast directly, -1 would become a huge count.
    if (runs < 1 || static_cast<unsigned long long>(runs) > sweep::MaxSweepRuns)
        throw py::value_error("runs must be 1 to " + std::to_string(sweep::MaxSweepRuns));
    request.Runs = static_cast<std::uint64_t>(runs);
    if (!seed.is_none()) request.Seed = SeedOf(seed);
    if (jobs) {
        if (*jobs < 1 || *jobs > sweep::MaxSweepJobs)
            throw py::value_error("jobs must be 1 to " + std::to_string(sweep::MaxSweepJobs));
        request.Jobs = static_cast<unsigned>(*jobs);
    }
    request.Decision = DecisionOf(decision);
    request.BySubcarrier = bySubcarrier;
    // A Python dict keeps its insertion order, so the axes stand in the order in which the caller
    // named them.
    for (const auto& [key, range] : vary)
        request.Axes.push_back(AxisOf(py::str(key), range));
    // Catches what no single argument shows, after the axes have each been accepted by themselves.
    // Its text is passed on unchanged as the ValueError.
    if (const model::Expected<void, model::Problem> checked = session::CheckSweepRequest(request);
        !checked)
        throw py::value_error(checked.error().Text);

    // The seed is settled here, the caller's or one from the clock, so the description holds a
    // definite seed in both cases. A given seed of 0 is still a seed: the optional is tested, not
    // the number.
    const sweep::SweepDescription description = session::DescribeSweepRequest(
        request, base, request.Seed ? *request.Seed : io::ClockSeed(), PSK_VERSION);
    const unsigned threads = request.Jobs ? *request.Jobs : io::AvailableProcessors();
    Interruptible progress;
    // The lambda limits how long the interpreter's lock is given up: its end takes the lock back
    // before the result is looked at. The engine works on C++ data only, and progress takes the
    // lock for itself when asked whether to stop.
    const auto counted = [&] {
        py::gil_scoped_release released;
        return sweep::CountSweep(description, threads, &progress);
    }();
    if (!counted) throw py::value_error(counted.error().Text + " (try fewer jobs)");
    // A stopped sweep still returns counts, but incomplete ones, so they are dropped. The
    // exception that RequestStop's signal check left pending is the one raised here.
    if (progress.Interrupted()) throw py::error_already_set();
    const std::vector<sweep::SweepPointCounts>& counts = *counted;

    const sweep::SweepTable table{description, sweep::SweepRows(description, counts)};
    const std::size_t rows = table.Rows.size();
    const std::size_t axes = description.Axes.size();
    // Each axis fills only one of its two vectors, depending on the field's scale, and the other
    // stays empty. The same holds for countColumns and measured further down, where the column's
    // name decides.
    std::vector<std::vector<double>> values(axes);
    std::vector<std::vector<long long>> integers(axes);
    std::vector<long long> harmonics;
    // The table's own columns, by name: counts as integers, rates (and the
    // counts that may be empty, of bits) as floats with NaN for an empty cell.
    const std::vector<std::string_view> names = sweep::RowColumns(description);
    // These columns are read back with stoll, which throws on empty text, so a name belongs here
    // only if its cell is filled in each row. Columns that may be empty go the other way and
    // become NaN.
    const auto whole = [](std::string_view name) {
        return name == "runs" || name == "symbols" || name == "decided" || name == "errors" ||
               name == "undecided" || name == "failure_squares";
    };
    std::vector<std::vector<long long>> countColumns(names.size());
    std::vector<std::vector<double>> measured(names.size());
    const double none = std::nan("");
    for (std::size_t r = 0; r < rows; ++r) {
        const sweep::SweepRow& row = table.Rows[r];
        const PointCounts& c = row.Counts;
        for (std::size_t a = 0; a < axes; ++a) {
            // row.Point is in held units: with a scale of 10, 65 becomes the float 6.5. Fields of
            // scale 1 stay integers, so their columns keep an integer dtype.
            const int scale = ParameterFields[description.Axes[a].Field].Scale;
            if (scale != 1)
                values[a].push_back(row.Point[a] / static_cast<double>(scale));
            else
                integers[a].push_back(row.Point[a]);
        }
        harmonics.push_back(row.Harmonic);
        // Cells and names run in parallel: cell i of a row belongs to column i of RowColumns, and
        // the loop below depends on that.
        const std::vector<sweep::RowCell> cells = sweep::RowCells(description, row);
        // The rates in full, not as the table rounds them.
        const int levels = sweep::PointParameters(description, row.Point).PhaseLevels;
        const model::RateInterval empty{none, none, none};
        const model::RateInterval rate = c.Symbols > 0 ? sweep::SymbolRateOf(c) : empty;
        const model::RateInterval bitRate =
            sweep::HasBitCounts(description) && c.Symbols > 0 ? sweep::BitRateOf(c, levels) : empty;
        const sweep::RowTheory theory = sweep::HasTheoryColumn(description)
                                            ? sweep::TheoryOfRow(description, row)
                                            : sweep::RowTheory{};
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string_view name = names[i];
            const std::string& text = cells[i].Text;
            if (whole(name)) {
                countColumns[i].push_back(std::stoll(text));
                continue;
            }
            // The table's text gives the starting value, with NaN for an empty cell. Rates and
            // theory are then overwritten with the unrounded numbers, so a column that none of the
            // names below match keeps what the table shows.
            double value = text.empty() ? none : std::stod(text);
            // Sorts a rate's three columns by their ending. "error_rate_low" has 14 characters,
            // the 10 of its stem and 4 for "_low", so it takes the lower limit; the bare stem
            // takes the rate itself.
            const auto pick = [&](const model::RateInterval& got, std::string_view stem) {
                if (name == stem) value = got.Rate;
                if (name.size() == stem.size() + 4 && name.substr(stem.size()) == "_low")
                    value = got.Low;
                if (name.size() == stem.size() + 5 && name.substr(stem.size()) == "_high")
                    value = got.High;
            };
            // The two prefixes cannot both match: "bit_error_rate" does not begin with
            // "error_rate". A name shorter than the prefix gives a shorter substr and simply fails
            // the comparison.
            if (name.substr(0, 10) == "error_rate") pick(rate, "error_rate");
            if (name.substr(0, 14) == "bit_error_rate") pick(bitRate, "bit_error_rate");
            if (name == "theory") value = theory.Symbol.value_or(none);
            if (name == "bit_theory") value = theory.Bit.value_or(none);
            if (name == "theory_approx")
                value = sweep::ApproxTheoryOfRow(description, row).value_or(none);
            measured[i].push_back(value);
        }
    }
    // Copies the numbers, as RateColumn does for floats.
    const auto integerColumn = [](const std::vector<long long>& v) {
        return py::array_t<long long>(static_cast<py::ssize_t>(v.size()), v.data());
    };
    py::dict columns;
    for (std::size_t a = 0; a < axes; ++a) {
        const int field = description.Axes[a].Field;
        columns[sweep::SweepFieldName(field)] = ParameterFields[field].Scale != 1
                                                    ? py::object(RateColumn(values[a]))
                                                    : py::object(integerColumn(integers[a]));
    }
    // Without an axis nothing would tell which point a row belongs to, so a column of ones stands
    // in for it, one entry for each row.
    if (axes == 0) columns["point"] = integerColumn(std::vector<long long>(rows, 1));
    if (description.BySubcarrier) columns["harmonic"] = integerColumn(harmonics);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const py::str name(std::string(names[i]));
        // The same test as in the row loop has to choose here, since the other vector for this
        // name was left empty.
        columns[name] = whole(names[i]) ? py::object(integerColumn(countColumns[i]))
                                        : py::object(RateColumn(measured[i]));
    }
    return py::make_tuple(columns, sweep::DescribeSweep(description),
                          sweep::FormatSweepTable(table));
}

// levels taken as a double, so that 2.7 or 2^32 + 2 reach the check as
// they are instead of cast to an int (2).
double TheorySer(double levels, double ebn0Db) {
    // Tested as a double before the cast below, and before the case without noise, so an
    // unaccepted level is refused even at infinite Eb/N0. NaN is unequal to all three and is
    // refused too.
    if (levels != 2 && levels != 4 && levels != 8) {
        char text[32];
        // Seventeen significant digits show a double exactly enough to tell it from its
        // neighbours, so 2.7 appears as 2.7000000000000002. The longest such text has 24
        // characters and fits.
        std::snprintf(text, sizeof text, "%.17g", levels);
        throw py::value_error(std::string("levels must be 2, 4 or 8, not ") + text);
    }
    // No symbol errs without noise (the integral's terms would be inf * 0).
    if (ebn0Db == HUGE_VAL) return 0;
    const int m = static_cast<int>(levels);
    // The formula wants the ratio per symbol, while the caller gives it per bit; the conversion
    // needs m because a symbol carries log2(m) bits, 3 for m = 8.
    return model::DifferentialErrorRate(m, model::EsN0OfDecibels(m, ebn0Db));
}

}  // namespace

void Bind(py::module_& m) {
    m.doc() = "The engine of psk1207m: runs of the multitone DPSK link as numpy arrays, "
              "their pictures, sweeps of error rates and the theory.";
    m.attr("__version__") = PSK_VERSION;

    // The new type's reference is kept in the handle and never given back, and the module
    // attribute adds one of its own. Being derived from ValueError, it is also caught by code that
    // expects only that.
    ParameterFileErrorType() = py::handle(PyErr_NewExceptionWithDoc(
        "psk1207m.ParameterFileError",
        "A parameter file the program does not accept.\n\n"
        "str(error) is the program's explanation; line is the line number, field the "
        "name of the field on that line (None for a file that is empty, no parameter "
        "file, or one whose lines end in LF alone) and found the start of the line as found.",
        PyExc_ValueError, nullptr));
    m.attr("ParameterFileError") = ParameterFileErrorType();

    py::class_<ModelParams> parameters(m, "Parameters", R"(The ten run parameters and the receiver noise.

The fields carry the parameter file's names; EbN0 is the receiver noise in
dB (-10 to 40 in steps of 0.1), None for off. Assigning a value that is not
accepted raises ValueError naming the accepted values.

Parameters() holds the sample file's values; keywords set fields:
Parameters(PhaseLevels=8, EbN0=6).)");
    parameters.def(py::init([](const py::kwargs& fields) {
                       // Keywords are applied one after another to a copy of the sample's values.
                       // If one is refused the exception leaves the constructor and no half-set
                       // object reaches Python.
                       ModelParams params = Sample().Params;
                       for (const auto& [name, value] : fields)
                           SetByName(params, py::str(name), value);
                       return params;
                   }),
                   "The sample file's values, with the fields given as keywords set.");
    for (int i = 0; i < model::FieldCount; ++i) {
        // One array for the process, with an entry for each field, so the character pointers
        // handed to pybind11 stay valid after the loop and a later entry does not overwrite an
        // earlier one.
        static std::string docs[model::FieldCount];
        const ParameterField& field = ParameterFields[i];
        docs[i] = model::Text(field.Name, " (", field.Off ? "None, or " : "", field.AcceptedText,
                              "): ", field.Description, ".",
                              field.FileLine == 0 ? " Not a line of the parameter file." : "");
        // The accessors capture i by value, since they run long after the loop has ended.
        // Assignment goes through SetField, so an attribute is checked exactly as a keyword is.
        parameters.def_property(
            field.Name, [i](const ModelParams& p) { return FieldOf(p, i); },
            [i](ModelParams& p, py::handle value) { SetField(p, i, value); }, docs[i].c_str());
    }
    parameters
        .def_static(
            "read", [](py::handle path) { return ReadParameters(path); }, py::arg("path"),
            "The parameter file at path, read as the program reads it (EbN0 stays None).\n\n"
            "Raises ParameterFileError for a value the program does not accept and OSError "
            "for a file that cannot be read; a number that runs on (\"100\") warns.")
        .def_static(
            "sample", [] { return Sample().Params; },
            "The values of the sample parameter file PSK1207m.txt that ships with the program.")
        .def("write", &WriteParameters, py::arg("path"),
             "Writes a parameter file that the program reads: the sample file's text (CR LF line "
             "ends) with these values. EbN0 is no line of the file and is not written.")
        .def_static(
            "fields",
            [] {
                std::vector<std::string> names;
                for (const ParameterField& field : ParameterFields)
                    names.push_back(field.Name);
                return names;
            },
            "The names of the fields: those of the parameter file in file order, then EbN0.")
        .def_static(
            "accepted",
            [](const std::string& name) {
                // An unknown name is a ValueError here, where the name is the argument's value; as
                // a keyword it is a TypeError.
                const int i = model::FindParameterField(name);
                if (i < 0) throw py::value_error("Parameters has no field " + name);
                const ParameterField& field = ParameterFields[i];
                return model::Text(field.AcceptedText, field.Off ? ", or None" : "");
            },
            py::arg("name"), "The values the field called name accepts, in words.")
        .def(
            "copy", [](const ModelParams& p) { return p; }, "A copy of these parameters.")
        .def("__copy__", [](const ModelParams& p) { return p; })
        .def("__deepcopy__", [](const ModelParams& p, py::handle) { return p; })
        .def(
            "__eq__", [](const ModelParams& a, const ModelParams& b) { return a == b; },
            py::is_operator())
        .def("__repr__", &ParametersRepr)
        .def(py::pickle(
            [](const ModelParams& p) {
                // The state is a dict of names and Python values, not the struct's bytes, so a
                // pickle does not depend on how ModelParams is laid out.
                py::dict state;
                for (int i = 0; i < model::FieldCount; ++i)
                    state[ParameterFields[i].Name] = FieldOf(p, i);
                return state;
            },
            [](const py::dict& state) {
                // Restoring takes the constructor's path, so the values are checked again, and a
                // field absent from the pickle gets the sample's value.
                ModelParams params = Sample().Params;
                for (const auto& [name, value] : state)
                    SetByName(params, py::str(name), value);
                return params;
            }));
    // The object compares by value and can be changed, so its hash could not stay the same while
    // it served as a dictionary key; Python then refuses it as one.
    parameters.attr("__hash__") = py::none();

    py::class_<PointCounts>(m, "Counts",
                            "Counts of the decisions of many runs, as a sweep counts them.")
        .def_readonly("runs", &PointCounts::Runs, "The runs counted.")
        .def_readonly("symbols", &PointCounts::Symbols,
                      "The symbols of frames 2 to 4 on the subcarriers that carry them.")
        .def_readonly("decided", &PointCounts::Decided, "The symbols with a decision.")
        .def_readonly("errors", &PointCounts::Errors, "The wrong decisions.")
        .def_property_readonly(
            "error_rate",
            [](const PointCounts& c) {
                // With 3600 symbols, 30 errors and 6 undecided the rate is 36 / 3600 = 0.01. The
                // test avoids dividing by zero when no run was counted.
                return c.Symbols > 0 ? static_cast<double>(c.Errors + c.Undecided()) /
                                           static_cast<double>(c.Symbols)
                                     : std::nan("");
            },
            "(errors + undecided) / symbols, as the sweep's tables count it: a symbol "
            "without a decision was not received; nan without symbols.")
        .def_property_readonly(
            "undecided", &PointCounts::Undecided, "The symbols without a decision: symbols - decided.")
        .def(
            "__eq__", [](const PointCounts& a, const PointCounts& b) { return a == b; },
            py::is_operator())
        .def("__repr__", [](const PointCounts& c) {
            return "Counts(runs=" + std::to_string(c.Runs) + ", symbols=" + std::to_string(c.Symbols) +
                   ", decided=" + std::to_string(c.Decided) + ", errors=" + std::to_string(c.Errors) + ")";
        });

    py::class_<Run>(m, "Run", R"(One run of the model: four frames of twelve subcarriers.

The arrays are indexed from 0: frame k (1 to 4) at [k - 1], subcarrier j
(1 to 12, harmonic 2 j + 5) at [j - 1], sample s (1 to 70) at [s - 1].
Each access gives a new array. Frame 1 has no decision, and its q and dxy
are 0.)")
        .def_readonly("seed", &Run::Seed, "The seed the run drew from.")
        .def_property_readonly(
            "params", [](const Run& r) { return r.Params; }, "The parameters of the run (a copy).")
        .def_property_readonly(
            "rx",
            [](const Run& r) {
                py::array_t<double> array({FrameCount, model::SamplesPerFrame});
                auto out = array.mutable_unchecked<2>();
                // Samples count from 1 in the model, so RxSamples[0] is left out and sample 1
                // becomes column 0.
                for (int k = 1; k <= FrameCount; ++k)
                    for (int s = 1; s <= model::SamplesPerFrame; ++s)
                        out(k - 1, s - 1) = r.Result->Frames[k].RxSamples[s];
                return array;
            },
            "(4, 70) float64: the received samples of each frame.")
        .def_property_readonly(
            "correlation",
            [](const Run& r) {
                return PairPerSubcarrier<double>(*r.Result, [](int, const FrameResult& f, int j) {
                    return std::pair{f.CorrC[j], f.CorrS[j]};
                });
            },
            "(4, 12, 2) float64: the in-phase and quadrature correlations.")
        .def_property_readonly(
            "amplitude",
            [](const Run& r) {
                return PerSubcarrier<double>(*r.Result, [](int, const FrameResult& f, int j) {
                    return f.Evaluation.Subcarriers[j].Amplitude;
                });
            },
            "(4, 12) float64: the spectrum amplitude A (the picture draws it rounded).")
        .def_property_readonly(
            "q",
            [](const Run& r) {
                return PairPerSubcarrier<std::int32_t>(
                    *r.Result, [](int k, const FrameResult& f, int j) {
                        const model::SubcarrierResult& s = f.Evaluation.Subcarriers[j];
                        // Frame 1 has no frame before it to be multiplied with, so zeros are given
                        // instead of whatever the evaluation holds there.
                        return k == 1 ? std::pair{0, 0} : std::pair{s.Qc, s.Qs};
                    });
            },
            "(4, 12, 2) int32: q_c and q_s, the cosine and sine products against the frame before.")
        .def_property_readonly(
            "dxy",
            [](const Run& r) {
                return PairPerSubcarrier<std::int32_t>(
                    *r.Result, [](int k, const FrameResult& f, int j) {
                        const model::SubcarrierResult& s = f.Evaluation.Subcarriers[j];
                        return k == 1 ? std::pair{0, 0} : std::pair{s.Dx, s.Dy};
                    });
            },
            "(4, 12, 2) int32: the phase-plane offsets dx (right) and dy (up).")
        .def_property_readonly(
            "phase_step",
            [](const Run& r) {
                return PerSubcarrier<double>(*r.Result, [](int, const FrameResult& f, int j) {
                    return f.PhaseIncrement[j];
                });
            },
            "(4, 12) float64: the phase step sent on each subcarrier in each frame, radians.")
        .def_property_readonly(
            "decision",
            [](const Run& r) {
                return PerSubcarrier<std::int8_t>(
                    *r.Result, [](int k, const FrameResult& f, int j) {
                        const model::Decision d = f.Evaluation.Subcarriers[j].Verdict;
                        // Frame 1 is tested by its number, not by its verdict. For the rest the
                        // comparison with Error gives the 0 or 1 directly.
                        if (k == 1 || d == model::Decision::None) return std::int8_t{-1};
                        return std::int8_t{d == model::Decision::Error};
                    });
            },
            "(4, 12) int8: the decision under the run's rule (the picture's marks), -1 none, "
            "0 correct, 1 error; frame 1 has none.")
        .def_property_readonly(
            "rule", [](const Run& r) { return std::string(model::DecisionName(r.Decision)); },
            "The decision rule of decision, errors and the picture's marks: 'quantised' (the "
            "picture's own), 'exact' or 'nearest', as the Model was made.")
        .def_readonly("errors", &Run::Errors,
                      "Wrong decisions of frames 2 to 4 on the subcarriers that carry symbols "
                      "(all twelve, or the SingleHarmonic one), as a sweep counts them.")
        .def_readonly("decided", &Run::Decided,
                      "Decisions of frames 2 to 4 on the subcarriers that carry symbols.")
        .def(
            "picture", [](const Run& r) { return PictureArray(DrawRun(r)->Picture()); },
            "The run's picture: a (480, 640) uint8 Picture of palette indices.")
        .def(
            "_repr_png_",
            [](const Run& r) {
                // The temporary surface lives until the end of the full expression, so the picture
                // is still there while it is encoded. The parameters, seed and rule go into the
                // file as text.
                return PngOf(DrawRun(r)->Picture(),
                             session::DescribePicture(r.Params, r.Seed, r.Decision));
            },
            "The picture as the PNG file that psk1207m --seed seed writes, for Jupyter.")
        .def("__repr__", [](const Run& r) {
            return "<psk1207m.Run seed " + std::to_string(r.Seed) + ", " + std::to_string(r.Errors) +
                   " errors of " + std::to_string(r.Decided) + " decided>";
        });

    py::class_<Model>(m, "Model", R"(The tables of one parameter set, kept for many runs.

Working out a run's tables costs several runs; run() and count() on one
Model share them.)")
        .def(py::init([](const ModelParams& params, const std::string& decision) {
                 // Checked before the tables are worked out, which assume accepted values. This
                 // also covers a set whose fields were each accepted singly.
                 if (!model::ParametersAccepted(params))
                     throw py::value_error("the parameters are not accepted values");
                 return std::make_unique<Model>(params, DecisionOf(decision));
             }),
             py::arg("params"), py::arg("decision") = "quantised",
             "The tables of params (a copy is kept); decision is the rule of its runs' "
             "decisions and pictures' marks: 'quantised' (the picture's own), 'exact' or "
             "'nearest'.")
        .def_property_readonly(
            "params", [](const Model& model) { return model.Params(); }, "The parameters (a copy).")
        .def_property_readonly(
            "decision", [](const Model& model) { return std::string(model::DecisionName(model.Decision())); },
            "The decision rule of the model's runs.")
        .def(
            "run", [](Model& model, py::handle seed) { return model.RunSeed(SeedOf(seed)); },
            py::arg("seed"), "The run that psk1207m --seed seed draws with these parameters.")
        .def(
            "count",
            [](Model& model, py::handle seeds, std::optional<std::string> decision) {
                // The seeds are turned into a C++ vector before Count starts, as it gives up the
                // interpreter's lock and could not read a Python sequence then.
                return model.Count(SeedsOf(seeds),
                                   decision ? DecisionOf(*decision) : model.Decision());
            },
            py::arg("seeds"), py::arg("decision") = py::none(),
            "The decisions of the runs of seeds (integers 0 to 4294967295), counted as a sweep "
            "counts them under decision 'quantised' (the picture's), 'exact' or 'nearest' "
            "(None: the model's). Ctrl-C raises KeyboardInterrupt.");

    m.def(
        "run",
        [](const ModelParams& params, py::handle seed, const std::string& decision) {
            if (!model::ParametersAccepted(params))
                throw py::value_error("the parameters are not accepted values");
            // The temporary model and its tables go at the end of the statement; the Run stays
            // valid because it owns its result and a copy of the parameters.
            return Model(params, DecisionOf(decision)).RunSeed(SeedOf(seed));
        },
        py::arg("params"), py::arg("seed"), py::arg("decision") = "quantised",
        "The run that psk1207m --seed seed draws with params. Model(params).run(seed) keeps the "
        "tables for more runs.");
    m.def(
        "picture",
        [](const ModelParams& params, py::handle seed, const std::string& decision) {
            if (!model::ParametersAccepted(params))
                throw py::value_error("the parameters are not accepted values");
            // Model, run and surface are all temporaries here, and only the array's own copy of
            // the pixels outlives the call.
            return PictureArray(
                DrawRun(Model(params, DecisionOf(decision)).RunSeed(SeedOf(seed)))->Picture());
        },
        py::arg("params"), py::arg("seed"), py::arg("decision") = "quantised",
        "The picture of the run of params and seed: a (480, 640) uint8 Picture of palette "
        "indices, the pixels of psk1207m's PNG; its error marks under decision, 'quantised' "
        "(the picture's own), 'exact' or 'nearest'.");

    py::array_t<std::uint8_t> palette({render::ColourCount, 3});
    auto colours = palette.mutable_unchecked<2>();
    for (int i = 0; i < render::ColourCount; ++i) {
        colours(i, 0) = render::VgaPalette[i].r;
        colours(i, 1) = render::VgaPalette[i].g;
        colours(i, 2) = render::VgaPalette[i].b;
    }
    // The one array is shared by everybody who imports the module, so a write to it would change
    // the colours for all of them; numpy now raises instead.
    palette.attr("flags").attr("writeable") = false;
    m.attr("PALETTE") = palette;
    m.attr("BACKGROUND") = render::ColourBlue;
    m.def("_png", &PngOfIndices, py::arg("indices"), py::arg("background"),
          "The PNG file the program writes of a (480, 640) array of palette indices.");

    m.def("_sweep", &Sweep, py::arg("params"), py::arg("vary"), py::arg("runs"), py::arg("seed"),
          py::arg("jobs"), py::arg("decision"), py::arg("by_subcarrier"),
          "The columns, comment line and CSV text of a sweep (see psk1207m.sweep).");
    // vectorize calls TheorySer for each pair after broadcasting, and gives a plain number when
    // both arguments are scalars. A single bad level in an array raises for the whole call.
    m.def("theory_ser", py::vectorize(&TheorySer), py::arg("levels"), py::arg("ebn0_db"),
          "The symbol error rate of ideal differential detection of M-ary DPSK (levels M = 2, 4 "
          "or 8) at Eb/N0 ebn0_db in dB, for the program's decision thresholds: the sweep's "
          "theory column. Takes numbers or numpy arrays, broadcast together.");
}

}  // namespace psk::python

// The name given here becomes part of the initialisation function that Python looks up, so it must
// match the extension's file name.
PYBIND11_MODULE(_engine, m) {
    psk::python::Bind(m);
}
