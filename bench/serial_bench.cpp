// The serial simulator's wire timing: a description of about 100 KiB read from the simulated
// GenCP camera at 115200 baud with raw ReadMem packets of 1008 data bytes, one at a time,
// through the serial layer the plug-in uses. The wire alone needs 10 bit times per byte for
// the commands and the acknowledges; vs_wire is the measured time over that bound (1.0 would
// be a perfect wire with no time between packets).
#include "BenchSupport.h"

#include "clser/CLSerLibrary.h"
#include "clsim/control.h"
#include "support/GenCPFrames.h"
#include "support/SimConfig.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace {

using namespace support::gencp;

constexpr std::uint32_t kRateFlag = 0x10;  // 115200
constexpr double kRate = 115200;

class Camera {
public:
    explicit Camera(const std::string& variant)
        : config_(
              "[system]\nwire_timing = on\n[interface]\nid = Grabber\n[device]\nid = Cam\ncamera = gencp\n"
              "gencp_xml = " +
              variant + "\ngencp_xml_format = plain\n")
    {
        library_ = GetSharedSerialLibrary();
        platform::resolve<clsim::ReloadFn>(library_->Module(), clsim::kReload)();
        platform::resolve<simcore::control::TraceEnableFn>(library_->Module(), clsim::kTraceEnable)(0);
        port_ = library_->OpenPort(0);
        // The switch a host makes: the write at 9600, the port, the confirm at the new rate.
        Exchange(WriteMem(NextId(), 0x10004, BigEndian(kRateFlag, 4)));
        port_->SetBaudRate(kRateFlag);
        Exchange(WriteMem(NextId(), 0x10004, BigEndian(kRateFlag, 4)));
        fileSize_ = FromBigEndian(Exchange(ReadMem(NextId(), 0x11000 + 8 + 16, 8)).scd);
    }

    Ack Exchange(const std::string& command)
    {
        port_->Write(command.data(), static_cast<std::uint32_t>(command.size()), 1000);
        wireBytes_ += command.size();
        std::string header(kHeaderSize, '\0');
        port_->Read(header.data(), kHeaderSize, 2000);
        std::string scd(ScdLength(header), '\0');
        if (!scd.empty()) port_->Read(scd.data(), static_cast<std::uint32_t>(scd.size()), 2000);
        wireBytes_ += header.size() + scd.size();
        Ack ack = ParseAck(header, scd);
        if (ack.status != 0 || !ack.ccdValid || !ack.scdValid) throw std::runtime_error("the camera refused a command");
        return ack;
    }

    // The whole description; returns its size.
    std::uint64_t Download()
    {
        std::uint64_t done = 0;
        while (done < fileSize_) {
            auto chunk = static_cast<std::uint16_t>(std::min<std::uint64_t>(1008, fileSize_ - done));
            done += Exchange(ReadMem(NextId(), 0x100000 + done, chunk)).scd.size();
        }
        return done;
    }

    std::uint64_t wireBytes_ = 0;

private:
    // Request ids wrap to 1: 0 is for fresh reads only.
    std::uint16_t NextId()
    {
        if (id_ == 0) id_ = 1;
        return id_++;
    }

    support::ScopedSimConfig config_;  // read when the library loads
    std::shared_ptr<CLSerLibrary> library_;
    std::unique_ptr<CLSerPort> port_;
    std::uint16_t id_ = 1;
    std::uint64_t fileSize_ = 0;
};

void BM_SerialSimGenCPDownload(benchmark::State& state, const char* variant)
{
    Camera camera(variant);
    std::uint64_t fileBytes = 0;
    double seconds = 0;
    camera.wireBytes_ = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        fileBytes += camera.Download();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double wireSeconds = static_cast<double>(camera.wireBytes_) * 10 / kRate;
    state.counters["file_bytes"] = static_cast<double>(fileBytes) / static_cast<double>(state.iterations());
    state.counters["wire_bytes_per_file_byte"] =
        static_cast<double>(camera.wireBytes_) / static_cast<double>(fileBytes);
    state.counters["wire_bound_s"] = wireSeconds / static_cast<double>(state.iterations());
    state.counters["vs_wire"] = seconds / wireSeconds;
}

BENCHMARK_CAPTURE(BM_SerialSimGenCPDownload, large_plain_115200, "large")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
