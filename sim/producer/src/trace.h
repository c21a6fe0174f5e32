// How every exported GenTL call of the simulator runs: recorded in the trace with its
// arguments and final status, its failure noted as the calling thread's last error, faults
// injected before its body, and no exception let out.
#pragma once

#include "gentl_abi.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace gtlsim {

// Records one exported call in the trace and in the calling thread's last error.
class Call {
public:
    explicit Call(const char* function);
    Call& Handle(const char* name, const void* handle);
    Call& Num(const char* name, std::uint64_t value);
    Call& Int(const char* name, std::int64_t value);
    Call& Hex(const char* name, std::uint64_t value);
    Call& Text(const char* name, const char* text);
    Call& Text(const char* name, const char* text, std::size_t length);
    Call& SizeIn(const std::size_t* size);
    Call& SizeOut(const std::size_t* size);
    // The call hands a handle back through `out`; the `null_handle` mode makes it succeed
    // with a null one there, opening nothing.
    Call& HandsBack(const char* name, void** out);
    // Notes why a call fails (for GCGetLastError) and returns the status.
    GC_ERROR Fail(GC_ERROR status, const std::string& why);
    // The fault that this call triggers, if any (counts the call): a failing status, or
    // success with a null handle written to what HandsBack named.
    std::optional<GC_ERROR> Fault();
    // Records the call with its final status.
    GC_ERROR Done(GC_ERROR status);
    const char* function() const { return function_; }

private:
    void Arg(const char* name, const std::string& value);  // appends "name=value" to the trace line

    const char* function_;
    bool tracing_;
    bool failed_ = false;
    std::string args_;
    const char* outName_ = nullptr;
    void** out_ = nullptr;
};

// The calling thread's last error, for GCGetLastError; false (and "No error") when this
// thread has none.
bool GetLastError(GC_ERROR& code, std::string& text);

const char* const kNotInitialized = "GCInitLib has not been called";

// Runs the body of an exported call: faults first, then the body; no exception leaves.
template <class Body>
GC_ERROR Run(Call& call, Body&& body)
{
    GC_ERROR status;
    try {
        if (auto fault = call.Fault()) {
            status = *fault == GC_ERR_SUCCESS ? GC_ERR_SUCCESS : call.Fail(*fault, "injected fault");
        } else {
            status = body();
        }
    } catch (const std::bad_alloc&) {
        status = call.Fail(GC_ERR_OUT_OF_MEMORY, "out of memory");
    } catch (const std::exception& e) {
        status = call.Fail(GC_ERR_ERROR, e.what());
    } catch (...) {
        status = call.Fail(GC_ERR_ERROR, "unknown failure");
    }
    return call.Done(status);
}

}  // namespace gtlsim
