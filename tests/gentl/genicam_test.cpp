// GenTLGenICam: the grabber's node map over the device port of the simulated producer,
// and the URL parsing it rests on.
#include "ProducerFixture.h"

#include "gentl/GenTLGenICam.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

using gentltest::OpenChain;
using gentltest::ProducerTest;
using support::SimConfig;
using testing::HasSubstr;
using zeb::CString;
using zeb::cam::GenTLGenICam;
using zeb::cam::ParsePortUrl;

// ---- ParsePortUrl ----

enum class Outcome { Parsed, Malformed, InvalidArgument, OutOfRange };

// One input to ParsePortUrl and what it must give. That is the outcome, and for a successful parse
// the name, address and length. When a conversion throws, it is the exception's what() text.
struct UrlCase {
    const char* url;
    Outcome outcome;
    const char* fileName;  // also when a conversion throws: the name is stored before
    std::uint64_t address;
    std::uint64_t length;
    const char* message;
};

TEST(ParsePortUrl, SplitsLocalUrlsAndLetsConversionErrorsThrough)
{
    // The cases pin the behaviour down. The name runs from after the six-character prefix to the
    // second-to-last ';', whatever the prefix spells. The two numbers are hexadecimal through
    // std::stoull, so "-1" wraps to UINT64_MAX and text after the digits is ignored. Conversion
    // errors escape as exceptions, while a missing separator or prefix gives false.
    const UrlCase cases[] = {
        {"local:///grabber.xml;1000;2A0", Outcome::Parsed, "///grabber.xml", 0x1000, 0x2A0, nullptr},
        {"local:///grabber.xml;1000;2A0?SchemaVersion=1.0.0", Outcome::Parsed, "///grabber.xml", 0x1000, 0x2A0,
         nullptr},
        {"local:vendor_model_rev1.xml;F0F00000;3BF", Outcome::Parsed, "vendor_model_rev1.xml", 0xF0F00000, 0x3BF,
         nullptr},
        // The scheme is skipped unread; stoull takes blanks, a sign and a 0x prefix.
        {"LOCAL:x.xml;0x10; +20", Outcome::Parsed, "x.xml", 0x10, 0x20, nullptr},
        {"local:x.xml;-1;10", Outcome::Parsed, "x.xml", UINT64_MAX, 0x10, nullptr},
        {"local:x.xml;10;20 and more", Outcome::Parsed, "x.xml", 0x10, 0x20, nullptr},
        {"local:a;b;c;1;2", Outcome::Parsed, "a;b;c", 1, 2, nullptr},
        {"ab;1;2", Outcome::Parsed, "", 1, 2, nullptr},  // first ';' before the prefix's end
        {"local:x.xml;FFFFFFFFFFFFFFFF;1", Outcome::Parsed, "x.xml", UINT64_MAX, 1, nullptr},
        {"", Outcome::Malformed, "", 0, 0, nullptr},
        {"local:x.xml;1000", Outcome::Malformed, "", 0, 0, nullptr},
        {"file:///C:/grabber.xml", Outcome::Malformed, "", 0, 0, nullptr},
        {"http://example.com/grabber.xml?SchemaVersion=1.0.0", Outcome::Malformed, "", 0, 0, nullptr},
        {";x.xml", Outcome::Malformed, "", 0, 0, nullptr},
        {";1;2", Outcome::OutOfRange, "", 0, 0, "invalid string position"},
        {";;", Outcome::OutOfRange, "", 0, 0, "invalid string position"},
        {"local:x.xml;xyz;10", Outcome::InvalidArgument, "x.xml", 0, 0, "invalid stoull argument"},
        {"local:x.xml;1000;", Outcome::InvalidArgument, "x.xml", 0, 0, "invalid stoull argument"},
        {"local:x.xml;0x;10", Outcome::Parsed, "x.xml", 0, 0x10, nullptr},
        {"local:x.xml;10000000000000000;10", Outcome::OutOfRange, "x.xml", 0, 0, "stoull argument out of range"},
        {"local:x.xml;10;-10000000000000000", Outcome::OutOfRange, "x.xml", 0, 0, "stoull argument out of range"},
    };
    // Outputs start from sentinel values ("unchanged", 7), so a failed parse that left them alone
    // is told apart from one that wrote them.
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.url);
        std::string name = "unchanged";
        std::uint64_t address = 7, length = 7;
        try {
            bool parsed = ParsePortUrl(c.url, name, address, length);
            EXPECT_EQ(parsed, c.outcome == Outcome::Parsed);
            // After a false return the outputs carry no meaning and are not compared.
            if (!parsed) continue;
            EXPECT_EQ(name, c.fileName);
            EXPECT_EQ(address, c.address);
            EXPECT_EQ(length, c.length);
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(c.outcome, Outcome::InvalidArgument);
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(name, c.fileName);
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(c.outcome, Outcome::OutOfRange);
            EXPECT_STREQ(e.what(), c.message);
            // An "invalid string position" error comes before the name is stored, so the name is
            // checked only for stoull's range errors.
            if (std::string(c.message) != "invalid string position") {
                EXPECT_EQ(name, c.fileName);
            }
        }
    }
}

// Each URL in the list ends with a NUL. A trailing piece without one is dropped, and empty pieces
// are skipped.
TEST(SplitPortUrlList, TakesEachTerminatedUrlAndSkipsEmptyOnes)
{
    using zeb::cam::SplitPortUrlList;
    // The lengths are given explicitly so the embedded NULs survive construction: 15 + 1 + 15 + 1
    // + 1 = 33. Below, 15 + 1 + 18 = 34.
    const std::string both("local:a.xml;1;2\0local:b.xml;3;4\0\0", 33);
    EXPECT_EQ(SplitPortUrlList(both), (std::vector<std::string>{"local:a.xml;1;2", "local:b.xml;3;4"}));
    EXPECT_EQ(SplitPortUrlList(std::string("local:a.xml;1;2\0local:unterminated", 34)),
              (std::vector<std::string>{"local:a.xml;1;2"}));
    EXPECT_TRUE(SplitPortUrlList(std::string("\0\0", 2)).empty());
    EXPECT_TRUE(SplitPortUrlList("").empty());
}

// ---- over the simulated producer ----

class GenTLGenICamTest : public ProducerTest {
protected:
    // Loads the producer with one device with `settings` and opens it the way the device does.
    void Open(const SimConfig::Settings& settings = {}, const std::string& producer = "grablink_sim")
    {
        // The chain's handles belong to the current library, so they are closed before Load
        // replaces it.
        chain_.reset();
        Load(SimConfig().Interface("PC1633 - Grablink Full XR #0").Device("Port A", settings), producer);
        chain_ = std::make_unique<OpenChain>(lib());
        // Clearing the trace leaves only calls made from here on, such as those of Connect, for
        // the test to inspect.
        sim().ClearTrace();
    }

    void TearDown() override
    {
        // Teardown goes from node map to chain to library. The base TearDown then checks the
        // producer's leak report, which would count handles still open.
        map_.reset();
        chain_.reset();
        ProducerTest::TearDown();
    }

    GenTLGenICam& Connect()
    {
        // Constructing the node map is what reads the port's URLs and downloads the description,
        // as the trace checks below show.
        map_ = std::make_unique<GenTLGenICam>(&lib(), chain_->port);
        return *map_;
    }

    // The description's length as the producer's own URL gives it.
    std::string DescriptionLength()
    {
        Open();
        std::string url = lib().GetPortURLs(chain_->port).at(0);
        std::size_t end = url.find('?');
        // The length is the text between the last ';' before '?' and the '?'. It stays hexadecimal
        // text, e.g. "2A0", not a number. Without a '?', end is npos, so rfind searches from the
        // end and substr runs to the end.
        std::size_t start = url.rfind(';', end) + 1;
        return url.substr(start, end - start);
    }

    std::size_t StreamPayloadSize()
    {
        // size passes the buffer's size in, and type asks for a size_t answer.
        std::size_t payload = 0, size = sizeof payload;
        std::int32_t type = INFO_DATATYPE_SIZET;
        lib().GetStreamInfo(chain_->stream.Get(), STREAM_INFO_PAYLOAD_SIZE, &type, &payload, &size);
        return payload;
    }

    std::unique_ptr<OpenChain> chain_;
    std::unique_ptr<GenTLGenICam> map_;
};

TEST_F(GenTLGenICamTest, ReadsTheDescriptionFromThePortAndReachesTheGrabbersRegisters)
{
    Open({{"width", "640"}, {"height", "480"}, {"sensor_width", "2048"}, {"sensor_height", "1024"}});
    GenTLGenICam& map = Connect();
    // Connecting queries the URLs twice before a single read of the description.
    EXPECT_TRUE(support::InOrder(sim().Functions(), {"GCGetPortURL", "GCGetPortURL", "GCReadPort"}));
    auto reads = sim().Calls("GCReadPort");
    ASSERT_EQ(reads.size(), 1u);
    // The description is fetched in one read from the address its URL names.
    EXPECT_TRUE(reads[0].Has("address=0x100000")) << reads[0].line;
    EXPECT_STREQ(map.xmlFilename().c_str(), "///grabber.xml");
    EXPECT_EQ(std::string(map.xml()).rfind("<?xml", 0), 0u);
    // On failure, the first warning is printed to show why.
    EXPECT_EQ(map.loadWarningCount(), 0u) << map.loadWarning(0).c_str();

    long long value = 0;
    EXPECT_TRUE(map.TryGetIntegerValue("Width", value));
    EXPECT_EQ(value, 640);
    sim().ClearTrace();
    EXPECT_TRUE(map.TrySetIntegerValue("Width", 800));
    auto writes = sim().Calls("GCWritePort");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(writes[0].Has("address=0x1000")) << writes[0].line;
    // Width lives at 0x1000, and 800 is written as 0x320.
    EXPECT_TRUE(writes[0].Has("value=0x320")) << writes[0].line;

    // Limits come from the grabber: no write reaches it for a width beyond its sensor.
    sim().ClearTrace();
    // 2049 is one past sensor_width 2048, so the value is refused before any write reaches the
    // grabber. Height 1024 equals sensor_height and is accepted.
    EXPECT_FALSE(map.TrySetIntegerValue("Width", 2049));
    EXPECT_EQ(sim().Count("GCWritePort"), 0u);
    EXPECT_TRUE(map.TrySetIntegerValue("Height", 1024));

    EXPECT_TRUE(map.TrySetEnumValueString("DeviceTapGeometry", "Geometry_1X4_1Y"));
    EXPECT_TRUE(map.TrySetEnumValueString("DeviceTapGeometry", "Geometry_1X10_1Y"));
    CString text;
    EXPECT_TRUE(map.TryGetEnumValueString("DeviceTapGeometry", text));
    EXPECT_STREQ(text.c_str(), "Geometry_1X10_1Y");
    // RGB8 is refused, while the Mono formats used in the next test are accepted.
    EXPECT_FALSE(map.TrySetEnumValueString("PixelFormat", "RGB8"));

    bool active = true;
    EXPECT_TRUE(map.TryGetBooleanValue("AcquisitionActive", active));
    EXPECT_FALSE(active);
    EXPECT_TRUE(map.TryExecuteCommand("AcquisitionStart", true));
    EXPECT_TRUE(map.TryGetBooleanValue("AcquisitionActive", active));
    EXPECT_TRUE(active);
    EXPECT_TRUE(map.TryExecuteCommand("AcquisitionStop", true));
    EXPECT_TRUE(map.TryGetBooleanValue("AcquisitionActive", active));
    EXPECT_FALSE(active);
}

// The node map's PayloadSize must equal the stream's STREAM_INFO_PAYLOAD_SIZE. Mono8 uses one byte
// per pixel and Mono10, 12 and 16 use two. For example, 100 × 10 Mono12 gives 2000, and 1 × 1
// Mono8 gives 1.
TEST_F(GenTLGenICamTest, PayloadSizeFormulaAgreesWithTheStream)
{
    Open();
    GenTLGenICam& map = Connect();
    const struct {
        long long width, height;
        const char* format;
    } cases[] = {{640, 480, "Mono8"}, {1024, 2, "Mono16"}, {100, 10, "Mono12"}, {4096, 3, "Mono10"}, {1, 1, "Mono8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        ASSERT_TRUE(map.TrySetIntegerValue("Width", c.width));
        ASSERT_TRUE(map.TrySetIntegerValue("Height", c.height));
        ASSERT_TRUE(map.TrySetEnumValueString("PixelFormat", c.format));
        long long payload = 0;
        ASSERT_TRUE(map.TryGetIntegerValue("PayloadSize", payload));
        EXPECT_EQ(static_cast<std::size_t>(payload), StreamPayloadSize());
        EXPECT_EQ(payload, c.width * c.height * (std::string(c.format) == "Mono8" ? 1 : 2));
    }
}

enum class Fails { No, Runtime, InvalidArgument, OutOfRange };

// One set of URLs served by the producer, and what connecting through them must do.
struct UrlForm {
    const char* what;
    std::vector<std::string> urls;  // "LEN" stands for the description's length
    Fails fails;
    const char* message;   // what() of the exception, or part of it for the load failure
    const char* fileName;  // when it connects
    const char* read;      // the description read, as the trace shows it; null: none
};

// DescriptionLength opens the producer once to learn the real length, then TearDown closes it.
// After that, each case loads afresh with its own URLs and ends with its own TearDown, so leak
// checks run per case.
TEST_F(GenTLGenICamTest, UrlFormsAndTheExceptionsThatPassThroughUnchanged)
{
    const std::string length = DescriptionLength();
    TearDown();
    const UrlForm cases[] = {
        {"with schema version",
         {"local:///grabber.xml;100000;LEN?SchemaVersion=1.0.0"},
         Fails::No,
         nullptr,
         "///grabber.xml",
         "address=0x100000, size=LENDEC"},
        {"without slashes", {"local:grabber.xml;100000;LEN"}, Fails::No, nullptr, "grabber.xml", "address=0x100000"},
        {"prefix and case", {"LOCAL:g.xml;0x100000;0xLEN"}, Fails::No, nullptr, "g.xml", "address=0x100000"},
        {"second URL malformed",
         {"local:grabber.xml;100000;LEN", "file:///x.xml"},
         Fails::No,
         nullptr,
         "grabber.xml",
         "address=0x100000"},
        {"first URL malformed",
         {"file:///x.xml", "local:grabber.xml;100000;LEN"},
         Fails::Runtime,
         "Malformed url.",
         nullptr,
         nullptr},
        {"one separator", {"local:///grabber.xml;100000"}, Fails::Runtime, "Malformed url.", nullptr, nullptr},
        {"web address", {"http://example.com/grabber.xml"}, Fails::Runtime, "Malformed url.", nullptr, nullptr},
        {"no URL at all", {""}, Fails::Runtime, "Malformed url.", nullptr, nullptr},
        {"address without digits",
         {"local:///grabber.xml;xyz;LEN"},
         Fails::InvalidArgument,
         "invalid stoull argument",
         nullptr,
         nullptr},
        {"length beyond 64 bits",
         {"local:///grabber.xml;100000;10000000000000000"},
         Fails::OutOfRange,
         "stoull argument out of range",
         nullptr,
         nullptr},
        {"short URL", {"a;1;2"}, Fails::OutOfRange, "invalid string position", nullptr, nullptr},
        {"description outside the registers",
         {"local:///grabber.xml;1000;2A0"},
         Fails::Runtime,
         "Failed to download xml.",
         nullptr,
         "address=0x1000, size=672"},
        {"part of the description only",
         {"local:///grabber.xml;100000;2A0"},
         Fails::Runtime,
         "'///grabber.xml' is not well-formed XML",
         nullptr,
         "address=0x100000, size=672"},
    };
    // The trace shows sizes in decimal, so the hex length is converted. For example, "2A0" becomes
    // "672", as the failing cases expect.
    const std::string lengthDecimal = std::to_string(std::stoull(length, nullptr, 16));
    // "LENDEC" is replaced before "LEN". Otherwise "LEN" would match inside "LENDEC" and leave
    // "…DEC" behind.
    auto expand = [&](std::string s) {
        for (auto [from, to] : {std::pair<std::string, std::string>{"LENDEC", lengthDecimal}, {"LEN", length}})
            for (std::size_t at; (at = s.find(from)) != std::string::npos;)
                s.replace(at, from.size(), to);
        return s;
    };
    for (const UrlForm& c : cases) {
        SCOPED_TRACE(c.what);
        SimConfig::Settings settings;
        for (const std::string& url : c.urls)
            settings.emplace_back("url", expand(url));
        Open(settings);
        Fails thrown = Fails::No;
        std::string message;
        try {
            Connect();
        } catch (const std::invalid_argument& e) {
            thrown = Fails::InvalidArgument;
            message = e.what();
        } catch (const std::out_of_range& e) {
            thrown = Fails::OutOfRange;
            message = e.what();
        } catch (const std::runtime_error& e) {
            thrown = Fails::Runtime;
            message = e.what();
        }
        // Anything thrown other than these three types escapes and fails the test on its own.
        EXPECT_EQ(thrown, c.fails) << message;
        if (c.fails != Fails::No) {
            EXPECT_THAT(message, HasSubstr(c.message));
            // The not-well-formed message carries more text than the expected part. Every other
            // message must match exactly, showing it passed through unchanged.
            if (std::string(c.message).find("not well-formed") == std::string::npos) {
                EXPECT_EQ(message, c.message);
            }
        } else {
            EXPECT_STREQ(map_->xmlFilename().c_str(), c.fileName);
            long long width = 0;
            EXPECT_TRUE(map_->TryGetIntegerValue("Width", width));
        }
        auto reads = sim().Calls("GCReadPort");
        // No expected read means connecting failed before the description was fetched, so the
        // producer must have seen no GCReadPort at all.
        if (c.read == nullptr) {
            EXPECT_TRUE(reads.empty());
        } else {
            ASSERT_FALSE(reads.empty());
            EXPECT_TRUE(reads[0].Has(expand(c.read))) << reads[0].line;
        }
        // An explicit TearDown resets the map and chain and runs the leak checks before the next
        // case loads.
        TearDown();
    }
}

// A producer of the newer GenTL versions without the list form of the port's URLs (it does not
// export GCGetPortURL, or answers it with GC_ERR_NOT_IMPLEMENTED): the first URL is read through
// GCGetNumPortURLs and GCGetPortURLInfo and parsed as the list form's would be; further URLs are
// not read.
TEST_F(GenTLGenICamTest, ProducerWithoutTheUrlListIsReadThroughTheUrlInformation)
{
    const std::string length = DescriptionLength();
    TearDown();
    const struct {
        const char* what;
        const char* producer;
        const char* fault;               // a rule for GCGetPortURL, or null
        std::vector<std::string> calls;  // up to the description's read
    } cases[] = {
        {"not exported",
         "grablink_sim_no_porturl",
         nullptr,
         {"GCGetNumPortURLs", "GCGetPortURLInfo", "GCGetPortURLInfo", "GCReadPort"}},
        {"not implemented",
         "grablink_sim",
         "status = -1003",
         {"GCGetPortURL", "GCGetNumPortURLs", "GCGetPortURLInfo", "GCGetPortURLInfo", "GCReadPort"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A second, malformed URL is offered to show that it is never read.
        Open({{"url", "local:grabber.xml;100000;" + length + "?SchemaVersion=1.0.0"}, {"url", "file:///second.xml"}},
             c.producer);
        // A fault rule without a call line is used here, as opposed to the call = 1 rules
        // elsewhere.
        if (c.fault != nullptr) sim().AddFaultRule(std::string("function = GCGetPortURL\n") + c.fault);
        GenTLGenICam& map = Connect();
        std::vector<std::string> calls = sim().Functions();
        // Only the calls up to the description's read are compared. Calls made after it are cut
        // off.
        calls.resize(std::min(calls.size(), c.calls.size()));
        EXPECT_EQ(calls, c.calls);
        for (const auto& info : sim().Calls("GCGetPortURLInfo"))
            EXPECT_TRUE(info.Has("index=0, cmd=0")) << info.line;
        EXPECT_TRUE(sim().Calls("GCReadPort").at(0).Has("address=0x100000"));
        EXPECT_STREQ(map.xmlFilename().c_str(), "grabber.xml");
        long long width = 0;
        EXPECT_TRUE(map.TryGetIntegerValue("Width", width));
        TearDown();
    }
}

// The fault rule fails the first call of one function with a status. A failing GCGetPortURL
// surfaces as the producer's status text. A failing GCReadPort surfaces as "Failed to download
// xml.", whatever the status.
TEST_F(GenTLGenICamTest, ProducerFailuresWhileConnecting)
{
    const struct {
        const char* function;
        std::int32_t status;
        const char* message;
    } cases[] = {
        {"GCGetPortURL", -1006, "GenTL: Invalid Handle"},
        {"GCReadPort", -1010, "Failed to download xml."},
        {"GCReadPort", -1015, "Failed to download xml."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        Open();
        sim().AddFaultRule(std::string("function = ") + c.function +
                           "\ncall = 1\nstatus = " + std::to_string(c.status));
        try {
            Connect();
            // Reaching this line means Connect did not throw.
            ADD_FAILURE() << "connected";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        TearDown();
    }
}

// Once connected, every port read and write fails. Feature access, commands and raw data access
// must then return false rather than throw. The failure is kept in the feature's value text.
TEST_F(GenTLGenICamTest, RegisterAccessFailuresOnlyMakeAccessFalse)
{
    Open();
    GenTLGenICam& map = Connect();
    sim().AddFaultRule("function = GCReadPort\nstatus = -1010");
    sim().AddFaultRule("function = GCWritePort\nstatus = -1005");
    long long value = 0;
    EXPECT_FALSE(map.TryGetIntegerValue("Width", value));
    EXPECT_FALSE(map.TrySetIntegerValue("Height", 100));
    EXPECT_FALSE(map.TryExecuteCommand("AcquisitionStart", true));
    EXPECT_FALSE(map.TrySetEnumValueString("PixelFormat", "Mono16"));
    unsigned char word[4];
    EXPECT_FALSE(map.ReadData(0x1000, word, 4));
    EXPECT_FALSE(map.WriteData(0x1000, word, 4));
    EXPECT_THAT(map.feature("Width")->valueText().c_str(), HasSubstr("reading 4 bytes at 0x1000 failed"));
    // At least three reads reached the producer despite the failures.
    EXPECT_GE(sim().Count("GCReadPort"), 3u);

    // Once the faults are cleared, the same map works again without reconnecting.
    sim().ClearFaults();
    EXPECT_TRUE(map.TryGetIntegerValue("Width", value));
    EXPECT_TRUE(map.TrySetIntegerValue("Height", 100));
}

// A null library or a null port makes the constructor throw invalid_argument. The empty trace
// shows the producer was never called.
TEST_F(GenTLGenICamTest, NullArgumentsFailBeforeAnyProducerCall)
{
    Open();
    for (auto [gentl, port] :
         {std::pair<zeb::cam::GenTLLibrary*, PORT_HANDLE>{nullptr, chain_->port}, {&lib(), nullptr}}) {
        try {
            GenTLGenICam map(gentl, port);
            ADD_FAILURE() << "constructed";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "gentl and port arguments must not be null.");
        }
    }
    EXPECT_TRUE(sim().Trace().empty());
}

TEST_F(GenTLGenICamTest, HandsItselfToTheHostAsNodeMap)
{
    Open();
    // The node map is held only through the host's interface type.
    zeb::TSharedPtr<zeb::cam::gic::IGenICam> held(new GenTLGenICam(&lib(), chain_->port));
    EXPECT_TRUE(held->TrySetIntegerValue("Width", 320));
    EXPECT_TRUE(held->TrySetEnumValueString("PixelFormat", "Mono16"));
    EXPECT_TRUE(held->TryExecuteCommand("AcquisitionStart", true));
    // The map is also a CNodeBridge. After Disconnect, accesses fail without any call reaching the
    // producer.
    auto* bridge = dynamic_cast<zeb::cam::gic::CNodeBridge*>(held.get());
    ASSERT_NE(bridge, nullptr);
    bridge->Disconnect();
    sim().ClearTrace();
    EXPECT_FALSE(held->TrySetIntegerValue("Width", 640));
    EXPECT_EQ(sim().Count("GCWritePort"), 0u);
    held.reset();  // destroyed through the interface's virtual destructor
}

}  // namespace
