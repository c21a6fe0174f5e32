// camhost list: runs the plug-in's discovery and prints every camera it delivers.
#include "Command.h"
#include "Session.h"

#include "zeb/Log.h"
#include "zeb/cam/DeviceInfo.h"
#include "zeb/cam/Interface.h"

#include <cstdio>
#include <string>

namespace camhost {

namespace {

// Counts the log lines written while discovery runs and passes them on to the sink that
// was installed before (camhost's standard-error sink).
class CountingSink : public zeb::ILogSink {
public:
    CountingSink() : next_(zeb::logger()->setSink(this)) {}
    ~CountingSink() override { zeb::logger()->setSink(next_); }
    CountingSink(const CountingSink&) = delete;
    CountingSink& operator=(const CountingSink&) = delete;

    void Write(const char* line) override
    {
        ++count_;
        if (next_ != nullptr) {
            next_->Write(line);
        } else {
            std::fprintf(stderr, "%s\n", line);
        }
    }
    int count() const { return count_; }

private:
    zeb::ILogSink* next_;
    int count_ = 0;  // the log calls sinks one line at a time, under its lock
};

// Text in double quotes, with quotes, backslashes and control characters escaped, so that
// IDs with blanks or odd characters read back unambiguously.
std::string Quoted(const zeb::CString& text)
{
    std::string out = "\"";
    for (const char* p = text.c_str(); *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

struct Listing {
    int cameras = 0;
};

void PrintRecord(Listing& listing, zeb::cam::SDeviceInfo& record)
{
    zeb::cam::CParameters& p = record.parameters;
    ++listing.cameras;
    std::printf("%d. %s  InterfaceIndex=%u InterfaceID=%s DeviceIndex=%u DeviceID=%s\n", listing.cameras,
                Quoted(record.name).c_str(), p["InterfaceIndex"].value().ToUInt32(),
                Quoted(p["InterfaceID"].value().ToString()).c_str(), p["DeviceIndex"].value().ToUInt32(),
                Quoted(p["DeviceID"].value().ToString()).c_str());
    std::fflush(stdout);  // keeps the order with log lines on standard error
}

int RunList(Session& session, const std::vector<std::string>& arguments)
{
    if (!arguments.empty()) {
        std::fprintf(stderr, "camhost: list takes no arguments\n");
        return kExitUsage;
    }
    if (!session.RequireRegistration()) return kExitFailure;

    Listing listing;
    int problems = 0;
    for (const zeb::CString& name : session.interfaces()) {
        zeb::TSharedPtr<zeb::cam::IInterface> object = session.CreateInterface(name);
        if (!object) {
            ++problems;
            continue;
        }
        CountingSink log;
        object->FindDevices(zeb::delegate<void(zeb::cam::SDeviceInfo)>::fromCallable(
            [&listing](zeb::cam::SDeviceInfo record) { PrintRecord(listing, record); }));
        problems += log.count();
    }
    std::printf("%d camera%s found.\n", listing.cameras, listing.cameras == 1 ? "" : "s");
    if (problems == 0) return kExitOk;
    if (listing.cameras == 0) {
        std::fprintf(stderr, "camhost: discovery failed; no camera can be listed (see the log lines above).\n");
    } else {
        std::fprintf(
            stderr, "camhost: discovery reported %d problem%s; the list may be incomplete (see the log lines above).\n",
            problems, problems == 1 ? "" : "s");
    }
    return kExitFailure;
}

const CommandRegistration kList{{
    "list",
    "",
    "Lists the cameras that the plug-in's discovery finds, one per line.",
    RunList,
    "Runs discovery on every interface the plug-in registered and prints each camera it\n"
    "delivers: its name, then the four parameters that discovery fills (InterfaceIndex,\n"
    "InterfaceID, DeviceIndex, DeviceID); texts are quoted. Lines the plug-in logs while\n"
    "scanning appear on standard error, marked \"[log]\". Exit status 1 when the plug-in\n"
    "logged any problem (for instance a producer that cannot be loaded), 0 otherwise.",
}};

}  // namespace

}  // namespace camhost
