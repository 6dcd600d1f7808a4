#pragma once

// Errors of the PDF writer. Writer failures are TPDFException; the TrueType subsetter raises
// ETrueTypeFile. Low-level encoders (CCITT, RC4 key setup) raise the plain Exception class.

#include "QvClasses/Exceptions.h"

namespace dav {

class TPDFException : public Exception
{
public:
    using Exception::Exception;
};

class ETrueTypeFile : public Exception
{
public:
    using Exception::Exception;
};

} // namespace dav
