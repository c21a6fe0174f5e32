#include "clser/CLSerLibrary.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace {

#define CLSER_COUNT_ENTRY(kind, name, result, params, args) +1
constexpr int kFunctionCount = 0 CLSER_FUNCTIONS(CLSER_COUNT_ENTRY);
#undef CLSER_COUNT_ENTRY
static_assert(kFunctionCount == 13, "the serial library's function table has thirteen entries");

// The length of a text whose reported size counts its terminating NUL, kept within the
// buffer that the library was given: a library that reports 0 or more than it was given
// must not make the result grow or wrap around.
std::size_t TextLength(std::uint32_t reportedSize, std::size_t bufferSize)
{
    if (reportedSize == 0) return 0;
    return std::min<std::size_t>(reportedSize - 1, bufferSize);
}

}  // namespace

CLSerLibrary::CLSerLibrary(const char* name)
{
    std::string file = std::string(name) + ".dll";
    module_ = LoadLibraryA(file.c_str());
    if (module_ != nullptr) {
#define CLSER_RESOLVE_ENTRY(kind, name, result, params, args) \
    functions_.name = platform::resolve<result params>(module_, #name);
        CLSER_FUNCTIONS(CLSER_RESOLVE_ENTRY)
#undef CLSER_RESOLVE_ENTRY
    }
    CheckClStatus(this, module_ != nullptr ? CL_ERR_NO_ERR : CL_ERR_UNABLE_TO_LOAD_DLL);
}

CLSerLibrary::~CLSerLibrary()
{
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
    functions_ = CLSerFunctionTable{};
}

// Forwarders.

#define CLSER_FORWARD_Status(name, result, params, args)          \
    result CLSerLibrary::name params const noexcept               \
    {                                                             \
        auto* f = functions_.name;                                \
        return f != nullptr ? f args : CL_ERR_FUNCTION_NOT_FOUND; \
    }
#define CLSER_FORWARD_Void(name, result, params, args) \
    result CLSerLibrary::name params const noexcept    \
    {                                                  \
        if (auto* f = functions_.name) f args;         \
    }
#define CLSER_FORWARD_Held(name, result, params, args)
#define CLSER_FORWARD(kind, name, result, params, args) CLSER_FORWARD_##kind(name, result, params, args)
CLSER_FUNCTIONS(CLSER_FORWARD)
#undef CLSER_FORWARD
#undef CLSER_FORWARD_Held
#undef CLSER_FORWARD_Void
#undef CLSER_FORWARD_Status

// Throwing operations.

std::uint32_t CLSerLibrary::GetNumSerialPorts() const
{
    std::uint32_t count = 0;
    CheckClStatus(this, clGetNumSerialPorts(&count));
    return count;
}

// Size protocol: ask with a null buffer for the size (NUL included); CL_ERR_BUFFER_TOO_SMALL
// or 0 goes on with the size the library left, anything else throws; then read into a buffer
// of that size and drop the NUL. `call(buffer, &size)` returns a status.
template <class Call>
std::string CLSerLibrary::ReadText(Call call) const
{
    std::uint32_t size = 0;
    std::int32_t status = call(nullptr, &size);
    if (status != CL_ERR_BUFFER_TOO_SMALL) CheckClStatus(this, status);
    std::string text(size, '\0');
    CheckClStatus(this, call(text.data(), &size));
    text.resize(TextLength(size, text.size()));
    return text;
}

std::string CLSerLibrary::GetSerialPortIdentifier(std::uint32_t serialIndex) const
{
    return ReadText(
        [&](char* buffer, std::uint32_t* size) { return clGetSerialPortIdentifier(serialIndex, buffer, size); });
}

CLSerManufacturerInfo CLSerLibrary::GetManufacturerInfo() const
{
    CLSerManufacturerInfo info;
    info.name =
        ReadText([&](char* buffer, std::uint32_t* size) { return clGetManufacturerInfo(buffer, size, &info.version); });
    return info;
}

std::unique_ptr<CLSerPort> CLSerLibrary::OpenPort(std::uint32_t serialIndex)
{
    void* reference = nullptr;
    CheckClStatus(this, clSerialInit(serialIndex, &reference));
    return std::make_unique<CLSerPort>(shared_from_this(), reference, CL_BAUDRATE_9600);
}

std::string CLSerLibrary::GetErrorText(std::int32_t status) const
{
    std::string text;
    if (LibraryErrorText(status, text)) return text;
    return ClStatusText(status);
}

bool CLSerLibrary::LibraryErrorText(std::int32_t status, std::string& text) const
{
    if (functions_.clGetErrorText == nullptr) return false;
    std::uint32_t size = 0;
    if (functions_.clGetErrorText(status, nullptr, &size) != CL_ERR_BUFFER_TOO_SMALL) return false;
    std::string buffer(size, '\0');
    if (functions_.clGetErrorText == nullptr) return false;
    if (functions_.clGetErrorText(status, buffer.data(), &size) != CL_ERR_NO_ERR) return false;
    if (size == 0) return false;  // not even a NUL: no text to offer
    buffer.resize(TextLength(size, buffer.size()));
    text = std::move(buffer);
    return true;
}

// Defined beside the library, since it asks the library for its own texts.
void CheckClStatus(const CLSerLibrary* library, std::int32_t status)
{
    if (status == CL_ERR_NO_ERR) return;
    std::string text;
    if (library != nullptr && library->LibraryErrorText(status, text)) throw cl_error(status, text);
    throw cl_error(status);
}

std::shared_ptr<CLSerLibrary> GetSharedSerialLibrary()
{
    static std::mutex mutex;
    static std::weak_ptr<CLSerLibrary> instance;

    std::lock_guard<std::mutex> lock(mutex);
    if (auto library = instance.lock()) return library;
    auto library = std::make_shared<CLSerLibrary>("clseregl");
    instance = library;
    return library;
}
