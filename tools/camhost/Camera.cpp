#include "Camera.h"

#include "Arguments.h"
#include "Command.h"
#include "Session.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace camhost {

namespace {

// The choices of an enumeration parameter, "Hivemap" (0), "Serial" (1), ...
std::string ChoiceList(const zeb::CVariant& value)
{
    std::string list;
    for (unsigned int i = 0; i < value.enumCount(); ++i) {
        if (i != 0) list += ", ";
        list += "\"" + std::string(value.enumText(i).c_str()) + "\" (" + std::to_string(value.enumValue(i)) + ")";
    }
    return list;
}

// Sets one user parameter from its text: a choice's text, or its value as a number.
bool Choose(zeb::cam::SDeviceInfo& info, const char* key, const std::optional<std::string>& text)
{
    if (!text) return true;
    zeb::cam::CParameters::CEntry* entry = info.parameters.find(key);
    if (entry == nullptr) {
        std::fprintf(stderr, "camhost: the camera's record has no parameter \"%s\"\n", key);
        return false;
    }
    // A choice's text, else its value written as a whole decimal number.
    long long value = 0;
    const zeb::CVariant& current = entry->value();
    bool named = current.findEnumText(text->c_str(), value);
    if (!named && !text->empty()) {
        char* end = nullptr;
        value = std::strtoll(text->c_str(), &end, 10);
        named = *end == '\0' && (*text)[0] >= '0' && (*text)[0] <= '9';
    }
    if (named && entry->setValue(zeb::CVariant(value))) return true;
    std::fprintf(stderr, "camhost: \"%s\" is not a value of %s; the choices are %s\n", text->c_str(), key,
                 ChoiceList(entry->value()).c_str());
    return false;
}

bool AllDigits(const std::string& text)
{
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
    device_.reset();  // the device releases whatever Close could not
    interface_.reset();
    return closed;
}

CameraHost::CameraHost(Session& session) : session_(session) {}

CameraHost::~CameraHost() = default;

bool CameraHost::Discover()
{
    if (discovered_) return discoveryResult_;
    discovered_ = true;
    if (!session_.RequireRegistration()) return false;
    const std::vector<zeb::CString>& names = session_.interfaces();
    for (std::size_t n = 0; n < names.size(); ++n) {
        zeb::TSharedPtr<zeb::cam::IInterface> object = session_.CreateInterface(names[n]);
        interfaces_.push_back(object);
        if (!object) continue;
        object->FindDevices(
            zeb::delegate<void(zeb::cam::SDeviceInfo)>::fromCallable([this, n](zeb::cam::SDeviceInfo info) {
                CameraRecord record;
                record.number = static_cast<unsigned int>(records_.size() + 1);
                record.interfaceIndex = n;
                record.info = std::move(info);
                records_.push_back(std::move(record));
            }));
    }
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
        if (AllDigits(camera) ? std::stoul(camera) == record.number : camera == record.info.name.c_str())
            return &record;
    }
    std::fprintf(stderr, "camhost: no camera \"%s\"; there %s:\n", camera.c_str(),
                 records_.size() == 1 ? "is one" : ("are " + std::to_string(records_.size())).c_str());
    for (const CameraRecord& record : records_)
        std::fprintf(stderr, "  %u. \"%s\"\n", record.number, record.info.name.c_str());
    return nullptr;
}

std::unique_ptr<OpenCamera> CameraHost::Open(const CameraRecord& record, const CameraChoices& choices, bool* usageError)
{
    if (usageError) *usageError = false;
    CameraRecord chosen = record;
    if (!Choose(chosen.info, "Control", choices.control) || !Choose(chosen.info, "BaudRate", choices.baudRate) ||
        !Choose(chosen.info, "TapGeometry", choices.tapGeometry)) {
        if (usageError) *usageError = true;
        return nullptr;
    }
    zeb::TSharedPtr<zeb::cam::IInterface> owner = interfaces_.at(record.interfaceIndex);
    const std::string title = std::to_string(record.number) + ". \"" + record.info.name.c_str() + "\"";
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
    device.reset();
    bool opened = false;
    try {
        opened = camera->device().Open(chosen.info, choices.openFlags);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "camhost: opening camera %s threw: %s\n", title.c_str(), e.what());
    }
    if (!opened) {
        std::fprintf(stderr, "camhost: camera %s did not open (see the log lines above, if any).\n", title.c_str());
        return nullptr;  // closed and released here
    }
    return camera;
}

int OpenOneCamera(Session& session, const std::string& camera, const CameraChoices& choices,
                  std::unique_ptr<OpenCamera>& out)
{
    // The host is kept by the camera's interface reference; the records are copied.
    CameraHost host(session);
    const CameraRecord* record = host.Find(camera);
    if (record == nullptr) return kExitFailure;
    bool usageError = false;
    out = host.Open(*record, choices, &usageError);
    if (usageError) return kExitUsage;
    return out ? kExitOk : kExitFailure;
}

CameraChoices ChoicesFrom(const Arguments& arguments)
{
    CameraChoices choices;
    if (const std::string* control = arguments.Value("--control")) choices.control = *control;
    if (const std::string* rate = arguments.Value("--baud")) choices.baudRate = *rate;
    if (arguments.Has("--image")) choices.openFlags = zeb::cam::kOpenStream;
    return choices;
}

}  // namespace camhost
