// A lease on the process's one GenTL producer. The first lease loads the producer from its
// path and initialises it; later leases share it and ignore their path; the last lease to go
// closes and unloads it. Every acquisition and release holds the lease lock throughout.
#pragma once

#include "gentl/GenTLLibrary.h"

#include <string>

namespace zeb::cam {

class GenTLLibraryRef {
public:
    // Throws (and leaves the lease count unchanged) when the producer must be loaded and
    // cannot be: "failed to load cti library", or the GCInitLib failure.
    explicit GenTLLibraryRef(const std::wstring& path);
    ~GenTLLibraryRef();

    GenTLLibraryRef(const GenTLLibraryRef&) = delete;
    GenTLLibraryRef& operator=(const GenTLLibraryRef&) = delete;

    // The shared producer, valid for as long as this lease lives. Read without the lock: the
    // lease itself keeps the instance from going away.
    GenTLLibrary* Instance() const;
};

}  // namespace zeb::cam
