// The per-call record of the simulated producer and each thread's last error.
#include "trace.h"

#include "library.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace gtlsim {

namespace {

// The calling thread's last error, for GCGetLastError. Kept in a map rather than in
// thread_local storage: thread-local objects would tie the library to the threads that used it
// and keep it from being unloaded cleanly.
struct LastError {
    GC_ERROR code = GC_ERR_SUCCESS;
    std::string text;
};

std::mutex gLastErrorMutex;
std::map<std::thread::id, LastError> gLastErrors;

void SetLastError(GC_ERROR code, std::string text)
{
    std::lock_guard<std::mutex> lock(gLastErrorMutex);
    if (gLastErrors.size() > 1024) gLastErrors.clear();  // threads come and go; keep it bounded
    gLastErrors[std::this_thread::get_id()] = LastError{code, std::move(text)};
}

}  // namespace

bool GetLastError(GC_ERROR& code, std::string& text)
{
    std::lock_guard<std::mutex> lock(gLastErrorMutex);
    auto it = gLastErrors.find(std::this_thread::get_id());
    if (it == gLastErrors.end()) {
        code = GC_ERR_SUCCESS;
        text = "No error";
        return false;
    }
    code = it->second.code;
    text = it->second.text;
    return true;
}

Call::Call(const char* function) : function_(function), tracing_(Lib().tracing.load(std::memory_order_relaxed)) {}

void Call::Arg(const char* name, const std::string& value)
{
    if (!args_.empty()) args_ += ", ";
    args_ += name;
    args_ += '=';
    args_ += value;
}

Call& Call::Handle(const char* name, const void* handle)
{
    if (tracing_) Arg(name, simcore::FormatHandle(handle));
    return *this;
}

Call& Call::Num(const char* name, std::uint64_t value)
{
    if (tracing_) Arg(name, value == GENTL_INFINITE ? std::string("INFINITE") : std::to_string(value));
    return *this;
}

Call& Call::Int(const char* name, std::int64_t value)
{
    if (tracing_) Arg(name, std::to_string(value));
    return *this;
}

Call& Call::Hex(const char* name, std::uint64_t value)
{
    if (tracing_) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
        Arg(name, text);
    }
    return *this;
}

Call& Call::Text(const char* name, const char* text)
{
    if (tracing_) Arg(name, simcore::FormatText(text));
    return *this;
}

Call& Call::Text(const char* name, const char* text, std::size_t length)
{
    if (tracing_) Arg(name, simcore::FormatText(text, length));
    return *this;
}

Call& Call::SizeIn(const std::size_t* size)
{
    if (size == nullptr) return Text("size", nullptr);
    return Num("size", *size);
}

Call& Call::SizeOut(const std::size_t* size)
{
    if (size == nullptr) return *this;
    return Num("size_out", *size);
}

GC_ERROR Call::Fail(GC_ERROR status, const std::string& why)
{
    if (status != GC_ERR_SUCCESS) {
        failed_ = true;
        SetLastError(status, std::string(function_) + ": " + why);
    }
    return status;
}

Call& Call::HandsBack(const char* name, void** out)
{
    outName_ = name;
    out_ = out;
    return *this;
}

std::optional<GC_ERROR> Call::Fault()
{
    auto rule = Lib().faults.OnCall(function_, {"null_handle"});
    if (!rule) return std::nullopt;
    if (rule->status != GC_ERR_SUCCESS) return rule->status;
    // Success with a null handle, for a call that hands one back to a place given to it.
    if (out_ == nullptr) return std::nullopt;
    *out_ = nullptr;
    Handle(outName_, nullptr);
    return GC_ERR_SUCCESS;
}

GC_ERROR Call::Done(GC_ERROR status)
{
    if (status != GC_ERR_SUCCESS && !failed_) SetLastError(status, std::string(function_) + " failed");
    if (tracing_) Lib().trace.Add(function_, std::move(args_), status);
    return status;
}

}  // namespace gtlsim
