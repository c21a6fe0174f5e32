// Descriptions come from the camera, so a broken or hostile camera chooses them: loading one
// costs time and memory in proportion to its size, its warnings are bounded in number and
// length, one read is bounded in the steps it evaluates, and values from the text are range
// checked before any arithmetic. Each case is a generated description.
#include "MemoryPort.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using gictest::Description;
using gictest::MemoryPort;
using testing::HasSubstr;
using zeb::CString;
using zeb::TSharedPtr;
using zeb::cam::gic::CNodeBridge;
using zeb::cam::gic::IFeature;

namespace {

// The bounds that GenICam.h states for the warnings of one load.
constexpr unsigned int kMaxWarnings = 1000;
constexpr std::size_t kMaxWarningLength = 512;

struct Loaded {
    explicit Loaded(const std::string& body)
    {
        bridge.LoadXMLFromString(Description(body).c_str(), CString("generated.xml"));
        bridge.Connect(&port, nullptr);
    }

    std::vector<std::string> Warnings() const
    {
        std::vector<std::string> all;
        for (unsigned int i = 0; i < bridge.loadWarningCount(); ++i)
            all.emplace_back(bridge.loadWarning(i).c_str());
        return all;
    }

    std::string ReadError(const char* name)
    {
        TSharedPtr<IFeature> f = bridge.feature(name);
        if (!f) return "(no feature)";
        long long value = 0;
        if (f->getIntegerValue(value)) return "(read " + std::to_string(value) + ")";
        return f->lastError().c_str();
    }

    MemoryPort port;
    CNodeBridge bridge;
};

std::string StructEntries(int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "<StructEntry Name=\"E" + std::to_string(i) + "\"><Bit>" + std::to_string(i % 32) + "</Bit></StructEntry>";
    return s;
}

TEST(DescriptionBounds, AStructRegReadsItsSharedElementsOnce)
{
    // 2000 entries sharing a 100 KB <Address> that is no number: one warning, cut short.
    const std::string text(100 * 1024, 'x');
    Loaded d("<StructReg Comment=\"S\"><Address>" + text +
             "</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>" + StructEntries(2000) +
             "</StructReg>");
    const std::vector<std::string> warnings = d.Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_LE(warnings[0].size(), kMaxWarningLength);
    EXPECT_THAT(warnings[0], HasSubstr("<Address> holds 'xxxx"));
    EXPECT_THAT(warnings[0], HasSubstr("... (102400 bytes)', not an integer; ignored"));

    // Every entry is a bit of the one register (at 0, its address being ignored).
    d.port.PutLE32(0, 0x80000020);
    long long value = -1;
    EXPECT_TRUE(d.bridge.TryGetIntegerValue("E5", value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(d.bridge.TryGetIntegerValue("E1999", value));  // bit 15
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(d.bridge.TryGetIntegerValue("E1983", value));  // bit 31
    EXPECT_EQ(value, 1);
}

TEST(DescriptionBounds, AStructRegOfManyEntriesLoadsEachOnce)
{
    Loaded d(
        "<StructReg Comment=\"S\"><Address>0x100</Address><Length>4</Length><AccessMode>RW</AccessMode>"
        "<pPort>Device</pPort>" +
        StructEntries(40000) + "</StructReg>");
    EXPECT_TRUE(d.Warnings().empty());
    EXPECT_EQ(d.bridge.featureCount(), 40000u + 1u) << "the entries and the port";
    d.port.PutLE32(0x100, 1u << 7);
    long long value = -1;
    EXPECT_TRUE(d.bridge.TryGetIntegerValue("E39975", value));  // bit 7
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(d.bridge.TrySetIntegerValue("E0", 1));
    EXPECT_EQ(d.port.GetLE32(0x100), (1u << 7) | 1u);
}

TEST(DescriptionBounds, AStructEntryCannotPlaceTheSharedRegister)
{
    Loaded d(
        "<StructReg Comment=\"S\"><Address>0x100</Address><Length>4</Length><AccessMode>RW</AccessMode>"
        "<pPort>Device</pPort><StructEntry Name=\"A\"><Address>0x200</Address><Bit>0</Bit></StructEntry>"
        "<StructEntry Name=\"B\"><Bit>1</Bit><AccessMode>RO</AccessMode></StructEntry></StructReg>");
    EXPECT_THAT(d.Warnings(),
                testing::ElementsAre(
                    HasSubstr("node 'A': <Address> places the register of a whole StructReg, not one entry; ignored")));
    d.port.PutLE32(0x100, 3);
    long long value = 0;
    EXPECT_TRUE(d.bridge.TryGetIntegerValue("A", value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(d.bridge.TrySetIntegerValue("B", 0)) << "its own access mode";
    EXPECT_TRUE(d.bridge.TrySetIntegerValue("A", 0));
    EXPECT_EQ(d.port.GetLE32(0x100), 2u);
}

TEST(DescriptionBounds, WarningsAreBoundedInNumberAndLength)
{
    // 3000 nodes each with an element the map does not know, one of them with a 100 KB name.
    std::string body = "<Integer Name=\"" + std::string(100 * 1024, 'N') + "\"><Value>1</Value><Bogus/></Integer>";
    for (int i = 0; i < 3000; ++i)
        body += "<Integer Name=\"I" + std::to_string(i) + "\"><Value>1</Value><Bogus/></Integer>";
    Loaded d(body);
    const std::vector<std::string> warnings = d.Warnings();
    ASSERT_EQ(warnings.size(), kMaxWarnings + 1);
    for (const std::string& w : warnings)
        EXPECT_LE(w.size(), kMaxWarningLength);
    EXPECT_THAT(warnings[0], HasSubstr("node 'NNNN"));
    EXPECT_THAT(warnings[0], HasSubstr("... (102400 bytes)': element <Bogus> is not supported; ignored"));
    EXPECT_EQ(warnings.back(), "2001 more warning(s) not kept (the first 1000 are)");
}

// A formula that adds `count` terms, `term(i)` for each, in parenthesised groups of 100 so
// that it stays within the formulas' nesting limit.
template <class Term>
std::string Sum(int count, Term term)
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 0) s += i == 0 ? "(" : ")+(";
        s += (i % 100 == 0 ? "" : "+") + term(i);
    }
    return s + ")";
}

std::string Repeated(const std::string& term, int count)
{
    return Sum(count, [&](int) { return term; });
}

// A formula of `terms` ones, and formulas that use the previous level `uses` times.
std::string Levels(int terms, int levels, int uses)
{
    std::string s = "<IntSwissKnife Name=\"K0\"><Formula>" + Repeated("1", terms) + "</Formula></IntSwissKnife>";
    for (int level = 1; level <= levels; ++level)
        s += "<IntSwissKnife Name=\"K" + std::to_string(level) + "\"><pVariable Name=\"A\">K" +
             std::to_string(level - 1) + "</pVariable><Formula>" + Repeated("A", uses) + "</Formula></IntSwissKnife>";
    return s;
}

TEST(DescriptionBounds, OneReadIsBoundedInTheTermsItEvaluates)
{
    std::string expressions =
        "<IntSwissKnife Name=\"K3\"><Expression Name=\"E0\">" + Repeated("1", 2000) + "</Expression>";
    for (int level = 1; level <= 3; ++level)
        expressions += "<Expression Name=\"E" + std::to_string(level) + "\">" +
                       Repeated("E" + std::to_string(level - 1), 20) + "</Expression>";
    expressions += "<Formula>E3</Formula></IntSwissKnife>";
    const struct {
        const char* what;
        std::string body;
        const char* feature;
    } cases[] = {
        // 200 uses of a formula of 2000 terms: few nodes, many terms.
        {"many terms, few nodes", Levels(2000, 1, 200), "K1"},
        // About 25 KB whose formulas use one another 20 times a level: 20^5 uses of K0.
        {"formulas that use one another", Levels(2000, 5, 20), "K5"},
        {"expressions that use one another", expressions, "K3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded d(c.body + "<Integer Name=\"Plain\"><Value>7</Value></Integer>");
        EXPECT_THAT(d.ReadError(c.feature), HasSubstr("takes more than 200000 steps (nodes and formula terms)"));
        // The map is free for the next read.
        long long value = 0;
        EXPECT_TRUE(d.bridge.TryGetIntegerValue("Plain", value));
        EXPECT_EQ(value, 7);
    }
    // Within the bound the same shapes are evaluated.
    Loaded d(Levels(100, 2, 10));
    long long value = 0;
    EXPECT_TRUE(d.bridge.TryGetIntegerValue("K2", value));
    EXPECT_EQ(value, 10000);
}

TEST(DescriptionBounds, BitNumbersAreCheckedBeforeAnyArithmetic)
{
    const struct {
        const char* lsb;
        const char* msb;
        const char* endianness;
    } cases[] = {
        {"-9223372036854775808", "3", "BigEndian"},
        {"3", "-9223372036854775808", "BigEndian"},
        {"-9223372036854775808", "-9223372036854775808", "LittleEndian"},
        {"9223372036854775807", "0", "BigEndian"},
        {"0", "9223372036854775807", "BigEndian"},
        {"0", "32", "LittleEndian"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lsb) + ".." + c.msb + " " + c.endianness);
        Loaded d(
            std::string("<MaskedIntReg Name=\"M\"><Address>0</Address><Length>4</Length><AccessMode>RW</AccessMode>"
                        "<pPort>Device</pPort><LSB>") +
            c.lsb + "</LSB><MSB>" + c.msb + "</MSB><Endianess>" + c.endianness + "</Endianess></MaskedIntReg>");
        EXPECT_THAT(d.ReadError("M"), HasSubstr("do not lie within its 4-byte register"));
        EXPECT_FALSE(d.bridge.TrySetIntegerValue("M", 1));
        long long min = 0, max = 0, inc = 0;
        EXPECT_FALSE(d.bridge.feature("M")->getIntegerRange(min, max, inc));
    }
}

TEST(DescriptionBounds, FormulasWithManyDistinctNamesLoadAndEvaluate)
{
    // Ten formulas of 3000 distinct names each, every name once more at the end.
    std::string body = "<Integer Name=\"One\"><Value>1</Value></Integer>";
    auto name = [](int i) { return "V" + std::to_string(i); };
    for (int k = 0; k < 10; ++k) {
        body += "<IntSwissKnife Name=\"S" + std::to_string(k) + "\">";
        for (int i = 0; i < 3000; ++i)
            body += "<pVariable Name=\"" + name(i) + "\">One</pVariable>";
        body += "<Formula>" + Sum(3000, name) + "+V0+V2999</Formula></IntSwissKnife>";
    }
    Loaded d(body);
    EXPECT_TRUE(d.Warnings().empty());
    long long value = 0;
    EXPECT_TRUE(d.bridge.TryGetIntegerValue("S9", value));
    EXPECT_EQ(value, 3002);
}

}  // namespace
