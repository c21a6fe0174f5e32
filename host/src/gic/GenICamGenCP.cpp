// The GenCP node map. Until the GenCP protocol layers exist, every operation that would reach
// the camera fails.
#include "zeb/cam/gic/GenICam.h"

#include <stdexcept>
#include <string>

namespace zeb::cam::gic {

namespace {
[[noreturn]] void Unavailable(const char* operation)
{
    throw std::runtime_error(std::string("CGenICamGenCP::") + operation + ": GenCP is not available in this build");
}
}  // namespace

CGenICamGenCP::CGenICamGenCP() = default;
CGenICamGenCP::~CGenICamGenCP() = default;

void CGenICamGenCP::Open(int) { Unavailable("Open"); }
void CGenICamGenCP::GetSupportedBaudRates(TArray<int>&) { Unavailable("GetSupportedBaudRates"); }
void CGenICamGenCP::setBaudRate(int) { Unavailable("setBaudRate"); }
void CGenICamGenCP::DownloadXml(bool) { Unavailable("DownloadXml"); }
void CGenICamGenCP::Connect() { Unavailable("Connect"); }
void CGenICamGenCP::Disconnect() { CNodeBridge::Disconnect(); }
bool CGenICamGenCP::Read(unsigned long long, void*, unsigned int) { return false; }
bool CGenICamGenCP::Write(unsigned long long, const void*, unsigned int) { return false; }

}  // namespace zeb::cam::gic
