#pragma once

// Operations on whole result streams: recognising the format, rewriting an archive's header in
// place, and merging archives into one.

#include "RWEngine/model/ModelTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dav {

class TStream;
class TrwPrintHeader;

// The tests read from offset 0; the first three restore the stream position. None raises an error
// for a short stream.
bool LooksLikeRwa(TStream& stream);
bool LooksLikeXml(TStream& stream);
// The envelope's flags byte, or 0 when the stream is no envelope.
uint8_t EnvelopeFlags(TStream& stream);
bool LooksLikeLegacyArchive(TStream& stream);

// Replaces the header record of an archive with header (marks saved), cutting the stream after
// the new trailer; pages and repositories keep their offsets.
void RewriteHeader(TStream& stream, TrwPrintHeader& header);

struct TrwMergeInput
{
    TStream* Stream = nullptr;
    int32_t Copies = 1;
    TrwLayers Layers = 0;
    std::string TrayName;
    int32_t OutBinNbr = 0;
};

// Appends the inputs' pages and repositories to output (which should be empty) with a new header.
// Answers false, when no input had pages, meaning there is no result.
bool MergeArchives(const std::vector<TrwMergeInput>& inputs, TStream& output);

// Registers the classes the archive reader may create.
void RegisterResultModelClasses();

} // namespace dav
