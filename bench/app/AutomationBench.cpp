// The automation server's costs, side by side with their floors:
// - BM_ServerStartToFirstAnswer: a client asks a private session bus for the server, which the
//   bus starts from its service file, and waits for the answer of QueryInfo; the floor is the
//   same with a bare QtDBus process (BM_BareQtProcessStart) that registers a name and answers.
// - BM_MergeGroup: two archives of 10,000 pages each merged from file descriptors into the
//   temporary file of the result, against a plain 64 KiB copy of the same bytes (BM_CopyFloor).
//   Reports bytes per second and the peak resident memory.
//
// - BM_PrintOverBus: Print of a 20-page archive over the bus into a private cupsd (root only),
//   against PrintResult of the same archive in this process (BM_PrintInProcess), which is the
//   rendering and spooling time alone.
//
// Run: build/<preset>/bench/app/app_bench PROGRAM (the qvDAVivezev to start).

#include "QvClasses/DualStreamHolder.h"
#include "QvClasses/FdIStream.h"
#include "QvClasses/FileStreams.h"
#include "RWEngine/model/Archive.h"
#include "app/TrwReportResultGroup.h"
#include "archive-builder/Examples.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#ifdef DAV_HAVE_PRINTING
#    include "CupsTestServer.h"
#    include "RWEngine/print/PrintResult.h"
#endif

namespace {

std::string g_program;
std::string g_root;
std::string g_address;
pid_t g_daemon = 0;

std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        ::pclose(pipe);
    }
    return out;
}

// A private session bus whose service folder holds the server and the bare floor process.
void StartBus()
{
    char pattern[] = "/tmp/dav-bench-XXXXXX";
    g_root = ::mkdtemp(pattern);
    const std::string services = g_root + "/share/dbus-1/services";
    std::filesystem::create_directories(services);
    std::filesystem::create_directories(g_root + "/run");
    std::filesystem::permissions(g_root + "/run", std::filesystem::perms::owner_all);
    std::ofstream(services + "/qvDAVivezev.DAVivezevApp.service")
            << "[D-BUS Service]\nName=qvDAVivezev.DAVivezevApp\nExec=" << g_program
            << " -Embedding\n";
    std::ofstream(services + "/dav.bench.Bare.service")
            << "[D-BUS Service]\nName=dav.bench.Bare\nExec="
            << std::filesystem::read_symlink("/proc/self/exe").string() << "\n";
    ::setenv("XDG_DATA_HOME", (g_root + "/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (g_root + "/run").c_str(), 1);
    ::setenv("TMPDIR", g_root.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("DISPLAY");
    const std::string line =
            Run("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null"
                " | paste -s -d ' '");
    const size_t blank = line.find(' ');
    g_address = line.substr(0, blank);
    g_daemon = static_cast<pid_t>(std::atoi(line.c_str() + blank + 1));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", g_address.c_str(), 1);
}

void StopBus()
{
    if (g_daemon > 0) {
        ::kill(g_daemon, SIGTERM);
    }
    std::filesystem::remove_all(g_root);
}

// One activation and one answered call on a new connection, which is closed afterwards (the
// server then ends).
void StartAndCall(benchmark::State& state, const char* name, const char* path, const char* method)
{
    int n = 0;
    for (auto _ : state) {
        const QString connectionName = QString("bench%1").arg(++n);
        {
            QDBusConnection bus = QDBusConnection::connectToBus(g_address.c_str(), connectionName);
            QDBusMessage call = QDBusMessage::createMethodCall(name, path, "", method);
            if (std::string(method) == "QueryInfo") {
                call = QDBusMessage::createMethodCall(
                        name, path, "qvDAVivezev.IdaVivezevApp", method);
                call << QString("Version");
            }
            const QDBusMessage reply = bus.call(call);
            if (reply.type() == QDBusMessage::ErrorMessage) {
                state.SkipWithError(reply.errorMessage().toStdString().c_str());
                break;
            }
        }
        state.PauseTiming();
        QDBusConnection::disconnectFromBus(connectionName);
        // Wait until the name is free again, so that the next round starts a new process.
        QDBusConnection probe = QDBusConnection::connectToBus(g_address.c_str(), "probe");
        for (int i = 0; i < 500 && probe.interface()->isServiceRegistered(name).value(); ++i) {
            ::usleep(2000);
        }
        QDBusConnection::disconnectFromBus("probe");
        state.ResumeTiming();
    }
}

void BM_ServerStartToFirstAnswer(benchmark::State& state)
{
    StartAndCall(state, "qvDAVivezev.DAVivezevApp", "/qvDAVivezev/DAVivezevApp", "QueryInfo");
}

BENCHMARK(BM_ServerStartToFirstAnswer)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(20);

void BM_BareQtProcessStart(benchmark::State& state)
{
    StartAndCall(state, "dav.bench.Bare", "/", "Hello");
}

BENCHMARK(BM_BareQtProcessStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// ---- merging ---------------------------------------------------------------------------------

std::string g_archiveA;
std::string g_archiveB;

void MakeArchives()
{
    if (!g_archiveA.empty()) {
        return;
    }
    dav::RegisterResultModelClasses();
    for (std::string* path : {&g_archiveA, &g_archiveB}) {
        *path = g_root + (path == &g_archiveA ? "/a.rwa" : "/b.rwa");
        dav::TCvFileStream stream(*path, dav::fmCreate);
        dav::BuildTypicalArchive(stream, 10000, 25, 40, 60);
    }
}

long PeakRssKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_MergeGroup(benchmark::State& state)
{
    MakeArchives();
    const int64_t bytes = static_cast<int64_t>(
            std::filesystem::file_size(g_archiveA) + std::filesystem::file_size(g_archiveB));
    const long before = PeakRssKiB();
    for (auto _ : state) {
        dav::app::TrwReportResultGroup group;
        for (const std::string& path : {g_archiveA, g_archiveB}) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            group.Add(dav::OpenIStreamOnFd(fd), {{"FormatType", 1}}, {{"Copies", 1}});
            ::close(fd);
        }
        dav::TComPtr<dav::ICvDualStream> merged = dav::app::MergeGroup(group);
        benchmark::DoNotOptimize(merged->GetSize());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["input_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_rss_growth_MB"] = static_cast<double>(PeakRssKiB() - before) / 1024;
}

BENCHMARK(BM_MergeGroup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CopyFloor(benchmark::State& state)
{
    MakeArchives();
    int64_t bytes = 0;
    for (auto _ : state) {
        const std::string target = g_root + "/copy.tmp";
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::vector<char> buffer(65536);
        bytes = 0;
        for (const std::string& path : {g_archiveA, g_archiveB}) {
            const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ssize_t got = 0;
            while ((got = ::read(in, buffer.data(), buffer.size())) > 0) {
                bytes += ::write(out, buffer.data(), static_cast<size_t>(got));
            }
            ::close(in);
        }
        ::close(out);
        ::unlink(target.c_str());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

#ifdef DAV_HAVE_PRINTING
// ---- printing --------------------------------------------------------------------------------

std::unique_ptr<dav::test::TCupsTestServer> g_cups;
std::string g_twentyPages;

const std::string& TwentyPages()
{
    if (g_twentyPages.empty()) {
        dav::RegisterResultModelClasses();
        g_twentyPages = g_root + "/twenty.rwa";
        dav::TCvFileStream stream(g_twentyPages, dav::fmCreate);
        dav::BuildTypicalArchive(stream, 20, 5, 40, 60);
    }
    return g_twentyPages;
}

QVariantMap SimplexJob()
{
    return {{"PrintJobName", "bench"}, {"Copies", 1}, {"DuplexingMode", 2}};
}

void BM_PrintOverBus(benchmark::State& state)
{
    if (!g_cups) {
        state.SkipWithError("no private cupsd (needs root)");
        return;
    }
    const std::string& path = TwentyPages();
    QDBusConnection bus = QDBusConnection::connectToBus(g_address.c_str(), "printing");
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        QDBusUnixFileDescriptor descriptor;
        descriptor.giveFileDescriptor(fd);
        QDBusMessage call = QDBusMessage::createMethodCall(
                "qvDAVivezev.DAVivezevApp",
                "/qvDAVivezev/DAVivezevApp",
                "qvDAVivezev.IdaVivezevApp",
                "Print");
        call << QVariant::fromValue(descriptor) << SimplexJob();
        const QDBusMessage reply = bus.call(call, QDBus::Block, 600000);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            state.SkipWithError(reply.errorMessage().toStdString().c_str());
            break;
        }
    }
    QDBusConnection::disconnectFromBus("printing");
}

BENCHMARK(BM_PrintOverBus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PrintInProcess(benchmark::State& state)
{
    if (!g_cups) {
        state.SkipWithError("no private cupsd (needs root)");
        return;
    }
    const std::string& path = TwentyPages();
    dav::TrwPrintJobInfoRec job;
    job.PrintJobName = "bench";
    job.DuplexingMode = dav::rdmSimplex;
    for (auto _ : state) {
        dav::TCvFileStream stream(path, dav::fmOpenRead);
        dav::PrintResult(stream, nullptr, &job);
    }
}

BENCHMARK(BM_PrintInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

#endif

// Answers the first call, then ends the process.
class TAnswerOnce : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        connection.send(message.createReply());
        QCoreApplication::exit(0);
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Started by the bus as the floor process: a bare QtDBus server that answers one call.
    if (std::getenv("DBUS_STARTER_ADDRESS") != nullptr && argc == 1) {
        QCoreApplication application(argc, argv);
        TAnswerOnce object;
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.registerVirtualObject("/", &object);
        bus.registerService("dav.bench.Bare");
        return QCoreApplication::exec();
    }
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: app_bench PROGRAM [benchmark options]\n");
        return 2;
    }
    g_program = std::filesystem::absolute(argv[1]).string();
    --argc;
    ++argv;
    argv[0] = argv[-1];
#ifdef DAV_HAVE_PRINTING
    // The print server first: the bus hands its address (CUPS_SERVER) to the servers it starts.
    if (dav::test::TCupsTestServer::Unavailable().empty()) {
        g_cups = std::make_unique<dav::test::TCupsTestServer>();
        g_cups->AddQueue("bench", "test-laser-pcl.ppd", true);
    }
#endif
    StartBus();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopBus();
#ifdef DAV_HAVE_PRINTING
    g_cups.reset();
#endif
    return 0;
}
