// A register port backed by memory for node map tests: records every access, and fails
// or throws on request.
#pragma once

#include "zeb/cam/gic/GenICam.h"

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace gictest {

// Keeps a sparse byte map where only written addresses are stored and any other address reads as
// fill. Tests set the public fields directly to choose failures, throws and hooks, and then
// inspect trace and bytes.
class MemoryPort : public zeb::cam::gic::IPort {
public:
    struct Access {
        char op;  // 'R' or 'W'
        std::uint64_t address;
        unsigned int length;
    };

    // Every read is recorded in trace before anything can fail, so trace and Count include reads
    // that throw or return false. onRead also runs for those reads, because it is called ahead of
    // both checks.
    bool Read(unsigned long long address, void* buffer, unsigned int length) override
    {
        trace.push_back({'R', address, length});
        if (onRead) onRead(address);
        if (throwOnAccess) throw std::runtime_error("port exploded");
        if (failReads) return false;
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (unsigned int i = 0; i < length; ++i)
            out[i] = Byte(address + i);
        return true;
    }

    // A write is recorded first, but onWrite runs only after its bytes are stored. So a throwing
    // or failing write reaches trace but never the hook, which differs from Read.
    bool Write(unsigned long long address, const void* buffer, unsigned int length) override
    {
        trace.push_back({'W', address, length});
        if (throwOnAccess) throw std::runtime_error("port exploded");
        if (failWrites) return false;
        auto* in = static_cast<const std::uint8_t*>(buffer);
        for (unsigned int i = 0; i < length; ++i)
            bytes[address + i] = in[i];
        if (onWrite) onWrite(address);
        return true;
    }

    // With fill set to 0x01, four never-written bytes come back through GetLE32 as 0x01010101.
    std::uint8_t Byte(std::uint64_t address) const
    {
        auto it = bytes.find(address);
        return it != bytes.end() ? it->second : fill;
    }

    // Put is a test-side seed: it overwrites bytes directly and adds nothing to trace.
    void Put(std::uint64_t address, const std::vector<std::uint8_t>& data)
    {
        for (size_t i = 0; i < data.size(); ++i)
            bytes[address + i] = data[i];
    }

    // Get is not recorded in trace, and unset addresses give fill, so the result always has length
    // bytes.
    std::vector<std::uint8_t> Get(std::uint64_t address, size_t length) const
    {
        std::vector<std::uint8_t> out;
        for (size_t i = 0; i < length; ++i)
            out.push_back(Byte(address + i));
        return out;
    }

    // Stores the least significant byte first, so 0x80000020 becomes 20 00 00 80 at address,
    // address+1, address+2 and address+3.
    void PutLE32(std::uint64_t address, std::uint32_t v)
    {
        Put(address, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
    }

    // Reverses PutLE32: bytes 20 00 00 80 give 0x80000020. Unset bytes count as fill.
    std::uint32_t GetLE32(std::uint64_t address) const
    {
        auto b = Get(address, 4);
        return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    }

    // Counts trace entries with op, including accesses that failed or threw.
    size_t Count(char op) const
    {
        size_t n = 0;
        for (const Access& a : trace)
            if (a.op == op) ++n;
        return n;
    }

    // Holds only addresses written by Write or Put. Absence means fill, not zero.
    std::map<std::uint64_t, std::uint8_t> bytes;
    std::uint8_t fill = 0;
    std::vector<Access> trace;
    bool failReads = false;
    bool failWrites = false;
    bool throwOnAccess = false;
    std::function<void(std::uint64_t)> onWrite;
    std::function<void(std::uint64_t)> onRead;  // before the bytes are read
};

// A complete description around `body`, with the port node "Device".
inline std::string Description(const std::string& body)
{
    // The body comes before the Port node named Device, which every pPort in these tests refers
    // to.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<RegisterDescription ModelName=\"Test\" VendorName=\"Test\" StandardNameSpace=\"None\"\n"
           "  SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\"\n"
           "  MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\" ProductGuid=\"0\" VersionGuid=\"0\"\n"
           "  xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">\n" +
           body + "\n<Port Name=\"Device\"/>\n</RegisterDescription>\n";
}

// An IntReg on the port "Device".
inline std::string IntReg(const std::string& name, const std::string& address, int length,
                          const std::string& access = "RW", const std::string& endianness = "LittleEndian",
                          const std::string& sign = "Unsigned")
{
    // The address is passed as text, so callers can give hex or text that is not a number. The
    // remaining arguments are inserted verbatim.
    return "<IntReg Name=\"" + name + "\"><Address>" + address + "</Address><Length>" + std::to_string(length) +
           "</Length><AccessMode>" + access + "</AccessMode><pPort>Device</pPort><Sign>" + sign + "</Sign><Endianess>" +
           endianness + "</Endianess></IntReg>\n";
}

}  // namespace gictest
