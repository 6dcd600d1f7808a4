// --secure and --unsecure: wrap a result file in the secured envelope, or take it out again.
// The output is written to a temporary file beside the target and renamed over it only when
// everything succeeded, so a failure never leaves a partial file (and OUT may be FILE itself).

#include "QvClasses/Exceptions.h"
#include "QvClasses/Stream.h"
#include "RWEngine/security/Envelope.h"
#include "app/Commands.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace dav::app {

namespace {

// A stream over an open file descriptor, which it closes.
class TDescriptorStream : public TStream
{
public:
    TDescriptorStream(int fd, std::string name)
        : m_fd(fd)
        , m_name(std::move(name))
    {}

    ~TDescriptorStream() override
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    int64_t Read(void* buffer, int64_t count) override
    {
        auto* out = static_cast<char*>(buffer);
        int64_t done = 0;
        while (done < count) {
            const ssize_t n = ::read(m_fd, out + done, static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                RaiseLastOSError(errno, m_name);
            }
            if (n == 0) {
                break;
            }
            done += n;
        }
        return done;
    }

    int64_t Write(const void* buffer, int64_t count) override
    {
        const auto* in = static_cast<const char*>(buffer);
        int64_t done = 0;
        while (done < count) {
            const ssize_t n = ::write(m_fd, in + done, static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                RaiseLastOSError(n < 0 ? errno : ENOSPC, m_name);
            }
            done += n;
        }
        return done;
    }

    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                           : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                              : SEEK_END;
        const off_t at = ::lseek(m_fd, offset, whence);
        if (at < 0) {
            RaiseLastOSError(errno, m_name);
        }
        return at;
    }

    void SetSize(int64_t newSize) override
    {
        if (::ftruncate(m_fd, newSize) != 0) {
            RaiseLastOSError(errno, m_name);
        }
    }

    int Handle() const { return m_fd; }

private:
    int m_fd;
    std::string m_name;
};

std::unique_ptr<TDescriptorStream> OpenInput(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw EFOpenError(Format("Cannot open file \"%s\". %s", {path, SystemErrorMessage(error)}));
    }

    struct stat info
    {};

    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw EFOpenError(Format("Cannot open file \"%s\". Not a regular file", {path}));
    }
    return std::make_unique<TDescriptorStream>(fd, path);
}

// The output file under construction: a hidden temporary file in the target's folder that
// Commit renames onto the target; without Commit it is removed.
class TPendingOutput
{
public:
    explicit TPendingOutput(const std::string& target)
        : m_target(target)
    {
        const std::filesystem::path path(target);
        const std::filesystem::path folder =
                path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
        m_temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
        const int fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            throw EFCreateError(
                    Format("Cannot create file \"%s\". %s", {target, SystemErrorMessage(error)}));
        }
        // The permissions a newly created file would get.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        m_stream = std::make_unique<TDescriptorStream>(fd, target);
    }

    TPendingOutput(const TPendingOutput&) = delete;
    TPendingOutput& operator=(const TPendingOutput&) = delete;

    ~TPendingOutput()
    {
        m_stream.reset();
        if (!m_committed) {
            ::unlink(m_temp.c_str());
        }
    }

    TStream& Stream() { return *m_stream; }

    void Commit()
    {
        if (::fsync(m_stream->Handle()) != 0) {
            RaiseLastOSError(errno, m_target);
        }
        m_stream.reset();
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
            RaiseLastOSError(errno, m_target);
        }
        m_committed = true;
    }

private:
    std::string m_target;
    std::string m_temp;
    std::unique_ptr<TDescriptorStream> m_stream;
    bool m_committed = false;
};

std::string TakeInputAndOutput(TArguments& args, std::string& output, const char* command)
{
    const auto out = args.TakeOption("-o");
    const auto rest = args.Rest();
    if (rest.size() != 1 || !out) {
        throw EInvalidArgument(Format("%s needs one input file and -o OUT", {command}));
    }
    output = *out;
    return rest.front();
}

} // namespace

int SecureCommand(TArguments& args)
{
    const auto previewFile = args.TakeOption("--preview-password-file");
    const auto fullFile = args.TakeOption("--full-password-file");
    const bool compress = args.TakeFlag("--compress");
    std::string output;
    const std::string input = TakeInputAndOutput(args, output, "--secure");

    std::string preview = previewFile ? TArguments::ReadSecret(*previewFile) : std::string();
    const std::string full = fullFile ? TArguments::ReadSecret(*fullFile) : std::string();
    if ((previewFile && preview.empty()) || (fullFile && full.empty())) {
        throw EInvalidArgument("A password file is empty");
    }
    // One password: the full-access password opens everything, so it serves as both.
    if (preview.empty()) {
        preview = full;
    }

    auto source = OpenInput(input);
    TPendingOutput target(output);
    WriteEnvelope(*source, target.Stream(), preview, compress, full);
    target.Commit();
    return 0;
}

int UnsecureCommand(TArguments& args)
{
    const auto passwordFile = args.TakeOption("--password-file");
    std::string output;
    const std::string input = TakeInputAndOutput(args, output, "--unsecure");
    const std::string password =
            passwordFile ? TArguments::ReadSecret(*passwordFile) : std::string();

    auto source = OpenInput(input);
    const uint8_t flags = ReadEnvelopeFlags(*source);
    if (flags == 0) {
        throw ErwException("RWA stream error");
    }
    if ((flags & rwefEncrypted) != 0 && password.empty()) {
        throw EInvalidArgument("The envelope is encrypted: give --password-file");
    }
    TPendingOutput target(output);
    TrwRWASecurityRec security;
    auto archive = OpenEnvelopeToStream(*source, password, security);
    // A preview-only password must not yield a copy that can be printed or saved.
    if (!IsActionAllowed(security, TrwSecuredAction::saSave)) {
        throw ErwException("The password gives preview-only access; an unsecured copy needs the "
                           "full-access password");
    }
    target.Stream().CopyFrom(*archive, archive->GetSize());
    target.Commit();
    return 0;
}

} // namespace dav::app
