// Open: the serial port chosen by its identifier, the initial rate, the control methods, the
// two halves, and what every failing call of Open logs and leaves behind.
#include "DeviceFixture.h"

#include "zeb/Pixel.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace devicetest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using zeb::cam::kOpenControl;
using zeb::cam::kOpenStream;

// Every line Open logs starts with this prefix, so the expectations below compare whole lines
// built from it and any change of wording fails them.
const std::string kOpenLine = "CEuresysGrablinkDevice::Open: ";

// Builds the full line logged when no port identifier equals "interface - device"; with interface
// Grabber, device A and nothing detected, the line ends "Detected port id(s) are: ."
std::string NoPortLine(const std::string& interfaceId, const std::string& deviceId, const std::string& detected)
{
    return kOpenLine + "Could not determine serial port for interface id: " + interfaceId + ", device id: " + deviceId +
           ". Expected port id is: " + interfaceId + " - " + deviceId + ". Detected port id(s) are: " + detected + ".";
}

// Port A: a GenCP camera with the given rates behind a port with the given rate mask; Port B:
// a line camera.
SimConfig GenCPCamera(const std::string& cameraRates = "0x1F", const std::string& portRates = "0xFF")
{
    // Record(n) picks the n-th device, so Record(0) reaches the GenCP camera on Port A and
    // Record(1) the line camera on Port B.
    return SimConfig()
        .Interface(kInterfaceId)
        .Device("Port A", {{"camera", "gencp"}, {"gencp_baud_mask", cameraRates}, {"baud_mask", portRates}})
        .Device("Port B", {{"camera", "line"}});
}

// The rates that the serial port was set to, in order, as flags.
std::vector<std::string> PortFlags(const std::vector<std::string>& calls)
{
    // Each line must contain "flag=", which holds for the clSetBaudRate lines callers pass.
    std::vector<std::string> flags;
    for (const std::string& line : calls) {
        const std::size_t at = line.find("flag=");
        // Takes the text between "flag=" and the next ')': for "clSetBaudRate(index=0, flag=16) =
        // 0" the value is "16".
        flags.push_back(line.substr(at + 5, line.find(')', at) - at - 5));
    }
    return flags;
}

using DeviceOpen = DeviceTest;

// Opening a half that is already open does nothing, and the control half alone never touches the
// GenTL producer.
TEST_F(DeviceOpen, HalvesOpenOnceEachWithTheChosenPortRateAndExclusiveDevice)
{
    TSharedPtr<IDevice> device = Create();
    SDeviceInfo record = Record(1, kSerial, 57600);
    ClearTraces();

    // Flags 0 still open the control half through the serial port but not the image half.
    EXPECT_TRUE(device->Open(record, 0));
    EXPECT_TRUE(device->IsControlOpen());
    EXPECT_FALSE(device->IsStreamOpen());
    // The record's 57600 is both the reported property and the only rate set on the port, as flag
    // 8.
    EXPECT_EQ(BaudRateProperty(*device), 57600u);
    // One identifier read per port, in index order, comes before the port is initialised; with a
    // Serial control no supported rates are queried.
    EXPECT_THAT(SerialFunctions(), ElementsAre("clGetNumSerialPorts", "clGetSerialPortIdentifier",
                                               "clGetSerialPortIdentifier", "clSerialInit", "clSetBaudRate"));
    // Each identifier is read into a 256-byte buffer, the size the full-buffer case below fills.
    EXPECT_THAT(SerialCalls("clGetSerialPortIdentifier"), ElementsAre(HasSubstr("size=256"), HasSubstr("size=256")));
    EXPECT_THAT(SerialCalls("clSerialInit"), ElementsAre(HasSubstr("index=1")));
    EXPECT_THAT(SerialCalls("clSetBaudRate"), ElementsAre(HasSubstr("flag=8) = 0")));
    EXPECT_THAT(producer().Trace(), IsEmpty());
    EXPECT_THAT(log.lines(), IsEmpty());

    // The image half alone; the control half is not run again.
    ClearTraces();
    // With the control half open, kOpenStream runs only the image half: no serial call is made.
    EXPECT_TRUE(device->Open(record, kOpenStream));
    EXPECT_TRUE(device->IsStreamOpen());
    EXPECT_THAT(serial().TraceLines(), IsEmpty());
    // The image half opens the GenTL chain from the system to the data stream and reads the port's
    // description before the stream.
    EXPECT_TRUE(support::InOrder(producer().Functions(),
                                 {"TLOpen", "TLOpenInterface", "IFOpenDevice", "DevGetPort", "GCGetPortURL",
                                  "GCReadPort", "DevGetDataStreamID", "DevOpenDataStream"}));
    // The image half opens the same device the serial index chose: Port B for Record(1).
    EXPECT_TRUE(producer().Calls("TLOpenInterface").at(0).Has(kInterfaceId));
    EXPECT_TRUE(producer().Calls("IFOpenDevice").at(0).Has("id=\"Port B\""));
    // Access flags 4 are GenTL's exclusive access.
    EXPECT_TRUE(producer().Calls("IFOpenDevice").at(0).Has("flags=4"));
    EXPECT_TRUE(producer().Calls("DevOpenDataStream").at(0).Has("id=\"Stream0\""));
    EXPECT_THAT(log.lines(), IsEmpty());

    // Both halves open: nothing is touched.
    ClearTraces();
    // With both halves open, Open returns true without any serial or producer call.
    EXPECT_TRUE(device->Open(record, kOpenStream | kOpenControl));
    EXPECT_THAT(serial().TraceLines(), IsEmpty());
    EXPECT_THAT(producer().Trace(), IsEmpty());
}

// GenCP is connected only for a GenICam control marked set; Hivemap, Serial, or GenICam with isSet
// cleared open the port without querying rates and leave GetGenICam empty.
TEST_F(DeviceOpen, OnlyTheGenICamChoiceMarkedSetConnectsGenCP)
{
    struct Case {
        const char* name;
        long long control;
        bool isSet;
    };
    for (const Case& c : {Case{"Hivemap", kHivemap, true}, Case{"Serial", kSerial, true},
                          Case{"Gen<i>cam not marked set", kGenICam, false}}) {
        SCOPED_TRACE(c.name);
        TSharedPtr<IDevice> device = Create();
        SDeviceInfo record = Record(1, c.control);
        // The third case keeps the value kGenICam; only the cleared isSet makes it differ.
        record.parameters["Control"].isSet = c.isSet;
        ClearTraces();
        EXPECT_TRUE(device->Open(record, kOpenControl));
        EXPECT_FALSE(device->GetGenICam());
        EXPECT_THAT(SerialCalls("clGetSupportedBaudRates"), IsEmpty());
        EXPECT_THAT(log.lines(), IsEmpty());
    }
}

// The port opened is the last index whose identifier equals "interface - device" byte for byte;
// case or blank differences give no port and a logged list of what was read.
TEST_F(DeviceOpen, PortIsTheLastWhoseIdentifierMatchesExactly)
{
    const std::string id = "Grabber";
    struct Case {
        const char* name;
        SimConfig config;
        std::string device;  // the record's device ID
        int opened;          // the serial index opened, -1 for none
        std::string detected;
    };
    // An interface ID and device ID whose expected identifier fills the 256-byte buffer.
    const std::string fullInterface(100, 'I');
    // 100 + 3 for " - " + 153 = 256, so the expected identifier fills the buffer with no room for
    // a terminating zero.
    const std::string fullDevice(256 - 100 - 3, 'D');
    const std::string fullExpected = fullInterface + " - " + fullDevice;
    // In the first case both ports report "Grabber - A", so seeing index 1 opened shows that the
    // last match wins.
    const Case cases[] = {
        {"two equal identifiers", SimConfig().Interface(id).Device("A").Device("B", {{"serial_id", "Grabber - A"}}),
         "A", 1, ""},
        {"case differs", SimConfig().Interface(id).Device("A", {{"serial_id", "grabber - A"}}).Device("B"), "A", -1,
         "grabber - A, Grabber - B"},
        {"trailing blank", SimConfig().Interface(id).Device("A", {{"serial_id", "Grabber - A "}}).Device("B"), "A", -1,
         "Grabber - A , Grabber - B"},
        {"identifier filling the whole buffer without its end",
         SimConfig()
             .Interface(fullInterface)
             .Device(fullDevice, {{"serial_id", fullExpected + " and more"}})
             .Device("B"),
         fullDevice, -1, fullExpected + ", " + fullInterface + " - B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.config);
        TSharedPtr<IDevice> device = Create();
        SDeviceInfo record = Record(0);
        // The device ID comes from the first configured device and is checked before Open, so a
        // mismatch stops the case early.
        ASSERT_EQ(std::string(record.parameters["DeviceID"].value().ToString().c_str()), c.device);
        // The fault mode applies to every case; in the last one the read is cut at 256 bytes to
        // exactly fullExpected, and the expectations still want no match.
        serial().AddFaultMode("clGetSerialPortIdentifier", "unterminated");
        ClearTraces();
        EXPECT_EQ(device->Open(record, kOpenControl), c.opened >= 0);
        if (c.opened >= 0) {
            EXPECT_THAT(SerialCalls("clSerialInit"), ElementsAre(HasSubstr("index=" + std::to_string(c.opened))));
            EXPECT_THAT(log.lines(), IsEmpty());
        } else {
            const std::string interfaceId = record.parameters["InterfaceID"].value().ToString().c_str();
            EXPECT_THAT(log.lines(), ElementsAre(NoPortLine(interfaceId, c.device, c.detected)));
            EXPECT_THAT(SerialCalls("clSerialInit"), IsEmpty());
            // Every port was read twice: once to match, once for the list.
            EXPECT_EQ(SerialCalls("clGetSerialPortIdentifier").size(), 4u);
        }
    }
}

// A failed read appears in the detected list as "read failed at index N" in place of an
// identifier; with no ports the list is empty.
TEST_F(DeviceOpen, DetectedListShowsReadFailuresAndMayBeEmpty)
{
    Configure(SimConfig().Interface("Grabber").Device("A", {{"serial_id", "first"}}).Device("B").Device("C"));
    TSharedPtr<IDevice> device = Create();
    SDeviceInfo record = Record(0);
    // Reads 1 to 3 match, 4 to 6 build the list.
    serial().AddFault("clGetSerialPortIdentifier", 5, -10005);
    ClearTraces();
    EXPECT_FALSE(device->Open(record, kOpenControl));
    EXPECT_THAT(log.lines(), ElementsAre(NoPortLine("Grabber", "A", "first, read failed at index 1, Grabber - C")));

    // An interface with no devices: only the port count is queried and the detected list is empty.
    Configure(SimConfig().Interface("Grabber"));
    ClearTraces();
    // The record names interface Grabber and device A directly.
    EXPECT_FALSE(device->Open(RecordFor("Grabber", "A"), kOpenControl));
    EXPECT_THAT(log.lines(), ElementsAre(NoPortLine("Grabber", "A", "")));
    EXPECT_THAT(SerialFunctions(), ElementsAre("clGetNumSerialPorts"));
}

// Each failing call gives exactly one log line. A serial failure leaves both halves closed; an
// image-half failure leaves the control half open.
TEST_F(DeviceOpen, EveryFailingCallIsLoggedAndLeavesNothingOpen)
{
    struct Case {
        const char* function;
        bool serial;  // a call of the serial library, else of the producer
        // For serial functions, the 1-based occurrence that fails; producer faults use "call = 0"
        // in the rule text.
        std::uint64_t call;
        long long control;
        std::string line;                      // the log line, or its start for the image half
        bool controlOpen;                      // after the failure
        const char* fault = "status = -1010";  // how a producer call fails
    };
    const std::string image = kOpenLine + "Caught exception while opening the image path: ";
    const Case cases[] = {
        {"clGetNumSerialPorts", true, 1, kSerial, kOpenLine + "Failed to enumerate serial ports.", false},
        {"clGetSerialPortIdentifier", true, 2, kSerial, kOpenLine + "Failed to get serial port id.", false},
        {"clSerialInit", true, 1, kSerial, kOpenLine + "Failed to open serial port.", false},
        {"clSetBaudRate", true, 1, kSerial, kOpenLine + "Failed to set initial baud rate.", false},
        {"clGetSupportedBaudRates", true, 1, kGenICam, kOpenLine + "Failed to get supported baud rates.", false},
        {"TLOpen", false, 0, kSerial, image + "GenTL: IO", true},
        {"TLOpenInterface", false, 0, kSerial, image + "GenTL: IO", true},
        {"IFOpenDevice", false, 0, kSerial, image + "GenTL: IO", true},
        {"DevGetPort", false, 0, kSerial, image + "GenTL: IO", true},
        {"GCGetPortURL", false, 0, kSerial, image + "GenTL: IO", true},
        {"GCReadPort", false, 0, kSerial, image + "Failed to download xml.", true},
        {"DevGetDataStreamID", false, 0, kSerial, image + "GenTL: IO", true},
        {"DevOpenDataStream", false, 0, kSerial, image + "GenTL: IO", true},
        // Success with a null handle is that call's failure.
        {"TLOpen", false, 0, kSerial, image + "GenTL: TLOpen returned a null handle", true, "mode = null_handle"},
        {"TLOpenInterface", false, 0, kSerial, image + "GenTL: TLOpenInterface returned a null handle", true,
         "mode = null_handle"},
        {"IFOpenDevice", false, 0, kSerial, image + "GenTL: IFOpenDevice returned a null handle", true,
         "mode = null_handle"},
        {"DevGetPort", false, 0, kSerial, image + "GenTL: DevGetPort returned a null handle", true,
         "mode = null_handle"},
        {"DevOpenDataStream", false, 0, kSerial, image + "GenTL: DevOpenDataStream returned a null handle", true,
         "mode = null_handle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        TSharedPtr<IDevice> device = Create();
        SDeviceInfo record = Record(1, c.control);
        serial().ClearFaults();
        if (c.serial)
            serial().AddFault(c.function, c.call, -10006);
        else
            producer().AddFaultRule(std::string("function = ") + c.function + "\ncall = 0\n" + c.fault);
        ClearTraces();

        // On a fresh device kOpenStream runs the control half first, which is why the serial
        // faults are reached.
        EXPECT_FALSE(device->Open(record, kOpenStream));
        EXPECT_EQ(device->IsControlOpen(), c.controlOpen);
        EXPECT_FALSE(device->IsStreamOpen());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], c.line);
        // No producer call may receive a null handle, including the null a faulted call returned.
        EXPECT_EQ(support::CallGivenNullHandle(producer().Trace()), "");
        if (c.serial) {
            EXPECT_EQ(serial().OpenReferences(), 0u);
            EXPECT_THAT(producer().Trace(), IsEmpty());
            // clSerialClose is expected only if clSerialInit ran and succeeded; a failed init, or
            // one never reached, leaves nothing to close.
            const bool opened = !SerialCalls("clSerialInit").empty() && std::string(c.function) != "clSerialInit";
            EXPECT_EQ(SerialCalls("clSerialClose").size(), opened ? 1u : 0u);
        } else {
            // What the failed attempt opened stays until the next Open, which starts afresh.
            producer().ClearFaults();
            ClearTraces();
            // The retry opens the image half alone, with no serial calls, since the control half
            // stayed open.
            EXPECT_TRUE(device->Open(record, kOpenStream));
            EXPECT_TRUE(device->IsStreamOpen());
            EXPECT_THAT(log.lines(), IsEmpty());
            EXPECT_THAT(serial().TraceLines(), IsEmpty());
        }
        serial().ClearFaults();
        producer().ClearFaults();
        // Destroying the device must release the producer and every serial reference, whatever the
        // failure left open.
        device.reset();
        EXPECT_FALSE(producer().Initialized());
        EXPECT_EQ(producer().LeakCount(), 0u) << producer().LeakReport();
        EXPECT_EQ(serial().OpenReferences(), 0u);
    }
}

// A producer without GCGetPortURL (not exported, or answering GC_ERR_NOT_IMPLEMENTED) opens as
// well: the grabber's description is found through the newer URL calls, nothing more is
// logged, and the grabber's features are reached.
TEST_F(DeviceOpen, ProducerWithoutTheUrlListOpensThroughTheUrlInformation)
{
    const struct {
        const char* producer;
        const char* fault;  // a rule for GCGetPortURL, or null
    } cases[] = {{"grablink_sim_no_porturl", nullptr}, {"grablink_sim", "status = -1003"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.producer);
        support::SimProducer variant(c.producer);
        // The fixture is pointed at the variant's producer library before Create, so the device
        // loads that library.
        cti.Set(support::SimProducerPath(c.producer));
        if (c.fault != nullptr) variant.AddFaultRule(std::string("function = GCGetPortURL\n") + c.fault);
        TSharedPtr<IDevice> device = Create();
        SDeviceInfo record = Record(0);
        log.clear();
        variant.ClearTrace();
        EXPECT_TRUE(device->Open(record, kOpenStream));
        EXPECT_TRUE(device->IsStreamOpen());
        EXPECT_THAT(log.lines(), IsEmpty());
        // The fallback asks for the URL count once and for URL information twice.
        EXPECT_EQ(variant.Count("GCGetNumPortURLs"), 1u);
        EXPECT_EQ(variant.Count("GCGetPortURLInfo"), 2u);
        variant.ClearTrace();
        // Changing the frame size reaches the grabber's features through the description found by
        // the fallback; it costs four port writes.
        EXPECT_TRUE(device->SetFrameSize(320, 240, zeb::kPixelMono16, zeb::cam::eTapGeometry_1X_1Y));
        EXPECT_EQ(variant.Calls("GCWritePort").size(), 4u);
        device.reset();
        EXPECT_EQ(variant.LeakCount(), 0u) << variant.LeakReport();
        variant.ClearFaults();
    }
}

// The rate is the fastest one that camera and port share, at or below the cap; a cap that does not
// parse yields no rate, so only the initial rate is set.
TEST_F(DeviceOpen, GenCPConnectsAtTheFastestRateBothSidesShareUnderTheCap)
{
    struct Case {
        const char* name;
        const char* cap;  // null: unset
        unsigned int rate;
        std::vector<std::string> portFlags;  // every clSetBaudRate, the initial one first
        std::size_t cameraSwitches;          // writes of the camera's Current Baudrate
    };
    // Camera {9600, 115200, 921600}; grabber port up to 115200.
    const Case cases[] = {
        {"no cap", nullptr, 115200, {"1", "16"}, 2},
        {"cap 57600", "57600", 9600, {"1", "1"}, 0},  // the camera is at 9600 already
        {"cap 0x1C200", "0x1C200", 115200, {"1", "16"}, 2},
        {"cap abc: no rate at all", "abc", 9600, {"1"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(GenCPCamera("0x91", "0x1F"));  // the camera starts at 9600 again
        if (c.cap)
            rateCap.Set(c.cap);
        else
            rateCap.Unset();
        TSharedPtr<IDevice> device = Create();
        // The initial 9600 is set first as flag 1 in every case.
        SDeviceInfo record = Record(0, kGenICam, 9600);
        ClearTraces();
        ASSERT_TRUE(device->Open(record, kOpenControl));
        EXPECT_THAT(log.lines(), IsEmpty());
        EXPECT_EQ(BaudRateProperty(*device), c.rate);
        // A second flag appears whenever a chosen rate is applied to the port, even when it equals
        // the initial one.
        EXPECT_EQ(PortFlags(SerialCalls("clSetBaudRate")), c.portFlags);
        std::size_t switches = 0;
        // Counts writes to CurrentBaudrate: the switch command and its confirm make two.
        for (const std::string& line : SerialCalls("gencp"))
            if (line.find("register=CurrentBaudrate") != std::string::npos &&
                line.find("WRITEMEM") != std::string::npos)
                ++switches;
        EXPECT_EQ(switches, c.cameraSwitches);
        // The node map is the camera's, and under GenCP no Hivemap handle is given out.
        TSharedPtr<zeb::cam::gic::IGenICam> camera = device->GetGenICam();
        ASSERT_TRUE(camera);
        zeb::CString vendor;
        EXPECT_TRUE(camera->TryGetStringValue("DeviceVendorName", vendor));
        EXPECT_EQ(device->GetHivemap(), 0u);
        // The camera answers at the chosen rate.
        long long width = 0;
        EXPECT_TRUE(camera->TryGetIntegerValue("Width", width));
    }
}

// When the port refuses the new rate after the camera accepted it, Open logs the refusal, keeps
// the port's rate and lets the camera fall back to it.
TEST_F(DeviceOpen, RefusedPortSwitchIsLoggedAndGenCPGoesOnAtThePortsRate)
{
    Configure(GenCPCamera());
    TSharedPtr<IDevice> device = Create();
    SDeviceInfo record = Record(0, kGenICam, 9600);
    serial().AddFault("clSetBaudRate", 2, -10008);  // the first is the initial rate
    ClearTraces();
    ASSERT_TRUE(device->Open(record, kOpenControl));
    EXPECT_THAT(log.lines(), ElementsAre(kOpenLine + "Failed to set baud rate to 115200."));
    // The property stays 9600 although a flag-16 setting was attempted.
    EXPECT_EQ(BaudRateProperty(*device), 9600u);
    EXPECT_EQ(PortFlags(SerialCalls("clSetBaudRate")), (std::vector<std::string>{"1", "16"}));
    // The camera went back to the port's rate on its own, and its node map works.
    EXPECT_THAT(SerialCalls("gencp_event"), ::testing::Contains(HasSubstr("event=baud_fallback, rate=9600")));
    TSharedPtr<zeb::cam::gic::IGenICam> camera = device->GetGenICam();
    ASSERT_TRUE(camera);
    long long width = 0;
    EXPECT_TRUE(camera->TryGetIntegerValue("Width", width));
}

// A GenCP failure undoes the control half: the port is closed, there is no node map, the image
// half is never tried, and a later Open can succeed.
TEST_F(DeviceOpen, GenCPFailureClosesTheDevice)
{
    Configure(GenCPCamera());
    TSharedPtr<IDevice> device = Create();
    SDeviceInfo record = Record(0, kGenICam, 9600);
    serial().AddFaultMode("gencp", "status");  // every GenCP command refused
    ClearTraces();
    EXPECT_FALSE(device->Open(record, kOpenStream));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], ::testing::StartsWith(kOpenLine + "Caught exception while connecting GenCP: "));
    EXPECT_FALSE(device->IsControlOpen());
    EXPECT_FALSE(device->GetGenICam());
    EXPECT_EQ(serial().OpenReferences(), 0u);
    // Closing the port is the last serial action of the failed Open.
    EXPECT_EQ(SerialFunctions().back(), "clSerialClose");
    EXPECT_THAT(producer().Trace(), IsEmpty()) << "the image half is not tried";

    // Opened again without the fault, the device connects.
    serial().ClearFaults();
    // The failed attempt left nothing that blocks a fresh open.
    EXPECT_TRUE(device->Open(record, kOpenControl));
    EXPECT_TRUE(device->GetGenICam());
}

}  // namespace
}  // namespace devicetest
