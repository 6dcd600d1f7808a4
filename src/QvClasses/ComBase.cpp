/*
 * Turns status codes into message text, which EOleSysError carries along with the code.
 */
#include "QvClasses/ComBase.h"

#include <cstdio>

namespace dav {

std::string HResultMessage(HRESULT hr)
{
    const auto code = static_cast<uint32_t>(hr);
    // Facility-7 codes carry a system error number in their low 16 bits, so 0x80070002 gives the
    // text of error 2. E_OUTOFMEMORY and E_INVALIDARG are facility 7 as well but get the fixed
    // texts below.
    if ((code & 0xFFFF0000u) == 0x80070000u && hr != E_OUTOFMEMORY && hr != E_INVALIDARG) {
        return SystemErrorMessage(static_cast<int>(code & 0xFFFFu));
    }
    switch (hr) {
    case E_NOTIMPL:
        return "Not implemented";
    case E_NOINTERFACE:
        return "No such interface supported";
    case E_POINTER:
    case STG_E_INVALIDPOINTER:
        return "Invalid pointer";
    case E_UNEXPECTED:
        return "Catastrophic failure";
    case E_OUTOFMEMORY:
        return "Not enough memory";
    case E_INVALIDARG:
        return "The parameter is incorrect";
    case STG_E_INVALIDFUNCTION:
        return "Unable to perform requested operation";
    case STG_E_ACCESSDENIED:
        return "Access denied";
    case STG_E_SEEKERROR:
        return "An error occurred during a seek operation";
    case STG_E_WRITEFAULT:
        return "A disk error occurred during a write operation";
    case STG_E_READFAULT:
        return "A disk error occurred during a read operation";
    case STG_E_MEDIUMFULL:
        return "There is insufficient disk space to complete operation";
    case STG_E_REVERTED:
        return "The object has been invalidated by a subsequent revert operation";
    case STG_E_CANTSAVE:
        return "Cannot save";
    default:
        break;
    }
    // Any other code, such as E_FAIL, shows its hex value, e.g. "Unspecified error (0x80004005)",
    // which is 30 characters and fits the 48-byte buffer.
    char text[48];
    std::snprintf(text, sizeof(text), "Unspecified error (0x%08X)", code);
    return text;
}

EOleSysError::EOleSysError(HRESULT errorCode)
    : EStreamError(HResultMessage(errorCode))
    , m_errorCode(errorCode)
{}

} // namespace dav
