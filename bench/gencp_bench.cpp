// The host's GenCP node map over the simulated camera with wire timing at 115200 baud: open
// (the bootstrap registers) and the download of a description of about 100 KiB, through a
// Wirelink control whose callbacks use the serial layer as the grabber device's do. The
// wire's lower bound is the time of every byte that the exchange moved (10 bit times a byte,
// commands and acknowledges one after the other); vs_wire is the measured time over it, and
// vs_description_wire the time over that of the description's bytes alone.
#include "clser/CLSerLibrary.h"
#include "clser/CLSerPort.h"
#include "clsim/control.h"
#include "platform/win32.h"
#include "support/SimConfig.h"
#include "zeb/cam/gic/GenICam.h"
#include "zeb/comm/Wirelink.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr std::uint32_t kRateFlag = 0x10;
constexpr double kRate = 115200;

// The camera behind a port at 115200 baud, and a control bound to the port that counts the
// bytes it moves.
class Link {
public:
    explicit Link(const char* format)
        : config_(
              "[system]\nwire_timing = on\n[interface]\nid = Grabber\n[device]\nid = Cam\ncamera = gencp\n"
              "camera_baud = 115200\ngencp_xml = large\ngencp_xml_format = " +
              std::string(format) + "\n")
    {
        library_ = GetSharedSerialLibrary();
        platform::resolve<clsim::ReloadFn>(library_->Module(), clsim::kReload)();
        platform::resolve<simcore::control::TraceEnableFn>(library_->Module(), clsim::kTraceEnable)(0);
        port_ = library_->OpenPort(0);
        port_->SetBaudRate(kRateFlag);
        if (commCreateControl(0, &control_) != 0) throw std::runtime_error("no Wirelink control");
        commSetControlParam(control_, this);
        commWriteControlFunction(control_, &Write);
        commReadControlFunction(control_, &Read);
        commFlushControlFunction(control_, &Flush);
    }
    ~Link() { commCloseControl(control_); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    unsigned int control() const { return control_; }
    std::uint64_t bytes = 0;  // sent and received

private:
    static Link& Of(unsigned int control)
    {
        void* param = nullptr;
        commGetControlParam(control, &param);
        return *static_cast<Link*>(param);
    }
    // The device's statuses: 0 done, 4 timed out, 6 write failed, 7 read failed.
    static unsigned int Status(std::int32_t status, unsigned int failed)
    {
        return status == 0 ? 0 : status == -10004 ? 4 : failed;
    }
    static unsigned int Write(unsigned int control, const void* data, unsigned int* count)
    {
        Link& link = Of(control);
        std::uint32_t size = *count;
        *count = 0;
        const std::int32_t status = link.library_->clSerialWrite(
            link.port_->SerialRef(), static_cast<char*>(const_cast<void*>(data)), &size, 1000);
        if (status == 0) *count = size;
        link.bytes += *count;
        return Status(status, 6);
    }
    static unsigned int Read(unsigned int control, void* data, unsigned int* count)
    {
        Link& link = Of(control);
        std::uint32_t size = *count;
        *count = 0;
        const std::int32_t status =
            link.library_->clSerialRead(link.port_->SerialRef(), static_cast<char*>(data), &size, 1000);
        if (status == 0) *count = size;
        link.bytes += *count;
        return Status(status, 7);
    }
    static unsigned int Flush(unsigned int control, void*, unsigned int*)
    {
        Link& link = Of(control);
        link.library_->clFlushPort(link.port_->SerialRef());
        return 0;
    }

    support::ScopedSimConfig config_;
    std::shared_ptr<CLSerLibrary> library_;
    std::unique_ptr<CLSerPort> port_;
    unsigned int control_ = 0xFFFFFFFFu;
};

void BM_GenCPOpenAndDownload(benchmark::State& state, const char* format)
{
    Link link(format);
    double seconds = 0;
    std::uint64_t descriptionBytes = 0;
    std::uint64_t wireBytes = 0;
    for (auto _ : state) {
        link.bytes = 0;
        auto map = std::make_unique<zeb::cam::gic::CGenICamGenCP>();
        const auto start = std::chrono::steady_clock::now();
        map->Open(static_cast<int>(link.control()));
        map->DownloadXml(false);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        wireBytes += link.bytes;
        state.PauseTiming();
        map->Connect();
        descriptionBytes += map->xmlRawSize();
        map.reset();
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    const double wireSeconds = static_cast<double>(wireBytes) * 10 / kRate;
    state.counters["description_bytes"] = static_cast<double>(descriptionBytes) / iterations;
    state.counters["wire_bytes"] = static_cast<double>(wireBytes) / iterations;
    state.counters["wire_bytes_per_description_byte"] =
        static_cast<double>(wireBytes) / static_cast<double>(descriptionBytes);
    state.counters["wire_bound_s"] = wireSeconds / iterations;
    state.counters["vs_wire"] = seconds / wireSeconds;
    // Against the description's own bytes on the wire, as if nothing else had to move.
    state.counters["vs_description_wire"] = seconds / (static_cast<double>(descriptionBytes) * 10 / kRate);
}

BENCHMARK_CAPTURE(BM_GenCPOpenAndDownload, large_plain_115200, "plain")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_GenCPOpenAndDownload, large_zip_115200, "zip")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
