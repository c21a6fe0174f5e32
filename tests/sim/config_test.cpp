/*
 * Parses configuration text with Config::Parse and turns it into a Model with Model::From, then
 * checks interfaces, devices, quoted values, typed lookups and the line that each ConfigError
 * names. The fault tests give a FaultInjector the rules that Model::FaultsFor selects for one
 * library and count its calls. The last test checks the size handshake of CopyOut.
 */
#include "simcore/faults.h"
#include "simcore/model.h"

#include <gtest/gtest.h>

namespace {

using simcore::Config;
using simcore::ConfigError;
using simcore::Model;

TEST(SimConfig, DefaultIsATwoPortGrabber)
{
    Model m = Model::From(Config::Parse(Config::DefaultText()));
    ASSERT_EQ(m.interfaces.size(), 1u);
    ASSERT_EQ(m.interfaces[0].devices.size(), 2u);
    // The second device's serial id is expected to be the interface id and the device id joined by
    // " - ".
    EXPECT_EQ(m.interfaces[0].devices[1].serialId, m.interfaces[0].id + " - " + m.interfaces[0].devices[1].id);
    // A GenCP camera on the first port, the line camera (the kind a device gets when it
    // names none) on the second.
    EXPECT_EQ(m.interfaces[0].devices[0].settings.Text("camera"), "gencp");
    EXPECT_FALSE(m.interfaces[0].devices[1].settings.Find("camera").has_value());
}

TEST(SimConfig, QuotedValuesKeepBlanksAndEscapesRoundTrip)
{
    // Leading and trailing blanks, quotes, a backslash, a control byte and non-ASCII bytes must
    // all survive Quote followed by Parse unchanged.
    std::string odd = std::string(" 50% \"odd\" \\ id ") + '\x01' + "\xC3\xA9 ";
    Config c = Config::Parse("[interface]\nid = " + simcore::Quote(odd) +
                             "\n[device]\nid = plain  value  \n"
                             "serial_id = \"Trailing \"\n");
    Model m = Model::From(c);
    EXPECT_EQ(m.interfaces[0].id, odd);
    // An unquoted value loses its trailing blanks but keeps the blanks inside it.
    EXPECT_EQ(m.interfaces[0].devices[0].id, "plain  value");
    EXPECT_EQ(m.interfaces[0].devices[0].serialId, "Trailing ");
}

TEST(SimConfig, TypedValuesAndErrorsNameTheLine)
{
    Config c = Config::Parse("[system]\nrate = 0x10\nneg = -5\nflag = yes\nbad = 12abc\n");
    const auto& s = c.First("system");
    // A 0x prefix is read as hex, so "0x10" gives 16.
    EXPECT_EQ(s.UInt("rate", 0), 16u);
    EXPECT_EQ(s.Int("neg", 0), -5);
    EXPECT_TRUE(s.Flag("flag", false));
    EXPECT_EQ(s.UInt("missing", 7), 7u);
    try {
        s.Int("bad", 0);
        FAIL() << "no error";
    } catch (const ConfigError& e) {
        // "12abc" parses as text and fails only when it is read as Int, yet the error still names
        // its own line, the fifth.
        EXPECT_EQ(e.line(), 5);
    }

    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"key = 1\n", 1},
        {"[system]\nno equals sign\n", 2},
        {"[system]\nid = \"open\n", 2},
        {"[a]\n[device]\nid = x\n", 2},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.text);
        try {
            Model::From(Config::Parse(tc.text));
            FAIL() << "no error";
        } catch (const ConfigError& e) {
            EXPECT_EQ(e.line(), tc.line);
        }
    }
}

TEST(SimFaults, NthAndEveryCallRules)
{
    // The first rule names no library and still reaches the "producer" injector; the second names
    // no call, so it fires on every call.
    Model m =
        Model::From(Config::Parse("[fault]\nfunction = TLOpen\ncall = 2\nstatus = -1010\n"
                                  "[fault]\nlibrary = serial\nfunction = clSerialRead\nstatus = -10004\n"));
    simcore::FaultInjector producer;
    producer.Reset(m.FaultsFor("producer"));
    EXPECT_FALSE(producer.OnCall("TLOpen"));
    EXPECT_EQ(producer.OnCall("TLOpen").value_or(0), -1010);
    EXPECT_FALSE(producer.OnCall("TLOpen"));

    simcore::FaultInjector serial;
    serial.Reset(m.FaultsFor("serial"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(serial.OnCall("clSerialRead").value_or(0), -10004);
    // Calls counts every call, including the faulted ones.
    EXPECT_EQ(serial.Calls("clSerialRead"), 3u);
}

TEST(SimFaults, CopyOutFollowsTheSizeProtocol)
{
    std::size_t size = 0;
    // With a null buffer CopyOut fails and reports the size it needs: 3 characters plus the
    // terminator, so 4.
    EXPECT_FALSE(simcore::CopyOut("abc", nullptr, &size));
    EXPECT_EQ(size, 4u);
    char small[2];
    size = sizeof small;
    // Two bytes are fewer than 4, so nothing is copied.
    EXPECT_FALSE(simcore::CopyOut("abc", small, &size));
    char buffer[8];
    size = sizeof buffer;
    EXPECT_TRUE(simcore::CopyOut("abc", buffer, &size));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(size, 4u);
}

}  // namespace
