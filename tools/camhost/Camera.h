// Cameras found and opened the way the host application does it: discovery through every
// registered interface's FindDevices, the record's user parameters set from the command
// line, a device from the interface's CreateDevice, Open with the chosen flags, and, when the
// work is done, Close and release. Commands reach an open camera only through IDevice.
#pragma once

#include "zeb/SharedPtr.h"
#include "zeb/cam/Device.h"
#include "zeb/cam/DeviceInfo.h"
#include "zeb/cam/Interface.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace camhost {

struct Arguments;
class Session;

// What the user chose for a camera's record; an unset choice keeps the parameter's default.
struct CameraChoices {
    std::optional<std::string> control;      // "Control": a choice's text or value
    std::optional<std::string> baudRate;     // "BaudRate": a rate in bit/s
    std::optional<std::string> tapGeometry;  // "TapGeometry": a choice's text or value
    unsigned int openFlags = zeb::cam::kOpenControl;
};

// "--baud auto": try the camera's usual rates, 9600 first, and take the first that answers.
constexpr const char* kAutoRate = "auto";

// One camera as discovery delivered it.
struct CameraRecord {
    unsigned int number = 0;  // as "camhost list" numbers it, from 1
    std::size_t interfaceIndex = 0;
    zeb::cam::SDeviceInfo info;
};

// A device opened from a record. Destroying it closes and releases the device.
class OpenCamera {
public:
    OpenCamera(zeb::TSharedPtr<zeb::cam::IInterface> owner, zeb::TSharedPtr<zeb::cam::IDevice> device,
               CameraRecord record);
    ~OpenCamera();
    OpenCamera(const OpenCamera&) = delete;
    OpenCamera& operator=(const OpenCamera&) = delete;

    zeb::cam::IDevice& device() const { return *device_; }
    const CameraRecord& record() const { return record_; }
    // "2. "PC1633 ... Port B"", for messages.
    std::string Title() const;
    // Closes and releases the device now; false, with a message, when Close throws.
    bool Close();

private:
    zeb::TSharedPtr<zeb::cam::IInterface> interface_;
    zeb::TSharedPtr<zeb::cam::IDevice> device_;
    CameraRecord record_;
};

// The host's side of cameras for one command: the interface objects and the records that
// discovery delivered. Several cameras may be open at once; an OpenCamera keeps its own
// interface and record, so it may outlive the CameraHost (not the Session).
class CameraHost {
public:
    explicit CameraHost(Session& session);
    ~CameraHost();
    CameraHost(const CameraHost&) = delete;
    CameraHost& operator=(const CameraHost&) = delete;

    // Runs discovery on every registered interface (once; later calls return the first
    // answer). False, with a message, when the plug-in registered nothing or no camera was
    // found; the plug-in's own log lines have gone to standard error.
    bool Discover();
    const std::vector<CameraRecord>& records() const { return records_; }
    // The camera that CAMERA names: its number in the list or its name. Null, with a message
    // naming the cameras there are, when none matches. Runs discovery first.
    const CameraRecord* Find(const std::string& camera);
    // For a camera's name that the shell split into words: when `words[first]` and some of the
    // words after it, joined by blanks, name a camera, says "quote the name" for `command` and
    // returns true. Runs discovery first; says nothing when discovery fails.
    bool QuoteTheName(const char* command, const std::vector<std::string>& words, std::size_t first = 0);
    // The records of several CAMERAs, each named once. Returns an exit code: kExitFailure
    // when one is not found, kExitUsage (with a message naming `command`) when one is
    // named twice.
    int FindEach(const char* command, const std::vector<std::string>& cameras,
                 std::vector<const CameraRecord*>& records);
    // Creates a device for the record, sets the choices in a copy of the record and opens
    // it. Null, with a message, when the device cannot be created or does not open (after
    // closing and releasing it); under "Gen<i>cam" the camera is then probed to say whether
    // it speaks text or may listen at another rate. A rate of kAutoRate is found first by
    // probing. `usageError` is set when a choice names no value of its parameter (nothing was
    // created then).
    std::unique_ptr<OpenCamera> Open(const CameraRecord& record, const CameraChoices& choices,
                                     bool* usageError = nullptr);

private:
    // The device for a record whose parameters are set; null when it cannot be made or does
    // not open (`loud`: with a message for an open that fails).
    std::unique_ptr<OpenCamera> OpenDevice(const CameraRecord& chosen, unsigned int flags, bool loud);
    // Whether the camera answers at `rate` (a GenCP bootstrap read, or a text help request),
    // through a device opened for the probe alone and closed again.
    bool Answers(const CameraRecord& chosen, unsigned int rate, bool gencp);
    // The first of the camera's usual rates at which it answers, said on standard error: a
    // GenCP read or a help request, the one the control method wants tried first. Under GenCP
    // a camera that answers text gets the text-camera hint and no rate; otherwise a GenCP
    // camera's rate is taken (its image path and port work at it). None, with a message,
    // when it answers at no rate.
    std::optional<unsigned int> AnsweringRate(const CameraRecord& chosen, bool gencp);

    Session& session_;
    bool discovered_ = false;
    bool discoveryResult_ = false;
    std::vector<zeb::TSharedPtr<zeb::cam::IInterface>> interfaces_;
    std::vector<CameraRecord> records_;
};

// The whole way for a command that works on one camera: discovery, the record of CAMERA, the
// device opened with the choices. Returns an exit code; kExitOk with `out` set on success.
int OpenOneCamera(Session& session, const std::string& camera, const CameraChoices& choices,
                  std::unique_ptr<OpenCamera>& out);

// After camera `number` stayed silent at `rate` baud: says that it may listen at another
// rate and shows the command line with --baud 9600 (with --baud auto when 9600 was tried).
// Nothing when the rate came from --baud auto, which said already what answered.
void SayOtherRate(const Session& session, unsigned int number, unsigned int rate);

// CameraHost::QuoteTheName for a command line that has too many words.
bool QuoteTheName(Session& session, const char* command, const std::vector<std::string>& words);

// The choices given as "--baud RATE" and "--control VALUE" (where a command takes it), and
// "--image" as open flag 2 instead of 1. Their values are checked when the camera is opened.
CameraChoices ChoicesFrom(const Arguments& arguments);
// The choices of a command that streams frames in the tap geometry `tap` (grab, view): open
// flag 2 and "TapGeometry" as well.
CameraChoices StreamChoicesFrom(const Arguments& arguments, const std::string& tap);

// The CAMERA arguments of a command that takes one or more (grab, view). False, with a
// message naming `command`, when there is none.
bool CamerasFrom(const char* command, const Arguments& arguments, std::vector<std::string>& cameras);

}  // namespace camhost
