// qvDAVivezev --merge -o OUT.rwa --input A.rwa [--copies N] [--layers L] [--tray T] [--outbin B]
// --input B.rwa ...: merges archives into one. The options after an --input are that input's
// print settings.

#include "QvClasses/Exceptions.h"
#include "QvClasses/ReplacingFile.h"
#include "RWEngine/model/Archive.h"
#include "app/CommandOptions.h"
#include "app/Commands.h"

#include <charconv>
#include <memory>
#include <string>
#include <vector>

namespace dav::app {

namespace {

// Only the whole value as a decimal int32 is accepted: "", "12x" and values outside the int32
// range throw, while a leading minus is allowed.
int32_t ParseInteger(const std::string& option, const std::string& value)
{
    int32_t result = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
        throw EInvalidArgument(Format("Option %s needs an integer, not \"%s\"", {option, value}));
    }
    return result;
}

// One --input with the settings that follow it; Settings.Stream is filled in only after the file
// is opened.
struct TInputOption
{
    std::string Path;
    TrwMergeInput Settings;
};

} // namespace

int MergeCommand(TArguments& args)
{
    // All remaining arguments are consumed as option/value pairs in order; a later -o replaces an
    // earlier one.
    const std::vector<std::string> list = args.TakeRemaining();
    std::string output;
    std::vector<TInputOption> inputs;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string& option = list[i];
        const bool known = option == "-o" || option == "--input" || option == "--copies"
                           || option == "--layers" || option == "--tray" || option == "--outbin";
        if (!known) {
            throw EInvalidArgument(Format("Unknown argument %s", {option}));
        }
        if (i + 1 >= list.size()) {
            throw EInvalidArgument(Format("Option %s needs a value", {option}));
        }
        // Every known option takes the next argument as its value, whatever it looks like, so "-o
        // --input" makes "--input" the output name.
        const std::string& value = list[++i];
        if (option == "-o") {
            output = value;
            continue;
        }
        if (option == "--input") {
            inputs.push_back({value, {}});
            continue;
        }
        // Settings options apply to the most recent --input, so one given before any --input has
        // nothing to attach to.
        if (inputs.empty()) {
            throw EInvalidArgument(Format("Option %s belongs after an --input", {option}));
        }
        TrwMergeInput& settings = inputs.back().Settings;
        if (option == "--copies") {
            settings.Copies = ParseInteger(option, value);
        } else if (option == "--layers") {
            settings.Layers = ParseLayers(value);
        } else if (option == "--tray") {
            settings.TrayName = value;
        } else {
            settings.OutBinNbr = ParseInteger(option, value);
        }
    }
    if (output.empty()) {
        throw EInvalidArgument("--merge needs -o OUT");
    }
    if (inputs.empty()) {
        throw EInvalidArgument("--merge needs at least one --input");
    }

    RegisterResultModelClasses();
    // streams owns each opened input until the merge is done; the pointers stored in merge point
    // at the streams themselves, which stay in place when the vector of unique_ptr grows.
    std::vector<std::unique_ptr<TStream>> streams;
    std::vector<TrwMergeInput> merge;
    for (TInputOption& input : inputs) {
        TStream& stream = *streams.emplace_back(OpenFileForReading(input.Path));
        if (!LooksLikeRwa(stream)) {
            throw ErwException(Format("\"%s\" is not an RWA archive", {input.Path}));
        }
        input.Settings.Stream = &stream;
        // The settings are copied into merge only after Stream is set.
        merge.push_back(input.Settings);
    }
    // The output is created only after every input has been opened and checked.
    TReplacingFile file(output);
    // A false result means no input had pages; the exception skips Commit.
    if (!MergeArchives(merge, file.Stream())) {
        throw ErwException("No input has pages: there is nothing to merge");
    }
    file.Commit();
    return 0;
}

} // namespace dav::app
