// What protection and signatures cost the export of a long payroll register, side by side with
// the plain export in one run: AES-256 and 40-bit RC4 encryption, a PAdES signature (the file
// hashed on its way out, then one CMS signature), both together; and the parts on their own:
// SHA-256 throughput of libcrypto, one signature, loading a key file, the AES-256 key
// derivation of a document.
//
// Run: build/ci/bench/pdf/pdf_security_bench

#include "QvClasses/FileStreams.h"
#include "RWEngine/model/Archive.h"
#include "archive-builder/Examples.h"
#include "pdf/PDFPasswordHash.h"
#include "pdf/SHA2.h"
#include "pdf/TPDFSigningKey.h"
#include "pdf/TrwPDFPrinter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace dav {
namespace {

namespace fs = std::filesystem;

fs::path TempPath(const std::string& name)
{
    return fs::temp_directory_path()
           / ("dav-security-bench-" + std::to_string(getpid()) + "-" + name);
}

// The payroll registers and the key file of the run, removed at exit.
class TInputs
{
public:
    ~TInputs()
    {
        std::error_code ec;
        for (const auto& [pages, path] : m_archives) {
            fs::remove(path, ec);
        }
        for (const char* name : {"key.pem", "cert.pem", "key.p12"}) {
            fs::remove(TempPath(name), ec);
        }
    }

    const fs::path& Payroll(int32_t pages)
    {
        auto& path = m_archives[pages];
        if (path.empty()) {
            RegisterResultModelClasses();
            path = TempPath("payroll-" + std::to_string(pages) + ".rwa");
            TCvFileStream stream(path.string(), fmCreate);
            BuildLongPayrollRegister(stream, pages);
        }
        return path;
    }

    // An RSA-2048 key with a self-signed certificate, as openssl makes them.
    const std::shared_ptr<const TPDFSigningKey>& Key()
    {
        if (!m_key) {
            const std::string command =
                    "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Bench -days 2 -keyout "
                    + TempPath("key.pem").string() + " -out " + TempPath("cert.pem").string()
                    + " 2>/dev/null && openssl pkcs12 -export -passout pass:bench -inkey "
                    + TempPath("key.pem").string() + " -in " + TempPath("cert.pem").string()
                    + " -out " + KeyFile();
            if (std::system(command.c_str()) != 0) {
                throw std::runtime_error("openssl could not make the key file");
            }
            m_key = TPDFSigningKey::Load(KeyFile(), "bench");
        }
        return m_key;
    }

    static std::string KeyFile() { return TempPath("key.p12").string(); }

private:
    std::map<int32_t, fs::path> m_archives;
    std::shared_ptr<const TPDFSigningKey> m_key;
};

TInputs g_inputs;

enum TVariant : int64_t
{
    kPlain,
    kAES256,
    kRC4,
    kSigned,
    kSignedAES256
};

void BM_ExportPayroll(benchmark::State& state)
{
    const auto pages = static_cast<int32_t>(state.range(0));
    const auto variant = static_cast<TVariant>(state.range(1));
    static constexpr const char* kLabels[] = {
            "plain", "AES-256", "RC4-40", "signed", "signed AES-256"};
    state.SetLabel(kLabels[variant]);
    const fs::path archive = g_inputs.Payroll(pages);
    const fs::path output = TempPath("out.pdf");
    TrwPDFInfoRec options;
    options.Compression = true;
    if (variant == kAES256 || variant == kRC4 || variant == kSignedAES256) {
        options.OwnerPassword = "owner";
        options.UserPassword = "user";
        options.ProtectionOptions = coPrint;
        options.ProtectionKeyLength = variant == kRC4 ? TPDFKeyLength::kl40 : TPDFKeyLength::kl256;
    }
    if (variant == kSigned || variant == kSignedAES256) {
        options.SigningKey = g_inputs.Key();
    }
    for (auto _ : state) {
        TCvFileStream stream(archive.string(), fmOpenRead);
        TComPtr<ICvDualStream> result;
        ExportToPDF(stream, nullptr, &options, result, output.string());
    }
    state.SetItemsProcessed(state.iterations() * pages);
    state.counters["pdf_bytes"] = static_cast<double>(fs::file_size(output));
    fs::remove(output);
}

BENCHMARK(BM_ExportPayroll)
        ->ArgNames({"pages", "variant"})
        ->ArgsProduct({{1000}, {kPlain, kAES256, kRC4, kSigned, kSignedAES256}})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
// A one-page document: what a signature costs beyond hashing.
BENCHMARK(BM_ExportPayroll)
        ->ArgNames({"pages", "variant"})
        ->ArgsProduct({{1}, {kPlain, kSigned}})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(50);

void BM_SHA256(benchmark::State& state)
{
    // Blocks as the document writes them.
    const std::string block(64 * 1024, 'x');
    constexpr int kBlocks = 1024;
    for (auto _ : state) {
        TSHA256 digest;
        for (int i = 0; i < kBlocks; ++i) {
            digest.Update(block);
        }
        benchmark::DoNotOptimize(digest.Final());
    }
    state.SetBytesProcessed(state.iterations() * kBlocks * static_cast<int64_t>(block.size()));
}

BENCHMARK(BM_SHA256)->Unit(benchmark::kMillisecond);

void BM_SignDigest(benchmark::State& state)
{
    const auto& key = g_inputs.Key();
    const std::string digest(32, '\x5a');
    for (auto _ : state) {
        benchmark::DoNotOptimize(key->Sign(digest));
    }
}

BENCHMARK(BM_SignDigest)->Unit(benchmark::kMillisecond);

void BM_LoadKeyFile(benchmark::State& state)
{
    g_inputs.Key();
    for (auto _ : state) {
        benchmark::DoNotOptimize(TPDFSigningKey::Load(TInputs::KeyFile(), "bench"));
    }
}

BENCHMARK(BM_LoadKeyFile)->Unit(benchmark::kMillisecond);

void BM_AES256Derivation(benchmark::State& state)
{
    const std::string fileKey(32, '\x11');
    const std::string random(36, '\x22');
    for (auto _ : state) {
        benchmark::DoNotOptimize(AES256Values("user", "owner", fileKey, -3904, random));
    }
}

BENCHMARK(BM_AES256Derivation)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace dav
