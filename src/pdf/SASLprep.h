#pragma once

// SASLprep (RFC 4013), the stringprep profile (RFC 3454) that passwords of the AES-256 security
// handler go through before they are used as UTF-8 (ISO 32000-2, 7.6.4.3.3), through GNU
// libidn. Unassigned code points are let through, as for queries, so every password a reader
// can be given is one we can write.

#include <string>
#include <string_view>

namespace dav {

// The prepared UTF-8 text. TPDFException for text that is not UTF-8, for a prohibited character
// (naming it) and for a mix of right-to-left and left-to-right text the profile forbids.
std::string SASLprep(std::string_view utf8);

} // namespace dav
