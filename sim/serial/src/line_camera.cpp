/*
 * Implements the text-protocol camera. Bytes from the link are gathered into lines, each finished
 * line is matched against a fixed set of commands, and each command gets one reply back through
 * the link. Brightness and pattern are checked once from the configuration in the constructor and
 * again on each set command, and both are written into the shared camera model. A baud command
 * changes the rate the camera reports only after its OK has been sent.
 */
#include "line_camera.h"

#include "cl_codes.h"

#include <optional>

namespace clsim {

namespace {

constexpr std::size_t kMaxLine = 1024;
constexpr std::uint32_t kMaxBrightness = 400;

void Reply(SerialLink& link, const std::string& text) { link.Send(text + "\r\n"); }

// A decimal number of at most seven digits, else nothing.
std::optional<std::uint32_t> Decimal(const std::string& digits)
{
    // Seven digits keep the value below 10,000,000, so stoul can neither throw nor exceed 32 bits.
    // Signs, spaces and an empty string are refused before any conversion.
    if (digits.empty() || digits.size() > 7 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(digits));
}

}  // namespace

// The configured values go through the same checks and setters as the commands, so a bad
// camera_baud, camera_brightness or camera_pattern throws ConfigError with its line instead of
// starting the camera.
LineCamera::LineCamera(const std::string& deviceId, const simcore::Section& settings, simcore::CameraModel& model)
    : model_(model),
      rate_(static_cast<std::uint32_t>(settings.UInt("camera_baud", 9600))),
      rateMask_(static_cast<std::uint32_t>(settings.UInt("camera_baud_mask", kAllRatesMask))),
      id_(settings.Text("camera_id", "Simulated Camera Link camera on " + deviceId)),
      temperature_(settings.Text("camera_temperature", "41.5 C"))
{
    if (FlagOfRate(rate_) == 0)
        throw simcore::ConfigError(settings.LineOf("camera_baud"), "camera_baud is not a Camera Link baud rate");
    if (!SetBrightness(settings.Text("camera_brightness", "100")))
        throw simcore::ConfigError(settings.LineOf("camera_brightness"), "camera_brightness must be from 1 to 400");
    if (!SetPattern(settings.Text("camera_pattern", "0")))
        throw simcore::ConfigError(settings.LineOf("camera_pattern"), "camera_pattern must be from 0 to 3");
}

bool LineCamera::SetBrightness(const std::string& digits)
{
    auto percent = Decimal(digits);
    if (!percent || *percent == 0 || *percent > kMaxBrightness) return false;
    brightness_ = *percent;
    // The model takes a factor rather than a percentage: 100 becomes 1.0 and 250 becomes 2.5.
    model_.SetBrightness(*percent / 100.0);
    return true;
}

bool LineCamera::SetPattern(const std::string& digits)
{
    auto pattern = Decimal(digits);
    // Values at or above simcore::kPatternCount are refused; a valid pattern goes straight into
    // the model, with no copy kept here.
    if (!pattern || *pattern >= simcore::kPatternCount) return false;
    model_.pattern = *pattern;
    return true;
}

void LineCamera::Receive(std::string_view bytes, SerialLink& link)
{
    // A command may arrive split over several calls, so line_ carries the partial line between
    // them. CR LF ends a line at CR and then an empty line at LF, which is ignored. Bytes past
    // kMaxLine are dropped and mark the line, so its terminator answers with an error instead of
    // running a truncated command.
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            if (overflow_) {
                Reply(link, "ERR line too long");
            } else if (!line_.empty()) {
                Execute(line_, link);
            }
            line_.clear();
            overflow_ = false;
        } else if (line_.size() < kMaxLine) {
            line_ += c;
        } else {
            overflow_ = true;
        }
    }
}

void LineCamera::Execute(const std::string& command, SerialLink& link)
{
    // Queries must match exactly, while set commands match by prefix. For example "echo " with
    // nothing after it replies with an empty line.
    if (command == "id?") return Reply(link, id_);
    if (command == "temp?") return Reply(link, temperature_);
    if (command == "baud?") return Reply(link, std::to_string(rate_));
    if (command == "brightness?") return Reply(link, std::to_string(brightness_));
    if (command == "pattern?") return Reply(link, std::to_string(model_.pattern.load()));
    if (command == "help?")
        return Reply(link,
                     "Commands: id? temp? baud? baud=<rate> brightness? brightness=<percent> pattern? "
                     "pattern=<0-3> echo <text> help?");
    if (command.rfind("echo ", 0) == 0) return Reply(link, command.substr(5));
    if (command.rfind("brightness=", 0) == 0)
        return Reply(link, SetBrightness(command.substr(11)) ? "OK" : "ERR brightness must be from 1 to 400");
    if (command.rfind("pattern=", 0) == 0)
        return Reply(link, SetPattern(command.substr(8)) ? "OK" : "ERR pattern must be from 0 to 3");
    if (command.rfind("baud=", 0) == 0) {
        // Example: "baud=19200" is accepted only if 19200 has a Camera Link flag and that flag is
        // also set in camera_baud_mask. A non-numeric or oversized argument gives flag 0 and the
        // same error.
        auto rate = Decimal(command.substr(5));
        std::uint32_t flag = rate ? FlagOfRate(*rate) : 0;
        if (flag == 0 || (rateMask_ & flag) == 0) return Reply(link, "ERR baud rate not supported");
        Reply(link, "OK");  // still at the old rate: the switch follows the reply
        rate_ = *rate;
        return;
    }
    Reply(link, "ERR unknown command");
}

}  // namespace clsim
