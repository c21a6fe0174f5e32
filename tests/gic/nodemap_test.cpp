// The host's node map (CNodeBridge) over small descriptions of its own and a memory port.
#include "MemoryPort.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using gictest::Description;
using gictest::IntReg;
using gictest::MemoryPort;
using testing::HasSubstr;
using zeb::CString;
using zeb::TSharedPtr;
using zeb::cam::gic::CNodeBridge;
using zeb::cam::gic::IFeature;

namespace {

// Fixture giving each test a fresh memory port and node map; members are destroyed in reverse
// order of declaration, so `bridge` goes before the `port` it was connected to.
class NodeMapTest : public testing::Test {
protected:
    // Parses the body inside the `Description` wrapper and then connects it, so fixture tests read
    // and write `port` right after calling this; a parse error throws out of the test.
    void Load(const std::string& body)
    {
        bridge.LoadXMLFromString(Description(body).c_str(), CString("test.xml"));
        // A null port-node name is what every test here uses to reach `port` through registers
        // whose pPort is `Device`; `SelectsPortNodesByName` shows that passing a name binds only
        // that port node.
        bridge.Connect(&port, nullptr);
    }

    // Records a non-fatal failure naming the feature when the lookup comes back empty, but still
    // returns the empty pointer to the caller.
    TSharedPtr<IFeature> Feature(const char* name)
    {
        TSharedPtr<IFeature> f = bridge.feature(name);
        EXPECT_TRUE(f) << name;
        return f;
    }

    // Joins every load warning into one newline-separated string, so each check can use
    // `HasSubstr` without depending on the order or index of the warnings.
    std::string Warnings() const
    {
        std::string all;
        for (unsigned int i = 0; i < bridge.loadWarningCount(); ++i)
            all += std::string(bridge.loadWarning(i).c_str()) + "\n";
        return all;
    }

    MemoryPort port;
    CNodeBridge bridge;
};

// ---- loading ----

struct RejectCase {
    // Short label shown through `SCOPED_TRACE` when a case fails.
    const char* what;
    // Raw text given to the loader; most cases bypass `Description` so that the document's own
    // root element and namespace are what get checked.
    std::string text;
    const char* fileName;
    // Substring that the thrown message must contain, not the whole message.
    const char* message;
};

// Every case must throw `std::runtime_error` and leave the map with no features, so a failed load
// keeps nothing half-built.
TEST(NodeMapLoad, RejectsTextThatIsNotAUsableDescription)
{
    const RejectCase cases[] = {
        {"unclosed element", "<RegisterDescription>\n<Integer Name=\"A\">\n</RegisterDescription>", "a.xml",
         "'a.xml' is not well-formed XML: invalid closing tag name (line 3"},
        {"text ends inside an element", "<RegisterDescription>\n  <Integer", "a.xml", "is not well-formed XML"},
        {"attribute without quotes", "<RegisterDescription a=b/>", "a.xml", "expected ' or \""},
        {"empty text", "", "a.xml", "is not a GenICam description: it holds no element"},
        {"other document", "\n <html><body/></html>", "a.xml",
         "its root element is <html>, not <RegisterDescription> (line 2, column 3)"},
        {"other namespace", "<RegisterDescription xmlns=\"http://example.com/x\"/>", "a.xml",
         "its namespace is 'http://example.com/x'"},
        {"newer schema", "<RegisterDescription xmlns=\"http://www.genicam.org/GenApi/Version_2_0\"/>", "a.xml",
         "schema version 2_0, which is not supported"},
        {"newer schema major", "<RegisterDescription SchemaMajorVersion=\"2\"/>", "a.xml", "schema major version 2"},
        {"zipped by name", Description(""), "grabber.ZIP", "'grabber.ZIP' is a zipped description"},
        {"zipped by content", std::string("PK\x03\x04\x14"), "grabber.xml", "is a zipped description"},
        {"hostile nesting",
         "<RegisterDescription>" +
             [] {
                 std::string s;
                 for (int i = 0; i < 20000; ++i)
                     s += "<a>";
                 return s;
             }(),
         "a.xml", "elements nest more than 64 deep (line 1"},
    };
    // A fresh bridge per case keeps one rejected text from affecting the next.
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.what);
        CNodeBridge bridge;
        // Only `std::runtime_error` is caught; any other exception type escapes and fails the
        // whole test.
        try {
            bridge.LoadXMLFromString(c.text.c_str(), CString(c.fileName));
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        // Checked whether or not the load threw.
        EXPECT_EQ(bridge.featureCount(), 0u);
    }
}

// A null pointer for the text must raise the same exception type as bad text, not crash.
TEST(NodeMapLoad, RejectsNullText)
{
    CNodeBridge bridge;
    EXPECT_THROW(bridge.LoadXMLFromString(nullptr, CString("a.xml")), std::runtime_error);
}

// Unsupported node types, unknown elements, dangling references, formulas that do not compile and
// chunk ports each produce a warning, not a load failure, and the rest of the description stays
// usable.
TEST_F(NodeMapTest, KeepsAndReportsWhatItDoesNotSupport)
{
    Load(
        "<Category Name=\"Root\"><pFeature>Width</pFeature><pFeature>Rom</pFeature></Category>\n"
        "<ConfRom Name=\"Rom\"><Unit>x</Unit></ConfRom>\n"
        "<Integer Name=\"Width\"><FancyNewElement>1</FancyNewElement><pValue>WidthReg</pValue></Integer>\n" +
        IntReg("WidthReg", "0x100", 4) +
        "<Integer Name=\"Broken\"><pValue>Nowhere</pValue></Integer>\n"
        "<IntSwissKnife Name=\"Bad\"><Formula>1 + </Formula></IntSwissKnife>\n"
        "<Port Name=\"Chunks\"><ChunkID>1234</ChunkID></Port>\n");
    std::string w = Warnings();
    EXPECT_THAT(w, HasSubstr("line 7: node 'Rom': node type <ConfRom> is not supported"));
    EXPECT_THAT(w, HasSubstr("line 8: node 'Width': element <FancyNewElement> is not supported"));
    EXPECT_THAT(w, HasSubstr("node 'Broken' refers to unknown node 'Nowhere'"));
    EXPECT_THAT(w, HasSubstr("node 'Bad': <Formula> does not compile"));
    EXPECT_THAT(w, HasSubstr("node 'Chunks': chunk data ports are not supported"));

    // What is supported works; what is not is listed and fails cleanly.
    EXPECT_TRUE(bridge.TrySetIntegerValue("Width", 640));
    // The supported `Width` writes through `WidthReg` as a 4-byte little-endian value at 0x100.
    EXPECT_EQ(port.GetLE32(0x100), 640u);
    // An unsupported node is still listed under its own type name with access `NI`, and reading it
    // fails without throwing.
    TSharedPtr<IFeature> rom = Feature("Rom");
    EXPECT_STREQ(rom->typeName().c_str(), "ConfRom");
    EXPECT_STREQ(rom->accessMode().c_str(), "NI");
    long long v = 0;
    EXPECT_FALSE(rom->getIntegerValue(v));
    EXPECT_FALSE(bridge.TryGetIntegerValue("Broken", v));
    // A node with a dangling reference carries the reference error in its value text.
    EXPECT_THAT(Feature("Broken")->valueText().c_str(), HasSubstr("refers to unknown node 'Nowhere'"));
    EXPECT_FALSE(bridge.TryGetIntegerValue("Bad", v));
    // Only the two nodes that `Root` lists are counted, and `Root` itself is not among them. Index
    // 1 is `Rom` because listing follows the pFeature order.
    ASSERT_EQ(bridge.featureCount(), 2u);
    EXPECT_STREQ(bridge.feature(1u)->name().c_str(), "Rom");
}

// A second load throws away the old nodes and the port connection, so `Connect` has to be called
// again before any register access works.
TEST_F(NodeMapTest, ReloadingReplacesTheDescriptionAndItsConnection)
{
    Load(IntReg("A", "0x10", 4));
    bridge.LoadXMLFromString(Description(IntReg("B", "0x20", 4)).c_str(), CString("second.xml"));
    long long v = 0;
    EXPECT_FALSE(bridge.TryGetIntegerValue("A", v));
    EXPECT_FALSE(bridge.TryGetIntegerValue("B", v));  // not connected yet
    bridge.Connect(&port, nullptr);
    EXPECT_TRUE(bridge.TryGetIntegerValue("B", v));
    // After a reload, the file name and stored text describe the second description only.
    EXPECT_STREQ(bridge.xmlFilename().c_str(), "second.xml");
    EXPECT_THAT(bridge.xml(), HasSubstr("Name=\"B\""));
    // `xmlRawSize` must agree with the length of the text that `xml()` returns.
    EXPECT_EQ(bridge.xmlRawSize(), std::string(bridge.xml()).size());
}

// ---- listing ----

TEST_F(NodeMapTest, ListsFeaturesInCategoryOrderWithTypeAccessAndValue)
{
    // Register contents are placed before loading; values are read only when the listing asks for
    // them.
    port.PutLE32(0x100, 1024);
    port.PutLE32(0x104, 0x01100007);
    // `Image` lists `Width` twice and also refers back to `Root`. The expected listing has exactly
    // four rows, so duplicates and the back reference are skipped. The walk is depth-first:
    // `Image`, its children, then `Start`.
    Load(
        "<Category Name=\"Root\"><pFeature>Image</pFeature><pFeature>Start</pFeature></Category>\n"
        "<Category Name=\"Image\"><pFeature>Width</pFeature><pFeature>PixelFormat</pFeature>"
        "<pFeature>Root</pFeature><pFeature>Width</pFeature></Category>\n"
        "<Integer Name=\"Width\"><pValue>WidthReg</pValue></Integer>\n" +
        IntReg("WidthReg", "0x100", 4) +
        "<Enumeration Name=\"PixelFormat\"><EnumEntry Name=\"Mono8\"><Value>0x01080001</Value></EnumEntry>"
        "<EnumEntry Name=\"Mono16\"><Value>0x01100007</Value></EnumEntry><pValue>PfReg</pValue></Enumeration>\n" +
        IntReg("PfReg", "0x104", 4) +
        "<Command Name=\"Start\"><pValue>StartReg</pValue><CommandValue>1</CommandValue></Command>\n" +
        IntReg("StartReg", "0x108", 4, "WO"));
    struct Row {
        const char* name;
        const char* type;
        const char* access;
        const char* value;
    };
    // Categories list as `RO` with empty value text. `PixelFormat` shows the entry name whose
    // value matches the register contents (0x01100007 gives `Mono16`). The write-only command
    // shows no value.
    const Row expected[] = {
        {"Image", "Category", "RO", ""},
        {"Width", "Integer", "RW", "1024"},
        {"PixelFormat", "Enumeration", "RW", "Mono16"},
        {"Start", "Command", "WO", ""},
    };
    ASSERT_EQ(bridge.featureCount(), 4u);
    for (unsigned int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        TSharedPtr<IFeature> f = bridge.feature(i);
        ASSERT_TRUE(f);
        EXPECT_STREQ(f->name().c_str(), expected[i].name);
        EXPECT_STREQ(f->typeName().c_str(), expected[i].type);
        EXPECT_STREQ(f->accessMode().c_str(), expected[i].access);
        EXPECT_STREQ(f->valueText().c_str(), expected[i].value);
    }
    // An index equal to the count, an unknown name and a null name each give an empty pointer
    // rather than throwing.
    EXPECT_FALSE(bridge.feature(4u));
    EXPECT_FALSE(bridge.feature("NoSuchFeature"));
    EXPECT_FALSE(bridge.feature(static_cast<const char*>(nullptr)));
    // Implementation nodes are reached by name although not listed.
    EXPECT_TRUE(bridge.feature("WidthReg"));
}

// With no `Root` category, every named node is listed, including the `Device` port node that the
// test expects from the `Description` wrapper; 3 = `A`, `B` and `Device`.
TEST_F(NodeMapTest, ListsEveryNamedNodeWhenThereIsNoRootCategory)
{
    Load(IntReg("A", "0x10", 4) + "<Integer Name=\"B\"><Value>3</Value></Integer>");
    ASSERT_EQ(bridge.featureCount(), 3u);
    EXPECT_STREQ(bridge.feature(0u)->name().c_str(), "A");
    EXPECT_STREQ(bridge.feature(1u)->name().c_str(), "B");
    EXPECT_STREQ(bridge.feature(2u)->name().c_str(), "Device");
}

// ---- register layouts ----

struct LayoutCase {
    // Label for `SCOPED_TRACE`.
    const char* what;
    // Description body defining the node `F` under test.
    std::string node;
    // Bytes placed at 0x100 after connecting, before the first read.
    std::vector<std::uint8_t> before;  // at 0x100
    // Value the first read must return.
    long long read;
    // Value written next; reading it back afterwards must return it unchanged.
    long long write;
    // Bytes expected from 0x100 onward after the write. Bytes outside the field must keep their
    // earlier contents.
    std::vector<std::uint8_t> after;
};

// Builds a 4-byte `MaskedIntReg` named `F` at 0x100 on `Device`. `bits` is raw XML (an LSB/MSB
// pair or a single Bit), so each case picks its own field.
std::string Masked(const std::string& endianness, const std::string& bits, const std::string& sign = "Unsigned")
{
    return "<MaskedIntReg Name=\"F\"><Address>0x100</Address><Length>4</Length><AccessMode>RW</AccessMode>"
           "<pPort>Device</pPort>" +
           bits + "<Sign>" + sign + "</Sign><Endianess>" + endianness + "</Endianess></MaskedIntReg>";
}

// The worked cases: 78 56 34 12 read little-endian is 0x12345678, and FF FE read as 2-byte
// big-endian signed is -2. Single bytes read unsigned, so F0 is 240. An 8-byte little-endian
// signed register of all FF bytes is -1, and writing 0x0102030405060708 lays the bytes out in
// reverse order.
TEST_F(NodeMapTest, IntegerRegistersHonourLengthEndiannessSignAndBits)
{
    // For big-endian fields, bit 0 is the top bit, so `LSB` 31 with `MSB` 16 is the low half of
    // 0x12345678, which is 0x5678. Writes replace only the field's bits. Writing 0x34 into bits
    // 8..15 of 00 12 AB 00 changes byte 1 alone. Clearing big-endian bit 0 of 80 00 00 01 leaves
    // 00 00 00 01. A signed 4-bit field of 5F reads -1, and writing -8 gives 58. The `StructEntry`
    // `F` works the same way and keeps `G`'s top byte 80.
    const LayoutCase cases[] = {
        {"4-byte little-endian",
         IntReg("F", "0x100", 4),
         {0x78, 0x56, 0x34, 0x12},
         0x12345678,
         0xA1B2C3D4,
         {0xD4, 0xC3, 0xB2, 0xA1}},
        {"4-byte big-endian",
         IntReg("F", "0x100", 4, "RW", "BigEndian"),
         {0x12, 0x34, 0x56, 0x78},
         0x12345678,
         0x01020304,
         {1, 2, 3, 4}},
        {"2-byte big-endian signed",
         IntReg("F", "0x100", 2, "RW", "BigEndian", "Signed"),
         {0xFF, 0xFE},
         -2,
         -3,
         {0xFF, 0xFD}},
        {"8-byte little-endian signed",
         IntReg("F", "0x100", 8, "RW", "LittleEndian", "Signed"),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         -1,
         0x0102030405060708,
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"1-byte", IntReg("F", "0x100", 1), {0xF0}, 240, 7, {7}},
        {"little-endian bits 8..15",
         Masked("LittleEndian", "<LSB>8</LSB><MSB>15</MSB>"),
         {0x00, 0x12, 0xAB, 0x00},
         0x12,
         0x34,
         {0x00, 0x34, 0xAB, 0x00}},
        {"big-endian bits 16..31",
         Masked("BigEndian", "<LSB>31</LSB><MSB>16</MSB>"),
         {0x12, 0x34, 0x56, 0x78},
         0x5678,
         0x1111,
         {0x12, 0x34, 0x11, 0x11}},
        {"big-endian bit 0 is the top bit",
         Masked("BigEndian", "<Bit>0</Bit>"),
         {0x80, 0x00, 0x00, 0x01},
         1,
         0,
         {0x00, 0x00, 0x00, 0x01}},
        {"signed 4-bit field",
         Masked("LittleEndian", "<LSB>0</LSB><MSB>3</MSB>", "Signed"),
         {0x5F, 0, 0, 0},
         -1,
         -8,
         {0x58, 0, 0, 0}},
        {"struct entry",
         "<StructReg Comment=\"S\"><Address>0x100</Address><Length>4</Length><AccessMode>RW</AccessMode>"
         "<pPort>Device</pPort><Endianess>BigEndian</Endianess>"
         "<StructEntry Name=\"F\"><LSB>31</LSB><MSB>16</MSB><Sign>Signed</Sign></StructEntry>"
         "<StructEntry Name=\"G\"><Bit>0</Bit></StructEntry></StructReg>",
         {0x80, 0x00, 0xFF, 0xFF},
         -1,
         0x1234,
         {0x80, 0x00, 0x12, 0x34}},
    };
    // Each layout gets its own port and map, so bytes left by one case cannot leak into the next.
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryPort p;
        CNodeBridge b;
        b.LoadXMLFromString(Description(c.node).c_str(), CString("t.xml"));
        b.Connect(&p, nullptr);
        // Put after `Connect` so the bytes are in place before the first read.
        p.Put(0x100, c.before);
        long long v = 0;
        EXPECT_TRUE(b.TryGetIntegerValue("F", v));
        EXPECT_EQ(v, c.read);
        EXPECT_TRUE(b.TrySetIntegerValue("F", c.write));
        EXPECT_EQ(p.Get(0x100, c.after.size()), c.after);
        EXPECT_TRUE(b.TryGetIntegerValue("F", v));
        EXPECT_EQ(v, c.write);
    }
}

// A value that does not fit the field is refused before any port write. The limits are U8 0..255,
// S16 -32768..32767, and bits 4..6 hold 3 bits, so 0..7.
TEST_F(NodeMapTest, IntegerRegistersRefuseValuesTheirFieldCannotHold)
{
    Load(IntReg("U8", "0x10", 1) + IntReg("S16", "0x20", 2, "RW", "LittleEndian", "Signed") +
         Masked("LittleEndian", "<LSB>4</LSB><MSB>6</MSB>"));
    EXPECT_FALSE(bridge.TrySetIntegerValue("U8", 256));
    EXPECT_FALSE(bridge.TrySetIntegerValue("U8", -1));
    EXPECT_FALSE(bridge.TrySetIntegerValue("S16", 32768));
    EXPECT_FALSE(bridge.TrySetIntegerValue("F", 8));
    // None of the four refused values produced a write.
    EXPECT_EQ(port.Count('W'), 0u);
    EXPECT_TRUE(bridge.TrySetIntegerValue("S16", -32768));
    long long min = 0, max = 0, inc = 0;
    // The masked field reports its bit-width limits as the range, with increment 1.
    ASSERT_TRUE(Feature("F")->getIntegerRange(min, max, inc));
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 7);
    EXPECT_EQ(inc, 1);
}

// Float registers use IEEE 754 layouts. 3F C0 00 00 big-endian is single-precision 1.5 and 2.25 is
// 40 10 00 00. The 8-byte double 1.5 is 3FF8000000000000, stored here low byte first.
TEST_F(NodeMapTest, FloatAndStringRegisters)
{
    Load(
        "<FloatReg Name=\"F4\"><Address>0x100</Address><Length>4</Length><AccessMode>RW</AccessMode>"
        "<pPort>Device</pPort><Endianess>BigEndian</Endianess></FloatReg>\n"
        "<FloatReg Name=\"F8\"><Address>0x200</Address><Length>8</Length><AccessMode>RW</AccessMode>"
        "<pPort>Device</pPort><Endianess>LittleEndian</Endianess></FloatReg>\n"
        "<StringReg Name=\"S\"><Address>0x300</Address><Length>8</Length><AccessMode>RW</AccessMode>"
        "<pPort>Device</pPort></StringReg>\n");
    port.Put(0x100, {0x3F, 0xC0, 0x00, 0x00});
    port.Put(0x300, {'G', 'r', 'a', 'b', 0, 'x', 'x', 'x'});
    double d = 0;
    EXPECT_TRUE(bridge.TryGetFloatValue("F4", d));
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(bridge.TrySetFloatValue("F4", 2.25));
    EXPECT_EQ(port.Get(0x100, 4), (std::vector<std::uint8_t>{0x40, 0x10, 0x00, 0x00}));
    // 1e300 is beyond single precision, so the write is refused rather than stored as infinity.
    EXPECT_FALSE(bridge.TrySetFloatValue("F4", 1e300));
    EXPECT_TRUE(bridge.TrySetFloatValue("F8", 1.5));
    EXPECT_EQ(port.Get(0x200, 8), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));

    CString s;
    EXPECT_TRUE(bridge.TryGetStringValue("S", s));
    // The string register's value ends at the first zero byte, so the trailing 'x' bytes are
    // ignored.
    EXPECT_STREQ(s.c_str(), "Grab");
    EXPECT_TRUE(bridge.TrySetStringValue("S", "abc"));
    // A shorter string is followed by zero bytes up to the register length.
    EXPECT_EQ(port.Get(0x300, 8), (std::vector<std::uint8_t>{'a', 'b', 'c', 0, 0, 0, 0, 0}));
    // Nine characters are refused in an 8-byte register, but exactly eight are accepted without a
    // terminating zero.
    EXPECT_FALSE(bridge.TrySetStringValue("S", "123456789"));
    EXPECT_TRUE(bridge.TrySetStringValue("S", "12345678"));
}

// A raw `Register` shows its bytes as hex in the value text, cut short with " ..." for 40 bytes.
// `ReadData`/`WriteData` reach the port directly by address, so 0x400, which no node covers, is
// still writable.
TEST_F(NodeMapTest, RawRegisterAndPortAccess)
{
    Load(
        "<Register Name=\"Lut\"><Address>0x100</Address><Length>40</Length><AccessMode>RW</AccessMode>"
        "<pPort>Device</pPort></Register>");
    port.Put(0x100, {0xDE, 0xAD});
    EXPECT_THAT(Feature("Lut")->valueText().c_str(), HasSubstr("DE AD 00"));
    EXPECT_THAT(Feature("Lut")->valueText().c_str(), HasSubstr(" ..."));
    unsigned char buf[2] = {};
    EXPECT_TRUE(bridge.ReadData(0x100, buf, 2));
    EXPECT_EQ(buf[1], 0xAD);
    EXPECT_TRUE(bridge.WriteData(0x400, buf, 2));
    EXPECT_EQ(port.Byte(0x400), 0xDE);
}

// ---- values, ranges, access ----

TEST_F(NodeMapTest, IntegerHonoursItsRangeAndIncrementBeforeWriting)
{
    // The maximum comes from a read-only register that holds 4096. `Min` 16 and `Inc` 16 make the
    // valid values 16, 32, ..., 4096.
    port.PutLE32(0x20, 4096);
    Load(
        "<Integer "
        "Name=\"Width\"><pValue>WidthReg</pValue><Min>16</Min><pMax>SensorWidth</pMax><Inc>16</Inc></Integer>" +
        IntReg("WidthReg", "0x100", 4) + "<Integer Name=\"SensorWidth\"><pValue>SensorWidthReg</pValue></Integer>" +
        IntReg("SensorWidthReg", "0x20", 4, "RO"));
    const struct {
        long long value;
        bool accepted;
    } cases[] = {{15, false}, {16, true}, {100, false}, {4080, true}, {4096, true}, {4112, false}, {-16, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Clearing the trace makes `Count('W')` count only the current case's writes.
        port.trace.clear();
        EXPECT_EQ(bridge.TrySetIntegerValue("Width", c.value), c.accepted);
        // An accepted value is written exactly once, and a refused one is not written at all.
        EXPECT_EQ(port.Count('W'), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(port.GetLE32(0x100), static_cast<std::uint32_t>(c.value));
        }
    }
    TSharedPtr<IFeature> w = Feature("Width");
    EXPECT_FALSE(w->setIntegerValue(4112));
    // The error names the node, the value and the bounds in effect at the time.
    EXPECT_THAT(w->lastError().c_str(), HasSubstr("node 'Width': value 4112 is out of range [16, 4096]"));
    // The limit follows the register on every call.
    port.PutLE32(0x20, 8192);
    // Raising the register to 8192 lets 8192 through on the next call, because `pMax` is read
    // again each time rather than kept from earlier calls.
    EXPECT_TRUE(bridge.TrySetIntegerValue("Width", 8192));
}

// Nothing is cached. Each get reads the register, and each set writes even when the value is
// unchanged. Two sets plus two gets give 2 writes and 2 reads, so a set on a plain 4-byte register
// does not read it first.
TEST_F(NodeMapTest, EveryReadReachesThePort)
{
    Load("<Integer Name=\"Width\"><pValue>WidthReg</pValue></Integer>" + IntReg("WidthReg", "0x100", 4));
    long long v = 0;
    port.PutLE32(0x100, 640);
    EXPECT_TRUE(bridge.TryGetIntegerValue("Width", v));
    EXPECT_EQ(v, 640);
    port.PutLE32(0x100, 800);  // the grabber changed it
    EXPECT_TRUE(bridge.TryGetIntegerValue("Width", v));
    EXPECT_EQ(v, 800);
    EXPECT_TRUE(bridge.TrySetIntegerValue("Width", 1024));
    EXPECT_TRUE(bridge.TrySetIntegerValue("Width", 1024));
    EXPECT_EQ(port.Count('W'), 2u);
    EXPECT_EQ(port.Count('R'), 2u);
}

// Access case: `body` defines `F`, and `access` is the mode string `F` must report.
struct AccessCase {
    const char* what;
    std::string body;
    const char* access;
};

// Access combines the modes. Imposed `RO` on a write-only register leaves `NA`. `pIsImplemented`
// being 0 gives `NI`, and `pIsAvailable` evaluating to 1 - 1 = 0 gives `NA`. A nonzero lock turns
// `RW` into `RO` and write-only into `NA`. A node with its own `Value` is `RW`.
TEST(NodeMapAccess, FollowsAccessModeImposedModeAndTheAvailabilityNodes)
{
    const std::string reg = IntReg("Reg", "0x100", 4);
    const AccessCase cases[] = {
        {"read-only register", IntReg("F", "0x100", 4, "RO"), "RO"},
        {"write-only register", IntReg("F", "0x100", 4, "WO"), "WO"},
        {"through pValue", "<Integer Name=\"F\"><pValue>Reg</pValue></Integer>" + reg, "RW"},
        {"imposed read-only",
         "<Integer Name=\"F\"><ImposedAccessMode>RO</ImposedAccessMode><pValue>Reg</pValue></Integer>" + reg, "RO"},
        {"imposed read-only on write-only",
         "<Integer Name=\"F\"><ImposedAccessMode>RO</ImposedAccessMode><pValue>W</pValue></Integer>" +
             IntReg("W", "0x100", 4, "WO"),
         "NA"},
        {"not implemented",
         "<Integer Name=\"F\"><pIsImplemented>Zero</pIsImplemented><pValue>Reg</pValue></Integer>"
         "<Integer Name=\"Zero\"><Value>0</Value></Integer>" +
             reg,
         "NI"},
        {"not available",
         "<Integer Name=\"F\"><pIsAvailable>K</pIsAvailable><pValue>Reg</pValue></Integer>"
         "<IntSwissKnife Name=\"K\"><Formula>1 - 1</Formula></IntSwissKnife>" +
             reg,
         "NA"},
        {"locked",
         "<Integer Name=\"F\"><pIsLocked>TLParamsLocked</pIsLocked><pValue>Reg</pValue></Integer>"
         "<Integer Name=\"TLParamsLocked\"><Value>1</Value><Min>0</Min><Max>1</Max></Integer>" +
             reg,
         "RO"},
        {"locked write-only",
         "<Integer Name=\"F\"><pIsLocked>One</pIsLocked><pValue>W</pValue></Integer>"
         "<Integer Name=\"One\"><Value>1</Value></Integer>" +
             IntReg("W", "0x100", 4, "WO"),
         "NA"},
        {"floating value", "<Integer Name=\"F\"><Value>3</Value></Integer>", "RW"},
    };
    // Fresh port and map per case, because the cases need different descriptions.
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryPort p;
        CNodeBridge b;
        b.LoadXMLFromString(Description(c.body).c_str(), CString("t.xml"));
        b.Connect(&p, nullptr);
        TSharedPtr<IFeature> f = b.feature("F");
        ASSERT_TRUE(f);
        std::string access = c.access;
        EXPECT_EQ(f->accessMode().c_str(), access);
        long long v = 0;
        // A get must succeed exactly when the mode is `RO` or `RW`.
        EXPECT_EQ(f->getIntegerValue(v), access == "RO" || access == "RW");
        // Writes are counted after the get, so only the set is measured.
        size_t writes = p.Count('W');
        EXPECT_EQ(b.TrySetIntegerValue("F", 1), access == "WO" || access == "RW");
        // When the set is refused, the port must see no write at all.
        if (access != "WO" && access != "RW") {
            EXPECT_EQ(p.Count('W'), writes);
        }
    }
}

// The lock is re-evaluated on every access. Setting `TLParamsLocked` to 1 blocks writes to
// `Width`, 2 is refused by its `Max` of 1, and 0 unlocks it again.
TEST_F(NodeMapTest, LockFollowsTheLockingFeature)
{
    Load("<Integer Name=\"Width\"><pIsLocked>TLParamsLocked</pIsLocked><pValue>Reg</pValue></Integer>" +
         IntReg("Reg", "0x100", 4) +
         "<Integer Name=\"TLParamsLocked\"><Value>0</Value><Min>0</Min><Max>1</Max></Integer>");
    EXPECT_TRUE(bridge.TrySetIntegerValue("Width", 1));
    EXPECT_TRUE(bridge.TrySetIntegerValue("TLParamsLocked", 1));
    EXPECT_FALSE(bridge.TrySetIntegerValue("Width", 2));
    EXPECT_FALSE(bridge.TrySetIntegerValue("TLParamsLocked", 2));
    EXPECT_TRUE(bridge.TrySetIntegerValue("TLParamsLocked", 0));
    EXPECT_TRUE(bridge.TrySetIntegerValue("Width", 2));
}

// Entry values may be given in decimal: 17825799 equals 0x01100007. `Mono12` is unavailable
// through `Off`, so it cannot be set and is left out of the entry list, which leaves 2 entries.
TEST_F(NodeMapTest, EnumerationWritesEntryValuesAndRefusesOthers)
{
    Load(
        "<Enumeration Name=\"PixelFormat\">"
        "<EnumEntry Name=\"Mono8\"><Value>0x01080001</Value></EnumEntry>"
        "<EnumEntry Name=\"Mono16\"><Value>17825799</Value></EnumEntry>"
        "<EnumEntry Name=\"Mono12\"><pIsAvailable>Off</pIsAvailable><Value>0x01100005</Value></EnumEntry>"
        "<pValue>PfReg</pValue></Enumeration>"
        "<Integer Name=\"Off\"><Value>0</Value></Integer>" +
        IntReg("PfReg", "0x100", 4));
    EXPECT_TRUE(bridge.TrySetEnumValueString("PixelFormat", "Mono16"));
    EXPECT_EQ(port.GetLE32(0x100), 0x01100007u);
    CString s;
    EXPECT_TRUE(bridge.TryGetEnumValueString("PixelFormat", s));
    EXPECT_STREQ(s.c_str(), "Mono16");
    // From here on, the refused names must cause no writes.
    port.trace.clear();
    EXPECT_FALSE(bridge.TrySetEnumValueString("PixelFormat", "Bogus"));
    EXPECT_FALSE(bridge.TrySetEnumValueString("PixelFormat", "Mono12"));
    // A null entry name is refused like an unknown one.
    EXPECT_FALSE(bridge.TrySetEnumValueString("PixelFormat", nullptr));
    EXPECT_EQ(port.Count('W'), 0u);

    zeb::TArray<CString> entries;
    ASSERT_TRUE(Feature("PixelFormat")->getEnumEntries(entries));
    ASSERT_EQ(entries.count(), 2u);
    EXPECT_STREQ(entries[1].c_str(), "Mono16");

    // A register value that matches no entry makes the get fail, and the value text embeds the
    // error.
    port.PutLE32(0x100, 5);
    EXPECT_FALSE(bridge.TryGetEnumValueString("PixelFormat", s));
    EXPECT_THAT(Feature("PixelFormat")->valueText().c_str(),
                HasSubstr("(error: node 'PixelFormat': value 5 matches no entry)"));
    // An integer setter does not take an enumeration.
    EXPECT_FALSE(bridge.TrySetIntegerValue("PixelFormat", 0x01080001));
}

// A Boolean writes `OnValue` or `OffValue`. A register holding anything else, such as 999, makes
// the read fail rather than counting as true or false.
TEST_F(NodeMapTest, BooleanMapsOnAndOffValues)
{
    Load("<Boolean Name=\"B\"><pValue>Reg</pValue><OnValue>321</OnValue><OffValue>123</OffValue></Boolean>" +
         IntReg("Reg", "0x100", 4));
    EXPECT_TRUE(bridge.TrySetBooleanValue("B", true));
    EXPECT_EQ(port.GetLE32(0x100), 321u);
    bool b = false;
    EXPECT_TRUE(bridge.TryGetBooleanValue("B", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(bridge.TrySetBooleanValue("B", false));
    EXPECT_EQ(port.GetLE32(0x100), 123u);
    port.PutLE32(0x100, 999);
    EXPECT_FALSE(bridge.TryGetBooleanValue("B", b));
}

TEST_F(NodeMapTest, CommandWritesItsValueAndWaitsUntilDone)
{
    Load("<Command Name=\"Start\"><pValue>StartReg</pValue><CommandValue>1</CommandValue></Command>" +
         IntReg("StartReg", "0x100", 4, "WO") +
         "<Command Name=\"Reset\"><pValue>ResetReg</pValue><CommandValue>0xA5</CommandValue></Command>" +
         IntReg("ResetReg", "0x200", 4) +
         "<Command Name=\"Locked\"><pValue>RoReg</pValue><CommandValue>1</CommandValue></Command>" +
         IntReg("RoReg", "0x300", 4, "RO"));
    // The start register is write-only, so it cannot be polled. The command still succeeds with
    // waiting requested, after writing its value.
    EXPECT_TRUE(bridge.TryExecuteCommand("Start", true));
    EXPECT_EQ(port.GetLE32(0x100), 1u);
    // A readable command register is done once the device clears it.
    port.onWrite = [&](std::uint64_t address) {
        if (address == 0x200) port.PutLE32(0x200, 0);
    };
    EXPECT_TRUE(bridge.TryExecuteCommand("Reset", true));
    // The last access is a read, which shows that waiting polled the register after the write.
    EXPECT_EQ(port.trace.back().op, 'R');
    // A command on a read-only register is refused, and so are an unknown name and a null name.
    EXPECT_FALSE(bridge.TryExecuteCommand("Locked", false));
    EXPECT_FALSE(bridge.TryExecuteCommand("Missing", false));
    EXPECT_FALSE(bridge.TryExecuteCommand(nullptr, false));
}

// `onRead` sleeps 20 ms per poll and reports done only at poll 300, about 6 s in. More than 25
// polls, about 0.5 s, leaves slack below the roughly 100 polls that two seconds allow. Fewer than
// 300 shows the wait gave up before the device finished.
TEST_F(NodeMapTest, CommandWaitIsBoundedByElapsedTimeNotByPolls)
{
    Load("<Command Name=\"Reset\"><pValue>ResetReg</pValue><CommandValue>1</CommandValue></Command>" +
         IntReg("ResetReg", "0x200", 4));
    // Every poll takes 20 ms, as over a slow serial link, and the device reports done only
    // at the 300th poll (some 6 s): the wait must give up after about two seconds.
    unsigned int polls = 0;
    port.onRead = [&](std::uint64_t address) {
        if (address != 0x200) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (++polls == 300) port.PutLE32(0x200, 0);
    };
    EXPECT_FALSE(bridge.TryExecuteCommand("Reset", true));
    EXPECT_GT(polls, 25u) << "it gave up before waiting about two seconds";
    EXPECT_LT(polls, 300u);
}

// A `String` node with its own value is writable unless `ImposedAccessMode` makes it `RO`. A
// `Float` with a constant value still honours `Min`/`Max`, so 11 is refused.
TEST_F(NodeMapTest, StringsFloatsAndIndexedValues)
{
    Load(
        "<String Name=\"Id\"><Value>default</Value></String>"
        "<String Name=\"RoId\"><ImposedAccessMode>RO</ImposedAccessMode><Value>fixed</Value></String>"
        "<Float Name=\"Gain\"><Value>1.5</Value><Min>0</Min><Max>10</Max></Float>"
        "<Integer Name=\"Selector\"><Value>0</Value><Min>0</Min><Max>3</Max></Integer>"
        "<Integer Name=\"Indexed\"><pIndex>Selector</pIndex><ValueIndexed Index=\"0\">10</ValueIndexed>"
        "<ValueIndexed Index=\"1\">20</ValueIndexed><pValueIndexed Index=\"2\">Reg</pValueIndexed>"
        "<ValueDefault>99</ValueDefault></Integer>" +
        IntReg("Reg", "0x100", 4) +
        "<IntReg Name=\"Table\"><Address>0x300</Address><pIndex Offset=\"0x20\">Selector</pIndex><Length>4</Length>"
        "<AccessMode>RW</AccessMode><pPort>Device</pPort><Endianess>LittleEndian</Endianess></IntReg>");
    CString s;
    EXPECT_TRUE(bridge.TrySetStringValue("Id", "other"));
    EXPECT_TRUE(bridge.TryGetStringValue("Id", s));
    EXPECT_STREQ(s.c_str(), "other");
    EXPECT_FALSE(bridge.TrySetStringValue("RoId", "x"));
    double g = 0;
    EXPECT_TRUE(bridge.TryGetFloatValue("Gain", g));
    EXPECT_EQ(g, 1.5);
    EXPECT_FALSE(bridge.TrySetFloatValue("Gain", 11));
    EXPECT_TRUE(bridge.TrySetFloatValue("Gain", 2.5));

    // `Indexed` reads 10 and 20 for Selector 0 and 1, reads `Reg` (77) for 2, and falls back to
    // `ValueDefault` 99 for 3. `Table` adds Offset 0x20 per index step, so index 3 is at 0x360.
    port.PutLE32(0x100, 77);
    const long long expected[] = {10, 20, 77, 99};
    for (long long i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(bridge.TrySetIntegerValue("Selector", i));
        long long v = 0;
        EXPECT_TRUE(bridge.TryGetIntegerValue("Indexed", v));
        EXPECT_EQ(v, expected[i]);
        EXPECT_TRUE(bridge.TrySetIntegerValue("Table", 100 + i));
        EXPECT_EQ(port.GetLE32(0x300 + 0x20 * static_cast<std::uint64_t>(i)), static_cast<std::uint32_t>(100 + i));
    }
    // A value chosen from constants by index has nowhere to be written, so the set is refused.
    EXPECT_FALSE(bridge.TrySetIntegerValue("Indexed", 5));  // indexed constants are read-only
}

// ---- formulas ----

struct FormulaCase {
    // Formula text inserted into the `IntSwissKnife`, with XML escapes as needed.
    const char* formula;
    // Whether the integer read must succeed.
    bool ok;
    // Expected result, checked only when `ok` is true.
    long long value;
};

// Division truncates toward zero (-7/2 = -3). `**` is right-associative, so 2**3**2 = 2**9 = 512.
// `^` is exclusive or, so 5^1 = 4. `&lt;` and `&amp;` are XML escapes for the formula text. A
// shift by 64 gives 0. `>>` keeps the sign (-16 >> 2 = -4). `=` tests equality, `<>` tests
// inequality, and `?:` groups from the right.
TEST(NodeMapFormula, IntSwissKnifeEvaluatesGenICamOperatorsAndFunctions)
{
    // Variables: X=20, Y=30, X.Min + X.Inc = 8 + 16 = 24, TWICE*2 = (20+20)*2 = 80, C + 1 = 43.
    // For the PixelFormat case, (0x01100007 >> 16) & 0xFF = 16, 16/8 = 2, and 2*20*30 = 1200.
    // Dividing the lowest 64-bit value by -1 wraps back to that value. A negative power of 2 gives
    // 0, but 0 ** -1 fails. An error in the branch not taken does not fail the result.
    const FormulaCase cases[] = {
        {"1+2*3", true, 7},
        {"(1+2)*3", true, 9},
        {"7/2", true, 3},
        {"-7/2", true, -3},
        {"7%3", true, 1},
        {"2**10", true, 1024},
        {"2**3**2", true, 512},
        {"0x10 | 0x01", true, 17},
        {"0xFF &amp; 0x0F", true, 15},
        {"5 ^ 1", true, 4},
        {"~0", true, -1},
        {"1 &lt;&lt; 4", true, 16},
        {"256 >> 4", true, 16},
        {"-16 >> 2", true, -4},
        {"1 &lt;&lt; 64", true, 0},
        {"3 = 3", true, 1},
        {"3 &lt;> 3", true, 0},
        {"2 &lt; 3", true, 1},
        {"3 &lt;= 2", true, 0},
        {"3 >= 3", true, 1},
        {"1 &amp;&amp; 0", true, 0},
        {"1 || 0", true, 1},
        {"0 ? 5 : 6", true, 6},
        {"1 ? 2 : 0 ? 3 : 4", true, 2},
        {"SGN(-5)", true, -1},
        {"ABS(-5)", true, 5},
        {"NEG(5)", true, -5},
        {"X * Y", true, 600},
        {"X.Max", true, 4096},
        {"X.Min + X.Inc", true, 24},
        {"C + 1", true, 43},
        {"TWICE * 2", true, 80},
        {"P = P.Mono16", true, 1},
        {"((P >> 16) &amp; 0xFF) / 8 * X * Y", true, 1200},
        {"X / (Y - 30)", false, 0},
        {"5 % 0", false, 0},
        {"NOPE + 1", false, 0},
        {"0x8000000000000000 / -1", true, static_cast<long long>(0x8000000000000000ull)},
        {"2 ** -1", true, 0},
        {"0 ** -1", false, 0},
        {"1 ? 1 : 1/0", true, 1},
        {"(1 + 2", false, 0},
        {"1 +", false, 0},
        {"FOO(1)", false, 0},
    };
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(c.formula);
        MemoryPort p;
        CNodeBridge b;
        // Put before `Connect` so that `P` reads the `Mono16` value through `PfReg`.
        p.PutLE32(0x100, 0x01100007);
        b.LoadXMLFromString(
            Description(
                std::string("<IntSwissKnife Name=\"K\"><pVariable Name=\"X\">Width</pVariable>"
                            "<pVariable Name=\"Y\">Height</pVariable><pVariable Name=\"P\">PixelFormat</pVariable>"
                            "<Constant Name=\"C\">42</Constant><Expression Name=\"TWICE\">X + X</Expression>"
                            "<Formula>") +
                c.formula +
                "</Formula></IntSwissKnife>"
                "<Integer Name=\"Width\"><Value>20</Value><Min>8</Min><Max>4096</Max><Inc>16</Inc></Integer>"
                "<Integer Name=\"Height\"><Value>30</Value></Integer>"
                "<Enumeration Name=\"PixelFormat\"><EnumEntry Name=\"Mono16\"><Value>0x01100007</Value></EnumEntry>"
                "<pValue>PfReg</pValue></Enumeration>" +
                IntReg("PfReg", "0x100", 4))
                .c_str(),
            CString("t.xml"));
        b.Connect(&p, nullptr);
        long long v = 0;
        EXPECT_EQ(b.TryGetIntegerValue("K", v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// `SwissKnife` evaluates in floating point, so 7/2 is 3.5. `ROUND` takes a digit count and `FLOOR`
// rounds toward minus infinity. Division by zero, `LN(0)` and `SQRT(-1)` fail rather than yield
// infinity or NaN.
TEST(NodeMapFormula, SwissKnifeEvaluatesInFloatingPoint)
{
    const struct {
        const char* formula;
        bool ok;
        double value;
    } cases[] = {
        {"7/2", true, 3.5},
        {"SQRT(16)", true, 4.0},
        {"ROUND(2.567, 2)", true, 2.57},
        {"PI", true, 3.14159265358979},
        {"FLOOR(-1.5)", true, -2},
        {"1.5e3 + 1", true, 1501},
        {"1/0", false, 0},
        {"LN(0)", false, 0},
        {"SQRT(-1)", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        // No port is connected, because these formulas read no registers.
        CNodeBridge b;
        b.LoadXMLFromString(
            Description(std::string("<SwissKnife Name=\"K\"><Formula>") + c.formula + "</Formula></SwissKnife>")
                .c_str(),
            CString("t.xml"));
        double v = 0;
        EXPECT_EQ(b.TryGetFloatValue("K", v), c.ok);
        if (c.ok) {
            // PI is given to 14 decimals, which is within the 1e-9 tolerance.
            EXPECT_NEAR(v, c.value, 1e-9);
        }
    }
}

// `FormulaTo` maps the outer value `FROM` to the raw value, and `FormulaFrom` maps the raw value
// `TO` back. Exposure 1.5 becomes 15 in the register and reads back as 15/10. `Offset` 5 with
// `BASE` 1 writes 6 and reads back 5.
TEST_F(NodeMapTest, ConvertersMapBothWays)
{
    Load(
        "<Float Name=\"Exposure\"><pValue>ExposureConverter</pValue></Float>"
        "<Converter Name=\"ExposureConverter\"><FormulaTo>FROM * 10</FormulaTo><FormulaFrom>TO / 10</FormulaFrom>"
        "<pValue>ExposureRaw</pValue></Converter>"
        "<Integer Name=\"ExposureRaw\"><pValue>ExposureReg</pValue><Min>0</Min><Max>1000</Max></Integer>" +
        IntReg("ExposureReg", "0x100", 4) +
        "<IntConverter Name=\"Offset\"><pVariable Name=\"BASE\">Base</pVariable>"
        "<FormulaTo>FROM + BASE</FormulaTo><FormulaFrom>TO - "
        "BASE</FormulaFrom><pValue>OffsetReg</pValue></IntConverter>"
        "<Integer Name=\"Base\"><Value>1</Value></Integer>" +
        IntReg("OffsetReg", "0x200", 4));
    EXPECT_TRUE(bridge.TrySetFloatValue("Exposure", 1.5));
    EXPECT_EQ(port.GetLE32(0x100), 15u);
    double d = 0;
    EXPECT_TRUE(bridge.TryGetFloatValue("Exposure", d));
    EXPECT_DOUBLE_EQ(d, 1.5);
    // The range comes through the converter from the raw node's range.
    EXPECT_FALSE(bridge.TrySetFloatValue("Exposure", 100.5));
    EXPECT_TRUE(bridge.TrySetIntegerValue("Offset", 5));
    EXPECT_EQ(port.GetLE32(0x200), 6u);
    long long v = 0;
    EXPECT_TRUE(bridge.TryGetIntegerValue("Offset", v));
    EXPECT_EQ(v, 5);
}

// ---- ports ----

TEST_F(NodeMapTest, PortFailuresMakeAccessFailWithoutThrowing)
{
    Load("<Integer Name=\"Width\"><pValue>WidthReg</pValue></Integer>" + IntReg("WidthReg", "0x100", 4));
    long long v = 0;
    port.failReads = true;
    EXPECT_FALSE(bridge.TryGetIntegerValue("Width", v));
    TSharedPtr<IFeature> w = Feature("Width");
    EXPECT_FALSE(w->getIntegerValue(v));
    // The error names the register node doing the access, the byte count and the address, not the
    // feature that was asked.
    EXPECT_THAT(w->lastError().c_str(), HasSubstr("node 'WidthReg': reading 4 bytes at 0x100 failed"));
    port.failReads = false;
    port.failWrites = true;
    EXPECT_FALSE(bridge.TrySetIntegerValue("Width", 1));
    port.failWrites = false;
    // Even an exception thrown by the port itself is caught inside the bridge, for node access and
    // for `ReadData` alike.
    port.throwOnAccess = true;
    EXPECT_FALSE(bridge.TrySetIntegerValue("Width", 1));
    EXPECT_FALSE(bridge.TryGetIntegerValue("Width", v));
    EXPECT_THAT(w->valueText().c_str(), HasSubstr("(error: "));
    unsigned char buf[4];
    EXPECT_FALSE(bridge.ReadData(0x100, buf, 4));
    port.throwOnAccess = false;
    EXPECT_TRUE(bridge.TryGetIntegerValue("Width", v));
    // Accepts either that the last error was cleared by the successful read or that a further read
    // still succeeds.
    EXPECT_TRUE(w->lastError().empty() || w->getIntegerValue(v));
}

// Each `Connect` binds one port node by name. A null port or an unknown name throws. Connecting
// `Other` later keeps `Device` bound, so `A` and `B` then reach their own ports.
TEST(NodeMapConnect, SelectsPortNodesByName)
{
    MemoryPort device, other;
    CNodeBridge b;
    std::string body = IntReg("A", "0x10", 4) +
                       "<IntReg Name=\"B\"><Address>0x10</Address><Length>4</Length><AccessMode>RW</AccessMode>"
                       "<pPort>Other</pPort></IntReg><Port Name=\"Other\"/>";
    b.LoadXMLFromString(Description(body).c_str(), CString("t.xml"));
    EXPECT_THROW(b.Connect(nullptr, nullptr), std::runtime_error);
    EXPECT_THROW(b.Connect(&device, "Nope"), std::runtime_error);
    b.Connect(&device, "Device");
    long long v = 0;
    // `B` fails while its port node `Other` is still unbound.
    EXPECT_FALSE(b.TryGetIntegerValue("B", v));
    b.Connect(&other, "Other");
    EXPECT_TRUE(b.TrySetIntegerValue("A", 1));
    EXPECT_TRUE(b.TrySetIntegerValue("B", 2));
    EXPECT_EQ(device.GetLE32(0x10), 1u);
    EXPECT_EQ(other.GetLE32(0x10), 2u);

    // `Disconnect` drops every binding, so register-backed features read as `NA`.
    b.Disconnect();
    EXPECT_FALSE(b.TryGetIntegerValue("A", v));
    EXPECT_STREQ(b.feature("A")->accessMode().c_str(), "NA");
}

// Connecting with nothing loaded throws. The map stays empty: sets fail and `xml()` returns an
// empty string.
TEST(NodeMapConnect, RefusesConnectBeforeLoad)
{
    MemoryPort p;
    CNodeBridge b;
    EXPECT_THROW(b.Connect(&p, nullptr), std::runtime_error);
    EXPECT_EQ(b.featureCount(), 0u);
    EXPECT_FALSE(b.TrySetIntegerValue("Width", 1));
    EXPECT_STREQ(b.xml(), "");
}

// The shared pointer keeps the feature object alive past its map. Once the map is gone, gets and
// sets fail without touching the port, but the name is still readable.
TEST(NodeMapConnect, FeatureOutlivingItsNodeMapNoLongerReachesThePort)
{
    MemoryPort p;
    TSharedPtr<IFeature> f;
    {
        CNodeBridge b;
        b.LoadXMLFromString(Description(IntReg("A", "0x10", 4)).c_str(), CString("t.xml"));
        b.Connect(&p, nullptr);
        f = b.feature("A");
    }
    long long v = 0;
    p.trace.clear();
    EXPECT_FALSE(f->getIntegerValue(v));
    EXPECT_FALSE(f->setIntegerValue(1));
    EXPECT_TRUE(p.trace.empty());
    EXPECT_STREQ(f->name().c_str(), "A");
}

// ---- hostile descriptions ----

struct HostileCase {
    // Label for `SCOPED_TRACE`.
    const char* what;
    // Description body that loading must survive.
    std::string body;
    // Node whose access must fail; null means the case only has to list and render without
    // crashing.
    const char* feature;
};

// Builds N0 -> N1 -> ... -> Nn through pValue, with Nn a constant 1. For n = 2000 that is 2001
// nodes, and `N0` is expected to fail, so reference depth is limited below that.
std::string Chain(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "<Integer Name=\"N" + std::to_string(i) + "\"><pValue>N" + std::to_string(i + 1) + "</pValue></Integer>";
    return s + "<Integer Name=\"N" + std::to_string(n) + "\"><Value>1</Value></Integer>";
}

// Each K_i is K_(i-1) + K_(i-1). K60's value 2^60 fits in 64 signed bits, so its expected failure
// comes from a bound on evaluation work (2^60 steps if evaluated naively), not from overflow.
std::string Doubling(int n)
{
    std::string s = "<IntSwissKnife Name=\"K0\"><Formula>1</Formula></IntSwissKnife>";
    for (int i = 1; i <= n; ++i)
        s += "<IntSwissKnife Name=\"K" + std::to_string(i) + "\"><pVariable Name=\"A\">K" + std::to_string(i - 1) +
             "</pVariable><Formula>A + A</Formula></IntSwissKnife>";
    return s;
}

TEST(NodeMapHostile, CyclesDepthWorkAndSizesFailInsteadOfCrashing)
{
    // The cases cover reference cycles, nesting and term counts of 50000, lengths of 0x7FFFFFFF or
    // 1 << 40 bytes, a negative length, a 9-byte integer, bits 40..100 of a 4-byte register, and a
    // pPort naming a non-port node. The zero-increment case only has to render.
    const HostileCase cases[] = {
        {"pValue cycle",
         "<Integer Name=\"A\"><pValue>B</pValue></Integer><Integer Name=\"B\"><pValue>A</pValue></Integer>", "A"},
        {"availability from a cycle",
         "<Integer Name=\"A\"><pIsAvailable>B</pIsAvailable><Value>1</Value></Integer>"
         "<Integer Name=\"B\"><pValue>C</pValue></Integer><Integer Name=\"C\"><pValue>B</pValue></Integer>",
         "A"},
        {"expression cycle",
         "<IntSwissKnife Name=\"A\"><Expression Name=\"E\">F</Expression><Expression Name=\"F\">E</Expression>"
         "<Formula>E</Formula></IntSwissKnife>",
         "A"},
        {"formula variable cycle",
         "<IntSwissKnife Name=\"A\"><pVariable Name=\"X\">A</pVariable><Formula>X</Formula></IntSwissKnife>", "A"},
        {"deep reference chain", Chain(2000), "N0"},
        {"exponential evaluation", Doubling(60), "K60"},
        {"division by zero", "<IntSwissKnife Name=\"A\"><Formula>1 / (2 - 2)</Formula></IntSwissKnife>", "A"},
        {"formula nested without end",
         "<IntSwissKnife Name=\"A\"><Formula>" + std::string(50000, '(') + "1" + std::string(50000, ')') +
             "</Formula></IntSwissKnife>",
         "A"},
        {"formula of many terms",
         "<IntSwissKnife Name=\"A\"><Formula>1" +
             [] {
                 std::string s;
                 for (int i = 0; i < 50000; ++i)
                     s += "+1";
                 return s;
             }() +
             "</Formula></IntSwissKnife>",
         "A"},
        {"huge register length",
         "<Register Name=\"A\"><Address>0</Address><Length>0x7FFFFFFF</Length><AccessMode>RW</AccessMode>"
         "<pPort>Device</pPort></Register>",
         "A"},
        {"huge length from a formula",
         "<StringReg Name=\"A\"><Address>0</Address><pLength>L</pLength><AccessMode>RO</AccessMode>"
         "<pPort>Device</pPort></StringReg><IntSwissKnife Name=\"L\"><Formula>1 &lt;&lt; 40</Formula></IntSwissKnife>",
         "A"},
        {"negative length", IntReg("A", "0", -4), "A"},
        {"integer register longer than 8 bytes", IntReg("A", "0", 9), "A"},
        {"bits outside the register",
         "<MaskedIntReg Name=\"A\"><Address>0</Address><Length>4</Length><AccessMode>RW</AccessMode>"
         "<pPort>Device</pPort><LSB>40</LSB><MSB>100</MSB></MaskedIntReg>",
         "A"},
        {"register on a node that is no port",
         "<IntReg Name=\"A\"><Address>0</Address><Length>4</Length><AccessMode>RW</AccessMode>"
         "<pPort>B</pPort></IntReg><Integer Name=\"B\"><Value>0</Value></Integer>",
         "A"},
        {"increment of zero", "<Integer Name=\"A\"><Value>5</Value><Inc>0</Inc><Min>0</Min><Max>10</Max></Integer>",
         nullptr},
    };
    // Rendering each listed feature's value text forces every node to be evaluated, which must end
    // without a crash or a hang.
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryPort p;
        CNodeBridge b;
        b.LoadXMLFromString(Description(c.body).c_str(), CString("hostile.xml"));
        b.Connect(&p, nullptr);
        for (unsigned int i = 0; i < b.featureCount(); ++i)
            b.feature(i)->valueText();
        if (c.feature == nullptr) continue;
        long long v = 0;
        CString s;
        // The string get runs only when the integer get fails; both must fail.
        EXPECT_FALSE(b.TryGetIntegerValue(c.feature, v) || b.TryGetStringValue(c.feature, s));
        EXPECT_FALSE(b.TrySetIntegerValue(c.feature, 1));
        // Nothing of absurd size reached the port.
        for (const MemoryPort::Access& a : p.trace)
            EXPECT_LE(a.length, 8u);
    }
}

// `A` and `Root` refer to each other, and so do `A` and `B`. The listing must still end, with `A`
// and `B` each counted once.
TEST(NodeMapHostile, ReferenceCyclesAmongCategoriesEndTheListing)
{
    CNodeBridge b;
    b.LoadXMLFromString(Description("<Category Name=\"Root\"><pFeature>A</pFeature></Category>"
                                    "<Category Name=\"A\"><pFeature>B</pFeature><pFeature>Root</pFeature></Category>"
                                    "<Category Name=\"B\"><pFeature>A</pFeature></Category>")
                            .c_str(),
                        CString("t.xml"));
    EXPECT_EQ(b.featureCount(), 2u);
}

// An `Inc` of 0 acts as no increment, so 7 within 0..10 is accepted.
TEST(NodeMapHostile, IncrementOfZeroIsNoIncrement)
{
    CNodeBridge b;
    b.LoadXMLFromString(
        Description("<Integer Name=\"A\"><Value>5</Value><Inc>0</Inc><Min>0</Min><Max>10</Max></Integer>").c_str(),
        CString("t.xml"));
    EXPECT_TRUE(b.TrySetIntegerValue("A", 7));
}

}  // namespace
