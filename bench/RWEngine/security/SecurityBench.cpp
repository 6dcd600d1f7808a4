// Blowfish stream encryption against the OpenSSL Blowfish ECB throughput, and the envelope of a
// 100 MB archive against raw deflate and inflate alone.
//
//   build/ci/bench/RWEngine/security/rwsecurity_bench

#include "QvClasses/MemoryStream.h"
#include "RWEngine/security/BlockCiphers.h"
#include "RWEngine/security/Envelope.h"
#include "RWEngine/security/RawDeflate.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <random>
#include <string>
#include <vector>

namespace dav {
namespace {

// 16 MiB (16,777,216 bytes) per cipher run, a whole number of 4096-byte chunks and of 8-byte
// Blowfish blocks.
constexpr int64_t kCipherBytes = 16 << 20;
// 100 MiB (104,857,600 bytes) per envelope run.
constexpr int64_t kArchiveBytes = 100 << 20;

std::string RandomBytes(size_t size)
{
    // Fixed seed, so every run and every benchmark sees the same bytes. Each char keeps the low 8
    // bits of a 32-bit draw.
    std::mt19937 rng(1);
    std::string out(size, '\0');
    for (auto& c : out) {
        c = static_cast<char>(rng());
    }
    return out;
}

// Something shaped like an archive: records of property names, texts and numbers, with a
// sprinkling of noise (pictures), compressing about as well as real results do.
const std::string& ArchiveBytes()
{
    // Built once on first use and shared by all envelope benchmarks, so its cost stays out of
    // their timing.
    static const std::string archive = [] {
        std::mt19937 rng(2);
        std::string out;
        out.reserve(kArchiveBytes);
        while (out.size() < static_cast<size_t>(kArchiveBytes)) {
            out += "TPF0\x0CTrwPrintText\x04Left\x03";
            out += std::to_string(rng() % 800);
            out += "\x03Top\x03" + std::to_string(rng() % 1100) + "\x04Text\x06";
            out += "Customer " + std::to_string(rng() % 100000) + " invoice total "
                   + std::to_string(rng() % 1000000) + "\x00\x00";
            // About one record in 16 gets 64 random bytes.
            if (rng() % 16 == 0) {
                for (int i = 0; i < 64; ++i) {
                    out += static_cast<char>(rng());
                }
            }
        }
        // The loop stops once the size is at or past 100 MiB. This cuts the last record so the
        // size is exactly kArchiveBytes.
        out.resize(kArchiveBytes);
        return out;
    }();
    return archive;
}

// Clears, writes and rewinds, so the stream holds just these bytes and reads start at 0.
void Load(TMemoryStream& stream, std::string_view bytes)
{
    stream.Clear();
    stream.WriteBytes(bytes);
    stream.SetPosition(0);
}

void BM_BlowfishEncryptStream(benchmark::State& state)
{
    TMemoryStream source;
    Load(source, RandomBytes(kCipherBytes));
    TMemoryStream destination;
    // Capacity is set before timing, with room for 64 bytes beyond the input, so the destination
    // is not regrown inside the loop.
    destination.SetCapacity(kCipherBytes + 64);
    TBlowfishCipherFixed cipher("1804289383");
    for (auto _ : state) {
        source.SetPosition(0);
        // Both are rewound: each pass reads the whole source and overwrites the destination from
        // its start.
        destination.SetPosition(0);
        cipher.EncryptStream(source, destination);
    }
    state.SetBytesProcessed(state.iterations() * kCipherBytes);
}

BENCHMARK(BM_BlowfishEncryptStream)->Unit(benchmark::kMillisecond);

void BM_BlowfishDecryptStream(benchmark::State& state)
{
    TMemoryStream source;
    Load(source, RandomBytes(kCipherBytes));
    TMemoryStream encrypted;
    TBlowfishCipherFixed cipher("1804289383");
    // Encrypted once before timing, so only decryption is measured.
    cipher.EncryptStream(source, encrypted);
    TMemoryStream destination;
    destination.SetCapacity(kCipherBytes + 64);
    for (auto _ : state) {
        encrypted.SetPosition(0);
        destination.SetPosition(0);
        cipher.DecryptStream(encrypted, destination);
    }
    state.SetBytesProcessed(state.iterations() * kCipherBytes);
}

BENCHMARK(BM_BlowfishDecryptStream)->Unit(benchmark::kMillisecond);

// OpenSSL's Blowfish ECB over the same data in the same 4096-byte chunks.
void BM_OpenSslBlowfishEcb(benchmark::State& state)
{
    // BF-ECB lives in the legacy provider. Once a provider is loaded explicitly, OpenSSL no longer
    // loads the default one by itself, so that is loaded too.
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER* bf = EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr);
    if (legacy == nullptr || bf == nullptr) {
        state.SkipWithError("OpenSSL's legacy provider has no BF-ECB");
        return;
    }
    const std::string plain = RandomBytes(kCipherBytes);
    std::vector<unsigned char> out(kCipherBytes + 64);
    const unsigned char key[16] = {'1', '8', '0', '4', '2', '8', '9', '3', '8', '3'};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        // Reset per iteration with padding off. Every 4096-byte update is a whole number of 8-byte
        // blocks, so nothing carries between updates.
        EVP_EncryptInit_ex2(ctx, bf, key, nullptr, nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        int written = 0;
        // 4,096 updates of 4096 bytes each cover the 16 MiB.
        for (int64_t at = 0; at < kCipherBytes; at += 4096) {
            EVP_EncryptUpdate(
                    ctx,
                    out.data() + at,
                    &written,
                    reinterpret_cast<const unsigned char*>(plain.data()) + at,
                    4096);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kCipherBytes);
    // Released after timing: the context and cipher first, then the providers they came from.
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(bf);
    OSSL_PROVIDER_unload(legacy);
    OSSL_PROVIDER_unload(base);
}

BENCHMARK(BM_OpenSslBlowfishEcb)->Unit(benchmark::kMillisecond);

// ---- the envelope of a 100 MB archive ---------------------------------------------------------

void BM_RawDeflateAlone(benchmark::State& state)
{
    TMemoryStream source;
    Load(source, ArchiveBytes());
    TMemoryStream destination;
    for (auto _ : state) {
        source.SetPosition(0);
        // Cleared each iteration, so after the loop the destination holds one deflate output and
        // the ratio is 100 MiB over its size.
        destination.Clear();
        RawDeflate(source, destination);
    }
    state.counters["ratio"] =
            static_cast<double>(kArchiveBytes) / static_cast<double>(destination.GetSize());
    state.SetBytesProcessed(state.iterations() * kArchiveBytes);
}

// A fixed two iterations of 100 MiB each.
BENCHMARK(BM_RawDeflateAlone)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WriteEnvelope(benchmark::State& state)
{
    // With Arg 1, the strings "view" and "full" go to WriteEnvelope. With Arg 0, both places get
    // empty strings.
    const bool encrypt = state.range(0) != 0;
    TMemoryStream source;
    Load(source, ArchiveBytes());
    TMemoryStream destination;
    for (auto _ : state) {
        source.SetPosition(0);
        WriteEnvelope(source, destination, encrypt ? "view" : "", true, encrypt ? "full" : "");
    }
    state.SetBytesProcessed(state.iterations() * kArchiveBytes);
}

BENCHMARK(BM_WriteEnvelope)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RawInflateAlone(benchmark::State& state)
{
    TMemoryStream source;
    Load(source, ArchiveBytes());
    TMemoryStream deflated;
    // Deflated once before timing. Only inflation is measured, into a destination preallocated to
    // the full 100 MiB.
    RawDeflate(source, deflated);
    TMemoryStream destination;
    destination.SetCapacity(kArchiveBytes);
    for (auto _ : state) {
        deflated.SetPosition(0);
        destination.SetPosition(0);
        RawInflate(deflated, destination);
    }
    state.SetBytesProcessed(state.iterations() * kArchiveBytes);
}

BENCHMARK(BM_RawInflateAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenEnvelope(benchmark::State& state)
{
    const bool encrypt = state.range(0) != 0;
    TMemoryStream source;
    Load(source, ArchiveBytes());
    TMemoryStream envelope;
    // Written once before timing with the same strings as BM_WriteEnvelope. OpenEnvelope gets
    // "full" when encrypted, matching the last string written.
    WriteEnvelope(source, envelope, encrypt ? "view" : "", true, encrypt ? "full" : "");
    TMemoryStream destination;
    destination.SetCapacity(kArchiveBytes);
    for (auto _ : state) {
        destination.SetPosition(0);
        OpenEnvelope(envelope, destination, encrypt ? "full" : "");
    }
    state.SetBytesProcessed(state.iterations() * kArchiveBytes);
}

BENCHMARK(BM_OpenEnvelope)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace dav
