/*
 * Wraps one serial reference opened by CLSerLibrary::OpenPort; each operation hands the library's
 * status to CheckClStatus, which throws a cl_error carrying the library's own text when it offers
 * one.
 */
#include "clser/CLSerPort.h"

#include "clser/CLSerLibrary.h"

#include <utility>

CLSerPort::CLSerPort(std::shared_ptr<CLSerLibrary> owner, void* reference, std::uint32_t initialFlag)
    : library(std::move(owner)), serialRef(reference), baudRateFlag(initialFlag)
{
}

CLSerPort::~CLSerPort()
{
    if (library != nullptr && serialRef != nullptr) library->clSerialClose(serialRef);
    serialRef = nullptr;
    // Released only after the close, because clSerialClose lives in the loaded module that this
    // holder keeps alive.
    library.reset();
}

std::uint32_t CLSerPort::Read(char* buffer, std::uint32_t count, std::uint32_t timeoutMs)
{
    // Passed in as the requested count and written back by the library with the count it reports.
    std::uint32_t n = count;
    CheckClStatus(library.get(), library->clSerialRead(serialRef, buffer, &n, timeoutMs));
    return n;
}

std::uint32_t CLSerPort::Write(const char* buffer, std::uint32_t count, std::uint32_t timeoutMs)
{
    std::uint32_t n = count;
    // The Camera Link prototype takes a non-const buffer but only reads from it.
    CheckClStatus(library.get(), library->clSerialWrite(serialRef, const_cast<char*>(buffer), &n, timeoutMs));
    return n;
}

void CLSerPort::Flush() { CheckClStatus(library.get(), library->clFlushPort(serialRef)); }

std::uint32_t CLSerPort::GetNumBytesAvail()
{
    std::uint32_t count = 0;
    CheckClStatus(library.get(), library->clGetNumBytesAvail(serialRef, &count));
    return count;
}

std::uint32_t CLSerPort::GetSupportedBaudRates()
{
    std::uint32_t mask = 0;
    CheckClStatus(library.get(), library->clGetSupportedBaudRates(serialRef, &mask));
    return mask;
}

void CLSerPort::SetBaudRate(std::uint32_t flag)
{
    CheckClStatus(library.get(), library->clSetBaudRate(serialRef, flag));
    // Recorded only after CheckClStatus returns, so a refused flag throws first and leaves the
    // stored flag unchanged.
    baudRateFlag = flag;
}
