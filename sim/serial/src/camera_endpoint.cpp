#include "camera_endpoint.h"

#include "gencp_camera.h"
#include "line_camera.h"

namespace clsim {

std::unique_ptr<CameraEndpoint> MakeCamera(const std::string& deviceId, const simcore::Section& settings,
                                           simcore::CameraModel& model)
{
    model.Reset();
    std::string kind = settings.Text("camera", "line");
    if (kind == "line") return std::make_unique<LineCamera>(deviceId, settings, model);
    if (kind == "gencp") return std::make_unique<GenCPCamera>(settings, model);
    throw simcore::ConfigError(settings.LineOf("camera"), "camera must be line or gencp, not '" + kind + "'" +
                                                              simcore::DidYouMean(kind, {"line", "gencp"}));
}

std::string CrossRates(std::string_view bytes, std::uint32_t senderRate, std::uint32_t receiverRate)
{
    if (senderRate == receiverRate) return std::string(bytes);
    // A receiver that samples more slowly than the sender fits several sent frames into one
    // of its own; a faster one sees roughly one framing-error byte per sent byte.
    std::size_t count = bytes.size();
    if (receiverRate < senderRate)
        count = static_cast<std::size_t>(static_cast<std::uint64_t>(count) * receiverRate / senderRate);
    std::string out(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        auto b = static_cast<unsigned char>(bytes[i * bytes.size() / count]);
        out[i] = static_cast<char>(0x80 | ((b ^ (b >> 3) ^ 0x2D) & 0x7F));
    }
    return out;
}

}  // namespace clsim
