/*
 * Raises early what the export itself would raise for these options: both passwords are encoded
 * with the chosen key length only for the errors that encoding throws, and the signing key's
 * validity is checked.
 */
#include "pdf/TPDFSigningKey.h"
#include "pdf/TrwPDFPrinter.h"

namespace dav {

void CheckExportOptions(const TrwPDFInfoRec& options)
{
    if (ProtectsFile(options)) {
        static_cast<void>(
                TPDFSecurity::EncodePassword(options.OwnerPassword, options.ProtectionKeyLength));
        static_cast<void>(
                TPDFSecurity::EncodePassword(options.UserPassword, options.ProtectionKeyLength));
    }
    if (options.SigningKey) {
        options.SigningKey->CheckValidNow();
    }
}

} // namespace dav
