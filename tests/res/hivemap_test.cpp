/*
 * Tests the resource-map API, which learns a tree of named resources from a text camera's "help?"
 * answer and then reads or writes each value as one CR-terminated command. The first group drives
 * the simulated serial library's cameras through a SerialControl and checks the exact commands in
 * the SimSerial trace. The second puts a ScriptedCamera behind a scripted control to play
 * malformed answers, odd listings and traffic from another thread. Handle ties each opened map to
 * a test's scope, Printed renders the whole tree as text, and Read wraps one value read with the
 * status it must return.
 */
#include "zeb/res/Hivemap.h"

#include "support/ScriptedControl.h"
#include "support/SerialControl.h"
#include "support/SimProducer.h"
#include "support/SimSerial.h"
#include "zeb/comm/Wirelink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using support::SerialControl;
using support::SimSerial;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A handle that goes with the test.
class Handle {
public:
    // resOpen must succeed here, and the destructor pairs it with resDestroy; copying is deleted
    // so each handle is destroyed exactly once.
    explicit Handle(unsigned int control) { EXPECT_EQ(resOpen(&handle_, control), 0u); }
    ~Handle() { resDestroy(handle_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // The implicit conversion lets a Handle be passed straight to any res* call.
    operator HivemapHandle() const { return handle_; }

private:
    HivemapHandle handle_ = 0;
};

// The tree as `camhost resources` would print it: two blanks per level, "name = value" for
// what could be read, "name" alone otherwise, "name: <status>" for a failed read.
std::string Printed(HivemapHandle handle, bool readValues, unsigned int* walked = nullptr)
{
    std::string text;
    // resWalk calls this once per node with `context` set to `text`; top-level names come at depth
    // 1, so a child of "sensor" at depth 2 is indented by two blanks. It returns 0 for every node.
    auto print = [](void* context, const char*, const char* name, unsigned int depth, unsigned int access,
                    unsigned int status, const char* value) -> unsigned int {
        std::string& out = *static_cast<std::string*>(context);
        out += std::string(2 * (depth - 1), ' ') + name;
        // Access 0 adds nothing, kResReadable adds " (r)", kResWritable adds " (w)", and any other
        // nonzero value prints as " (rw)".
        out += access == 0 ? "" : access == kResReadable ? " (r)" : access == kResWritable ? " (w)" : " (rw)";
        // A null value leaves the name bare, as for the write-only "echo (w)"; a nonzero status
        // appends its text, as in "id (r): the read failed".
        if (value != nullptr) out += std::string(" = ") + value;
        if (status != 0) out += std::string(": ") + resStatusText(status);
        out += "\n";
        return 0;
    };
    // The walk's own status goes to `walked` on request; when the tree cannot be learnt, the text
    // stays empty and the status tells why.
    unsigned int result = resWalk(handle, readValues, print, &text);
    if (walked != nullptr) *walked = result;
    return text;
}

// Returns the value only when the expected status is 0, so the buffer is never read after a
// failing call; a mismatch names the path and the expected status.
std::string Read(HivemapHandle handle, const char* path, unsigned int expected = 0)
{
    char value[kResMaxValueSize];
    unsigned int size = sizeof value;
    EXPECT_EQ(resReadValue(handle, path, value, &size), expected) << path << ": " << resStatusText(expected);
    return expected == 0 ? std::string(value) : std::string();
}

// ---- Against the cameras of the simulated serial library ----------------------------------

class HivemapSimulatedCamera : public ::testing::Test {
protected:
    // Ports are indexed in the order listed: 0 is Port A, whose camera reports "Camera A", 1 is
    // Port B, whose camera runs at 19200 baud, and 2 is Port C, a GenCP camera.
    support::ScopedSimConfig config{support::SimConfig()
                                        .Interface("Grabber")
                                        .Device("Port A", {{"camera_id", "Camera A"}})
                                        .Device("Port B", {{"camera_baud", "19200"}})
                                        .Device("Port C", {{"camera", "gencp"}})};
    SerialControl control{0};
    // The simulator is wrapped around the serial module that this control loaded, so its trace and
    // faults are those of the control's own port.
    SimSerial sim{control.SerialModule()};

    // The commands that went over the wire, in order.
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> sent;
        for (const auto& line : sim.Calls("clSerialWrite")) {
            // Each traced write holds `data="..."` followed by `", timeout`; the 6 skips past
            // `data="`. The traced command shows CR as the text \x0D.
            auto start = line.find("data=\"") + 6;
            sent.push_back(line.substr(start, line.find("\", timeout") - start));
        }
        return sent;
    }
};

TEST_F(HivemapSimulatedCamera, LearnsTheTreeFromHelpAndReadsEveryValueOverTheWire)
{
    Handle handle(control.id());
    // Opening sends nothing; the tree is learnt at first use.
    EXPECT_THAT(sim.Calls("clSerialWrite"), IsEmpty()) << "resOpen asked the camera";

    EXPECT_EQ(Printed(handle, true),
              "id (r) = Camera A\n"
              "temp (r) = 41.5 C\n"
              "baud (rw) = 9600\n"
              "brightness (rw) = 100\n"
              "pattern (rw) = 0\n"
              "echo (w)\n"
              "help (r) = Commands: id? temp? baud? baud=<rate> brightness? brightness=<percent> pattern? "
              "pattern=<0-3> echo <text> help?\n");
    // First help?, then one query per readable node in tree order; write-only echo gets none, and
    // help is readable, so it is asked a second time.
    EXPECT_THAT(Commands(), ElementsAre("help?\\x0D", "id?\\x0D", "temp?\\x0D", "baud?\\x0D", "brightness?\\x0D",
                                        "pattern?\\x0D", "help?\\x0D"));
    // Exchanges use a 1000 ms time-out unless resSetTimeout changes it.
    EXPECT_THAT(sim.Calls("clSerialWrite").front(), HasSubstr("timeout=1000) = 0"));

    // The tree is learnt once; values travel at every read.
    sim.ClearTrace();
    unsigned int count = 0;
    // The empty path names the root, which has 7 top-level names.
    EXPECT_EQ(resGetChildCount(handle, "", &count), 0u);
    EXPECT_EQ(count, 7u);
    char name[8];
    unsigned int size = sizeof name;
    // Index 2 is the third name, "baud", which fits the 8-byte buffer with its terminator.
    EXPECT_EQ(resGetChildName(handle, "", 2, name, &size), 0u);
    EXPECT_STREQ(name, "baud");
    EXPECT_EQ(Read(handle, "id"), "Camera A");
    EXPECT_EQ(Read(handle, "id"), "Camera A");
    EXPECT_THAT(Commands(), ElementsAre("id?\\x0D", "id?\\x0D"));
    // Two reads give two flushes: each exchange discards stale bytes before its command.
    EXPECT_THAT(sim.Calls("clFlushPort"), ::testing::SizeIs(2));  // each exchange starts clean

    // Too small a buffer: the size needed, the buffer untouched; the retry asks again.
    char small[4] = "~~~";
    size = sizeof small;
    EXPECT_EQ(resReadValue(handle, "id", small, &size), kResBufferTooSmall);
    // "Camera A" is 8 characters plus the terminator, so 9 bytes are needed.
    EXPECT_EQ(size, 9u);
    EXPECT_STREQ(small, "~~~");
    EXPECT_EQ(Read(handle, "id"), "Camera A");
    // Four commands: the two reads, the too-small read, which still went over the wire, and the
    // retry, which asks again instead of reusing an earlier answer.
    EXPECT_THAT(Commands(), ::testing::SizeIs(4));

    // Asked of the tree, not the camera.
    EXPECT_EQ(Read(handle, "echo", kResNotReadable), "");
    EXPECT_EQ(Read(handle, "nope", kResNoSuchResource), "");
    EXPECT_EQ(resGetChildName(handle, "", 7, name, &size), kResNoSuchResource);
    EXPECT_THAT(Commands(), ::testing::SizeIs(4));
}

TEST_F(HivemapSimulatedCamera, WritesSendTheirCommandAndReportRefusal)
{
    Handle handle(control.id());
    EXPECT_EQ(resWriteValue(handle, "echo", "hello world"), 0u);
    // The camera's refusal of 12345 becomes kResRefused. Read-write nodes are written as
    // "name=value", and the write-only echo as "name value".
    EXPECT_EQ(resWriteValue(handle, "baud", "12345"), kResRefused);
    EXPECT_EQ(resWriteValue(handle, "baud", "19200"), 0u);
    EXPECT_THAT(Commands(), ElementsAre("help?\\x0D", "echo hello world\\x0D", "baud=12345\\x0D", "baud=19200\\x0D"));

    // The camera switched after its OK; the grabber follows.
    control.SetBaudFlag(2);
    // With both sides at the new rate, the query is understood again.
    EXPECT_EQ(Read(handle, "baud"), "19200");

    // Nothing reaches the wire for what cannot be written as one command.
    sim.ClearTrace();
    // A CR, LF, tab or non-ASCII byte in the value is rejected as kResBadValue, with nothing sent.
    const char* const unsendable[] = {"9600\rbaud=115200", "a\nb", "tab\there", "\x85"};
    for (const char* value : unsendable)
        EXPECT_EQ(resWriteValue(handle, "baud", value), kResBadValue) << value;
    // A value of kResMaxValueSize characters is too long to write.
    EXPECT_EQ(resWriteValue(handle, "baud", std::string(kResMaxValueSize, '1').c_str()), kResBadValue);
    EXPECT_EQ(resWriteValue(handle, "id", "x"), kResNotWritable);
    // A null value is an argument error, not a bad value.
    EXPECT_EQ(resWriteValue(handle, "baud", nullptr), kResInvalidArgument);
    EXPECT_THAT(sim.Calls("clSerialWrite"), IsEmpty());
}

TEST_F(HivemapSimulatedCamera, SilentOrFailingCameraGivesAStatusAndIsAskedAgainLater)
{
    // Port B's camera listens at 19200: at 9600 it hears garbage and says nothing.
    SerialControl silent(1);
    // Port B's camera answers at another rate, so learning the tree fails at the first use.
    Handle mute(silent.id());
    unsigned int count = 0;
    EXPECT_EQ(resGetChildCount(mute, "", &count), kResNoAnswer);
    // One read, with the 1000 ms time-out, failed in the library, and the map reports
    // kResNoAnswer.
    EXPECT_THAT(sim.Calls("clSerialRead"), ElementsAre(HasSubstr("timeout=1000) = -10004")));

    Handle handle(control.id());
    sim.AddFault("clSerialRead", 0, -10004);
    unsigned int walked = 0;
    // With the read failing, nothing can be learnt: the walk prints nothing and returns
    // kResNoAnswer.
    EXPECT_EQ(Printed(handle, true, &walked), "");
    EXPECT_EQ(walked, kResNoAnswer);
    sim.ClearFaults();
    // A failed learn is not kept: once the fault is cleared, this read learns the tree and reads
    // the value.
    EXPECT_EQ(Read(handle, "temp"), "41.5 C");  // learnt now

    // A read that fails is reported with the control's status; the walk goes on past it.
    sim.AddFault("clSerialRead", 0, -10002);
    // The library's read failure surfaces as status 7. The fault stays until cleared, so the walk
    // below reports it for every readable node, and only the write-only echo prints plainly.
    EXPECT_EQ(Read(handle, "temp", 7), "");
    EXPECT_EQ(Printed(handle, true),
              "id (r): the read failed\ntemp (r): the read failed\nbaud (rw): the read failed\n"
              "brightness (rw): the read failed\npattern (rw): the read failed\necho (w)\nhelp (r): the read failed\n");
    sim.AddFault("clSerialWrite", 0, -10004);
    // A failing write surfaces as status 4.
    EXPECT_EQ(resWriteValue(handle, "echo", "x"), 4u);
    EXPECT_STREQ(resStatusText(4), "the transfer timed out");
}

TEST_F(HivemapSimulatedCamera, GenCPCameraGivesNoTreeAndStaysUsable)
{
    // A GenCP camera skips text while it looks for a packet: the list is never answered.
    SerialControl gencp(2);
    Handle handle(gencp.id());
    unsigned int walked = 0;
    // The GenCP camera never answers help?, so the walk returns kResNoAnswer with no tree.
    EXPECT_EQ(Printed(handle, true, &walked), "");
    EXPECT_EQ(walked, kResNoAnswer);
    EXPECT_STREQ(resStatusText(walked), "the camera did not answer");
    // Without a tree, an unknown name gives kResNoAnswer, not kResNoSuchResource, because the map
    // tries to learn again.
    EXPECT_EQ(Read(handle, "DeviceTemperature", kResNoAnswer), "");
    EXPECT_THAT(sim.Calls("gencp"), IsEmpty());
    // help? is sent twice, once by the walk and once by the read: the failure is retried, and no
    // GenCP traffic is made.
    EXPECT_THAT(sim.Calls("clSerialWrite"), ElementsAre(HasSubstr("help?"), HasSubstr("help?")));
}

TEST_F(HivemapSimulatedCamera, HandlesAreCheckedAndNeverReused)
{
    HivemapHandle untouched = 12345;
    // An unknown control is refused and the output is left as it was.
    EXPECT_EQ(resOpen(&untouched, 0xFFFFFFFFu), kCommUnknownControl);
    EXPECT_EQ(untouched, 12345u);
    EXPECT_EQ(resOpen(nullptr, control.id()), kResInvalidArgument);

    HivemapHandle first = 0;
    ASSERT_EQ(resOpen(&first, control.id()), 0u);
    EXPECT_NE(first, 0u);
    // Destroying a handle twice, or destroying 0, is tolerated.
    resDestroy(first);
    resDestroy(first);  // stale
    resDestroy(0);
    HivemapHandle second = 0;
    ASSERT_EQ(resOpen(&second, control.id()), 0u);
    // A new handle does not take the number of a destroyed one, so stale handles stay invalid.
    EXPECT_NE(second, first);
    unsigned int count = 0;
    // Every call through the stale handle reports kResInvalidHandle.
    EXPECT_EQ(resGetChildCount(first, "", &count), kResInvalidHandle);
    EXPECT_EQ(resRefresh(first), kResInvalidHandle);
    EXPECT_EQ(resSetTimeout(first, 10), kResInvalidHandle);
    // A null count or a null path is an argument error.
    EXPECT_EQ(resGetChildCount(second, "", nullptr), kResInvalidArgument);
    EXPECT_EQ(resGetChildCount(second, nullptr, &count), kResInvalidArgument);

    // The control closes under the handle: its status comes back.
    EXPECT_EQ(resRefresh(second), 0u);
    commCloseControl(control.id());
    // After the control closes, a read through the handle returns the control's own status.
    EXPECT_EQ(Read(second, "id", kCommUnknownControl), "");
    EXPECT_STREQ(resStatusText(kCommUnknownControl), "no such communication control, or it is closed");
    resDestroy(second);
}

// ---- Against cameras that a simulator does not play ----------------------------------------

// A text camera behind a scripted control: each command line (at its CR) gets the answer of
// `answer`; once that is read, the camera babbles `endless` if set, else the read returns
// `silence` (4: timed out). `pace` slows every byte down, as a slow wire would.
class ScriptedCamera {
public:
    // The default reply is empty, so every read runs into `silence`.
    std::function<std::string(const std::string&)> answer = [](const std::string&) { return std::string(); };
    // 0 turns babbling off.
    char endless = 0;
    unsigned int silence = 4;
    std::chrono::milliseconds pace{0};
    // Each completed command line, without its CR.
    std::vector<std::string> commands;

    ScriptedCamera()
    {
        // Bytes build up in line_ until a CR completes a command, which is recorded and whose
        // reply is queued in pending_. Bytes after the last CR wait for the next write. The whole
        // count is always taken, with status 0.
        control_.write = [this](const void* data, unsigned int* count) {
            for (unsigned int i = 0; i < *count; ++i) {
                char c = static_cast<const char*>(data)[i];
                if (c != '\r') {
                    line_ += c;
                    continue;
                }
                commands.push_back(line_);
                pending_ += answer(line_);
                line_.clear();
            }
            return 0u;
        };
        // `pace` delays once per read call. The read fills from pending_, then from `endless`. If
        // both run out partway, it reports zero bytes and `silence`, even if some bytes were
        // already copied.
        control_.read = [this](void* data, unsigned int* count) {
            if (pace.count() > 0) std::this_thread::sleep_for(pace);
            char* out = static_cast<char*>(data);
            for (unsigned int i = 0; i < *count; ++i) {
                if (!pending_.empty()) {
                    out[i] = pending_.front();
                    pending_.erase(0, 1);
                } else if (endless != 0) {
                    out[i] = endless;
                } else {
                    *count = 0;
                    return silence;
                }
            }
            return 0u;
        };
        // A flush drops queued replies but keeps a command line not yet ended by its CR.
        control_.flush = [this] {
            pending_.clear();
            return 0u;
        };
    }

    unsigned int id() const { return control_.id; }
    support::ScriptedControl& control() { return control_; }

private:
    support::ScriptedControl control_;
    std::string line_;
    std::string pending_;
};

TEST(HivemapHostileCamera, EveryBadAnswerEndsInItsStatus)
{
    struct Case {
        const char* name;
        std::string answer;
        char endless;
        unsigned int silence;
        unsigned int timeoutMs;
        unsigned int expected;
    };
    const Case cases[] = {
        {"silence", "", 0, 4, 5000, kResNoAnswer},
        {"garbage of another baud rate", "\x85\xA3\x91\xF0", 0, 4, 5000, kResBadAnswer},
        {"a GenCP acknowledge", std::string("\x01\x00\x80\x01", 4), 0, 4, 5000, kResBadAnswer},
        {"broken off", "Commands: id? te", 0, 4, 5000, kResBadAnswer},
        {"CR inside the line", "id?\rtemp?\r\n", 0, 4, 5000, kResBadAnswer},
        {"endless text", "", 'x', 4, 5000, kResAnswerTooLong},
        {"endless text at a crawl", "", 'x', 4, 20, kResAnswerTooSlow},
        {"a refusal", "ERR unknown command\r\n", 0, 4, 5000, kResNoResources},
        {"prose", "Hello, world! Nothing here.\r\n", 0, 4, 5000, kResNoResources},
        {"an empty line", "\r\n", 0, 4, 5000, kResNoResources},
        {"a failing read", "", 0, 7, 5000, 7},
    };
    // Each case gets a fresh camera and handle, so no learnt tree or queued bytes carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCamera camera;
        camera.answer = [&](const std::string&) { return c.answer; };
        camera.endless = c.endless;
        camera.silence = c.silence;
        // Below one second, each read call takes 2 ms. The endless babble then uses up the 20 ms
        // budget before the length limit, which gives kResAnswerTooSlow instead of
        // kResAnswerTooLong.
        if (c.timeoutMs < 1000) camera.pace = std::chrono::milliseconds(2);
        Handle handle(camera.id());
        ASSERT_EQ(resSetTimeout(handle, c.timeoutMs), 0u);
        // resRefresh learns the tree anew. The failure message calls it a second time only to
        // print its status text.
        EXPECT_EQ(resRefresh(handle), c.expected) << resStatusText(resRefresh(handle));
        EXPECT_THAT(camera.commands, ::testing::Contains("help?"));
    }
}

TEST(HivemapHostileCamera, ListedNamesBecomeATreeAndOddWordsAreSkipped)
{
    ScriptedCamera camera;
    // help? lists a menu; mode? returns a word that must read as a value; "trigger nowhere" is
    // refused with ERR:; other queries echo "v(...)"; and anything else is accepted with OK.
    camera.answer = [](const std::string& command) -> std::string {
        if (command == "help?")
            return "Menu: sensor.temp? sensor.gain=<dB> sensor? trigger <source words> gain.. a..b? .x? y.? "
                   "bad/name? reset mode=<m>, mode?; help?\r\n";
        if (command == "mode?") return "ERROR_NONE\r\n";  // a value, not a refusal
        if (command == "trigger nowhere") return "ERR: no such source\r\n";
        if (command.back() == '?') return "v(" + command + ")\r\n";
        return "OK\r\n";
    };
    Handle handle(camera.id());
    // Dots make levels: sensor.temp? and sensor.gain=<dB> nest under sensor, and sensor? makes
    // sensor itself readable. Trailing "," and ";" are stripped, so mode is read-write. Names with
    // empty parts or a slash are skipped. A bare word such as reset is not listed.
    EXPECT_EQ(Printed(handle, true),
              "sensor (r) = v(sensor?)\n"
              "  temp (r) = v(sensor.temp?)\n"
              "  gain (w)\n"
              "trigger (w)\n"
              "mode (rw) = ERROR_NONE\n"
              "help (r) = Menu: sensor.temp? sensor.gain=<dB> sensor? trigger <source words> gain.. a..b? .x? "
              "y.? bad/name? reset mode=<m>, mode?; help?\n");
    EXPECT_EQ(resWriteValue(handle, "sensor.gain", "6"), 0u);
    // A dotted path is sent whole with "="; a write-only node's value follows a space, spaces
    // included.
    EXPECT_EQ(resWriteValue(handle, "trigger", "line 1"), 0u);
    EXPECT_EQ(camera.commands.back(), "trigger line 1");
    EXPECT_EQ(camera.commands[camera.commands.size() - 2], "sensor.gain=6");
    // An "ERR:" reply also counts as a refusal.
    EXPECT_EQ(resWriteValue(handle, "trigger", "nowhere"), kResRefused);
    unsigned int count = 0;
    EXPECT_EQ(resGetChildCount(handle, "sensor", &count), 0u);
    EXPECT_EQ(count, 2u);
    unsigned int access = 0;
    EXPECT_EQ(resGetAccess(handle, "sensor.gain", &access), 0u);
    EXPECT_EQ(access, kResWritable);
    EXPECT_EQ(resGetAccess(handle, "reset", &access), kResNoSuchResource);
}

TEST(HivemapHostileCamera, AnotherThreadsTrafficWaitsForTheWholeExchange)
{
    ScriptedCamera camera;
    camera.answer = [](const std::string& command) -> std::string {
        return command == "help?" ? "id?\r\n" : command == "id?" ? "Camera\r\n" : "";
    };
    Handle handle(camera.id());
    // The tree is learnt before the callbacks are wrapped, so the help exchange is not recorded.
    ASSERT_EQ(resRefresh(handle), 0u);

    // What crossed the wire: each write, and the end of each answer read. The callbacks give
    // way after every transfer so that a thread waiting for the control gets its chance.
    std::mutex mutex;
    std::vector<std::string> wire;
    // Both threads record, so appends are taken under the mutex.
    auto record = [&](const std::string& entry) {
        std::lock_guard<std::mutex> lock(mutex);
        wire.push_back(entry);
    };
    // Each wrapper keeps a copy of the original callback and calls it, adding recording and a
    // yield.
    auto write = camera.control().write;
    camera.control().write = [&](const void* data, unsigned int* count) {
        record(std::string(static_cast<const char*>(data), *count));
        unsigned int status = write(data, count);
        std::this_thread::yield();
        return status;
    };
    auto read = camera.control().read;
    camera.control().read = [&](void* data, unsigned int* count) {
        unsigned int status = read(data, count);
        // A read that starts with LF marks the end of an answer.
        if (*count > 0 && static_cast<char*>(data)[0] == '\n') record("answer");
        std::this_thread::yield();
        return status;
    };

    constexpr int kReads = 200;
    std::atomic<bool> reading{true};
    std::thread terminal([&] {
        while (reading) {
            unsigned int count = 1;
            // A lone CR makes the camera record an empty command and reply nothing, so only the
            // order of wire traffic is affected.
            commWrite(camera.id(), "\r", &count);  // an empty line: the camera says nothing
        }
    });
    for (int i = 0; i < kReads; ++i)
        ASSERT_EQ(Read(handle, "id"), "Camera");
    reading = false;
    terminal.join();

    std::size_t exchanges = 0;
    // Each "id?" write must be followed directly by its answer, with no terminal CR between them:
    // the map holds the control across the whole write-read exchange.
    for (std::size_t i = 0; i < wire.size(); ++i) {
        if (wire[i] != "id?\r") continue;
        ++exchanges;
        ASSERT_LT(i + 1, wire.size());
        ASSERT_EQ(wire[i + 1], "answer") << "another thread's write inside exchange " << exchanges;
    }
    // Exactly kReads exchanges: none skipped or repeated.
    EXPECT_EQ(exchanges, static_cast<std::size_t>(kReads));
}

}  // namespace
