#include "line_camera.h"

#include "cl_codes.h"

namespace clsim {

namespace {

constexpr std::size_t kMaxLine = 1024;

void Reply(SerialLink& link, const std::string& text) { link.Send(text + "\r\n"); }

}  // namespace

LineCamera::LineCamera(const std::string& deviceId, const simcore::Section& settings)
    : rate_(static_cast<std::uint32_t>(settings.UInt("camera_baud", 9600))),
      rateMask_(static_cast<std::uint32_t>(settings.UInt("camera_baud_mask", kAllRatesMask))),
      id_(settings.Text("camera_id", "Simulated Camera Link camera on " + deviceId)),
      temperature_(settings.Text("camera_temperature", "41.5 C"))
{
    if (FlagOfRate(rate_) == 0) throw simcore::ConfigError(settings.line, "camera_baud is not a Camera Link baud rate");
}

void LineCamera::Receive(std::string_view bytes, SerialLink& link)
{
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
    if (command == "id?") return Reply(link, id_);
    if (command == "temp?") return Reply(link, temperature_);
    if (command == "baud?") return Reply(link, std::to_string(rate_));
    if (command == "help?") return Reply(link, "Commands: id? temp? baud? baud=<rate> echo <text> help?");
    if (command.rfind("echo ", 0) == 0) return Reply(link, command.substr(5));
    if (command.rfind("baud=", 0) == 0) {
        std::string digits = command.substr(5);
        std::uint32_t rate = 0;
        bool number = !digits.empty() && digits.size() <= 7;
        for (char c : digits) {
            if (c < '0' || c > '9')
                number = false;
            else
                rate = rate * 10 + static_cast<std::uint32_t>(c - '0');
        }
        std::uint32_t flag = number ? FlagOfRate(rate) : 0;
        if (flag == 0 || (rateMask_ & flag) == 0) return Reply(link, "ERR baud rate not supported");
        Reply(link, "OK");  // still at the old rate: the switch follows the reply
        rate_ = rate;
        return;
    }
    Reply(link, "ERR unknown command");
}

}  // namespace clsim
