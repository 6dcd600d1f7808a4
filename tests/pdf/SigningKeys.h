#pragma once

// Key files for signing tests, made as people make them: a key and a self-signed certificate by
// "openssl req", packed with "openssl pkcs12"; expired certificates through "openssl ca".

#include "TestTools.h"

#include <string>

namespace dav::test {

struct TKeyFile
{
    std::string Path; // the PKCS #12 file ("" when openssl failed)
    std::string Password;
    std::string Output; // what openssl said
};

// A self-signed certificate with common name "Test Signer" and its key in a PKCS #12 file
// protected by password. reqOptions go to "openssl req" (for example -addext ...), keyType is
// its -newkey value, p12Options go to "openssl pkcs12 -export" (for example -nokeys, -legacy).
inline TKeyFile MakeKeyFile(
        const TTempDir& dir,
        const std::string& name,
        const std::string& password,
        const std::string& reqOptions = "",
        const std::string& keyType = "rsa:2048",
        const std::string& p12Options = "")
{
    const std::string key = (dir / (name + ".key")).string();
    const std::string certificate = (dir / (name + ".crt")).string();
    const std::string p12 = (dir / (name + ".p12")).string();
    const std::string passFile = (dir / (name + ".pass")).string();
    WriteFile(passFile, password);
    TKeyFile result;
    result.Password = password;
    auto run = RunCommand(
            "openssl req -x509 -newkey " + keyType + " -nodes -keyout '" + key + "' -out '"
            + certificate + "' -subj '/CN=Test Signer/O=DA Vivezev Tests' -days 30 " + reqOptions);
    result.Output = run.Output;
    if (run.ExitCode != 0) {
        return result;
    }
    run = RunCommand(
            "openssl pkcs12 -export -inkey '" + key + "' -in '" + certificate + "' -out '" + p12
            + "' -passout 'file:" + passFile + "' " + p12Options);
    result.Output += run.Output;
    if (run.ExitCode == 0) {
        result.Path = p12;
    }
    return result;
}

// A key file whose certificate expired on 2020-01-02, signed by its own key through "openssl ca".
inline TKeyFile MakeExpiredKeyFile(const TTempDir& dir, const std::string& password)
{
    const auto path = [&](const char* name) {
        return (dir / name).string();
    };
    WriteFile(
            dir / "ca.cnf",
            "[ca]\ndefault_ca = CA\n[CA]\ndatabase = " + path("index.txt")
                    + "\nnew_certs_dir = " + dir.Path().string() + "\nserial = " + path("serial")
                    + "\ndefault_md = sha256\npolicy = any\n[any]\ncommonName = supplied\n");
    WriteFile(dir / "index.txt", "");
    WriteFile(dir / "serial", "01\n");
    WriteFile(dir / "expired.pass", password);
    TKeyFile result;
    result.Password = password;
    const auto run = RunCommand(
            "cd '" + dir.Path().string()
            + "' && openssl req -new -newkey rsa:2048 -nodes -keyout expired.key -out expired.csr "
              "-subj '/CN=Expired Signer' && openssl ca -config ca.cnf -selfsign -keyfile "
              "expired.key -in expired.csr -startdate 20200101000000Z -enddate 20200102000000Z "
              "-batch -out expired.crt && openssl pkcs12 -export -inkey expired.key -in "
              "expired.crt -out expired.p12 -passout file:expired.pass");
    result.Output = run.Output;
    if (run.ExitCode == 0) {
        result.Path = path("expired.p12");
    }
    return result;
}

// What pdfsig says about a file (with the user password when given).
inline TCommandResult Pdfsig(const std::string& path, const std::string& password = "")
{
    return RunCommand(
            "pdfsig " + (password.empty() ? "" : "-upw '" + password + "' ") + "'" + path + "'");
}

inline bool SignatureValid(const TCommandResult& pdfsig)
{
    return pdfsig.Output.find("Signature Validation: Signature is Valid.") != std::string::npos
           && pdfsig.Output.find("Total document signed") != std::string::npos;
}

} // namespace dav::test
