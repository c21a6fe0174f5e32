// CGenICamGenCP against the simulated GenCP camera, through the real serial library and a
// Wirelink control bound to its port as the grabber device binds one. Assertions are on what
// the camera saw (the simulator's trace of every GenCP command) and on what the map reports.
#include "support/SerialControl.h"
#include "support/SimProducer.h"
#include "support/SimSerial.h"
#include "support/ZipWriter.h"
#include "gic/gencp/Client.h"
#include "zeb/cam/gic/GenICam.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using support::SimConfig;
using support::ZipMember;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using zeb::CString;
using zeb::TArray;
using zeb::cam::gic::CGenICamGenCP;

// clSetBaudRate flag values. The trace shows 115200 as flag=16; the tests below also use flag 1
// for 9600 and flag 2 for 19200.
constexpr std::uint32_t kFlag57600 = 0x08, kFlag115200 = 0x10;

// A GenCP command line of the trace in short: "R 0x1C4 20", "W 0x10004 4 00000010", with
// " resend" when the CommandResend flag is set.
std::string Short(const std::string& line)
{
    // Groups: 1 command, 2 flags in hex, 3 address, 4 length, 5 data; the register name is
    // skipped. A line the pattern does not match is returned whole.
    static const std::regex fields(
        R"(command=(READMEM|WRITEMEM), request=\d+, flags=0x([0-9A-F]+), address=(0x[0-9A-F]+), length=(\d+)(?:, register=[^,)]*)?(?:, data=([0-9A-F.]+))?)");
    std::smatch m;
    if (!std::regex_search(line, m, fields)) return line;
    std::string s = (m[1] == "READMEM" ? "R " : "W ") + m[3].str() + " " + m[4].str();
    if (m[5].matched) s += " " + m[5].str();
    // Only flags equal to C000 print as a resend.
    if (m[2] == "C000") s += " resend";
    return s;
}

// A file for the camera to serve, removed afterwards.
class ServedFile {
public:
    explicit ServedFile(const std::vector<std::uint8_t>& bytes)
    {
        // The counter gives each file its own name within the process, so several ServedFiles in
        // one test do not overwrite each other.
        static int serial = 0;
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / "grablink-sim-tests";
        fs::create_directories(dir);
        path_ = dir / ("gencp-description-" + std::to_string(serial++) + ".bin");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the camera is configured with its path.
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    ~ServedFile()
    {
        // Errors from removal are ignored, so the destructor never throws.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    std::string Path() const { return path_.u8string(); }

private:
    std::filesystem::path path_;
};

// A description of our own for served files: the camera's Width register.
const std::string kOwnXml =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<RegisterDescription ModelName=\"Own\" VendorName=\"Test\" StandardNameSpace=\"None\"\n"
    "  SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\"\n"
    "  MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\" ProductGuid=\"0\" VersionGuid=\"0\"\n"
    "  xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">\n"
    "<Category Name=\"Root\"><pFeature>Width</pFeature></Category>\n"
    "<IntReg Name=\"Width\"><Address>0x20008</Address><Length>4</Length><AccessMode>RW</AccessMode>"
    "<pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>\n"
    "<Port Name=\"Device\"/>\n"
    "</RegisterDescription>\n";

class GenCPCameraTest : public testing::Test {
protected:
    // One GenCP camera with `keys` behind port 0, opened at the port flag given.
    void Start(const SimConfig::Settings& keys = {}, std::uint32_t portFlag = 1)
    {
        // The case's keys are appended after "camera": "gencp", so each test adds settings to one
        // GenCP camera.
        SimConfig::Settings settings = {{"camera", "gencp"}};
        settings.insert(settings.end(), keys.begin(), keys.end());
        config.emplace(SimConfig().Interface("Grabber").Device("Cam", settings));
        // The configuration is in place before the control opens port 0 at portFlag. The trace is
        // then cleared, so only the test's own traffic is seen.
        control.emplace(0, portFlag);
        sim.emplace(control->SerialModule());
        sim->ClearTrace();
        // Tests that call Start again reset map first, because the old map must not outlive the
        // control it uses.
        map = std::make_unique<CGenICamGenCP>();
    }

    // Releases the map while the control and the simulator still exist.
    void TearDown() override { map.reset(); }

    int Control() const { return static_cast<int>(control->id()); }

    // The device's switch: the write at the old rate, the grabber's port, the confirm.
    void Switch(int rate, std::uint32_t flag)
    {
        map->setBaudRate(rate);
        control->SetBaudFlag(flag);
        // The second call with the same rate is the confirm, sent at the new rate now that the
        // port has it.
        map->setBaudRate(rate);
    }

    // The GenCP commands the camera saw, in short.
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> out;
        for (const std::string& line : sim->Calls("gencp"))
            out.push_back(Short(line));
        return out;
    }
    // Every trace line that contains `text`.
    std::vector<std::string> Lines(const std::string& text) const
    {
        std::vector<std::string> out;
        for (const std::string& line : sim->TraceLines())
            if (line.find(text) != std::string::npos) out.push_back(line);
        return out;
    }
    // The reads of the description file, by length.
    std::vector<std::size_t> FileReads() const
    {
        std::vector<std::size_t> out;
        // Only commands on the Description register count. Each length is one packet, so the list
        // shows how the download was cut.
        for (const std::string& line : sim->Calls("gencp"))
            if (line.find("register=Description") != std::string::npos) {
                std::smatch m;
                std::regex_search(line, m, std::regex(R"(length=(\d+))"));
                out.push_back(std::stoul(m[1]));
            }
        return out;
    }

    // Returns the runtime_error's text, or "(no error)" if f returns normally. Exceptions of other
    // types propagate and fail the test.
    template <class F>
    static std::string Failure(F f)
    {
        try {
            f();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(no error)";
    }

    std::optional<support::ScopedSimConfig> config;
    std::optional<support::SerialControl> control;
    std::optional<support::SimSerial> sim;
    std::unique_ptr<CGenICamGenCP> map;  // goes before the control
};

// Runs Open, the rate query, the switch, the download and Connect in the device's order, then
// checks every command the camera saw.
TEST_F(GenCPCameraTest, ConnectsAsTheDeviceDoesAndDrivesTheCamera)
{
    Start();
    map->Open(Control());
    TArray<int> rates;
    map->GetSupportedBaudRates(rates);
    EXPECT_EQ(std::vector<int>(rates.begin(), rates.end()), (std::vector<int>{9600, 19200, 38400, 57600, 115200}));
    Switch(115200, kFlag115200);
    map->DownloadXml(true);
    map->Connect();

    const std::vector<std::string> commands = Commands();
    ASSERT_GE(commands.size(), 13u);
    // Open's seven reads (the GenCP version at 0x0, the capability block at 0x1C4, and five more),
    // then the switch write and its confirm to Current Baudrate, then two manifest reads at
    // 0x11000.
    EXPECT_THAT(std::vector<std::string>(commands.begin(), commands.begin() + 11),
                ElementsAre("R 0x0 4", "R 0x1C4 20", "R 0x1D8 8", "R 0x1E0 8", "R 0x1E8 4", "R 0x4 384", "R 0x10000 8",
                            "W 0x10004 4 00000010", "W 0x10004 4 00000010", "R 0x11000 8", "R 0x11008 64"));
    EXPECT_EQ(commands.back(), "W 0x1E0 8 0000000000000000") << "the heartbeat goes off with the connection";
    // The file in whole packets at 115200 bit/s, then the rest.
    const std::vector<std::size_t> file = FileReads();
    ASSERT_FALSE(file.empty());
    // Every packet but the last is 1008 bytes; the last one carries the remainder.
    for (std::size_t i = 0; i + 1 < file.size(); ++i)
        EXPECT_EQ(file[i], 1008u);
    // The eleven commands above, the description reads, and the heartbeat write make 12 +
    // file.size().
    EXPECT_EQ(commands.size(), 12 + file.size());
    // Request ids from 0, one per command; the switch in the standard's order.
    const std::vector<std::string> lines = sim->Calls("gencp");
    // Request ids count up from 0 with no gap or repeat, one per command.
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_THAT(lines[i], HasSubstr("request=" + std::to_string(i) + ","));
    std::vector<std::string> switching;
    // Collects the switch writes, the port changes and the camera's baud events in trace order, so
    // the sequence write, port, confirm is checked as a whole.
    for (const std::string& line : sim->TraceLines()) {
        std::smatch m;
        if (line.find("data=00000010") != std::string::npos)
            switching.push_back(Short(line));
        else if (std::regex_search(line, m, std::regex(R"(^clSetBaudRate\(.*(flag=\d+))")))
            switching.push_back("port " + m[1].str());
        else if (std::regex_search(line, m, std::regex(R"(^gencp_event\(.*event=(\w+), rate=(\d+))")))
            switching.push_back(m[1].str() + " " + m[2].str());
    }
    EXPECT_THAT(switching, ElementsAre("W 0x10004 4 00000010", "baud_switched 115200", "port flag=16",
                                       "W 0x10004 4 00000010", "baud_confirmed 115200"));
    // A run without faults neither flushes the port nor resends.
    EXPECT_THAT(Lines("clFlushPort"), IsEmpty());
    EXPECT_THAT(commands, Not(Contains(HasSubstr("resend"))));

    // The map reaches the camera's registers through its own description.
    sim->ClearTrace();
    CString text;
    EXPECT_TRUE(map->TryGetStringValue("DeviceVendorName", text));
    EXPECT_STREQ(text.c_str(), "Lumenstone Imaging");
    long long width = 0;
    EXPECT_TRUE(map->TryGetIntegerValue("Width", width));
    EXPECT_EQ(width, 2048);
    // Setting Width to 1024 reaches the camera as a 4-byte write of 0x400 at 0x20008.
    EXPECT_TRUE(map->TrySetIntegerValue("Width", 1024));
    EXPECT_TRUE(map->TryExecuteCommand("AcquisitionStart", true));
    EXPECT_THAT(Commands(), Contains("W 0x20008 4 00000400"));

    sim->ClearTrace();
    // Disconnect turns the heartbeat back on, and features stop being readable.
    map->Disconnect();
    EXPECT_THAT(Commands(), ElementsAre("W 0x1E0 8 0000000000000001")) << "and comes back with the disconnection";
    EXPECT_FALSE(map->TryGetIntegerValue("Width", width));
}

// The packet doubles with the rate up to 1008, which 57600 also gets, as 115200 does in the test
// above.
TEST_F(GenCPCameraTest, DescriptionPacketsAreSizedToTheRate)
{
    const struct {
        int rate;
        std::uint32_t flag;
        std::size_t packet;
    } cases[] = {{9600, 1, 480}, {19200, 2, 960}, {57600, kFlag57600, 1008}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        Start();
        map->Open(Control());
        // The camera starts at 9600, so that case needs no switch.
        if (c.rate != 9600) Switch(c.rate, c.flag);
        map->DownloadXml(false);
        const std::vector<std::size_t> file = FileReads();
        ASSERT_GE(file.size(), 2u);
        EXPECT_EQ(file.front(), c.packet);
        EXPECT_LE(file.back(), c.packet);
        // Resets the map before the next Start replaces the control.
        map.reset();
    }
}

// A damaged or missing answer is resent after a flush; a refusal or a command left unanswered
// through all resends ends Open with a message naming the register read.
TEST_F(GenCPCameraTest, EachCameraFaultIsRecoveredOrReported)
{
    const std::string capability = "R 0x1C4 20";
    const struct {
        const char* fault;
        std::string rule;  // on the camera's second command, the read of 0x1C4
        std::vector<std::string> seen;
        unsigned int flushes;
        std::string error;
    } cases[] = {
        {"answer dropped", "mode = drop", {capability, capability + " resend"}, 1, ""},
        {"SCD checksum corrupted", "mode = corrupt", {capability, capability + " resend"}, 1, ""},
        {"CCD checksum corrupted", "mode = corrupt\nchecksum = ccd", {capability, capability + " resend"}, 1, ""},
        {"wrong request id", "mode = wrong_id", {capability, capability + " resend"}, 1, ""},
        // Answered 1500 ms later, past every normal wait, with a PENDING_ACK first.
        {"pending", "mode = pending\npending_ms = 1500", {capability}, 0, ""},
        {"error status",
         "mode = status\nstatus = 0x8006",
         {capability},
         0,
         "CGenICamGenCP::Open: reading Device Capability, Maximum Device Response Time and Manifest Table Address: "
         "GenCP ReadMem of 20 bytes at 0x1C4: the camera answered GENCP_ACCESS_DENIED (0x8006)"},
        {"never answers",
         "mode = never",
         {capability, capability + " resend", capability + " resend", capability + " resend"},
         4,
         "CGenICamGenCP::Open: reading Device Capability, Maximum Device Response Time and Manifest Table Address: "
         "GenCP ReadMem of 20 bytes at 0x1C4 (request id 1): no answer within "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Start();
        sim->AddFaultRule("function = gencp\ncall = 2\n" + c.rule);
        const std::string error = Failure([&] { map->Open(Control()); });
        const std::vector<std::string> commands = Commands();
        ASSERT_GE(commands.size(), c.seen.size() + 1);
        // commands[0] is the version read, which passes untouched; the comparison starts after it.
        EXPECT_EQ(std::vector<std::string>(commands.begin() + 1, commands.begin() + 1 + c.seen.size()), c.seen);
        EXPECT_EQ(Lines("clFlushPort").size(), c.flushes);
        if (c.error.empty()) {
            EXPECT_EQ(error, "(no error)");
            // Open sends seven commands when nothing fails; each resend adds one.
            EXPECT_EQ(commands.size(), 7 + c.seen.size() - 1) << "Open goes on after the recovery";
        } else {
            EXPECT_THAT(error, testing::StartsWith(c.error));
            // A failed Open stops after the failing command: the version read plus the commands
            // seen.
            EXPECT_EQ(commands.size(), 1 + c.seen.size());
        }
        // Only in the pending case does the camera's record of the second command show a pending
        // marker.
        if (std::string(c.fault) == "pending") {
            EXPECT_THAT(sim->Calls("gencp")[1], HasSubstr("pending="));
        }
        map.reset();
    }

    // A damaged answer amid the description is read again; the description stays whole.
    Start({{"gencp_xml_format", "plain"}});
    // Open's seven commands and the manifest's two come first, so call 10 is the first packet at
    // 0x100000.
    sim->AddFaultRule("function = gencp\ncall = 10\nmode = corrupt");
    map->Open(Control());
    map->DownloadXml(false);
    map->Connect();
    EXPECT_THAT(Commands(), Contains("R 0x100000 480 resend"));
    long long width = 0;
    EXPECT_TRUE(map->TryGetIntegerValue("Width", width));
}

TEST_F(GenCPCameraTest, AnUnconfirmedSwitchFallsBackAndIsFollowed)
{
    Start();
    map->Open(Control());
    // The grabber stays at 9600: the camera returns to it after its window, and the map knows.
    map->setBaudRate(115200);
    map->DownloadXml(false);
    EXPECT_TRUE(support::InOrder(sim->TraceLines(), {"gencp_event(port=0, event=baud_switched, rate=115200) = 0",
                                                     "gencp_event(port=0, event=baud_fallback, rate=9600) = 0"}));
    // Request 8 follows the switch write (7) and is the manifest read; it is answered at 9600
    // because the map followed the fallback.
    EXPECT_THAT(Lines("READMEM, request=8,"), ElementsAre(HasSubstr("address=0x11000")));
    // A first call for another rate while one is unconfirmed: the first falls back first.
    map->setBaudRate(115200);
    Switch(57600, kFlag57600);
    map->Connect();
    EXPECT_THAT(Lines("gencp_event"), Contains("gencp_event(port=0, event=baud_confirmed, rate=57600) = 0"));
    long long width = 0;
    EXPECT_TRUE(map->TryGetIntegerValue("Width", width));
    EXPECT_THAT(Lines("clFlushPort"), IsEmpty());
}

TEST_F(GenCPCameraTest, AConfirmTooLateIsNotSentAndTheRateIsKept)
{
    Start();
    map->Open(Control());
    map->setBaudRate(57600);
    control->SetBaudFlag(kFlag57600);
    // Let the camera's 250 ms pass before the confirm.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The map refuses to send a confirm that would arrive past the camera's window, and says which
    // rate the camera is back at.
    EXPECT_THAT(Failure([&] { map->setBaudRate(57600); }),
                testing::AllOf(testing::StartsWith("CGenICamGenCP::setBaudRate: the confirm of 57600 bit/s comes "),
                               HasSubstr(" ms after the camera's acknowledge, past its 250 ms; the camera is back at "
                                         "9600 bit/s (switch the grabber back)")));
    // The written data is the port flag, 8 for 57600, so one line means the switch went out and no
    // confirm did.
    EXPECT_EQ(Lines("data=00000008").size(), 1u) << "no confirm sent";
    // Back on flag 1, the download and Connect work, so the map kept 9600 as the camera's rate.
    control->SetBaudFlag(1);
    map->DownloadXml(false);
    map->Connect();
}

TEST_F(GenCPCameraTest, ALostConfirmLeavesTheMapAtTheOldRate)
{
    Start();
    map->Open(Control());
    map->setBaudRate(115200);
    control->SetBaudFlag(kFlag115200);
    // The camera's window passes without the map knowing: its confirm reaches a camera back at
    // 9600, as garbage.
    sim->AdvanceClock(300);
    const std::string error = Failure([&] { map->setBaudRate(115200); });
    EXPECT_THAT(error,
                HasSubstr("CGenICamGenCP::setBaudRate: writing Current Baudrate (the confirm): GenCP WriteMem of "
                          "4 bytes at 0x10004 (request id 8): no answer within "));
    EXPECT_THAT(error, HasSubstr("; the camera is back at 9600 bit/s (switch the grabber back)"));
    EXPECT_THAT(Lines("gencp_discarded"), Contains(HasSubstr("reason=no_preamble")));
    EXPECT_THAT(Lines("gencp_event"), Contains("gencp_event(port=0, event=baud_fallback, rate=9600) = 0"));
    control->SetBaudFlag(1);
    map->DownloadXml(false);
    map->Connect();
}

TEST_F(GenCPCameraTest, ARateMismatchIsGarbageToTheCameraAndNoAnswerToTheMap)
{
    Start({}, kFlag115200);  // the grabber at 115200, the camera at 9600
    EXPECT_THAT(Failure([&] { map->Open(Control()); }),
                HasSubstr("CGenICamGenCP::Open: reading the GenCP Version: GenCP ReadMem of 4 bytes at 0x0 (request id "
                          "0): no answer within "));
    // The camera parsed no command: every byte sent at the wrong rate was discarded for lacking a
    // preamble.
    EXPECT_THAT(sim->Calls("gencp"), IsEmpty());
    EXPECT_THAT(Lines("gencp_discarded"), Contains(HasSubstr("reason=no_preamble")));
    // Four flushes, as in the case where the camera never answers.
    EXPECT_EQ(Lines("clFlushPort").size(), 4u);
}

TEST_F(GenCPCameraTest, TheHeartbeatStaysOffWhileConnected)
{
    Start();
    map->Open(Control());
    Switch(115200, kFlag115200);
    map->DownloadXml(false);
    map->Connect();
    // Far longer than the camera's heartbeat timeout of 3000 ms without a command.
    sim->AdvanceClock(10000);
    long long width = 0;
    EXPECT_TRUE(map->TryGetIntegerValue("Width", width));
    EXPECT_THAT(Lines("heartbeat_expired"), IsEmpty());
}

TEST_F(GenCPCameraTest, DescriptionsPlainOrZippedWithOrWithoutTheirDigest)
{
    // The third argument 0 gives the member the STORE method. The DEFLATE file puts another member
    // first, so the XML has to be picked out among the members.
    const ServedFile stored(support::MakeZip({ZipMember("own_stored.xml", kOwnXml, 0)}));
    const ServedFile deflated(support::MakeZip({ZipMember("notes.txt", "x"), ZipMember("own.xml", kOwnXml)}));
    const ServedFile plain(std::vector<std::uint8_t>(kOwnXml.begin(), kOwnXml.end()));
    const struct {
        const char* what;
        SimConfig::Settings keys;
        const char* fileName;
        const char* feature;
    } cases[] = {
        {"built-in, zipped, with SHA-1", {}, "LumenstoneImaging_LS2048CL.xml", "DeviceVendorName"},
        {"built-in, plain, with SHA-1",
         {{"gencp_xml_format", "plain"}},
         "Lumenstone_Imaging_LS-2048CL.xml",
         "DeviceVendorName"},
        {"built-in large, plain",
         {{"gencp_xml", "large"}, {"gencp_xml_format", "plain"}},
         "Lumenstone_Imaging_LS-2048CL.xml",
         "LUTValue10"},
        {"served ZIP, STORE", {{"gencp_xml_file", stored.Path()}}, "own_stored.xml", "Width"},
        {"served ZIP, DEFLATE", {{"gencp_xml_file", deflated.Path()}}, "own.xml", "Width"},
        {"served plain", {{"gencp_xml_file", plain.Path()}}, "Lumenstone_Imaging_LS-2048CL.xml", "Width"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.keys);
        map->Open(Control());
        map->DownloadXml(false);
        map->Connect();
        // For zipped files the member's name is reported. A served plain file gets the same name
        // as the built-in plain description.
        EXPECT_STREQ(map->xmlFilename().c_str(), c.fileName);
        long long value = 0;
        CString text;
        // The feature may be an integer or a string depending on the description, so either read
        // counts.
        EXPECT_TRUE(map->TryGetIntegerValue(c.feature, value) || map->TryGetStringValue(c.feature, text));
        map.reset();
    }
}

TEST_F(GenCPCameraTest, HostileCamerasAreRefusedSayingWhy)
{
    // 4u << 20 is 4 MiB of blanks, while the entry claims 1000 bytes.
    const ServedFile bomb(support::MakeZip({ZipMember("bomb.xml", std::string(4u << 20, ' ')).ClaimSize(1000)}));
    const ServedFile owned(std::vector<std::uint8_t>(kOwnXml.begin(), kOwnXml.end()));
    const struct {
        const char* what;
        SimConfig::Settings keys;
        std::string error;
        bool readsFile;
    } cases[] = {
        {"wrong SHA-1",
         {{"gencp_xml_sha1", "0123456789abcdef0123456789abcdef01234567"}},
         "the manifest gives 0123456789abcdef0123456789abcdef01234567",
         true},
        {"a manifest of a million files",
         {{"gencp_manifest_entries", "1000000"}},
         "the manifest at 0x11000 claims 1000000 files, more than any camera carries (at most 64 are read)",
         false},
        {"a file beyond any camera",
         {{"gencp_xml_size", "0x7FFFFFFFFFFF"}},
         "is larger than any camera's description (at most 8388608 bytes are read)",
         false},
        {"only schema 2.0",
         {{"gencp_schema_version", "2.0"}},
         "the manifest lists no device description of schema 1.0 or 1.1; device XML, ZIP, schema 2.0",
         false},
        {"a ZIP that inflates without bound",
         {{"gencp_xml_file", bomb.Path()}},
         "holds 'bomb.xml' that inflates past its claimed size of 1000 bytes",
         true},
        {"a size the camera does not have",
         {{"gencp_xml_file", owned.Path()}, {"gencp_xml_size", std::to_string(kOwnXml.size() + 2000)}},
         "the camera answered GENCP_INVALID_ADDRESS (0x8003)",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.keys);
        map->Open(Control());
        const std::string error = Failure([&] { map->DownloadXml(false); });
        EXPECT_THAT(error, testing::StartsWith("CGenICamGenCP::DownloadXml: "));
        EXPECT_THAT(error, HasSubstr(c.error));
        // Faults found in the manifest alone are refused before any file read.
        EXPECT_EQ(!FileReads().empty(), c.readsFile);
        map.reset();
    }
}

}  // namespace

namespace {

TEST_F(GenCPCameraTest, ACommandHeldWithPendingAcksOfNoTimeEndsAtItsBound)
{
    // The camera answers its first command only with PENDING_ACKs of 0 ms, one every 50 ms,
    // for three seconds.
    Start();
    sim->AddFaultRule("function = gencp\ncall = 1\nmode = hold\nrepeat_ms = 50\nhold_ms = 3000");
    zeb::cam::gic::gencp::ClientTiming timing;
    // The bound for how long one request may stay pending, however many PENDING_ACKs arrive.
    timing.maxPendingMs = 300;
    // A Client driven directly on the control, without the map.
    zeb::cam::gic::gencp::Client client(control->id(), timing);
    std::uint8_t version[4] = {};
    const std::string error = Failure([&] { client.ReadMem(0, version, sizeof version); });
    EXPECT_THAT(error, testing::StartsWith("GenCP ReadMem of 4 bytes at 0x0: the camera kept request 0 pending for "
                                           "more than 300 ms ("));
    EXPECT_THAT(error, HasSubstr(" PENDING_ACKs over "));
    EXPECT_THAT(error, testing::EndsWith(" ms, announcing 0 ms)"));
    // The camera's zero-time PENDING_ACKs are counted against the bound and do not reset it.
    EXPECT_THAT(Lines("pending"), IsEmpty());
    EXPECT_THAT(sim->Calls("gencp"), ElementsAre(HasSubstr("held=0")));
    // The next command is answered.
    client.ReadMem(0, version, sizeof version);
    EXPECT_EQ(version[0], 0);
    EXPECT_EQ(version[1], 1);
    EXPECT_THAT(Commands(), ElementsAre("R 0x0 4", "R 0x0 4"));
}

TEST_F(GenCPCameraTest, ADescriptionAnsweredJustInTimeEndsAtItsBound)
{
    // A plain description of 2 KiB, three packets at 115200 bit/s: three times their wire
    // time and the margin make about 1.6 s. Each answer comes 900 ms late, within the
    // camera's response time of 1 s.
    const std::string text = kOwnXml + "<!--" + std::string(2048 - kOwnXml.size() - 7, 'x') + "-->";
    const ServedFile plain(std::vector<std::uint8_t>(text.begin(), text.end()));
    Start({{"gencp_xml_file", plain.Path()}, {"gencp_xml_format", "plain"}, {"gencp_mdrt_ms", "1000"}});
    map->Open(Control());
    Switch(115200, kFlag115200);
    // The file's packets come after the manifest's two reads.
    const std::uint64_t before = sim->CallCount("gencp");
    // Calls before+1 and before+2 are the manifest's reads, so before+3 to before+5 are the three
    // file packets.
    for (std::uint64_t call = before + 3; call <= before + 5; ++call)
        sim->AddFaultRule("function = gencp\ncall = " + std::to_string(call) + "\nmode = delay\ndelay_ms = 900");
    const std::string error = Failure([&] { map->DownloadXml(false); });
    EXPECT_THAT(error, testing::StartsWith("CGenICamGenCP::DownloadXml: reading the description ("));
    EXPECT_THAT(error, HasSubstr("the read's deadline passed"));
    // 3 × 190 + 1000 = 1570 ms, even though each late answer stays within the camera's 1000 ms
    // response time.
    EXPECT_THAT(error, HasSubstr("; the download is bounded at 1570 ms (three times its 190 ms on the wire at 115200 "
                                 "bit/s, plus 1000 ms)"));
    // At most two packets are read before the deadline ends the download.
    EXPECT_LE(FileReads().size(), 2u);
    // The same camera answering in time: the next download works.
    sim->ClearFaults();
    map->DownloadXml(false);
    map->Connect();
    long long width = 0;
    EXPECT_TRUE(map->TryGetIntegerValue("Width", width));
}

}  // namespace
