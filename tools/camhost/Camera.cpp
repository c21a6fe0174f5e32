/*
 * Finds cameras through the session's interfaces, applies the user's choices to a copy of a
 * camera's record and opens a device for it. CameraHost::Discover fills the records once,
 * numbering them from 1 in discovery order and noting which interface delivered each; Find,
 * FindEach and QuoteTheName run it first. Open sets Control, BaudRate and TapGeometry through
 * Choose, may probe rates through Answers (each probe opening and closing its own control-only
 * device), and then OpenDevice wraps the opened device in an OpenCamera that closes it on
 * destruction. The free functions turn parsed Arguments into CameraChoices and wrap a short-lived
 * CameraHost for one-camera commands.
 */
#include "Camera.h"

#include "Arguments.h"
#include "Command.h"
#include "Match.h"
#include "SerialLink.h"
#include "Session.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>

namespace camhost {

namespace {

// The choices of an enumeration parameter, "Hivemap" (0), "Serial" (1), ...
std::string ChoiceList(const zeb::CVariant& value)
{
    std::string list;
    for (unsigned int i = 0; i < value.enumCount(); ++i) {
        if (i != 0) list += ", ";
        // Each choice is printed as its quoted text and its number in parentheses; an enumeration
        // with no choices gives an empty list.
        list += "\"" + std::string(value.enumText(i).c_str()) + "\" (" + std::to_string(value.enumValue(i)) + ")";
    }
    return list;
}

// Sets one user parameter from its text: a choice's text, or its value as a number.
bool Choose(zeb::cam::SDeviceInfo& info, const char* key, const std::optional<std::string>& text)
{
    // An unset choice leaves the parameter's default and is no failure.
    if (!text) return true;
    zeb::cam::CParameters::CEntry* entry = info.parameters.find(key);
    if (entry == nullptr) {
        std::fprintf(stderr, "camhost: the camera's record has no parameter \"%s\"\n", key);
        return false;
    }
    // A choice's text (exactly, else ignoring case), else its value as a whole decimal number.
    const zeb::CVariant& current = entry->value();
    std::vector<std::string> texts;
    for (unsigned int i = 0; i < current.enumCount(); ++i)
        texts.push_back(current.enumText(i).c_str());
    long long value = 0;
    // A negative index means no choice's text matched.
    const int index = MatchChoice(texts, *text);
    bool named = index >= 0;
    if (named) {
        value = current.enumValue(static_cast<unsigned int>(index));
    } else if (!text->empty()) {
        char* end = nullptr;
        value = std::strtoll(text->c_str(), &end, 10);
        // strtoll would accept leading blanks and signs, so the first character must be a digit
        // and nothing may follow the number: "19200" gives 19200, while " 5", "+5", "-5" and "12x"
        // are refused.
        named = *end == '\0' && (*text)[0] >= '0' && (*text)[0] <= '9';
    }
    // A number that setValue refuses ends in the same message as an unknown text.
    if (named && entry->setValue(zeb::CVariant(value))) return true;
    std::fprintf(stderr, "camhost: \"%s\" is not a value of %s; the choices are %s.%s\n", text->c_str(), key,
                 ChoiceList(entry->value()).c_str(), DidYouMean(texts, *text).c_str());
    return false;
}

// The Control values compared below: 1 for plain serial control, 2 for GenCP.
constexpr long long kControlSerial = 1;
constexpr long long kControlGenCP = 2;
// GetCommControl's result is checked against this before any probe.
constexpr unsigned int kNoControl = 0xFFFFFFFFu;

long long ParameterValue(const CameraRecord& record, const char* key)
{
    const zeb::cam::CParameters::CEntry* entry = record.info.parameters.find(key);
    // -1 for a record without the parameter, which matches neither Control constant.
    return entry ? entry->value().getEnumValue() : -1;
}

void SetParameter(CameraRecord& record, const char* key, long long value)
{
    // A missing key is passed over silently and setValue's result is not looked at.
    if (zeb::cam::CParameters::CEntry* entry = record.info.parameters.find(key)) entry->setValue(zeb::CVariant(value));
}

// The rates a camera usually listens at, the BaudRate parameter's choices: 9600 (where
// Camera Link cameras start) first, then the others in their order.
std::vector<unsigned int> UsualRates(const CameraRecord& record)
{
    // 9600 is skipped among the choices so that it is tried only once: choices 9600, 19200 and
    // 115200 give {9600, 19200, 115200}; without a BaudRate parameter only 9600 is tried.
    std::vector<unsigned int> rates{9600};
    if (const zeb::cam::CParameters::CEntry* entry = record.info.parameters.find("BaudRate")) {
        for (unsigned int i = 0; i < entry->value().enumCount(); ++i) {
            const auto rate = static_cast<unsigned int>(entry->value().enumValue(i));
            if (rate != 9600) rates.push_back(rate);
        }
    }
    return rates;
}

void SayNoGenCP(unsigned int number, unsigned int rate)
{
    std::fprintf(stderr,
                 "camhost: camera %u does not answer GenCP (it may be a text-command camera: try `serial %u --baud "
                 "%u help?` or `resources %u`)\n",
                 number, number, rate, number);
}

bool AllDigits(const std::string& text)
{
    // At most nine digits always fit an unsigned long, so the std::stoul in Find cannot overflow;
    // the empty text is no number.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

OpenCamera::OpenCamera(zeb::TSharedPtr<zeb::cam::IInterface> owner, zeb::TSharedPtr<zeb::cam::IDevice> device,
                       CameraRecord record)
    : interface_(std::move(owner)), device_(std::move(device)), record_(std::move(record))
{
}

// Close may run again here after an explicit call, since it returns at once once device_ is null.
OpenCamera::~OpenCamera() { Close(); }

std::string OpenCamera::Title() const
{
    return std::to_string(record_.number) + ". \"" + record_.info.name.c_str() + "\"";
}

bool OpenCamera::Close()
{
    if (!device_) return true;
    bool closed = true;
    try {
        device_->Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "camhost: closing camera %s failed: %s\n", Title().c_str(), e.what());
        closed = false;
    }
    // The references are dropped even when Close threw, the device before its interface.
    device_.reset();  // the device releases whatever Close could not
    interface_.reset();
    return closed;
}

CameraHost::CameraHost(Session& session) : session_(session) {}

CameraHost::~CameraHost() = default;

bool CameraHost::Discover()
{
    // Later calls get the first result, a failure included, so the failure message is printed only
    // once.
    if (discovered_) return discoveryResult_;
    discovered_ = true;
    if (!session_.RequireRegistration()) return false;
    const std::vector<zeb::CString>& names = session_.interfaces();
    for (std::size_t n = 0; n < names.size(); ++n) {
        zeb::TSharedPtr<zeb::cam::IInterface> object = session_.CreateInterface(names[n]);
        // A null interface is kept in the list too, so that a record's interfaceIndex `n` is also
        // its index in interfaces_.
        interfaces_.push_back(object);
        if (!object) continue;
        object->FindDevices(
            zeb::delegate<void(zeb::cam::SDeviceInfo)>::fromCallable([this, n](zeb::cam::SDeviceInfo info) {
                CameraRecord record;
                // Numbers continue across interfaces: two cameras from the first interface and one
                // from the second get 1, 2 and 3.
                record.number = static_cast<unsigned int>(records_.size() + 1);
                record.interfaceIndex = n;
                record.info = std::move(info);
                records_.push_back(std::move(record));
            }));
    }
    // discoveryResult_ stays false, so later calls fail without a message.
    if (records_.empty()) {
        std::fprintf(stderr, "camhost: discovery found no camera (see the log lines above, if any).\n");
        return false;
    }
    discoveryResult_ = true;
    return true;
}

const CameraRecord* CameraHost::Find(const std::string& camera)
{
    if (!Discover()) return nullptr;
    for (const CameraRecord& record : records_) {
        // Text of up to nine digits is always taken as a number, so "007" finds camera 7 and a
        // name made only of digits cannot be matched by name.
        if (AllDigits(camera) ? std::stoul(camera) == record.number : camera == record.info.name.c_str())
            return &record;
    }
    std::fprintf(stderr, "camhost: no camera \"%s\"; there %s:\n", camera.c_str(),
                 records_.size() == 1 ? "is one" : ("are " + std::to_string(records_.size())).c_str());
    for (const CameraRecord& record : records_)
        std::fprintf(stderr, "  %u. \"%s\"\n", record.number, record.info.name.c_str());
    return nullptr;
}

bool CameraHost::QuoteTheName(const char* command, const std::vector<std::string>& words, std::size_t first)
{
    // Only runs of two or more words starting at words[first] are tried: for {"PC1633", "Port",
    // "B"}, "PC1633 Port" and then "PC1633 Port B" are compared with every name.
    if (words.size() < first + 2 || !Discover()) return false;
    std::string joined = words[first];
    for (std::size_t i = first + 1; i < words.size(); ++i) {
        joined += " " + words[i];
        for (const CameraRecord& record : records_) {
            if (joined != record.info.name.c_str()) continue;
            std::fprintf(stderr, "camhost: %s: the words \"%s\" name one camera: quote the name, as in \"%s\"\n",
                         command, joined.c_str(), joined.c_str());
            return true;
        }
    }
    return false;
}

int CameraHost::FindEach(const char* command, const std::vector<std::string>& cameras,
                         std::vector<const CameraRecord*>& records)
{
    // Duplicates are found by camera number, so "2" together with camera 2's name counts as naming
    // it twice.
    std::set<unsigned int> seen;
    for (const std::string& name : cameras) {
        const CameraRecord* record = Find(name);
        // Find has already printed the list of cameras.
        if (record == nullptr) return kExitFailure;
        if (!seen.insert(record->number).second) {
            std::fprintf(stderr, "camhost: %s: camera %u is named twice; each camera streams once\n", command,
                         record->number);
            return kExitUsage;
        }
        // The pointers point into records_ and are valid for as long as this host lives, since
        // discovery never refills it.
        records.push_back(record);
    }
    return kExitOk;
}

std::unique_ptr<OpenCamera> CameraHost::Open(const CameraRecord& record, const CameraChoices& choices, bool* usageError)
{
    // Cleared first so that a caller sees false for every failure that is not a bad choice.
    if (usageError) *usageError = false;
    // The choices go into a copy, so the discovered record keeps its defaults for later opens.
    CameraRecord chosen = record;
    // "auto" is no value of BaudRate, so that choice is left out here and the rate is found by
    // probing.
    const bool autoRate = choices.baudRate && *choices.baudRate == kAutoRate;
    // The first choice that fails stops the others; Choose has printed its message.
    if (!Choose(chosen.info, "Control", choices.control) ||
        !Choose(chosen.info, "BaudRate", autoRate ? std::nullopt : choices.baudRate) ||
        !Choose(chosen.info, "TapGeometry", choices.tapGeometry)) {
        if (usageError) *usageError = true;
        return nullptr;
    }
    // GenCP is decided after the choices are applied, so --control decides which probe is tried
    // first.
    const bool gencp = ParameterValue(chosen, "Control") == kControlGenCP;
    if (autoRate) {
        const std::optional<unsigned int> rate = AnsweringRate(chosen, gencp);
        if (!rate) return nullptr;
        SetParameter(chosen, "BaudRate", *rate);
    }
    std::unique_ptr<OpenCamera> camera = OpenDevice(chosen, choices.openFlags, true);
    // With "auto" the probing has already reported. With a set rate under GenCP: if the GenCP
    // probe fails and the text probe answers, the text-camera hint is given; if both fail, the
    // hint about other rates; if the GenCP probe answers, only OpenDevice's message stands.
    if (!camera && gencp && !autoRate) {
        // The usual cause: a camera that does not speak GenCP, or not at this rate.
        const unsigned int rate = static_cast<unsigned int>(ParameterValue(chosen, "BaudRate"));
        if (!Answers(chosen, rate, true)) {
            if (Answers(chosen, rate, false))
                SayNoGenCP(record.number, rate);
            else
                SayOtherRate(session_, record.number, rate);
        }
    }
    return camera;
}

std::unique_ptr<OpenCamera> CameraHost::OpenDevice(const CameraRecord& chosen, unsigned int flags, bool loud)
{
    // `at` always finds the interface: records come only from interfaces that were not null, and
    // interfaces_ holds one entry for each of their names.
    zeb::TSharedPtr<zeb::cam::IInterface> owner = interfaces_.at(chosen.interfaceIndex);
    const std::string title = std::to_string(chosen.number) + ". \"" + chosen.info.name.c_str() + "\"";
    zeb::TSharedPtr<zeb::cam::IDevice> device;
    try {
        device = owner->CreateDevice();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "camhost: no device for camera %s: %s\n", title.c_str(), e.what());
        return nullptr;
    }
    if (!device) {
        std::fprintf(stderr, "camhost: the interface made no device for camera %s\n", title.c_str());
        return nullptr;
    }
    auto camera = std::make_unique<OpenCamera>(owner, device, chosen);
    // From here the OpenCamera holds the device, so returning null destroys it and so closes and
    // releases the device.
    device.reset();
    bool opened = false;
    try {
        // An exception counts as a failed open and leaves `opened` false.
        opened = camera->device().Open(chosen.info, flags);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "camhost: opening camera %s threw: %s\n", title.c_str(), e.what());
    }
    if (!opened) {
        // Probes pass false, so a rate that does not answer adds no message.
        if (loud)
            std::fprintf(stderr, "camhost: camera %s did not open (see the log lines above, if any).\n", title.c_str());
        return nullptr;  // closed and released here
    }
    return camera;
}

bool CameraHost::Answers(const CameraRecord& chosen, unsigned int rate, bool gencp)
{
    // Opened for control only, with the plain serial control: nothing but the probe talks.
    CameraRecord probe = chosen;
    SetParameter(probe, "Control", kControlSerial);
    // The probe's own rate replaces whatever BaudRate the choices set.
    SetParameter(probe, "BaudRate", rate);
    std::unique_ptr<OpenCamera> camera = OpenDevice(probe, zeb::cam::kOpenControl, false);
    // The probe device is closed and released when `camera` goes out of scope at the return.
    if (!camera) return false;
    const unsigned int control = camera->device().GetCommControl();
    // kNoControl counts as silence and no probe is made.
    return control != kNoControl && (gencp ? AnswersGenCP(control, rate) : AnswersText(control));
}

std::optional<unsigned int> CameraHost::AnsweringRate(const CameraRecord& chosen, bool gencp)
{
    const std::vector<unsigned int> rates = UsualRates(chosen);
    for (unsigned int rate : rates) {
        // The kind of answer the control method wants, then the other kind, to tell the user
        // what the camera speaks.
        for (const bool kind : {gencp, !gencp}) {
            // With gencp true at 9600: the GenCP probe fails and the text probe answers, so the
            // text-camera hint is given and no later rate is tried. With gencp false, a camera
            // that answers only GenCP has its rate taken and reported as GenCP.
            if (!Answers(chosen, rate, kind)) continue;
            if (gencp && !kind) {
                SayNoGenCP(chosen.number, rate);
                return std::nullopt;
            }
            std::fprintf(stderr, "camhost: camera %u answers %s at %u baud\n", chosen.number,
                         kind ? "GenCP" : "a help request", rate);
            return rate;
        }
    }
    std::string list;
    for (unsigned int rate : rates)
        list += (list.empty() ? "" : ", ") + std::to_string(rate);
    std::fprintf(stderr, "camhost: camera %u answered neither GenCP nor a help request (\"help?\") at %s baud\n",
                 chosen.number, list.c_str());
    return std::nullopt;
}

int OpenOneCamera(Session& session, const std::string& camera, const CameraChoices& choices,
                  std::unique_ptr<OpenCamera>& out)
{
    // The host is kept by the camera's interface reference; the records are copied.
    CameraHost host(session);
    // Find has already printed its message.
    const CameraRecord* record = host.Find(camera);
    if (record == nullptr) return kExitFailure;
    bool usageError = false;
    out = host.Open(*record, choices, &usageError);
    // Checked before `out`, since a bad choice also leaves `out` null but is a usage error, not a
    // failure.
    if (usageError) return kExitUsage;
    return out ? kExitOk : kExitFailure;
}

bool QuoteTheName(Session& session, const char* command, const std::vector<std::string>& words)
{
    CameraHost host(session);
    return host.QuoteTheName(command, words);
}

void SayOtherRate(const Session& session, unsigned int number, unsigned int rate)
{
    if (session.BaudAuto()) return;
    // After 9600 the hint is "--baud auto"; after any other rate it is 9600 first, with "auto"
    // named as the way to search.
    if (rate == 9600) {
        std::fprintf(stderr, "camhost: camera %u did not answer at 9600 baud; it may listen at another rate: try %s\n",
                     number, session.CommandLineWithBaud(kAutoRate).c_str());
    } else {
        std::fprintf(stderr,
                     "camhost: camera %u did not answer at %u baud; it may listen at another rate: try %s (or "
                     "--baud %s to find it)\n",
                     number, rate, session.CommandLineWithBaud("9600").c_str(), kAutoRate);
    }
}

CameraChoices ChoicesFrom(const Arguments& arguments)
{
    CameraChoices choices;
    // The values are taken as given here; Choose checks them when the camera is opened.
    if (const std::string* control = arguments.Value("--control")) choices.control = *control;
    if (const std::string* rate = arguments.Value("--baud")) choices.baudRate = *rate;
    // The stream flag replaces the control-only default rather than adding to it.
    if (arguments.Has("--image")) choices.openFlags = zeb::cam::kOpenStream;
    return choices;
}

CameraChoices StreamChoicesFrom(const Arguments& arguments, const std::string& tap)
{
    CameraChoices choices = ChoicesFrom(arguments);
    // Streaming commands always open for streaming, with or without --image.
    choices.openFlags = zeb::cam::kOpenStream;
    choices.tapGeometry = tap;
    return choices;
}

bool CamerasFrom(const char* command, const Arguments& arguments, std::vector<std::string>& cameras)
{
    // Every positional argument is taken as a camera; a command with other positional arguments
    // does not use this function.
    cameras = arguments.positional;
    if (!cameras.empty()) return true;
    std::fprintf(stderr, "camhost: %s takes at least one CAMERA (a number from \"camhost list\" or a name)\n", command);
    return false;
}

}  // namespace camhost
