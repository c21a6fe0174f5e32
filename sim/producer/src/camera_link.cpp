/*
 * Links a grabber port to the camera model that the serial library exports, but only when that
 * library is already loaded in this process. The link holds a reference on the library so the
 * model pointer stays valid. A move hands that reference over, and the destructor drops it.
 */
#include "camera_link.h"

#include "clsim/control.h"

#include <utility>

namespace gtlsim {

CameraLink CameraLink::Find(const std::string& portId)
{
    CameraLink link;
    // With flags 0, GetModuleHandleExA finds a module that is already loaded, without loading it,
    // and adds a reference to it.
    if (!GetModuleHandleExA(0, "clseregl.dll", &link.module_)) return link;
    auto* camera = platform::resolve<clsim::CameraFn>(link.module_, clsim::kCamera);
    link.model_ = camera != nullptr ? static_cast<const simcore::CameraModel*>(camera(portId.c_str())) : nullptr;
    if (link.model_ == nullptr) return CameraLink();  // releases the library
    return link;
}

CameraLink::CameraLink(CameraLink&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)), model_(std::exchange(other.model_, nullptr))
{
}

CameraLink& CameraLink::operator=(CameraLink&& other) noexcept
{
    if (this != &other) {
        // old takes this link's current reference and frees it when it goes out of scope, after
        // the new values are taken.
        CameraLink old(std::move(*this));
        module_ = std::exchange(other.module_, nullptr);
        model_ = std::exchange(other.model_, nullptr);
    }
    return *this;
}

CameraLink::~CameraLink()
{
    if (module_ != nullptr) FreeLibrary(module_);
}

pattern::CameraView CameraLink::View() const
{
    pattern::CameraView view;
    if (model_ == nullptr) return view;
    // Each field is loaded on its own, so one view can mix values read at different moments.
    view.pattern = model_->pattern.load(std::memory_order_relaxed);
    view.width = model_->width.load(std::memory_order_relaxed);
    view.height = model_->height.load(std::memory_order_relaxed);
    view.brightness = model_->BrightnessFactor();
    return view;
}

}  // namespace gtlsim
