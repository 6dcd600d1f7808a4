#pragma once

// The bundled example results, made with the archive builder so that they can be regenerated
// byte for byte, and the typical pages the benchmarks write.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dav {

class TStream;

struct TExampleFile
{
    std::string Name;
    std::function<std::string()> Make;
};

// payroll-register.rwa, tax-form.rwa, images.rwa, plain-text.txt, statement.xml.
const std::vector<TExampleFile>& ExampleFiles();

void BuildPayrollRegister(TStream& stream);
void BuildTaxForm(TStream& stream);
void BuildImages(TStream& stream);

// A payroll register of pageCount full pages like the first page of payroll-register.rwa (24
// employees each), a department of 50 pages per repository: the long registers the export
// benchmarks write.
void BuildLongPayrollRegister(TStream& stream, int32_t pageCount);

// An archive of typical report pages: each page has textsPerPage text placements (and a frame
// and a few lines); a repository follows every pagesPerRun pages and holds at least
// objectsPerRepository objects (distinct text styles fill it up).
void BuildTypicalArchive(
        TStream& stream,
        int32_t pageCount,
        int32_t pagesPerRun,
        int32_t textsPerPage,
        int32_t objectsPerRepository);

} // namespace dav
