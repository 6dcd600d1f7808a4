/*
 * Lookups on one queue's description: each scans its list in order for an exact, case-sensitive
 * match and returns the first hit. A hit is a pointer into these details, valid only while they
 * live; a miss returns null.
 */
#include "platform/print/PrintService.h"

#include <algorithm>

namespace dav::print {

const TPrintMedia* TPrintQueueDetails::FindMedia(const std::string& name) const
{
    for (const TPrintMedia& m : Media) {
        if (m.Name == name) {
            return &m;
        }
    }
    return nullptr;
}

const TPaperSource* TPrintQueueDetails::FindSource(const std::string& keyword) const
{
    for (const TPaperSource& s : Sources) {
        if (s.Keyword == keyword) {
            return &s;
        }
    }
    return nullptr;
}

bool TPrintQueueDetails::Accepts(const std::string& format) const
{
    return std::find(DocumentFormats.begin(), DocumentFormats.end(), format)
           != DocumentFormats.end();
}

} // namespace dav::print
